#include "core/office_profile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace editor {

namespace {

namespace fs = std::filesystem;

constexpr const char* kProfileFolder = "/brindlewick/libreoffice-profile";

// A folder of this user's, made with mode 0700 when it is missing; a symbolic link or a folder
// of someone else's is not used.
bool ownFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace

std::string OfficeProfile::cacheFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.cache";
    return std::string();
}

std::string OfficeProfile::sharedPath() {
    const std::string cache = cacheFolder();
    return cache.empty() ? std::string() : cache + kProfileFolder;
}

OfficeProfile::OfficeProfile(const std::string& privateFolder) : path_(privateFolder) {
    const std::string cache = cacheFolder();
    if (cache.empty()) return;
    std::error_code error;
    fs::create_directories(cache, error);
    const std::string profile = sharedPath();
    const std::string parent = profile.substr(0, profile.rfind('/'));
    if (!ownFolder(parent)) return;
    const int fd = ::open((profile + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !ownFolder(profile)) {
        ::close(fd);
        return;
    }
    // LibreOffice's own lock file inside the profile names no process that could be checked:
    // it is LibreOffice's to judge, and stays.
    lock_ = fd;
    path_ = profile;
}

OfficeProfile::~OfficeProfile() {
    if (lock_ >= 0) ::close(lock_);
}

void OfficeProfile::discard() {
    if (!shared()) return;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(path_, ignored)) fs::remove_all(entry.path(), ignored);
}

}  // namespace editor
