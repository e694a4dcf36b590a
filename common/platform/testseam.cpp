/*
 * The hook starts null, so reach calls nothing until one is set.
 */
#include "testseam.h"

namespace testseam {

hook at = nullptr;
bool namedtemp = false;
bool procnaming = false;
bool noexchange = false;

}  // namespace testseam
