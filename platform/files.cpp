/*
 * Path parts, the mode for new files, temporary files made beside a target, and a private folder.
 * The folder is removed by its destructor or, through RemoveOnSignal, by a signal that ends the
 * process. PrivateFolder arms that removal only once the folder exists and disarms it before
 * removing the folder itself.
 */
#include "platform/files.h"

#include "platform/leftovers.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string folderOf(const std::string& path) {
    // "x/y/z" gives "x/y" and "/a" gives "/"; a trailing slash counts, so "dir/" gives "dir".
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isProgramFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

mode_t newFileMode() {
    // umask() can only be read by setting it, which would race with other threads making files.
    mode_t mask = 022;
    // Without /proc or an Umask line the default 022 stands, giving 0644; a umask of 027 gives
    // 0640.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 0666 & ~mask;
}

int openTemporaryBeside(const std::string& beside, const std::string& prefix, const std::string& suffix,
                        std::string* path) {
    std::string name = folderOf(beside) + "/" + prefix + "XXXXXX" + suffix;
    // The suffix length tells mkostemps where the six X's end.
    const int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) return -1;
    *path = std::move(name);
    return fd;
}

std::string makeTemporaryBeside(const std::string& beside, const std::string& prefix, const std::string& suffix) {
    std::string path;
    const int fd = openTemporaryBeside(beside, prefix, suffix, &path);
    if (fd < 0) return std::string();
    ::fchmod(fd, newFileMode());
    ::close(fd);
    return path;
}

bool PrivateFolder::create(const std::string& prefix) {
    if (!path_.empty()) return true;
    // The maker's mark lets a later run remove the folder should this process be killed.
    std::string name = temporaryFolder() + "/" + prefix + creatorMark() + "-XXXXXX";
    if (!::mkdtemp(name.data())) return false;
    path_ = std::move(name);
    removeOnSignal_.arm(path_);
    return true;
}

void PrivateFolder::remove() {
    if (path_.empty()) return;
    const int saved = errno;
    // Disarmed first so that a signal handler does not walk the folder while it is being removed;
    // errno is restored so that the destructor leaves a caller's error as it was.
    removeOnSignal_.disarm();
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    path_.clear();
    errno = saved;
}

}  // namespace platform
