#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "core/processes.h"
#include "platform/files.h"
#include "fakes.h"

using namespace updater;
using updatertest::ScopedProcesses;

namespace {

namespace fs = std::filesystem;

bool alive(pid_t pid) { return platform::processName(pid) != ""; }

// A program under the given file name that ignores SIGTERM, as one busy in a step it does not
// break off would: only SIGKILL ends it. Reaped by the caller.
pid_t startDeaf(const std::string& path) {
    fs::copy_file("/bin/sleep", path);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGTERM, SIG_IGN);
        ::execl(path.c_str(), path.c_str(), "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    EXPECT_TRUE(updatertest::eventually([&] { return platform::processPath(pid) == path; }));
    return pid;
}

TEST(Processes, OnlyThisUsersSuiteProgramsOfTheInstallationCount) {
    ScopedProcesses processes;
    const std::vector<std::string> installations = {"/opt/Folivant 4.5/", "/opt/Quillory"};
    const uid_t me = ::getuid();
    struct Case {
        const char* path;
        uid_t uid;
        bool counts;
    } cases[] = {
        {"/opt/Folivant 4.5/Folivant.exe", me, true},
        {"/opt/Folivant 4.5/bin/Corvale.exe", me, true},    // below the installation
        {"/opt/Quillory/Quillory.exe", me, true},             // folder given without "/"
        {"/opt/Folivant 4.5/Folivant.exe", me + 1, false},    // another user's
        {"/home/u/Folivant 4.5/Folivant.exe", me, false},     // another installation
        {"/opt/Folivant 4.5b/Folivant.exe", me, false},       // a folder that only starts alike
        {"/opt/Folivant 4.5/folivant.exe", me, false},        // names compare exactly
        {"/opt/Folivant 4.5/Quenlow.exe", me, false},         // not one of the six
        {"", me, false},                                      // unreadable program file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        platform::ProcessInfo p;
        p.pid = 5;
        p.path = c.path;
        p.name = platform::baseName(c.path);
        p.uid = c.uid;
        EXPECT_EQ(IsSuiteProgramOf(processes, p, installations), c.counts);
    }
    // Without an installation folder nothing counts, even at the root.
    platform::ProcessInfo root;
    root.path = "/Folivant.exe";
    root.uid = me;
    EXPECT_FALSE(IsSuiteProgramOf(processes, root, {}));
    EXPECT_FALSE(IsSuiteProgramOf(processes, root, {"relative"}));
    EXPECT_FALSE(IsSuiteProgramOf(processes, root, {"/"}));
}

TEST(Processes, TermFirstThenKillForWhatStaysOthersAreLeft) {
    ScopedProcesses processes;
    const std::string installation = testpaths::tempDir();
    const std::string elsewhere = testpaths::tempDir();
    fs::copy_file("/bin/sleep", installation + "/Folivant.exe");
    fs::copy_file("/bin/sleep", elsewhere + "/Folivant.exe");
    const platform::SpawnResult polite = platform::spawnProcess({installation + "/Folivant.exe", "30"});
    const platform::SpawnResult outside = platform::spawnProcess({elsewhere + "/Folivant.exe", "30"});
    ASSERT_TRUE(polite.started && outside.started);
    const pid_t deaf = startDeaf(installation + "/Corvale.exe");
    ASSERT_TRUE(updatertest::eventually([&] {
        return platform::processName(polite.pid) == "Folivant.exe" && platform::processName(outside.pid) == "Folivant.exe";
    }));
    processes.real = {polite.pid, outside.pid, deaf};
    // Another user's program in the same installation is never sent anything.
    processes.fakes = {{90, "Tarnwick.exe", installation + "/Tarnwick.exe", ::getuid() + 1}};

    std::vector<std::string> closed;
    EXPECT_TRUE(CloseSuitePrograms(processes, {installation}, 300, &closed));
    int status = 0;
    ASSERT_EQ(::waitpid(deaf, &status, 0), deaf);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    std::sort(closed.begin(), closed.end());
    EXPECT_EQ(closed, (std::vector<std::string>{"Corvale.exe", "Folivant.exe"}));
    EXPECT_TRUE(updatertest::eventually([&] { return !alive(polite.pid); }));
    EXPECT_TRUE(alive(outside.pid));
    ASSERT_EQ(processes.fakes.size(), 1u);
    // SIGTERM to both; SIGKILL only to the one that stayed.
    using Sent = ScopedProcesses::Sent;
    std::vector<Sent> sent = processes.signals;
    std::sort(sent.begin(), sent.end(), [](const Sent& a, const Sent& b) { return a.sig != b.sig ? a.sig > b.sig : a.pid < b.pid; });
    std::vector<Sent> expected = {{std::min(polite.pid, deaf), SIGTERM}, {std::max(polite.pid, deaf), SIGTERM}, {deaf, SIGKILL}};
    EXPECT_EQ(sent, expected);

    EXPECT_TRUE(platform::terminateProcess(outside.pid, "Folivant.exe"));
}

// An installation recorded through a symbolic link: its running programs name the folder the
// link leads to, and are ended all the same before their files are replaced.
TEST(Processes, AnInstallationRecordedThroughALinkHasItsProgramsEnded) {
    ScopedProcesses processes;
    const std::string real = testpaths::tempDir(), links = testpaths::tempDir();
    fs::copy_file("/bin/sleep", real + "/Folivant.exe");
    fs::create_symlink(real, links + "/installed");
    const std::string recorded = links + "/installed";
    const platform::SpawnResult running = platform::spawnProcess({recorded + "/Folivant.exe", "30"});
    ASSERT_TRUE(running.started);
    ASSERT_TRUE(updatertest::eventually([&] { return platform::processName(running.pid) == "Folivant.exe"; }));
    processes.real = {running.pid};
    ASSERT_EQ(processes.list()[0].path, fs::canonical(real).string() + "/Folivant.exe");
    for (const std::string& folder : {recorded, recorded + "/", links + "/./installed"})
        EXPECT_TRUE(IsSuiteProgramOf(processes, processes.list()[0], {folder})) << folder;

    std::vector<std::string> closed;
    EXPECT_TRUE(CloseSuitePrograms(processes, {recorded}, 300, &closed));
    EXPECT_EQ(closed, std::vector<std::string>{"Folivant.exe"});
    EXPECT_TRUE(updatertest::eventually([&] { return !alive(running.pid); }));
}

TEST(Processes, AProgramThatCannotBeEndedFailsThePass) {
    ScopedProcesses processes;
    processes.fakes = {{101, "Unrelated.exe", "/opt/F/Unrelated.exe"},
                       {102, "Tarnwick.exe", "/opt/F/Tarnwick.exe"},
                       {103, "Corvale.exe", "/opt/F/Corvale.exe", ::getuid(), true}};
    std::vector<std::string> closed;
    // One that ignores SIGTERM is ended all the same; one that refuses every signal fails it.
    EXPECT_TRUE(TerminateIfSuiteProgram(processes, processes.list()[2], {"/opt/F"}, 10));
    EXPECT_EQ(processes.fakes.size(), 2u);
    processes.refuseTerminate = true;
    EXPECT_TRUE(TerminateIfSuiteProgram(processes, processes.list()[0], {"/opt/F"}, 10));
    EXPECT_FALSE(CloseSuitePrograms(processes, {"/opt/F"}, 10, &closed));
    EXPECT_TRUE(closed.empty());
    EXPECT_EQ(processes.signalled(), (std::vector<pid_t>{103, 102}));

    // A failed listing gives nothing to end, and is taken as success.
    ScopedProcesses none;
    EXPECT_TRUE(CloseSuitePrograms(none, {"/opt/F"}, 10, &closed));
    EXPECT_TRUE(closed.empty());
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
