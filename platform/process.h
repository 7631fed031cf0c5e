// Processes: starting programs from argv vectors, listing running programs by name, ending
// them, and handing documents to the desktop's opener.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform {

struct SpawnOptions {
    bool wait = false;       // wait for the program to end and report its exit code
    bool nullStdio = false;  // standard input, output and error on /dev/null
    int timeoutMs = -1;      // with wait: end the program when it runs longer (-1: no limit)
};

struct SpawnResult {
    bool started = false;
    int error = 0;          // errno of a start failure
    pid_t pid = -1;
    bool exited = false;    // waited for, and it exited by itself
    int exitCode = -1;      // its exit status; 128 + signal number when a signal ended it
    bool timedOut = false;  // waited for, ran past the time-out and was killed
};

// argv[0] names the program: a path when it holds "/", otherwise it is looked up in PATH.
// The arguments reach the program exactly as given; nothing is split or interpreted by a
// shell. A program that cannot be started (missing, not executable) gives started == false.
// Programs that are not waited for are reaped in the background.
SpawnResult spawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options = {});

struct ProcessInfo {
    pid_t pid = 0;
    std::string name;  // base name of the program file; empty when it cannot be read
};

// Every process in /proc with the base name of its /proc/PID/exe (" (deleted)" removed).
std::vector<ProcessInfo> listProcesses();
std::string processName(pid_t pid);

// Ends the process with SIGKILL, but only when its name still equals expectedName: the name is
// read again through a pidfd, so a process id reused in between is never hit. Waits (bounded)
// until the process is gone. Returns false when the name differs or the process cannot be ended.
bool terminateProcess(pid_t pid, std::string_view expectedName);

// The shell's "open": a program file is started, anything else goes to xdg-open.
// Returns whether a process was started; the outcome is not waited for.
bool shellOpen(const std::string& target);

}  // namespace platform
