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

// A boot id as marks carry it: 32 lower-case hexadecimal digits.
bool isBootMark(const std::string& text) {
    if (text.size() != 32) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The kernel's boot id with its dashes removed; "" when it is not to be had.
std::string readBootMark() {
    std::string text;
    for (const char c : readProcFile("/proc/sys/kernel/random/boot_id"))
        if (c != '-' && c != '\n') text += c;
    return isBootMark(text) ? text : std::string();
}

bool allDigits(const std::string& text) {
    if (text.empty() || text.size() > 20) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The four parts of a mark; false when it is not one (a mark of the older three-part shape,
// which names no machine, is not).
struct MarkParts {
    std::string boot, ns, pid, start;
};
bool splitMark(const std::string& mark, MarkParts* parts) {
    std::string fields[4];
    std::size_t from = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t dash = i < 3 ? mark.find('-', from) : std::string::npos;
        if (i < 3 && dash == std::string::npos) return false;
        fields[i] = mark.substr(from, dash == std::string::npos ? std::string::npos : dash - from);
        from = dash + 1;
    }
    *parts = MarkParts{fields[0], fields[1], fields[2], fields[3]};
    return isBootMark(parts->boot) && allDigits(parts->ns) && allDigits(parts->pid) && allDigits(parts->start);
}

}  // namespace

const std::string& bootMark() {
    static const std::string boot = readBootMark();
    return boot;
}

std::string processMark(pid_t pid) {
    if (pid <= 0 || bootMark().empty()) return std::string();
    const std::string start = startTimeOf(readProcFile("/proc/" + std::to_string(pid) + "/stat"));
    return allDigits(start) ? bootMark() + "-" + pidNamespace() + "-" + std::to_string(pid) + "-" + start
                            : std::string();
}

const std::string& creatorMark() {
    static const std::string mark = [] {
        const std::string own = processMark(::getpid());
        // Unreadable: a mark of no boot, which creatorRuns() takes as running wherever it is read.
        return own.empty() ? std::string(32, '0') + "-0-0-0" : own;
    }();
    return mark;
}

bool creatorRuns(const std::string& mark) {
    MarkParts parts;
    if (!splitMark(mark, &parts)) return true;
    // Another machine's, or this one's from an earlier boot: its process cannot be looked for here.
    if (bootMark().empty() || parts.boot != bootMark()) return true;
    if (parts.ns != pidNamespace()) return true;
    const std::string stat = readProcFile("/proc/" + parts.pid + "/stat");
    if (stat.empty()) return errno != ENOENT && errno != ESRCH;
    // The same id with another start time is a later process: the creator has gone.
    return startTimeOf(stat) == parts.start;
}

std::string markOf(const std::string& name, const LeftoverKind& kind) {
    constexpr std::size_t kUnique = 6;  // mkstemp's and mkdtemp's XXXXXX
    const std::size_t fixed = kind.prefix.size() + kind.suffix.size() + 1 + kUnique;
    if (name.size() <= fixed || name.compare(0, kind.prefix.size(), kind.prefix) != 0) return std::string();
    if (name.compare(name.size() - kind.suffix.size(), kind.suffix.size(), kind.suffix) != 0) return std::string();
    const std::size_t dash = name.size() - kind.suffix.size() - kUnique - 1;
    if (name[dash] != '-') return std::string();
    std::string mark = name.substr(kind.prefix.size(), dash - kind.prefix.size());
    MarkParts parts;
    return splitMark(mark, &parts) ? mark : std::string();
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
        {"folivant-create-", ""}, {"folivant-office-", ""}, {"folivant-gs-", ""},
        {"folivant-view-", ""},   {".folivant-", ".pdf"},     {".Corvale-", ".pdf"}};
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
