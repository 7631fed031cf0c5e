// Corvale.exe TARGET /source PSFILE: the PostScript file PSFILE converted into the PDF file
// TARGET by Ghostscript's pdfwrite device, with Ghostscript's library and font folders taken
// from "GSLibPath" and "GSFontPath" of the product key (left out when empty). Ghostscript
// writes a temporary file beside TARGET, which replaces TARGET only when it ends with status 0:
// after a PostScript error it leaves a partial file, which is removed. The exit status is
// Ghostscript's, 2 for a wrong command line, 1 when Ghostscript cannot be run or the file
// cannot be put in place.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace {

constexpr const char* kProductKey = "SOFTWARE\\Brindlewick\\Folivant Tessaly";

int fail(const std::string& text, int status = 1) {
    std::fprintf(stderr, "Corvale.exe: %s\n", text.c_str());
    return status;
}

// Ghostscript reads "%d" and the like in an output name as the page number.
std::string escapePercent(const std::string& path) {
    std::string out;
    for (const char c : path) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

// Ghostscript takes an argument that begins with "-" as a switch and one that begins with "@"
// as a file of further arguments; a relative path that does gets "./" in front.
std::string asInputFile(const std::string& path) {
    if (!path.empty() && (path[0] == '-' || path[0] == '@')) return "./" + path;
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::strcmp(argv[2], "/source") != 0 || !argv[1][0] || !argv[3][0])
        return fail("usage: Corvale.exe TARGET /source PSFILE", 2);
    const std::string target = argv[1];
    const std::string source = argv[3];

    const platform::Registry registry = platform::Registry::fromEnvironment();
    const std::string libPath =
        platform::ReadRegString(registry, kProductKey, "GSLibPath", "", platform::RegRoot::LocalMachine);
    const std::string fontPath =
        platform::ReadRegString(registry, kProductKey, "GSFontPath", "", platform::RegRoot::LocalMachine);

    const std::string temporary = platform::makeTemporaryBeside(target, ".Corvale-", ".pdf");
    if (temporary.empty()) return fail("cannot write into the folder of " + target + ": " + std::strerror(errno));

    std::vector<std::string> gs = {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite"};
    if (!libPath.empty()) gs.push_back("-I" + libPath);
    if (!fontPath.empty()) gs.push_back("-sFONTPATH=" + fontPath);
    gs.push_back("-sOutputFile=" + escapePercent(temporary));
    gs.push_back(asInputFile(source));

    platform::SpawnOptions options;
    options.wait = true;
    const platform::SpawnResult run = platform::spawnProcess(gs, options);
    if (!run.started) {
        ::unlink(temporary.c_str());
        return fail(std::string("cannot run gs: ") + std::strerror(run.error));
    }
    const int status = run.exited ? run.exitCode : (run.exitCode > 0 ? run.exitCode : 1);
    if (status != 0) {
        ::unlink(temporary.c_str());
        return status;
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return fail("cannot write " + target + ": " + std::strerror(error));
    }
    return 0;
}
