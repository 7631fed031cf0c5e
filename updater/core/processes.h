// Running programs: the single-instance rule, closing the suite's programs before their files
// are replaced, and starting the file-replacing program and registrations.
#pragma once

#include <string>
#include <sys/types.h>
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
// false only when the process is one of the suite's programs and cannot be ended.
bool TerminateIfSuiteProgram(ProcessControl& processes, pid_t pid);
// Whether every running suite program could be ended; true when the listing fails.
bool CloseSuitePrograms(ProcessControl& processes);
// 0 when the program started, -1 when it could not be.
int RunCommandLine(ProcessControl& processes, const std::vector<std::string>& argv);
// The system's way of ProcessControl::run.
int RunAndWait(const std::vector<std::string>& argv, int timeoutMs);

}  // namespace updater
