// A program that runs converters, ended by a signal at the worst moment: right after it forked
// a converter with a group of its own, before it has noted that group. The starting process is
// traced so that it stops at its fork; the new process is let go at once, and the signal is sent
// before the starter runs on. Whatever the converter managed to start must not outlive it.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "paths.h"
#include "platform/ending.h"
#include "platform/process.h"
#include "process_state.h"

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Waits for the traced process to stop at the creation of a process; that process's id, or -1
// when the traced one ended or stopped for anything else first.
pid_t stopAtFork(pid_t traced) {
    while (true) {
        int status = 0;
        if (::waitpid(traced, &status, __WALL) != traced || !WIFSTOPPED(status)) return -1;
        const int event = status >> 16;
        if (WSTOPSIG(status) == SIGTRAP &&
            (event == PTRACE_EVENT_FORK || event == PTRACE_EVENT_VFORK || event == PTRACE_EVENT_CLONE)) {
            unsigned long created = 0;
            if (::ptrace(PTRACE_GETEVENTMSG, traced, nullptr, &created) != 0) return -1;
            return static_cast<pid_t>(created);
        }
        // Any other stop: the signal goes on as it came.
        const int sig = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
        if (::ptrace(PTRACE_CONT, traced, nullptr, reinterpret_cast<void*>(static_cast<long>(sig))) != 0) return -1;
    }
}

TEST(EndingSignal, RightAfterAConverterIsForkedNothingItStartsRunsOn) {
    struct Case {
        const char* name;
        int deathSignal;  // what the converter gets when its starter ends (0: nothing)
    };
    for (const Case& c : {Case{"no signal at the starter's end", 0}, Case{"SIGKILL at the starter's end", SIGKILL}}) {
        SCOPED_TRACE(c.name);
        const std::string pids = testpaths::tempDir() + "/grandchild-" + std::to_string(c.deathSignal);
        const pid_t starter = ::fork();
        ASSERT_GE(starter, 0);
        if (starter == 0) {
            // The converter's stand-in starts a child of its own, names it in the file, and waits.
            ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
            ::raise(SIGSTOP);
            platform::endConvertersOnSignals();
            platform::SpawnOptions options;
            options.wait = true;
            options.nullStdio = true;
            options.ownProcessGroup = true;
            options.parentDeathSignal = c.deathSignal;
            platform::spawnProcess(
                {"/bin/sh", "-c", "sleep 300 & echo $! > \"$0.part\"; mv \"$0.part\" \"$0\"; wait", pids}, options);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(starter, &status, 0), starter);
        ASSERT_TRUE(WIFSTOPPED(status));
        if (::ptrace(PTRACE_SETOPTIONS, starter, nullptr,
                     reinterpret_cast<void*>(static_cast<long>(PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK |
                                                               PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL))) != 0) {
            const int error = errno;
            ::kill(starter, SIGKILL);
            ::waitpid(starter, &status, 0);
            GTEST_SKIP() << "processes cannot be traced here: " << std::strerror(error);
        }
        ASSERT_EQ(::ptrace(PTRACE_CONT, starter, nullptr, nullptr), 0);
        const pid_t converter = stopAtFork(starter);
        ASSERT_GT(converter, 0);
        // The new process starts traced and stopped: it runs on by itself from here.
        ASSERT_EQ(::waitpid(converter, &status, __WALL), converter);
        ASSERT_EQ(::ptrace(PTRACE_DETACH, converter, nullptr, nullptr), 0);
        // Time for a converter that is not held back to start its child (a few milliseconds
        // on an idle machine); one that is held never does.
        for (int waited = 0; waited < 2000 && !exists(pids); waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));

        // The signal waits in the stopped starter and comes as it returns from the fork.
        ASSERT_EQ(::kill(starter, SIGTERM), 0);
        ASSERT_EQ(::ptrace(PTRACE_DETACH, starter, nullptr, nullptr), 0);
        ASSERT_EQ(::waitpid(starter, &status, 0), starter);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;

        EXPECT_TRUE(testproc::endsWithin(converter, 60000)) << "the converter runs on";
        if (exists(pids)) {
            const pid_t grandchild = static_cast<pid_t>(std::stol(testpaths::readFile(pids)));
            EXPECT_TRUE(testproc::endsWithin(grandchild, 60000)) << "the converter's child runs on";
            ::kill(grandchild, SIGKILL);
        }
        if (testproc::running(converter)) ::kill(converter, SIGKILL);
    }
}

}  // namespace
