#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "paths.h"
#include "platform/process.h"
#include "process_state.h"

using namespace platform;

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The state letter of /proc/PID/stat ('R', 'S', 'T' for stopped, ...); 0 when it cannot be read.
char processState(pid_t pid) {
    const std::string stat = testpaths::readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
}

// Polls until cond holds or the time is up.
template <typename Cond>
bool eventually(Cond cond, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<std::string> splitNul(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\0') {
            out.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

using testproc::running;

SpawnOptions waitFor(int ms = 10000) {
    SpawnOptions o;
    o.wait = true;
    o.timeoutMs = ms;
    return o;
}

TEST(Spawn, ArgumentsArriveUnchanged) {
    const std::string out = testpaths::tempDir() + "/argv";
    const std::vector<std::string> args = {
        "plain", "with space", "\"quoted\"", "it's", "$HOME", "*", "", "back\\slash", "semi;colon && rm -rf x",
        "line\nbreak", "\xED\x95\x9C\xEA\xB8\x80", "  padded  "};
    // The shell here only echoes its positional parameters: $0 is the output file.
    std::vector<std::string> argv = {"/bin/sh", "-c", "printf '%s\\0' \"$@\" > \"$0\"", out};
    argv.insert(argv.end(), args.begin(), args.end());
    const SpawnResult r = spawnProcess(argv, waitFor());
    ASSERT_TRUE(r.started);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(splitNul(testpaths::readFile(out)), args);
}

TEST(Spawn, ProgramsThatCannotStartAreReported) {
    const std::string dir = testpaths::tempDir();
    testpaths::writeFile(dir + "/not-executable", "#!/bin/sh\nexit 0\n");
    struct Case {
        std::string program;
        int error;
    } cases[] = {
        {"/nonexistent/folder/Quenlow.exe", ENOENT},
        {"folivant-no-such-program", ENOENT},
        {dir + "/not-executable", EACCES},
        {"", ENOENT},
    };
    for (const Case& c : cases) {
        for (bool wait : {false, true}) {
            SpawnOptions o;
            o.wait = wait;
            const SpawnResult r = spawnProcess({c.program, "arg"}, o);
            EXPECT_FALSE(r.started) << c.program;
            EXPECT_EQ(r.error, c.error) << c.program;
        }
    }
    EXPECT_FALSE(spawnProcess({}).started);
}

TEST(Spawn, ExitCodesComeBack) {
    struct Case {
        const char* script;
        bool exited;
        int code;
    } cases[] = {
        {"exit 0", true, 0},
        {"exit 1", true, 1},
        {"exit 7", true, 7},
        {"exit 255", true, 255},
        {"kill -TERM $$", false, 128 + 15},
    };
    for (const Case& c : cases) {
        const SpawnResult r = spawnProcess({"/bin/sh", "-c", c.script}, waitFor());
        ASSERT_TRUE(r.started) << c.script;
        EXPECT_EQ(r.exited, c.exited) << c.script;
        EXPECT_EQ(r.exitCode, c.code) << c.script;
        EXPECT_FALSE(r.timedOut);
    }
    // Without a time-out the wait is plain.
    SpawnOptions o;
    o.wait = true;
    EXPECT_EQ(spawnProcess({"/bin/sh", "-c", "exit 3"}, o).exitCode, 3);
}

// What a program started with these options has as its three standard handles.
std::string standardHandles(SpawnOptions o) {
    const std::string out = testpaths::tempDir() + "/fds";
    o.wait = true;
    const SpawnResult r = spawnProcess(
        {"/bin/sh", "-c", "x=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); echo \"$x\" > \"$0\"", out}, o);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0);
    return testpaths::readFile(out);
}

TEST(Spawn, StandardHandlesOnDevNullWhenAsked) {
    SpawnOptions o = waitFor();
    o.nullStdio = true;
    EXPECT_EQ(standardHandles(o), "/dev/null\n/dev/null\n/dev/null\n");
}

TEST(Spawn, InheritableDescriptorsOfTheHostAreNotPassedOn) {
    const std::string out = testpaths::tempDir() + "/fds";
    int leaked = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
    ASSERT_GE(leaked, 3);
    const SpawnResult r = spawnProcess(
        {"/bin/sh", "-c", "if [ -e /proc/$$/fd/$1 ]; then echo open; else echo closed; fi > \"$0\"", out,
         std::to_string(leaked)},
        waitFor());
    ::close(leaked);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(testpaths::readFile(out), "closed\n");
}

TEST(Spawn, TimeOutEndsTheProgram) {
    const auto start = std::chrono::steady_clock::now();
    const SpawnResult r = spawnProcess({"sleep", "30"}, waitFor(200));
    ASSERT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.exited);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(exists("/proc/" + std::to_string(r.pid)));
}

