// Temporaries that name their maker: a later run removes those whose maker was killed, and
// never those of a process that still runs, another user's, or a name it did not make.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "paths.h"
#include "platform/files.h"
#include "platform/leftovers.h"
#include "platform/process.h"
#include "scoped_env.h"

using namespace platform;

namespace {

namespace fs = std::filesystem;

// The mark of a process that has ended: a child's, taken while it ran.
std::string deadMark() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string mark = processMark(pid);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return mark;
}

// The mark with its boot part replaced: the same process numbers on another machine.
std::string onAnotherMachine(const std::string& mark) {
    std::string other = mark;
    for (std::size_t i = 0; i < 32 && i < other.size(); ++i) other[i] = other[i] == 'a' ? 'b' : 'a';
    return other;
}

// The mark as runs before marks named their machine wrote it: "<pid namespace>-<pid>-<start>".
std::string withoutMachine(const std::string& mark) { return mark.substr(mark.find('-') + 1); }

TEST(Leftovers, MarksNameTheirProcessUntilItEnds) {
    const std::string own = creatorMark();
    EXPECT_EQ(own, processMark(::getpid()));
    EXPECT_TRUE(creatorRuns(own));
    const std::string dead = deadMark();
    ASSERT_FALSE(dead.empty());
    EXPECT_FALSE(creatorRuns(dead));

    // The machine's boot id, then the pid namespace, the process id and its start time.
    ASSERT_EQ(bootMark().size(), 32u);
    EXPECT_EQ(own.rfind(bootMark() + "-", 0), 0u) << own;
    const std::string boot = own.substr(0, 32);
    const std::string start = own.substr(own.rfind('-') + 1);
    const std::string ns = own.substr(33, own.find('-', 33) - 33);
    // The same process id with another start time is a later process.
    const std::string reused =
        boot + "-" + ns + "-" + std::to_string(::getpid()) + "-" + std::to_string(std::stoull(start) + 1);
    EXPECT_FALSE(creatorRuns(reused));
    // What cannot be judged from here counts as running: a dead process's numbers on another
    // machine (or in another boot), in another pid namespace, or in a mark that names no machine.
    for (const std::string& mark : {onAnotherMachine(dead), boot + "-1-" + withoutMachine(dead).substr(ns.size() + 1),
                                    withoutMachine(dead), std::string("x-1-2"), std::string("12"), std::string("")})
        EXPECT_TRUE(creatorRuns(mark)) << mark;

    const LeftoverKind pdf{".folivant-", ".pdf"};
    EXPECT_EQ(markOf(".folivant-" + own + "-AbC123.pdf", pdf), own);
    for (const std::string& name : {std::string(".folivant-AbC123.pdf"), ".folivant-" + own + "-AbC12.pdf",
                                    ".folivant-" + withoutMachine(own) + "-AbC123.pdf",
                                    ".folivant-" + own + "-AbC123.ps", ".folivant-" + own + "xAbC123.pdf",
                                    "folivant-" + own + "-AbC123.pdf"})
        EXPECT_EQ(markOf(name, pdf), "") << name;
}

TEST(Leftovers, OnlyThisUsersEntriesOfDeadMakersAreRemoved) {
    const std::string folder = testpaths::tempDir();
    const std::string dead = deadMark(), own = creatorMark();
    const std::string outside = testpaths::tempDir() + "/kept.txt";
    testpaths::writeFile(outside, "not ours to remove");

    struct Entry {
        std::string name;
        enum { File, Folder, Link } type;
        bool removed;
    } entries[] = {
        {"folivant-create-" + dead + "-a1B2c3", Entry::Folder, true},
        {"folivant-office-" + dead + "-a1B2c3", Entry::Folder, true},
        {"folivant-view-" + dead + "-a1B2c3", Entry::Folder, true},
        {".folivant-" + dead + "-a1B2c3.pdf", Entry::File, true},
        {".Corvale-" + dead + "-a1B2c3.pdf", Entry::File, true},
        {"folivant-create-" + own + "-a1B2c3", Entry::Folder, false},  // its maker runs
        {".Corvale-" + own + "-a1B2c3.pdf", Entry::File, false},
        {"folivant-create-a1B2c3", Entry::Folder, false},                // names no maker
        {".folivant-a1B2c3.pdf", Entry::File, false},
        {"folivant-other-" + dead + "-a1B2c3", Entry::Folder, false},   // not one of ours
        {".Corvale-" + dead + "-a1B2c4.pdf", Entry::Link, false},       // a link put in the way
        // Another machine's, in a folder both see: its process cannot be looked for here.
        {"folivant-create-" + onAnotherMachine(dead) + "-a1B2c3", Entry::Folder, false},
        {".folivant-" + onAnotherMachine(dead) + "-a1B2c3.pdf", Entry::File, false},
        // Written before marks named their machine: left alone.
        {".Corvale-" + withoutMachine(dead) + "-a1B2c3.pdf", Entry::File, false},
    };
    for (const Entry& e : entries) {
        const std::string path = folder + "/" + e.name;
        if (e.type == Entry::Folder) {
            fs::create_directories(path + "/profile/deeper");
            testpaths::writeFile(path + "/profile/deeper/doc.ps", "%!PS");
            fs::create_symlink(outside, path + "/link-out");
        } else if (e.type == Entry::File) {
            testpaths::writeFile(path, "");
        } else {
            fs::create_symlink(outside, path);
        }
    }
    EXPECT_EQ(removeDeadLeftovers(folder, suiteLeftoverKinds()), 5);
    for (const Entry& e : entries) EXPECT_EQ(!fs::exists(fs::symlink_status(folder + "/" + e.name)), e.removed) << e.name;
    // What a removed folder's link pointed to stays.
    EXPECT_EQ(testpaths::readFile(outside), "not ours to remove");
    EXPECT_EQ(removeDeadLeftovers(folder + "/missing", suiteLeftoverKinds()), 0);
}

TEST(Leftovers, TheTemporaryFolderAndTheTargetsFolder) {
    const std::string tmp = testpaths::tempDir(), targets = testpaths::tempDir();
    const std::string dead = deadMark();
    testenv::ScopedEnv scoped("TMPDIR", tmp);
    EXPECT_EQ(temporaryFolder(), tmp);
    // A private folder carries the maker's mark.
    PrivateFolder folder;
    ASSERT_TRUE(folder.create("folivant-create-"));
    EXPECT_EQ(markOf(baseName(folder.path()), {"folivant-create-", ""}), creatorMark());
    fs::create_directories(tmp + "/folivant-office-" + dead + "-zzzzzz");
    testpaths::writeFile(targets + "/.folivant-" + dead + "-zzzzzz.pdf", "");
    testpaths::writeFile(targets + "/out.pdf", "the user's own file");

    EXPECT_EQ(removeSuiteLeftovers(), 1);
    EXPECT_TRUE(fs::is_directory(folder.path()));
    EXPECT_EQ(removeSuiteLeftoversBeside(targets + "/out.pdf"), 1);
    EXPECT_EQ(testpaths::readFile(targets + "/out.pdf"), "the user's own file");
    EXPECT_FALSE(fs::exists(targets + "/.folivant-" + dead + "-zzzzzz.pdf"));
}

}  // namespace
