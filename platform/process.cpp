#include "platform/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "platform/ending.h"
#include "platform/files.h"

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

// Waits up to timeoutMs (-1: without limit) for the child to end, without reaping it: its
// number stays its own until the caller reaps it. False when it still runs (or cannot be
// waited for).
bool waitUntilEnded(pid_t pid, int timeoutMs) {
    siginfo_t info;
    if (timeoutMs < 0) {
        int r;
        do {
            r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
        } while (r < 0 && errno == EINTR);
        return r == 0;
    }
    const int fd = pidfdOpen(pid);
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        int r;
        do {
            r = ::poll(&p, 1, timeoutMs);
        } while (r < 0 && errno == EINTR);
        ::close(fd);
        return r > 0;
    }
    // Kernels without pidfds: poll the child.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        info.si_pid = 0;
        const int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (r == 0 && info.si_pid == pid) return true;
        if ((r < 0 && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The program file argv[0] names: a path as it is, a bare name searched in PATH as the shell
// would. Empty when nothing executable is found.
std::string resolveProgram(const std::string& name, int* error) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    *error = ENOENT;
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + name;
        struct stat st;
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
            *error = EACCES;
        }
        start = end + 1;
    }
    return {};
}

void closeQuietly(int* fd) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
}

// The environment a program is started with: this process's, with the temporary-folder variables
// naming folder when one is given. Built before the program is started: between fork and exec
// nothing may allocate.
class ChildEnvironment {
public:
    explicit ChildEnvironment(const std::string& folder) {
        if (folder.empty()) return;
        static const char* const kNames[] = {"TMPDIR=", "TMP=", "TEMP="};
        for (char** e = environ; e && *e; ++e) {
            bool replaced = false;
            for (const char* name : kNames) replaced = replaced || std::strncmp(*e, name, std::strlen(name)) == 0;
            if (!replaced) entries_.emplace_back(*e);
        }
        for (const char* name : kNames) entries_.push_back(name + folder);
        for (std::string& entry : entries_) pointers_.push_back(entry.data());
        pointers_.push_back(nullptr);
    }
    char** get() { return pointers_.empty() ? environ : pointers_.data(); }

private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

// What forkExec sets up in the child besides its standard handles.
struct ForkSettings {
    ResourceLimits limits;
    const char* workingDir = nullptr;
    bool ownGroup = false;
    int deathSignal = 0;  // asked for when the starting thread ends (0: none)
    int keepFd = -1;      // inherited past exec
    // With ownGroup: the place that ends the group on a signal. The program is held before its
    // exec until the group is in it; should this process end first, it never runs.
    EndGroupOnSignal* endGroup = nullptr;
    char** environment = environ;
};

// Starts argv with fork and exec, so that the limits are in place before the program's first
// instruction (posix_spawn cannot set them). The standard handles become in, out and err where
// those are not -1. Between fork and exec the child makes system calls only: this process may
// have other threads, whose locks the child inherits in whatever state they were.
int forkExec(const std::vector<std::string>& argv, int in, int out, int err, const ForkSettings& settings,
             pid_t* pidOut) {
    const ResourceLimits& limits = settings.limits;
    const char* workingDir = settings.workingDir;
    int error = 0;
    const std::string program = resolveProgram(argv[0], &error);
    if (program.empty()) return error;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The child reports a failed exec through this pipe; a successful exec closes it unseen.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return errno;
    // The child waits on this for the byte that lets it run, or for its end when this process
    // is gone.
    int hold[2] = {-1, -1};
    EndGroupOnSignal* const endGroup = settings.ownGroup ? settings.endGroup : nullptr;
    if (endGroup && ::pipe2(hold, O_CLOEXEC) != 0) {
        const int e = errno;
        ::close(report[0]);
        ::close(report[1]);
        return e;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int e = errno;
        ::close(report[0]);
        ::close(report[1]);
        closeQuietly(&hold[0]);
        closeQuietly(&hold[1]);
        return e;
    }
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction dfl;
        std::memset(&dfl, 0, sizeof dfl);
        dfl.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig)
            if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
        if (settings.ownGroup) ::setpgid(0, 0);
        if (settings.deathSignal > 0) {
            // After setpgid, so that the group exists however early the signal comes. A parent
            // that is already gone would never send it: the child ends now instead.
            ::prctl(PR_SET_PDEATHSIG, settings.deathSignal);
            if (::getppid() != parent) ::_exit(127);
        }
        if (hold[0] >= 0) {
            ::close(hold[1]);
            char go = 0;
            ssize_t got;
            do {
                got = ::read(hold[0], &go, 1);
            } while (got < 0 && errno == EINTR);
            if (got != 1) ::_exit(127);
            ::close(hold[0]);
        }
        const int wanted[3] = {in, out, err};
        for (int fd = 0; fd < 3; ++fd)
            if (wanted[fd] >= 0 && ::dup2(wanted[fd], fd) < 0) {
                const int e = errno;
                (void)!::write(report[1], &e, sizeof e);
                ::_exit(127);
            }
        if (workingDir && *workingDir && ::chdir(workingDir) != 0) {
            const int e = errno;
            (void)!::write(report[1], &e, sizeof e);
            ::_exit(127);
        }
        if (limits.cpuSeconds > 0) {
            // The hard limit one second on: SIGXCPU first, then SIGKILL for a child that
            // catches it.
            const rlimit cpu{static_cast<rlim_t>(limits.cpuSeconds), static_cast<rlim_t>(limits.cpuSeconds) + 1};
            ::setrlimit(RLIMIT_CPU, &cpu);
        }
        if (limits.addressSpaceBytes > 0) {
            const rlimit as{static_cast<rlim_t>(limits.addressSpaceBytes), static_cast<rlim_t>(limits.addressSpaceBytes)};
            ::setrlimit(RLIMIT_AS, &as);
        }
        // Every other descriptor goes, except the report pipe, which exec closes itself, and
        // the one to inherit, which exec must not close.
        int keep = settings.keepFd;
        if (keep >= 0 && keep != report[1]) {
            if (keep < 3) keep = -1;
            else ::fcntl(keep, F_SETFD, 0);
        }
        for (int fd = 3; fd < report[1]; ++fd)
            if (fd != keep) ::close(fd);
        if (keep > report[1]) {
            ::syscall(SYS_close_range, static_cast<unsigned>(report[1] + 1), static_cast<unsigned>(keep - 1), 0);
            ::syscall(SYS_close_range, static_cast<unsigned>(keep + 1), ~0U, 0);
        } else {
            ::syscall(SYS_close_range, static_cast<unsigned>(report[1] + 1), ~0U, 0);
        }
        ::execve(program.c_str(), args.data(), settings.environment);
        const int e = errno;
        (void)!::write(report[1], &e, sizeof e);
        ::_exit(127);
    }
    // The group also from this side: a time-out that comes before the child's own call must
    // find the group to end.
    if (settings.ownGroup) ::setpgid(pid, pid);
    if (endGroup) {
        // Once the group can be ended the program may run. The read end stays open here until
        // the byte is written, so a child already gone raises no SIGPIPE.
        endGroup->watch(pid);
        ssize_t put;
        do {
            put = ::write(hold[1], "g", 1);
        } while (put < 0 && errno == EINTR);
        ::close(hold[0]);
        ::close(hold[1]);
    }
    ::close(report[1]);
    int childError = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &childError, sizeof childError);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof childError)) {
        // Its number is free again once it is reaped.
        if (endGroup) endGroup->watch(0);
        int status;
        waitRetry(pid, &status, 0);
        return childError ? childError : ENOEXEC;
    }
    *pidOut = pid;
    return 0;
}

