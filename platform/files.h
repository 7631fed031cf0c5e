// Small file helpers every program of the suite needs: the parts of a path, the mode a new file
// should get, a private working folder, and a fresh file beside a target that is later renamed
// over it.
#pragma once

#include <string>
#include <sys/types.h>

#include "platform/ending.h"

namespace platform {

// The folder that holds path: "." when path names no folder, "/" for a file in the root.
std::string folderOf(const std::string& path);
// The last part of path (all of it when it holds no "/").
std::string baseName(const std::string& path);

// Whether path names a regular file this process may run.
bool isProgramFile(const std::string& path);

// The mode the process's umask gives a new file (0666 without the umask's bits). Files made
// under a unique name start as 0600; those that become the user's own files get this instead.
mode_t newFileMode();

// Makes a new empty file of its own name in the folder of beside, named
// "<folder>/<prefix>XXXXXX<suffix>", and returns it open (close-on-exec) with its name in *path.
// The file's mode is 0600. -1 with errno set when no file can be made there.
int openTemporaryBeside(const std::string& beside, const std::string& prefix, const std::string& suffix,
                        std::string* path);
// The same, closed and given newFileMode(), for a file that is to replace the target; "" with
// errno set when none can be made.
std::string makeTemporaryBeside(const std::string& beside, const std::string& prefix, const std::string& suffix);

// A folder that only this user can enter (mode 0700), made in $TMPDIR (or /tmp) and removed
// with everything in it when the object goes, or when a signal ends the process (see
// endConvertersOnSignals).
class PrivateFolder {
public:
    PrivateFolder() = default;
    ~PrivateFolder() { remove(); }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // Makes the folder, named "<prefix><creatorMark()>-XXXXXX", unless it is already made. False with errno set
    // when it cannot be.
    bool create(const std::string& prefix);
    // Removes the folder and its contents now; path() is empty afterwards.
    void remove();
    // "" until made.
    const std::string& path() const { return path_; }

private:
    std::string path_;
    RemoveOnSignal removeOnSignal_;
};

}  // namespace platform
