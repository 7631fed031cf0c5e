#include "core/processes.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/files.h"

namespace updater {

namespace {

class System : public ProcessControl {
public:
    std::vector<platform::ProcessInfo> list() override { return platform::listProcesses(); }
    std::string nameOf(pid_t pid) override { return platform::processName(pid); }
    bool terminate(pid_t pid, const std::string& expectedName) override { return platform::terminateProcess(pid, expectedName); }
    std::string pathOf(pid_t pid) override { return platform::processPath(pid); }
    bool signal(pid_t pid, const std::string& expectedPath, int sig) override {
        return platform::signalProcess(pid, expectedPath, sig);
    }
    bool spawn(const std::vector<std::string>& argv) override { return platform::spawnProcess(argv).started; }
    int run(const std::vector<std::string>& argv, int timeoutMs) override { return RunAndWait(argv, timeoutMs); }
};

std::string nameOrUnknown(ProcessControl& processes, pid_t pid) {
    std::string name = processes.nameOf(pid);
    return name.empty() ? "unknown" : name;
}

bool isSuiteName(const std::string& name) {
    for (const char* program : kSuitePrograms)
        if (name == program) return true;
    return false;
}

// Whether path lies below folder (a trailing "/" on the folder is allowed). The root, or a
// relative folder, says nothing about where an installation is and holds nothing.
bool isInside(const std::string& path, std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.size() < 2 || folder[0] != '/') return false;
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// The folder as the system names it, its links resolved, as /proc/PID/exe names a program file;
// the folder as recorded when that cannot be had (it is gone, or not an absolute path).
std::string resolvedFolder(const std::string& folder) {
    if (folder.empty() || folder[0] != '/') return folder;
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : folder;
}

bool stillRunning(ProcessControl& processes, const platform::ProcessInfo& p) {
    return processes.pathOf(p.pid) == p.path;
}

// Polls until none of the processes runs its program any more, at most limitMs.
void waitUntilEnded(ProcessControl& processes, const std::vector<platform::ProcessInfo>& which, int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        bool any = false;
        for (const platform::ProcessInfo& p : which) any = any || stillRunning(processes, p);
        if (!any || std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// How long a process has to go after SIGKILL before it counts as one that cannot be ended.
constexpr int kKillWaitMs = 5000;

// Ends the processes as CloseSuitePrograms says; those that ended are added to *closed.
bool endAll(ProcessControl& processes, const std::vector<platform::ProcessInfo>& which, int graceMs,
            std::vector<std::string>* closed) {
    // One that ended on its own before the signal is neither asked nor named.
    std::vector<platform::ProcessInfo> asked;
    for (const platform::ProcessInfo& p : which)
        if (processes.signal(p.pid, p.path, SIGTERM) || stillRunning(processes, p)) asked.push_back(p);
    waitUntilEnded(processes, asked, graceMs);
    std::vector<platform::ProcessInfo> killed;
    for (const platform::ProcessInfo& p : asked)
        if (stillRunning(processes, p) && processes.signal(p.pid, p.path, SIGKILL)) killed.push_back(p);
    waitUntilEnded(processes, killed, kKillWaitMs);
    bool all = true;
    for (const platform::ProcessInfo& p : asked) {
        if (stillRunning(processes, p)) {
            all = false;
        } else if (closed) {
            closed->push_back(p.name);
        }
    }
    return all;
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

bool IsSuiteProgramOf(ProcessControl& processes, const platform::ProcessInfo& process,
                      const std::vector<std::string>& installations) {
    if (process.uid != processes.user() || process.path.empty()) return false;
    if (!isSuiteName(platform::baseName(process.path))) return false;
    // An installation recorded through a symbolic link runs from the folder the link leads to.
    for (const std::string& folder : installations)
        if (isInside(process.path, folder) || isInside(process.path, resolvedFolder(folder))) return true;
    return false;
}

bool TerminateIfSuiteProgram(ProcessControl& processes, const platform::ProcessInfo& process,
                             const std::vector<std::string>& installations, int graceMs) {
    if (!IsSuiteProgramOf(processes, process, installations)) return true;
    return endAll(processes, {process}, graceMs, nullptr);
}

bool CloseSuitePrograms(ProcessControl& processes, const std::vector<std::string>& installations, int graceMs,
                        std::vector<std::string>* closed) {
    std::vector<platform::ProcessInfo> which;
    for (const platform::ProcessInfo& p : processes.list()) {
        if (!IsSuiteProgramOf(processes, p, installations)) continue;
        which.push_back(p);
        which.back().name = platform::baseName(p.path);
    }
    // All at once: each program's grace time runs while the others end theirs.
    return endAll(processes, which, graceMs, closed);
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
