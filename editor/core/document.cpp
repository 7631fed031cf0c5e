/*
 * Checks that a path names a readable file that is not a folder before the document stores it, and
 * reports the reason through prompts otherwise. It also keeps the window title and passes each
 * change to an optional listener.
 */
#include "core/document.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

namespace editor {

std::string FileNameOf(const std::string& path) { return platform::baseName(path); }

std::string UnreadableReason(const std::string& path) {
    if (path.empty()) return "No file name was given.";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    struct stat st {};
    // A folder can be opened read-only, so fstat on the open descriptor is what tells it apart. A
    // failed fstat also counts as not a file and reports EISDIR's text.
    const bool isFile = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    return isFile ? std::string() : std::strerror(EISDIR);
}

bool CWendmereDoc::OnNewDocument() { return true; }

bool CWendmereDoc::OnOpenDocument(const std::string& path) {
    const std::string reason = UnreadableReason(path);
    if (!reason.empty()) {
        prompts_.message("Cannot open the file \"" + path + "\".\n" + reason + ".");
        return false;
    }
    path_ = path;
    return true;
}

void CWendmereDoc::SetTitle(const std::string& title) {
    title_ = title;
    if (titleListener_) titleListener_(title_);
}

}  // namespace editor
