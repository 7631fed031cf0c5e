/*
 * Defines the control's class identifier declared in the header.
 */
#include "viewer/ostrel_control.h"

namespace viewer {

const char* const kOstrelClsid = "{D4208276-31A2-4ADF-A857-D2919199624D}";

}  // namespace viewer
