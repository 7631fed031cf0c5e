/*
 * Answers where system folders and the program's own executable lie. Two process-wide overrides
 * guard these answers under one mutex: a root put before the fixed system folders, and a path
 * returned instead of the one read from /proc/self/exe. The overrides live in a function-local
 * static, so they exist from first use.
 */
#include "platform/paths.h"

#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace platform {

namespace {

struct Overrides {
    std::mutex mutex;
    std::string root;
    std::string ownPath;
};

Overrides& overrides() {
    static Overrides o;
    return o;
}

// Joins without a separator, so root "/tmp/r" and "/var/lib" give "/tmp/r/var/lib"; an empty root
// leaves the path unchanged.
std::string underRoot(const char* path) {
    Overrides& o = overrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    return o.root + path;
}

}  // namespace

std::string commonAppDataDir() { return underRoot("/var/lib"); }

std::string homeDir() {
    // HOME when set and non-empty, else the password entry's folder, else "".
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "";
}

std::string systemDir() { return underRoot("/usr/lib/brindlewick/system"); }

std::string ownExecutablePath() {
    {
        Overrides& o = overrides();
        std::lock_guard<std::mutex> lock(o.mutex);
        if (!o.ownPath.empty()) return o.ownPath;
    }
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    // readlink does not NUL-terminate, and a result that fills the whole buffer may be cut short,
    // so it is refused.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return {};
    std::string path(buf, static_cast<std::size_t>(n));
    // A program file replaced while running still has its old path.
    static const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path;
}

void setFilesystemRoot(const std::string& root) {
    std::string r = root;
    while (!r.empty() && r.back() == '/') r.pop_back();
    Overrides& o = overrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    o.root = r;
}

void setOwnExecutablePath(const std::string& path) {
    Overrides& o = overrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    // An empty path turns the override off, since ownExecutablePath uses it only when it is
    // non-empty.
    o.ownPath = path;
}

}  // namespace platform