std::string readExePath(const std::string& procDir) {
    char buf[4096];
    const ssize_t n = ::readlink((procDir + "/exe").c_str(), buf, sizeof buf);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return {};
    std::string path(buf, static_cast<std::size_t>(n));
    static const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path;
}

std::string readExeName(const std::string& procDir) { return baseName(readExePath(procDir)); }

// The real user id from the "Uid:" line of the status file; -1 when it cannot be read.
uid_t readRealUid(const std::string& procDir) {
    const int fd = ::open((procDir + "/status").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return static_cast<uid_t>(-1);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    const std::size_t at = text.find("\nUid:");
    if (at == std::string::npos) return static_cast<uid_t>(-1);
    char* end = nullptr;
    const unsigned long uid = std::strtoul(text.c_str() + at + 5, &end, 10);
    return end == text.c_str() + at + 5 ? static_cast<uid_t>(-1) : static_cast<uid_t>(uid);
}

int posixSpawn(const std::vector<std::string>& argv, const SpawnOptions& options, char** environment, pid_t* pidOut) {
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
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.ownProcessGroup) {
        ::posix_spawnattr_setpgroup(&sa.attr_, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    ::posix_spawnattr_setflags(&sa.attr_, flags);
    if (options.nullStdio) {
        ::posix_spawn_file_actions_addopen(&sa.actions_, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&sa.actions_, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&sa.actions_, 2, "/dev/null", O_WRONLY, 0);
    }
    // Descriptors the host left open without close-on-exec (a file manager's sockets, a
    // half-written save) must not leak into the programs we start.
    ::posix_spawn_file_actions_addclosefrom_np(&sa.actions_, 3);
    const bool search = argv[0].find('/') == std::string::npos;
    return search ? ::posix_spawnp(pidOut, args[0], &sa.actions_, &sa.attr_, args.data(), environment)
                  : ::posix_spawn(pidOut, args[0], &sa.actions_, &sa.attr_, args.data(), environment);
}

// endGroup: the place that ends the program's group on a signal, when it was given one.
SpawnResult finishSpawn(SpawnResult result, const SpawnOptions& options, std::optional<EndGroupOnSignal>& endGroup) {
    const pid_t pid = result.pid;
    if (!options.wait) {
        // Nobody else waits for it: a small thread does, so no zombie is left behind.
        try {
            std::thread([pid, onExit = options.onExit] {
                int status;
                if (waitRetry(pid, &status, 0) != pid || !onExit) return;
                bool exited = false;
                onExit(decodeStatus(status, &exited));
            }).detach();
        } catch (const std::system_error&) {
            // No thread to be had: the child runs on and is reaped when this process ends.
        }
        return result;
    }
    int status = 0;
    // The group's id is the child's own pid, which stays reserved until it is reaped below:
    // while it is, a signal that ends this process ends the group too.
    const bool ended = waitUntilEnded(pid, options.timeoutMs);
    if (!ended && options.timeoutMs >= 0) {
        // A group that cannot be signalled (it was never made) still leaves the child itself.
        if (!options.ownProcessGroup || ::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
        result.timedOut = true;
    }
    endGroup.reset();
    if (waitRetry(pid, &status, 0) != pid) return result;
    result.exitCode = decodeStatus(status, &result.exited);
    if (result.timedOut) result.exited = false;
    return result;
}

}  // namespace

SpawnResult spawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options) {
    SpawnResult result;
    if (argv.empty() || argv[0].empty()) {
        result.error = ENOENT;
        return result;
    }
    pid_t pid = -1;
    // A group waited for is ended with this process from before its program runs; the place
    // is taken now, the number given once the group exists.
    std::optional<EndGroupOnSignal> endGroup;
    if (options.wait && options.ownProcessGroup) endGroup.emplace();
    ChildEnvironment environment(options.temporaryFolder);
    // posix_spawn can neither set limits, nor ask for a signal at the parent's end, nor hold the
    // program back until its group is watched.
    if (options.limits.any() || options.parentDeathSignal > 0 || options.inheritFd >= 0 || endGroup) {
        int null = -1;
        if (options.nullStdio) null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        ForkSettings settings;
        settings.limits = options.limits;
        settings.ownGroup = options.ownProcessGroup;
        // A child nobody waits for may outlive the thread that started it.
        settings.deathSignal = options.wait ? options.parentDeathSignal : 0;
        settings.keepFd = options.inheritFd;
        settings.endGroup = endGroup ? &*endGroup : nullptr;
        settings.environment = environment.get();
        const int rc = forkExec(argv, null, null, null, settings, &pid);
        if (null >= 0) ::close(null);
        if (rc != 0) {
            result.error = rc;
            return result;
        }
    } else {
        const int rc = posixSpawn(argv, options, environment.get(), &pid);
        if (rc != 0) {
            result.error = rc;
            return result;
        }
    }
    result.started = true;
    result.pid = pid;
    return finishSpawn(result, options, endGroup);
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
        const std::string procDir = std::string("/proc/") + e->d_name;
        ProcessInfo info;
        info.pid = static_cast<pid_t>(pid);
        info.path = readExePath(procDir);
        info.name = baseName(info.path);
        info.uid = readRealUid(procDir);
        out.push_back(std::move(info));
    }
    ::closedir(dir);
    return out;
}

