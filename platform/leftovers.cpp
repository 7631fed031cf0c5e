#include "platform/leftovers.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

namespace platform {

namespace {

// The whole of a small /proc file; "" with errno set when it cannot be read.
std::string readProcFile(const std::string& path) {
    errno = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string();
    std::string text;
    char buf[1024];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    const int error = errno;
    ::close(fd);
    if (n < 0) errno = error;
    return text;
}

// The start time (field 22) of a /proc/PID/stat text; "" when it has none. The command name
// in field 2 may hold spaces and parentheses: the fields are counted from its closing one.
std::string startTimeOf(const std::string& stat) {
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::string();
    std::size_t at = close + 1;
    for (int field = 3; field <= 22; ++field) {
        while (at < stat.size() && stat[at] == ' ') ++at;
        const std::size_t end = stat.find(' ', at);
        if (field == 22) return stat.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (end == std::string::npos) return std::string();
        at = end;
    }
    return std::string();
}

// The inode number of this process's pid namespace ("pid:[4026531836]" -> "4026531836").
std::string pidNamespace() {
    char buf[64];
    const ssize_t n = ::readlink("/proc/self/ns/pid", buf, sizeof buf - 1);
    if (n <= 0) return "0";
    const std::string link(buf, static_cast<std::size_t>(n));
    const std::size_t open = link.find('['), close = link.find(']');
    if (open == std::string::npos || close == std::string::npos || close <= open + 1) return "0";
    return link.substr(open + 1, close - open - 1);
}

bool allDigits(const std::string& text) {
    if (text.empty() || text.size() > 20) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The three parts of a mark; false when it is not one.
bool splitMark(const std::string& mark, std::string* ns, std::string* pid, std::string* start) {
    const std::size_t a = mark.find('-');
    const std::size_t b = a == std::string::npos ? a : mark.find('-', a + 1);
    if (b == std::string::npos) return false;
    *ns = mark.substr(0, a);
    *pid = mark.substr(a + 1, b - a - 1);
    *start = mark.substr(b + 1);
    return allDigits(*ns) && allDigits(*pid) && allDigits(*start);
}

}  // namespace

std::string processMark(pid_t pid) {
    if (pid <= 0) return std::string();
    const std::string start = startTimeOf(readProcFile("/proc/" + std::to_string(pid) + "/stat"));
    return allDigits(start) ? pidNamespace() + "-" + std::to_string(pid) + "-" + start : std::string();
}

const std::string& creatorMark() {
    static const std::string mark = [] {
        const std::string own = processMark(::getpid());
        // Unreadable: a mark no process can have, which creatorRuns() takes as running.
        return own.empty() ? std::string("0-0-0") : own;
    }();
    return mark;
}

bool creatorRuns(const std::string& mark) {
    std::string ns, pid, start;
    if (!splitMark(mark, &ns, &pid, &start)) return true;
    if (ns != pidNamespace()) return true;
    const std::string stat = readProcFile("/proc/" + pid + "/stat");
    if (stat.empty()) return errno != ENOENT && errno != ESRCH;
    // The same id with another start time is a later process: the creator has gone.
    return startTimeOf(stat) == start;
}

std::string markOf(const std::string& name, const LeftoverKind& kind) {
    constexpr std::size_t kUnique = 6;  // mkstemp's and mkdtemp's XXXXXX
    const std::size_t fixed = kind.prefix.size() + kind.suffix.size() + 1 + kUnique;
    if (name.size() <= fixed || name.compare(0, kind.prefix.size(), kind.prefix) != 0) return std::string();
    if (name.compare(name.size() - kind.suffix.size(), kind.suffix.size(), kind.suffix) != 0) return std::string();
    const std::size_t dash = name.size() - kind.suffix.size() - kUnique - 1;
    if (name[dash] != '-') return std::string();
    std::string mark = name.substr(kind.prefix.size(), dash - kind.prefix.size());
    std::string ns, pid, start;
    return splitMark(mark, &ns, &pid, &start) ? mark : std::string();
}

int removeDeadLeftovers(const std::string& folder, const std::vector<LeftoverKind>& kinds) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    std::vector<std::string> dead;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        for (const LeftoverKind& kind : kinds) {
            const std::string mark = markOf(name, kind);
            if (mark.empty()) continue;
            if (mark != creatorMark() && !creatorRuns(mark)) dead.push_back(name);
            break;
        }
    }
    ::closedir(dir);
    int removed = 0;
    for (const std::string& name : dead) {
        const std::string path = folder + "/" + name;
        struct stat st;
        // Another user's entry, or a link put in the way, is left as it is.
        if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) continue;
        std::error_code ignored;
        if (S_ISDIR(st.st_mode)) {
            if (std::filesystem::remove_all(path, ignored) != static_cast<std::uintmax_t>(-1)) ++removed;
        } else if (S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0) {
            ++removed;
        }
    }
    return removed;
}

const std::vector<LeftoverKind>& suiteLeftoverKinds() {
    static const std::vector<LeftoverKind> kinds = {
        {"folivant-create-", ""}, {"folivant-office-", ""}, {".folivant-", ".pdf"}, {".Corvale-", ".pdf"}};
    return kinds;
}

std::string temporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

int removeSuiteLeftovers() { return removeDeadLeftovers(temporaryFolder(), suiteLeftoverKinds()); }

int removeSuiteLeftoversBeside(const std::string& target) {
    return removeDeadLeftovers(folderOf(target), suiteLeftoverKinds());
}

}  // namespace platform
