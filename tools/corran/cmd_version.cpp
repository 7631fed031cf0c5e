/*
 * Prints "corran " and the engine's version string, then exits 0.
 */
#include <cstdio>

#include "base/version.h"
#include "command.h"

static int runVersion(const std::vector<std::string>&) {
    std::printf("corran %s\n", gf_EngineVersion());
    return 0;
}

CORRAN_COMMAND(version, "version", "version", runVersion);