std::string processName(pid_t pid) {
    if (pid <= 0) return {};
    return readExeName("/proc/" + std::to_string(pid));
}

std::string SignalText(int sig) {
    std::string text = "signal " + std::to_string(sig);
    const char* abbreviation = ::sigabbrev_np(sig);
    const char* description = ::sigdescr_np(sig);
    if (abbreviation) {
        text += std::string(" (SIG") + abbreviation;
        if (description) text += std::string(": ") + description;
        text += ")";
    }
    return text;
}

std::string EndText(const SpawnResult& run) {
    // 128 + the signal when a signal ended it; a program's own status of that size is its own.
    if (!run.exited && run.exitCode > 128) return "was stopped by " + SignalText(run.exitCode - 128);
    return "ended with status " + std::to_string(run.exitCode);
}

std::string processPath(pid_t pid) {
    if (pid <= 0) return {};
    return readExePath("/proc/" + std::to_string(pid));
}

bool signalProcess(pid_t pid, std::string_view expectedPath, int sig) {
    if (pid <= 0 || expectedPath.empty()) return false;
    const int fd = pidfdOpen(pid);
    if (fd < 0) {
        if (errno != ENOSYS) return false;
        if (processPath(pid) != expectedPath) return false;
        return ::kill(pid, sig) == 0;
    }
    // As in terminateProcess: the pidfd ties the path read to the process that gets the signal.
    const bool ok = processPath(pid) == expectedPath && pidfdSignal(fd, 0) == 0 && pidfdSignal(fd, sig) == 0;
    ::close(fd);
    return ok;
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

ChildProcess::~ChildProcess() {
    closeInput();
    if (pid_ > 0 && !reaped_) {
        kill();
        wait();
    }
    closeQuietly(&out_);
    closeQuietly(&pidfd_);
}

bool ChildProcess::start(const std::vector<std::string>& argv, const ResourceLimits& limits, bool nullStderr, int* error) {
    ChildOptions options;
    options.limits = limits;
    options.nullStderr = nullStderr;
    return start(argv, options, error);
}

bool ChildProcess::start(const std::vector<std::string>& argv, const ChildOptions& options, int* error) {
    int dummy;
    if (!error) error = &dummy;
    *error = 0;
    if (pid_ > 0 || argv.empty() || argv[0].empty()) {
        *error = pid_ > 0 ? EBUSY : ENOENT;
        return false;
    }
    // Input through a socket, so that a child that stopped reading gives an error here rather
    // than a SIGPIPE that would end this process.
    int input[2] = {-1, -1}, output[2];
    if (options.nullInput) {
        input[1] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (input[1] < 0) {
            *error = errno;
            return false;
        }
    } else if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) {
        *error = errno;
        return false;
    }
    if (::pipe2(output, O_CLOEXEC) != 0) {
        *error = errno;
        closeQuietly(&input[0]);
        closeQuietly(&input[1]);
        return false;
    }
    int err = -1;
    if (options.nullStderr) err = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    else if (options.stderrToOutput) err = ::fcntl(output[1], F_DUPFD_CLOEXEC, 0);
    pid_t pid = -1;
    ForkSettings settings;
    settings.limits = options.limits;
    settings.workingDir = options.workingDir.empty() ? nullptr : options.workingDir.c_str();
    const int rc = forkExec(argv, input[1], output[1], err, settings, &pid);
    if (err >= 0) ::close(err);
    ::close(input[1]);
    ::close(output[1]);
    if (rc != 0) {
        *error = rc;
        closeQuietly(&input[0]);
        ::close(output[0]);
        return false;
    }
    if (input[0] >= 0) ::shutdown(input[0], SHUT_RD);
    pid_ = pid;
    in_ = input[0];
    out_ = output[0];
    reaped_ = false;
    pidfd_ = pidfdOpen(pid);
    return true;
}

