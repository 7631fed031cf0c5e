#include "platform/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

int pidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

int pidfdSignal(int fd, int sig) {
#ifdef SYS_pidfd_send_signal
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

class SpawnAttributes {
public:
    SpawnAttributes() {
        ::posix_spawnattr_init(&attr_);
        ::posix_spawn_file_actions_init(&actions_);
    }
    ~SpawnAttributes() {
        ::posix_spawnattr_destroy(&attr_);
        ::posix_spawn_file_actions_destroy(&actions_);
    }
    posix_spawnattr_t attr_;
    posix_spawn_file_actions_t actions_;
};

int decodeStatus(int status, bool* exited) {
    if (WIFEXITED(status)) {
        *exited = true;
        return WEXITSTATUS(status);
    }
    *exited = false;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

pid_t waitRetry(pid_t pid, int* status, int flags) {
    pid_t r;
    do {
        r = ::waitpid(pid, status, flags);
    } while (r < 0 && errno == EINTR);
    return r;
}

// Waits up to timeoutMs; true when the child ended (status filled).
bool waitWithTimeout(pid_t pid, int timeoutMs, int* status) {
    const int fd = pidfdOpen(pid);
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        int r;
        do {
            r = ::poll(&p, 1, timeoutMs);
        } while (r < 0 && errno == EINTR);
        ::close(fd);
        if (r <= 0) return false;
        return waitRetry(pid, status, 0) == pid;
    }
    // Kernels without pidfds: poll the child.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        const pid_t r = waitRetry(pid, status, WNOHANG);
        if (r == pid) return true;
        if (r < 0 || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string readExeName(const std::string& procDir) {
    char buf[4096];
    const ssize_t n = ::readlink((procDir + "/exe").c_str(), buf, sizeof buf);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return {};
    std::string path(buf, static_cast<std::size_t>(n));
    static const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

SpawnResult spawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options) {
    SpawnResult result;
    if (argv.empty() || argv[0].empty()) {
        result.error = ENOENT;
        return result;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    SpawnAttributes sa;
    // The child starts with default signal handling and nothing blocked, whatever this
    // process does with its own signals.
    sigset_t none, all;
    sigemptyset(&none);
    sigemptyset(&all);
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) sigaddset(&all, sig);
    ::posix_spawnattr_setsigmask(&sa.attr_, &none);
    ::posix_spawnattr_setsigdefault(&sa.attr_, &all);
    ::posix_spawnattr_setflags(&sa.attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (options.nullStdio) {
        ::posix_spawn_file_actions_addopen(&sa.actions_, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&sa.actions_, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&sa.actions_, 2, "/dev/null", O_WRONLY, 0);
    }
    // Descriptors the host left open without close-on-exec (a file manager's sockets, a
    // half-written save) must not leak into the programs we start.
    ::posix_spawn_file_actions_addclosefrom_np(&sa.actions_, 3);
    pid_t pid = -1;
    const bool search = argv[0].find('/') == std::string::npos;
    const int rc = search ? ::posix_spawnp(&pid, args[0], &sa.actions_, &sa.attr_, args.data(), environ)
                          : ::posix_spawn(&pid, args[0], &sa.actions_, &sa.attr_, args.data(), environ);
    if (rc != 0) {
        result.error = rc;
        return result;
    }
    result.started = true;
    result.pid = pid;

    if (!options.wait) {
        // Nobody else waits for it: a small thread does, so no zombie is left behind.
        try {
            std::thread([pid] {
                int status;
                waitRetry(pid, &status, 0);
            }).detach();
        } catch (const std::system_error&) {
            // No thread to be had: the child runs on and is reaped when this process ends.
        }
        return result;
    }
    int status = 0;
    if (options.timeoutMs >= 0 && !waitWithTimeout(pid, options.timeoutMs, &status)) {
        ::kill(pid, SIGKILL);
        waitRetry(pid, &status, 0);
        result.timedOut = true;
        result.exitCode = decodeStatus(status, &result.exited);
        result.exited = false;
        return result;
    }
    if (options.timeoutMs < 0 && waitRetry(pid, &status, 0) != pid) return result;
    result.exitCode = decodeStatus(status, &result.exited);
    return result;
}

std::vector<ProcessInfo> listProcesses() {
    std::vector<ProcessInfo> out;
    DIR* dir = ::opendir("/proc");
    if (!dir) return out;
    while (const dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        errno = 0;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (errno != 0 || end == e->d_name || *end != '\0' || pid <= 0) continue;
        out.push_back({static_cast<pid_t>(pid), readExeName(std::string("/proc/") + e->d_name)});
    }
    ::closedir(dir);
    return out;
}

std::string processName(pid_t pid) {
    if (pid <= 0) return {};
    return readExeName("/proc/" + std::to_string(pid));
}

bool terminateProcess(pid_t pid, std::string_view expectedName) {
    if (pid <= 0 || expectedName.empty()) return false;
    const int fd = pidfdOpen(pid);
    if (fd < 0) {
        if (errno != ENOSYS) return false;
        // Without pidfds the check and the signal cannot be tied to one process; this is the
        // best that such a kernel allows.
        if (processName(pid) != expectedName) return false;
        return ::kill(pid, SIGKILL) == 0;
    }
    // The pidfd pins the process: when it is still alive after the name was read, the name
    // belonged to it and not to a later process with the same id.
    const std::string name = processName(pid);
    bool ok = name == expectedName && pidfdSignal(fd, 0) == 0 && pidfdSignal(fd, SIGKILL) == 0;
    if (ok) {
        pollfd p{fd, POLLIN, 0};
        int r;
        do {
            r = ::poll(&p, 1, 5000);
        } while (r < 0 && errno == EINTR);
        ok = r > 0;
    }
    ::close(fd);
    return ok;
}

bool shellOpen(const std::string& target) {
    if (target.empty()) return false;
    struct stat st;
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(target.c_str(), X_OK) == 0) {
        // A bare name is the file here, not a program to look up in PATH.
        return spawnProcess({target.find('/') == std::string::npos ? "./" + target : target}).started;
    }
    // A target that starts with "-" would read as an option to xdg-open.
    std::string arg = target;
    if (arg[0] == '-') arg = "./" + arg;
    return spawnProcess({"xdg-open", arg}, SpawnOptions{false, true, -1}).started;
}

}  // namespace platform
