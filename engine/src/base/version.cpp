/*
 * Hands out the version text that the build supplies as a macro.
 */
#include "base/version.h"

const char* gf_EngineVersion() { return CORRAN_VERSION; }
