// Running programs: the single-instance rule, closing the suite's programs before their files
// are replaced, and starting the file-replacing program and registrations.
#pragma once

#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

#include "platform/process.h"

namespace updater {

// The process operations the update manager uses. The system's own are SystemProcesses();
// tests narrow the listing to processes they started themselves.
class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    // Every running process; empty when the listing fails.
    virtual std::vector<platform::ProcessInfo> list() = 0;
    // The base name of the process's program file; "" when it cannot be read.
    virtual std::string nameOf(pid_t pid) = 0;
    // Ends the process, but only while its name is still expectedName.
    virtual bool terminate(pid_t pid, const std::string& expectedName) = 0;
    // The full path of the process's program file; "" when it cannot be read or it has ended.
    virtual std::string pathOf(pid_t pid) = 0;
    // Sends sig to the process, but only while its program file is still expectedPath.
    virtual bool signal(pid_t pid, const std::string& expectedPath, int sig) = 0;
    // The user whose programs may be ended: the one running this program.
    virtual uid_t user() { return ::getuid(); }
    // Starts argv[0] with the arguments exactly as given; nobody waits for it.
    virtual bool spawn(const std::vector<std::string>& argv) = 0;
    // Starts argv[0] likewise and waits for it, at most timeoutMs (then it is ended). Its exit
    // code; -1 when it could not be started or did not end by itself.
    virtual int run(const std::vector<std::string>& argv, int timeoutMs) = 0;
};

ProcessControl& SystemProcesses();

inline constexpr const char* kManagerProgram = "Brindlewick Update Manager.exe";
// The suite's programs, ended before module files are copied (names compare exactly).
extern const char* const kSuitePrograms[6];

// Whether the process's program file has this base name ("unknown" stands for an unreadable one).
bool IsProcessNamed(ProcessControl& processes, pid_t pid, const std::string& name);
// 1 when the process (still named name) was ended, else 0.
int TerminateProcessById(ProcessControl& processes, pid_t pid, const std::string& name);
// Whether the process is one of the suite's programs that an update of these installation
// folders has to end: run by this user from a program file inside one of them (a folder recorded
// through a symbolic link counts where the link leads, as the program's file is named). Other users'
// programs, and copies of the suite installed elsewhere, keep running: a running program keeps
// its files open while they are replaced.
bool IsSuiteProgramOf(ProcessControl& processes, const platform::ProcessInfo& process,
                      const std::vector<std::string>& installations);
// false only when the process is such a program and cannot be ended.
bool TerminateIfSuiteProgram(ProcessControl& processes, const platform::ProcessInfo& process,
                             const std::vector<std::string>& installations, int graceMs);

// Ends every such program: SIGTERM first, so that each can end its converters and remove its
// temporary files, then SIGKILL for those still running after graceMs. The names of the
// programs that were ended are added to *closed (when given). Whether all of them ended; true
// when the listing fails.
bool CloseSuitePrograms(ProcessControl& processes, const std::vector<std::string>& installations, int graceMs,
                        std::vector<std::string>* closed = nullptr);
// 0 when the program started, -1 when it could not be.
int RunCommandLine(ProcessControl& processes, const std::vector<std::string>& argv);
// The system's way of ProcessControl::run.
int RunAndWait(const std::vector<std::string>& argv, int timeoutMs);

}  // namespace updater
