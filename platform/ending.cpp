#include "platform/ending.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kPlaces = 32;
// Folders deeper than this below a temporary folder are left (an office profile is far less deep).
constexpr int kMaxDepth = 24;

enum PathState : int { kFree = 0, kWriting = 1, kArmed = 2 };

struct PathPlace {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};

PathPlace g_paths[kPlaces];
std::atomic<pid_t> g_groups[kPlaces];

// The kernel's directory entry as getdents64 gives it.
struct DirEntry64 {
    std::uint64_t ino;
    std::int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

bool dotOrDotDot(const char* name) { return name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2])); }

// Removes name below the folder dirfd, a folder with everything in it; only system calls, so
// that a signal handler may use it.
void removeAt(int dirfd, const char* name, int depth) {
    if (::unlinkat(dirfd, name, 0) == 0 || errno != EISDIR || depth > kMaxDepth) return;
    const int fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    // Reading on while entries are removed may skip some: read again until a pass finds none.
    for (int pass = 0; pass < 8; ++pass) {
        bool found = false;
        ::lseek(fd, 0, SEEK_SET);
        alignas(8) char buffer[2048];
        long n;
        while ((n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer)) > 0) {
            for (long at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const DirEntry64*>(buffer + at);
                at += entry->reclen;
                if (dotOrDotDot(entry->name)) continue;
                found = true;
                removeAt(fd, entry->name, depth + 1);
            }
        }
        if (!found) break;
    }
    ::close(fd);
    ::unlinkat(dirfd, name, AT_REMOVEDIR);
}

void onEndingSignal(int sig) {
    const int saved = errno;
    for (auto& group : g_groups) {
        const pid_t pgid = group.load();
        if (pgid > 0) ::kill(-pgid, SIGKILL);
    }
    for (auto& place : g_paths)
        if (place.state.load() == kArmed) removeAt(AT_FDCWD, place.path, 0);
    // The signal again, now with the action it would have had: delivered once this returns.
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
    errno = saved;
}

}  // namespace

void endConvertersOnSignals() {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction old;
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = onEndingSignal;
        sigfillset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(sig, &action, nullptr);
    }
}

RemoveOnSignal& RemoveOnSignal::operator=(RemoveOnSignal&& other) noexcept {
    if (this != &other) {
        disarm();
        slot_ = other.slot_;
        other.slot_ = -1;
    }
    return *this;
}

void RemoveOnSignal::arm(const std::string& path) {
    disarm();
    if (path.empty() || path.size() >= PATH_MAX) return;
    for (int i = 0; i < kPlaces; ++i) {
        int expected = kFree;
        if (!g_paths[i].state.compare_exchange_strong(expected, kWriting)) continue;
        std::memcpy(g_paths[i].path, path.c_str(), path.size() + 1);
        g_paths[i].state.store(kArmed);
        slot_ = i;
        return;
    }
}

void RemoveOnSignal::disarm() {
    if (slot_ < 0) return;
    g_paths[slot_].state.store(kFree);
    slot_ = -1;
}

EndGroupOnSignal::EndGroupOnSignal(pid_t pgid) {
    if (pgid <= 0 && pgid != kReserved) return;
    for (int i = 0; i < kPlaces; ++i) {
        pid_t expected = 0;
        if (g_groups[i].compare_exchange_strong(expected, pgid)) {
            slot_ = i;
            return;
        }
    }
}

EndGroupOnSignal::~EndGroupOnSignal() {
    if (slot_ >= 0) g_groups[slot_].store(0);
}

void EndGroupOnSignal::watch(pid_t pgid) {
    if (slot_ >= 0) g_groups[slot_].store(pgid > 0 ? pgid : kReserved);
}

}  // namespace platform
