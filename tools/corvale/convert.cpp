#include "convert.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvale {

namespace {

int fail(const std::string& text, int status = 1) {
    std::fprintf(stderr, "Corvale.exe: %s\n", text.c_str());
    return status;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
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

mode_t newFileMode() {
    mode_t mask = 022;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 0666 & ~mask;
}

}  // namespace

int ConvertPostScript(const std::string& target, const std::string& source, const Settings& settings) {
    std::string temporary = folderOf(target) + "/.Corvale-XXXXXX.pdf";
    const int fd = ::mkstemps(temporary.data(), 4);
    if (fd < 0) return fail("cannot write into the folder of " + target + ": " + std::strerror(errno));
    ::fchmod(fd, newFileMode());
    ::close(fd);

    std::vector<std::string> gs = {settings.ghostscript, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite"};
    if (!settings.libPath.empty()) gs.push_back("-I" + settings.libPath);
    if (!settings.fontPath.empty()) gs.push_back("-sFONTPATH=" + settings.fontPath);
    gs.push_back("-sOutputFile=" + escapePercent(temporary));
    gs.push_back(asInputFile(source));

    platform::SpawnOptions options;
    options.wait = true;
    options.timeoutMs = settings.timeLimitMs;
    options.ownProcessGroup = true;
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
