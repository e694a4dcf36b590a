#include "testseam.h"

namespace testseam {

hook at = nullptr;
bool namedtemp = false;
bool procnaming = false;

}  // namespace testseam
