#include "testseam.h"

namespace testseam {

hook at = nullptr;
bool namedtemp = false;

}  // namespace testseam
