// Processes: starting programs from argv vectors, listing running programs by name, ending
// them, and handing documents to the desktop's opener.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform {

// Caps the kernel enforces on a started program, so that work on hostile input cannot take the
// machine with it. 0 leaves a resource unlimited.
struct ResourceLimits {
    int cpuSeconds = 0;                   // CPU time: SIGXCPU at the limit, SIGKILL a second later
    std::uint64_t addressSpaceBytes = 0;  // virtual memory: allocations beyond it fail
    bool any() const { return cpuSeconds > 0 || addressSpaceBytes > 0; }
};

struct SpawnOptions {
    bool wait = false;       // wait for the program to end and report its exit code
    bool nullStdio = false;  // standard input, output and error on /dev/null
    int timeoutMs = -1;      // with wait: end the program when it runs longer (-1: no limit)
    // The program and everything it starts form a process group of their own, and a time-out
    // ends the whole group: programs that hand their work to children (an office suite's
    // launcher) leave none of them running.
    bool ownProcessGroup = false;
    // With wait: the signal the program gets when this thread ends first (0: none). A program
    // that cleans up after itself gets SIGTERM, any other SIGKILL.
    int parentDeathSignal = 0;
    // A descriptor of this process's that the program inherits (-1: none); every other one past
    // the standard three is closed in the program.
    int inheritFd = -1;
    // When not empty: the folder the program (and what it starts) keeps its temporary files in,
    // handed over as TMPDIR, TMP and TEMP in place of this process's. Programs ended outright
    // cannot remove their own; in a folder of ours they go with it.
    std::string temporaryFolder;
    ResourceLimits limits;
    // Without wait: called with the exit status (128 + signal number when a signal ended it)
    // once the program has ended, on the background thread that reaps it.
    std::function<void(int status)> onExit;
};

// The longest an outside conversion program (an office suite, a PDF or PostScript converter)
// may run before it is ended.
constexpr int kConversionTimeLimitMs = 10 * 60 * 1000;
// The exit status of a converter program that ended a program of its own for running past that
// limit (the status timeout(1) gives).
constexpr int kConversionTimedOutStatus = 124;

struct SpawnResult {
    bool started = false;
    int error = 0;          // errno of a start failure
    pid_t pid = -1;
    bool exited = false;    // waited for, and it exited by itself
    int exitCode = -1;      // its exit status; 128 + signal number when a signal ended it
    bool timedOut = false;  // waited for, ran past the time-out and was killed
};

// "signal 9 (SIGKILL: Killed)": a signal as a message names it.
std::string SignalText(int sig);
// How a waited-for program ended, after its name: "ended with status 3", "was stopped by
// signal 9 (SIGKILL: Killed)".
std::string EndText(const SpawnResult& run);

// argv[0] names the program: a path when it holds "/", otherwise it is looked up in PATH.
// The arguments reach the program exactly as given; nothing is split or interpreted by a
// shell. A program that cannot be started (missing, not executable) gives started == false.
// Programs that are not waited for are reaped in the background.
SpawnResult spawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options = {});

// How a ChildProcess is started.
struct ChildOptions {
    ResourceLimits limits;
    bool nullStderr = false;      // standard error on /dev/null
    bool stderrToOutput = false;  // standard error into the same pipe as standard output
    bool nullInput = false;       // standard input on /dev/null instead of a pipe from the owner
    std::string workingDir;       // empty: this process's current folder
};

// A started program whose standard input and output are held by this process: the owner
// writes its input, reads its output, ends it and waits for it. One thread may block reading
// or waiting while another calls kill(). Destruction kills and reaps a child still running, so
// no child outlives its owner unnoticed.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // argv as for spawnProcess. Standard error stays this process's own unless nullStderr.
    // False (with the errno in *error) when the program cannot be started.
    bool start(const std::vector<std::string>& argv, const ResourceLimits& limits, bool nullStderr = false,
               int* error = nullptr);
    bool start(const std::vector<std::string>& argv, const ChildOptions& options, int* error = nullptr);
    pid_t pid() const { return pid_; }
    // Writes all of data to the child's standard input. False when the child stopped reading;
    // that never raises SIGPIPE in this process.
    bool writeInput(std::string_view data);
    void closeInput();
    // The read end of the child's standard output (-1 before start); the owner reads from it.
    int outputFd() const { return out_; }
    // Ends the child with SIGKILL; harmless when it already ended. Any thread.
    void kill();
    // Waits for the child to end: its exit status, or 128 + the signal that ended it, with
    // *exited telling which. -1 when there is no child to wait for.
    int wait(bool* exited = nullptr);
    // Without blocking: true when the child has ended (and is reaped now), with its status in
    // *status as wait() gives it. False while it runs.
    bool tryWait(int* status = nullptr, bool* exited = nullptr);

private:
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::atomic<bool> reaped_{false};
};

struct ProcessInfo {
    pid_t pid = 0;
    std::string name;  // base name of the program file; empty when it cannot be read
    std::string path;  // the program file's full path; empty when it cannot be read
    uid_t uid = static_cast<uid_t>(-1);  // the real user; -1 when it cannot be read
};

// Every process in /proc with its /proc/PID/exe (" (deleted)" removed) and its real user.
std::vector<ProcessInfo> listProcesses();
std::string processName(pid_t pid);
// The full path of the process's program file; "" when it cannot be read (another user's
// process, one that has ended or is a zombie).
std::string processPath(pid_t pid);

// Ends the process with SIGKILL, but only when its name still equals expectedName: the name is
// read again through a pidfd, so a process id reused in between is never hit. Waits (bounded)
// until the process is gone. Returns false when the name differs or the process cannot be ended.
bool terminateProcess(pid_t pid, std::string_view expectedName);
// Sends sig to the process, but only while its program file is still expectedPath (checked
// through a pidfd as above). Does not wait. False when the path differs or the signal cannot be
// sent.
bool signalProcess(pid_t pid, std::string_view expectedPath, int sig);

// The shell's "open": a program file is started, anything else goes to xdg-open. Returns 0
// when a process was started, otherwise the errno of the failed start (ENOENT for an empty
// target). The outcome is not waited for; when xdg-open ends with a status other than 0 (it
// found nothing to open the document with, or that failed), openerFailed gets the status on a
// background thread.
int shellOpen(const std::string& target, std::function<void(int status)> openerFailed = {});

}  // namespace platform