// A launcher that leaves its work to a child of its own: the time-out ends the child too, with
// or without resource limits (the two ways of starting). Without its own group the child lives on.
TEST(Spawn, TimeOutEndsTheWholeGroupOfAProgramThatHasOne) {
    for (const bool limited : {false, true}) {
        for (const bool group : {true, false}) {
            SCOPED_TRACE(std::string(limited ? "limited" : "plain") + (group ? ", own group" : ", no group"));
            const std::string pidFile = testpaths::tempDir() + "/child.pid";
            SpawnOptions o = waitFor(1000);
            o.ownProcessGroup = group;
            if (limited) o.limits.cpuSeconds = 60;
            const SpawnResult r =
                spawnProcess({"/bin/sh", "-c", "sleep 30 & echo $! > \"$0\"; wait", pidFile}, o);
            ASSERT_TRUE(r.started);
            EXPECT_TRUE(r.timedOut);
            // The shell had time to write it: the time-out came a second after the start.
            const pid_t child = static_cast<pid_t>(std::stol(testpaths::readFile(pidFile)));
            if (group) {
                EXPECT_TRUE(eventually([&] { return !running(child); })) << child;
            } else {
                EXPECT_TRUE(running(child));
                ::kill(child, SIGKILL);
            }
        }
    }
}

TEST(Spawn, ChildrenNotWaitedForAreReaped) {
    const SpawnResult r = spawnProcess({"true"});
    ASSERT_TRUE(r.started);
    ASSERT_GT(r.pid, 0);
    // A zombie keeps its /proc entry until it is reaped.
    EXPECT_TRUE(eventually([&] { return !exists("/proc/" + std::to_string(r.pid)); }));
}

