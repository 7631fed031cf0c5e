// Temporary files and folders that name the process that made them, so that what a process
// killed outright (SIGKILL, a power cut) left behind can be told from what a running one still
// uses, and removed by a later run. A name carries "<boot>-<pid namespace>-<pid>-<start time>"
// after its prefix: the process id alone could belong to a later process by then, and process
// ids and namespace numbers only mean something on the machine, and in the boot, that gave them
// out (the first pid namespace has the same number everywhere). The boot is the kernel's boot
// id, its 32 hexadecimal digits: a folder shared between machines holds marks of other machines,
// which are never judged from here.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// The mark of a running process of this pid namespace, "<boot id>-<pid namespace>-<pid>-<start
// time in clock ticks>"; "" when it cannot be read.
std::string processMark(pid_t pid);
// This machine's boot id as marks carry it (32 hexadecimal digits); "" when it cannot be read.
const std::string& bootMark();
// This process's mark; read once.
const std::string& creatorMark();

// Whether the process a mark names is still running. A mark that cannot be read, one of another
// machine or boot, or one from another pid namespace (whose processes cannot be seen from here)
// counts as running: nothing is removed on a guess.
bool creatorRuns(const std::string& mark);

// A name is "<prefix><mark>-<six characters><suffix>".
struct LeftoverKind {
    std::string prefix;
    std::string suffix;
};

// The mark in name when it has the kind's shape; "" otherwise.
std::string markOf(const std::string& name, const LeftoverKind& kind);

// Removes the entries of folder (files, and folders with what is in them; never what a symbolic
// link points to) that have one of the kinds' shapes, belong to this user and were made by a
// process that no longer runs. The number removed.
int removeDeadLeftovers(const std::string& folder, const std::vector<LeftoverKind>& kinds);

// The suite's own temporaries: the private folders in the temporary folder (the converters it
// runs keep their own temporary files inside them), and the files its conversions write beside
// their targets until they are renamed over them.
const std::vector<LeftoverKind>& suiteLeftoverKinds();

// The temporary folder: $TMPDIR, else /tmp.
std::string temporaryFolder();

// What dead runs of the suite's programs left in the temporary folder; called as a program
// starts.
int removeSuiteLeftovers();
// What dead conversions left beside their targets in the folder that holds target; called
// before a conversion writes there.
int removeSuiteLeftoversBeside(const std::string& target);

}  // namespace platform