bool ChildProcess::writeInput(std::string_view data) {
    std::size_t done = 0;
    while (in_ >= 0 && done < data.size()) {
        const ssize_t n = ::send(in_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return in_ >= 0;
}

void ChildProcess::closeInput() { closeQuietly(&in_); }

void ChildProcess::kill() {
    if (pid_ <= 0) return;
    // Through the pidfd the signal can only reach this child, even after it was reaped and its
    // number given to another process.
    if (pidfd_ >= 0) {
        pidfdSignal(pidfd_, SIGKILL);
        return;
    }
    if (!reaped_) ::kill(pid_, SIGKILL);
}

int ChildProcess::wait(bool* exited) {
    bool dummy;
    if (!exited) exited = &dummy;
    *exited = false;
    if (pid_ <= 0 || reaped_) return -1;
    int status = 0;
    if (waitRetry(pid_, &status, 0) != pid_) return -1;
    reaped_ = true;
    return decodeStatus(status, exited);
}

bool ChildProcess::tryWait(int* status, bool* exited) {
    bool dummyExited;
    int dummyStatus;
    if (!exited) exited = &dummyExited;
    if (!status) status = &dummyStatus;
    *exited = false;
    if (pid_ <= 0) return false;
    if (reaped_) return true;
    int raw = 0;
    if (waitRetry(pid_, &raw, WNOHANG) != pid_) return false;
    reaped_ = true;
    *status = decodeStatus(raw, exited);
    return true;
}

int shellOpen(const std::string& target, std::function<void(int status)> openerFailed) {
    if (target.empty()) return ENOENT;
    if (isProgramFile(target)) {
        // A bare name is the file here, not a program to look up in PATH.
        const SpawnResult run = spawnProcess({target.find('/') == std::string::npos ? "./" + target : target});
        return run.started ? 0 : run.error;
    }
    // A target that starts with "-" would read as an option to xdg-open.
    std::string arg = target;
    if (arg[0] == '-') arg = "./" + arg;
    SpawnOptions quiet;
    quiet.nullStdio = true;
    // On a desktop without its own opener xdg-open runs the viewer itself and ends with it, so
    // its status is only known later.
    if (openerFailed) {
        quiet.onExit = [failed = std::move(openerFailed)](int status) {
            if (status != 0) failed(status);
        };
    }
    const SpawnResult run = spawnProcess({"xdg-open", arg}, quiet);
    return run.started ? 0 : run.error;
}

}  // namespace platform
