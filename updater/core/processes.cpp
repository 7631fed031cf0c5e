#include "core/processes.h"

namespace updater {

namespace {

class System : public ProcessControl {
public:
    std::vector<platform::ProcessInfo> list() override { return platform::listProcesses(); }
    std::string nameOf(pid_t pid) override { return platform::processName(pid); }
    bool terminate(pid_t pid, const std::string& expectedName) override { return platform::terminateProcess(pid, expectedName); }
    bool spawn(const std::vector<std::string>& argv) override { return platform::spawnProcess(argv).started; }
    int run(const std::vector<std::string>& argv, int timeoutMs) override { return RunAndWait(argv, timeoutMs); }
};

std::string nameOrUnknown(ProcessControl& processes, pid_t pid) {
    std::string name = processes.nameOf(pid);
    return name.empty() ? "unknown" : name;
}

}  // namespace

const char* const kSuitePrograms[6] = {"Folivant.exe", "Quillory.exe", "Ombrel.exe",
                                       "Tolvaine.exe", "Tarnwick.exe", "Corvale.exe"};

ProcessControl& SystemProcesses() {
    static System system;
    return system;
}

bool IsProcessNamed(ProcessControl& processes, pid_t pid, const std::string& name) {
    return nameOrUnknown(processes, pid) == name;
}

int TerminateProcessById(ProcessControl& processes, pid_t pid, const std::string& name) {
    return processes.terminate(pid, name) ? 1 : 0;
}

bool TerminateIfSuiteProgram(ProcessControl& processes, pid_t pid) {
    const std::string name = nameOrUnknown(processes, pid);
    for (const char* program : kSuitePrograms) {
        if (name == program) return TerminateProcessById(processes, pid, name) == 1;
    }
    return true;
}

bool CloseSuitePrograms(ProcessControl& processes) {
    const std::vector<platform::ProcessInfo> all = processes.list();
    for (const platform::ProcessInfo& p : all) {
        if (!TerminateIfSuiteProgram(processes, p.pid)) return false;
    }
    return true;
}

int RunAndWait(const std::vector<std::string>& argv, int timeoutMs) {
    platform::SpawnOptions options;
    options.wait = true;
    options.timeoutMs = timeoutMs;
    const platform::SpawnResult r = platform::spawnProcess(argv, options);
    return r.started && r.exited ? r.exitCode : -1;
}

int RunCommandLine(ProcessControl& processes, const std::vector<std::string>& argv) {
    return processes.spawn(argv) ? 0 : -1;
}

}  // namespace updater
