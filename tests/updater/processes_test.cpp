#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>

#include "core/processes.h"
#include "fakes.h"

using namespace updater;
using updatertest::ScopedProcesses;

namespace {

namespace fs = std::filesystem;

// A long-running program under the given file name, started by this test.
pid_t startNamed(const std::string& name) {
    const std::string dir = testpaths::tempDir();
    const std::string path = dir + "/" + name;
    fs::copy_file("/bin/sleep", path);
    const platform::SpawnResult r = platform::spawnProcess({path, "30"});
    EXPECT_TRUE(r.started);
    // The name is visible once the program image is in place.
    EXPECT_TRUE(updatertest::eventually([&] { return platform::processName(r.pid) == name; }));
    return r.pid;
}

bool alive(pid_t pid) { return platform::processName(pid) != ""; }

TEST(Processes, SuiteProgramsAreEndedOthersAreLeft) {
    ScopedProcesses processes;
    const pid_t suite = startNamed("Folivant.exe");
    const pid_t lookalike = startNamed("folivant.exe");  // names compare exactly
    const pid_t other = startNamed("Unrelated.exe");
    processes.real = {suite, lookalike, other};

    EXPECT_TRUE(TerminateIfSuiteProgram(processes, other));
    EXPECT_TRUE(alive(other));
    EXPECT_TRUE(CloseSuitePrograms(processes));
    EXPECT_TRUE(updatertest::eventually([&] { return !alive(suite); }));
    EXPECT_TRUE(alive(lookalike));
    EXPECT_TRUE(alive(other));
    EXPECT_EQ(processes.terminateCalls, std::vector<pid_t>{suite});

    for (pid_t pid : {lookalike, other}) EXPECT_TRUE(platform::terminateProcess(pid, platform::processName(pid)));
}

TEST(Processes, ASuiteProgramThatCannotBeEndedFailsThePass) {
    ScopedProcesses processes;
    processes.fakes = {{101, "Unrelated.exe"}, {102, "Tarnwick.exe"}, {103, "Corvale.exe"}};
    processes.refuseTerminate = true;
    EXPECT_FALSE(TerminateIfSuiteProgram(processes, 102));
    EXPECT_EQ(TerminateProcessById(processes, 102, "Tarnwick.exe"), 0);
    processes.terminateCalls.clear();
    EXPECT_FALSE(CloseSuitePrograms(processes));
    // The first refusal ends the pass.
    EXPECT_EQ(processes.terminateCalls, std::vector<pid_t>{102});

    // An empty listing is taken as a failed one, and a failed listing as success.
    ScopedProcesses none;
    EXPECT_TRUE(CloseSuitePrograms(none));
}

TEST(Processes, NamesAndCommandLines) {
    ScopedProcesses processes;
    processes.fakes = {{7, kManagerProgram}};
    EXPECT_TRUE(IsProcessNamed(processes, 7, kManagerProgram));
    EXPECT_FALSE(IsProcessNamed(processes, 8, kManagerProgram));
    EXPECT_TRUE(IsProcessNamed(processes, 8, "unknown"));

    const std::string log = testpaths::tempDir() + "/log";
    ::setenv("UPDATER_STUB_LOG", log.c_str(), 1);
    EXPECT_EQ(RunCommandLine(processes, {updatertest::stubProgram(), "u", "a b", "\"c\""}), 0);
    EXPECT_TRUE(updatertest::eventually([&] { return updatertest::stubLog(log).size() == 1; }));
    EXPECT_EQ(updatertest::stubLog(log)[0],
              (std::vector<std::string>{updatertest::stubProgram(), "u", "a b", "\"c\""}));
    EXPECT_EQ(RunCommandLine(processes, {testpaths::tempDir() + "/missing"}), -1);
    ::unsetenv("UPDATER_STUB_LOG");
}

}  // namespace
