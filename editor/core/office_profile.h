// The LibreOffice profile an office conversion runs with. Building a profile is most of a
// conversion's time, so one per user is kept in the user's cache folder and reused. A
// conversion holds the profile's lock while it runs, and the office program it starts inherits
// the lock, so that it stays held while anything started on the profile runs, even past the
// end of the program that started it. A conversion that finds it held takes a private profile
// in its own work folder instead, since a LibreOffice started on a profile in use hands its
// request to the one already running.
#pragma once

#include <string>

namespace editor {

class OfficeProfile {
public:
    // The shared profile when it is free, otherwise privateFolder (made by LibreOffice).
    explicit OfficeProfile(const std::string& privateFolder);
    ~OfficeProfile();
    OfficeProfile(const OfficeProfile&) = delete;
    OfficeProfile& operator=(const OfficeProfile&) = delete;

    const std::string& path() const { return path_; }
    bool shared() const { return lock_ >= 0; }
    // The lock's descriptor (close-on-exec) for the office program to inherit; -1 when the
    // profile is private.
    int lockFd() const { return lock_; }
    // After a LibreOffice that was ended half-way: the next conversion builds the profile anew.
    void discard();

    // $XDG_CACHE_HOME when it is an absolute path, else ~/.cache; "" without either.
    static std::string cacheFolder();
    // The shared profile's folder below the cache folder ("" without a cache folder).
    static std::string sharedPath();

private:
    std::string path_;
    int lock_ = -1;
};

}  // namespace editor
