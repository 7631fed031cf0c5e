#include "convert.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/ending.h"
#include "platform/files.h"
#include "platform/leftovers.h"

namespace corvale {

namespace {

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

int ConvertPostScript(const std::string& target, const std::string& source, const Settings& settings) {
    // What a killed run left beside the target goes first; this one's name says who made it.
    platform::removeSuiteLeftoversBeside(target);
    const std::string temporary =
        platform::makeTemporaryBeside(target, ".Corvale-" + platform::creatorMark() + "-", ".pdf");
    if (temporary.empty()) return fail("cannot write into the folder of " + target + ": " + std::strerror(errno));
    // Ended by a signal, this process leaves no partial file beside the target.
    platform::RemoveOnSignal removeOnSignal(temporary);
    // Ghostscript's own temporary files go into a folder of this run's, which goes with the run
    // however it ends: removed here, by the signal handler, or (killed outright) by the next
    // run's sweep.
    platform::PrivateFolder work;
    if (!work.create("folivant-gs-")) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return fail("cannot make a temporary folder: " + std::string(std::strerror(error)));
    }

    std::vector<std::string> gs = {settings.ghostscript, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite"};
    if (!settings.libPath.empty()) gs.push_back("-I" + settings.libPath);
    if (!settings.fontPath.empty()) gs.push_back("-sFONTPATH=" + settings.fontPath);
    gs.push_back("-sOutputFile=" + escapePercent(temporary));
    gs.push_back(asInputFile(source));

    platform::SpawnOptions options;
    options.wait = true;
    options.timeoutMs = settings.timeLimitMs;
    options.ownProcessGroup = true;
    // Ghostscript ends with this process even when it is killed outright; what Ghostscript
    // started goes with its group when a signal lets this process end it.
    options.parentDeathSignal = SIGKILL;
    options.temporaryFolder = work.path();
    const platform::SpawnResult run = platform::spawnProcess(gs, options);
    if (!run.started) {
        ::unlink(temporary.c_str());
        return fail("cannot run gs: " + std::string(std::strerror(run.error)));
    }
    if (run.timedOut) {
        ::unlink(temporary.c_str());
        return fail("gs did not finish within the time limit and was ended", platform::kConversionTimedOutStatus);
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

}  // namespace corvale
