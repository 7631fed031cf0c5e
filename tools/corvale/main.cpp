// Corvale.exe TARGET /source PSFILE: the PostScript file PSFILE converted into the PDF file
// TARGET by Ghostscript's pdfwrite device, with Ghostscript's library and font folders taken
// from "GSLibPath" and "GSFontPath" of the product key (left out when empty). Ghostscript
// writes a temporary file beside TARGET, which replaces TARGET only when it ends with status 0:
// after a PostScript error, or when it runs past the time limit and is ended, its partial file
// is removed. The exit status is Ghostscript's, 2 for a wrong command line, 1 when Ghostscript
// cannot be run or the file cannot be put in place, 124 when Ghostscript ran too long.
#include <cstdio>
#include <cstring>
#include <string>

#include "convert.h"
#include "platform/ending.h"
#include "platform/leftovers.h"
#include "platform/registry.h"

namespace {

constexpr const char* kProductKey = "SOFTWARE\\Brindlewick\\Folivant Tessaly";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::strcmp(argv[2], "/source") != 0 || !argv[1][0] || !argv[3][0]) {
        std::fprintf(stderr, "Corvale.exe: usage: Corvale.exe TARGET /source PSFILE\n");
        return 2;
    }
    // Ended by SIGTERM, SIGINT or SIGHUP, it ends Ghostscript and removes its temporary first.
    platform::endConvertersOnSignals();
    // What earlier runs killed outright left in the temporary folder.
    platform::removeSuiteLeftovers();
    const platform::Registry registry = platform::Registry::fromEnvironment();
    corvale::Settings settings;
    settings.libPath =
        platform::ReadRegString(registry, kProductKey, "GSLibPath", "", platform::RegRoot::LocalMachine);
    settings.fontPath =
        platform::ReadRegString(registry, kProductKey, "GSFontPath", "", platform::RegRoot::LocalMachine);
    return corvale::ConvertPostScript(argv[1], argv[3], settings);
}