// Everything the child wrote to its standard output, up to its end.
std::string readAll(int fd) {
    std::string out;
    char buf[4096];
    while (true) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return out;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

TEST(Limits, TheKernelHoldsTheProgramToThem) {
    // The limits are in place from the program's start: the shell reports them itself.
    ChildProcess child;
    ResourceLimits limits;
    limits.cpuSeconds = 7;
    limits.addressSpaceBytes = 256ull << 20;
    ASSERT_TRUE(child.start({"/bin/sh", "-c", "ulimit -t; ulimit -v; ulimit -H -t"}, limits));
    EXPECT_EQ(readAll(child.outputFd()), "7\n262144\n8\n");
    bool exited = false;
    EXPECT_EQ(child.wait(&exited), 0);
    EXPECT_TRUE(exited);

    // A program that spins is stopped at its CPU limit.
    SpawnOptions o = waitFor(20000);
    o.limits.cpuSeconds = 1;
    const SpawnResult spin = spawnProcess({"/bin/sh", "-c", "while :; do :; done"}, o);
    ASSERT_TRUE(spin.started);
    EXPECT_FALSE(spin.timedOut);
    EXPECT_FALSE(spin.exited);
    EXPECT_EQ(spin.exitCode, 128 + SIGXCPU);

    // The same start-up failures as without limits, and the standard handles on /dev/null.
    o = waitFor();
    o.limits.cpuSeconds = 5;
    const SpawnResult missing = spawnProcess({"folivant-no-such-program"}, o);
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(missing.error, ENOENT);
    o.nullStdio = true;
    EXPECT_EQ(standardHandles(o), "/dev/null\n/dev/null\n/dev/null\n");
}

TEST(Child, InputAndOutputThroughPipes) {
    ChildProcess child;
    ASSERT_TRUE(child.start({"cat"}, ResourceLimits{}));
    ASSERT_GT(child.pid(), 0);
    const std::string text(200000, 'x');  // more than a pipe holds: the reader drains meanwhile
    std::string got;
    std::thread reader([&] { got = readAll(child.outputFd()); });
    EXPECT_TRUE(child.writeInput(text));
    child.closeInput();
    reader.join();
    EXPECT_EQ(got, text);
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(child.wait(), -1) << "reaped once";

    // A child that does not read: writing fails instead of raising SIGPIPE here.
    ChildProcess deaf;
    ASSERT_TRUE(deaf.start({"/bin/sh", "-c", "exec 0<&-; exit 0"}, ResourceLimits{}));
    EXPECT_EQ(deaf.wait(), 0);
    EXPECT_FALSE(deaf.writeInput(std::string(100000, 'y')));

    ChildProcess none;
    int error = 0;
    EXPECT_FALSE(none.start({"/nonexistent/folivant-render"}, ResourceLimits{}, false, &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(none.wait(), -1);
}

TEST(Child, KilledFromAnotherThreadAndNeverLeftBehind) {
    pid_t pid;
    {
        ChildProcess child;
        ASSERT_TRUE(child.start({"sleep", "30"}, ResourceLimits{}));
        std::string got = "unset";
        std::thread reader([&] { got = readAll(child.outputFd()); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        child.kill();
        reader.join();
        EXPECT_EQ(got, "");
        bool exited = true;
        EXPECT_EQ(child.wait(&exited), 128 + SIGKILL);
        EXPECT_FALSE(exited);
        child.kill();  // after the end: nothing happens
        pid = child.pid();
        EXPECT_FALSE(exists("/proc/" + std::to_string(pid)));
    }
    {
        ChildProcess running;
        ASSERT_TRUE(running.start({"sleep", "30"}, ResourceLimits{}));
        pid = running.pid();
        EXPECT_TRUE(exists("/proc/" + std::to_string(pid)));
    }
    // The owner went: its child was ended and reaped with it.
    EXPECT_FALSE(exists("/proc/" + std::to_string(pid)));
}

TEST(Processes, ListedByProgramNameAndEndedOnlyByThatName) {
    const std::string dir = testpaths::tempDir();
    const std::string program = dir + "/Brindlewick Update Manager.exe";
    std::filesystem::copy_file("/bin/sleep", program);
    ::chmod(program.c_str(), 0755);
    const SpawnResult r = spawnProcess({program, "30"});
    ASSERT_TRUE(r.started);
    // The program file goes away while it runs: the name must not grow " (deleted)".
    std::filesystem::remove(program);

    EXPECT_TRUE(eventually([&] { return processName(r.pid) == "Brindlewick Update Manager.exe"; }))
        << processName(r.pid);
    bool listed = false;
    for (const ProcessInfo& p : listProcesses())
        if (p.pid == r.pid) listed = p.name == "Brindlewick Update Manager.exe" && p.path == program && p.uid == ::getuid();
    EXPECT_TRUE(listed);
    EXPECT_EQ(processPath(r.pid), program);
    // A signal goes only to the process of that program file: SIGSTOP stops it, SIGCONT goes on.
    EXPECT_FALSE(signalProcess(r.pid, dir + "/Folivant.exe", SIGSTOP));
    EXPECT_FALSE(signalProcess(r.pid, "", SIGSTOP));
    EXPECT_TRUE(signalProcess(r.pid, program, SIGSTOP));
    EXPECT_TRUE(eventually([&] { return processState(r.pid) == 'T'; }));
    EXPECT_TRUE(signalProcess(r.pid, program, SIGCONT));
    bool sawSelf = false;
    for (const ProcessInfo& p : listProcesses())
        if (p.pid == ::getpid()) sawSelf = p.name == "platform_tests";
    EXPECT_TRUE(sawSelf);

    EXPECT_FALSE(terminateProcess(r.pid, "Folivant.exe"));
    EXPECT_FALSE(terminateProcess(r.pid, ""));
    EXPECT_TRUE(exists("/proc/" + std::to_string(r.pid)));
    EXPECT_TRUE(terminateProcess(r.pid, "Brindlewick Update Manager.exe"));
    EXPECT_TRUE(eventually([&] { return !exists("/proc/" + std::to_string(r.pid)); }));
    // Gone: nothing left to end.
    EXPECT_FALSE(terminateProcess(r.pid, "Brindlewick Update Manager.exe"));
    EXPECT_FALSE(terminateProcess(0, "x"));
    EXPECT_FALSE(terminateProcess(-1, "x"));
    EXPECT_EQ(processName(0), "");
    EXPECT_EQ(processPath(r.pid), "");
    EXPECT_FALSE(signalProcess(r.pid, program, SIGTERM));
}

// The message a program's end gives.
TEST(Processes, EndTextSaysStatusOrSignal) {
    SpawnResult exited;
    exited.exited = true;
    exited.exitCode = 137;  // a program's own status, however large
    SpawnResult killed;
    killed.exitCode = 128 + SIGKILL;
    SpawnResult segv;
    segv.exitCode = 128 + SIGSEGV;
    EXPECT_EQ(EndText(exited), "ended with status 137");
    EXPECT_EQ(EndText(killed), "was stopped by signal 9 (SIGKILL: Killed)");
    EXPECT_EQ(EndText(segv), "was stopped by signal 11 (SIGSEGV: Segmentation fault)");
    EXPECT_EQ(SignalText(SIGTERM), "signal 15 (SIGTERM: Terminated)");
}

TEST(Processes, ShellOpenStartsProgramFiles) {
    const std::string dir = testpaths::tempDir();
    const std::string program = dir + "/Tarnwick.exe";
    testpaths::writeFile(program, "#!/bin/sh\ntouch \"$0.ran\"\n");
    ::chmod(program.c_str(), 0755);
    EXPECT_EQ(shellOpen(program), 0);
    EXPECT_TRUE(eventually([&] { return exists(program + ".ran"); }));
    EXPECT_EQ(shellOpen(""), ENOENT);
}

// Documents go to xdg-open, whose failure is only known when it ends; a missing xdg-open is a
// failed start.
TEST(Processes, ShellOpenReportsTheOpenersFailure) {
    const std::string dir = testpaths::tempDir();
    const std::string document = dir + "/guide.pdf";
    testpaths::writeFile(document, "%PDF-1.4\n");
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    struct Restore {
        std::string path;
        ~Restore() { ::setenv("PATH", path.c_str(), 1); }
    } restore{savedPath};

    struct Case {
        const char* script;  // the xdg-open on PATH; null: none
        int started;
        int reported;  // -1: nothing reported
    };
    const Case cases[] = {
        {"#!/bin/sh\nprintf '%s' \"$1\" > \"${0%/*}/opened\"\nexit 0\n", 0, -1},
        {"#!/bin/sh\nexit 3\n", 0, 3},
        {"#!/bin/sh\nexit 4\n", 0, 4},
        {nullptr, ENOENT, -1},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string bin = dir + "/bin" + std::to_string(++n);
        std::filesystem::create_directories(bin);
        if (c.script) {
            testpaths::writeFile(bin + "/xdg-open", c.script);
            ::chmod((bin + "/xdg-open").c_str(), 0755);
        }
        ::setenv("PATH", bin.c_str(), 1);
        std::atomic<int> reported{-1};
        std::atomic<bool> called{false};
        EXPECT_EQ(shellOpen(document,
                            [&](int status) {
                                reported = status;
                                called = true;
                            }),
                  c.started)
            << n;
        if (c.reported >= 0) {
            EXPECT_TRUE(eventually([&] { return called.load(); })) << n;
            EXPECT_EQ(reported, c.reported) << n;
        } else if (c.script) {
            EXPECT_TRUE(eventually([&] { return exists(bin + "/opened") && testpaths::readFile(bin + "/opened") == document; }))
                << n;
            usleep(50000);
            EXPECT_FALSE(called) << n;
        }
    }
}

}  // namespace
