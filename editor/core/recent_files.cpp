/*
 * Keeps the recent-file list in memory as a vector of at most size_ paths and mirrors it to the
 * current user's profile section as values named File1 upward. load replaces the list from the
 * profile, add and remove change only the memory copy, and save writes that copy back, so edits
 * last only once save is called.
 */
#include "core/recent_files.h"

#include <algorithm>

#include "core/app_strings.h"

namespace editor {

namespace {

using platform::RegRoot;
using platform::RegStatus;

std::string sectionKey() { return std::string(kProfileKey) + "\\" + kRecentFileSection; }
// Names are one-based: index 0 is "File1" and index 7 is "File8".
std::string entryName(int index) { return "File" + std::to_string(index + 1); }

// Paths longer than this are not taken from the profile.
constexpr std::size_t kMaxPath = 4096;

}  // namespace

void RecentFileList::load(const platform::Registry& registry) {
    files_.clear();
    platform::RegKey key;
    if (registry.openKey(RegRoot::CurrentUser, sectionKey(), platform::RegAccess::Read, &key) != RegStatus::Ok) return;
    for (int i = 0; i < size_; ++i) {
        std::string path;
        // A failed read or an empty value skips only that slot, so a missing File2 still lets
        // File3 become the second entry.
        if (key.queryString(entryName(i), kMaxPath, &path) != RegStatus::Ok || path.empty()) continue;
        // A path stored twice keeps its first, higher place.
        if (std::find(files_.begin(), files_.end(), path) == files_.end()) files_.push_back(path);
    }
}

void RecentFileList::save(const platform::Registry& registry) const {
    platform::RegKey key;
    if (registry.createKey(RegRoot::CurrentUser, sectionKey(), &key) != RegStatus::Ok) return;
    for (int i = 0; i < size_; ++i) {
        // Slots past the list's end are deleted so a shorter list leaves no stale entries: with 3
        // files and size 8, File1 to File3 are set and File4 to File8 removed.
        if (i < static_cast<int>(files_.size())) key.setString(entryName(i), files_[i]);
        else key.deleteValue(entryName(i));
    }
}

void RecentFileList::add(const std::string& path) {
    if (path.empty()) return;
    // With [a, b, c] and size 3, adding b gives [b, a, c]; adding d gives [d, a, b, c], which the
    // resize cuts to [d, a, b].
    files_.erase(std::remove(files_.begin(), files_.end(), path), files_.end());
    files_.insert(files_.begin(), path);
    if (static_cast<int>(files_.size()) > size_) files_.resize(size_);
}

void RecentFileList::remove(int index) {
    // An index outside the list is ignored.
    if (index >= 0 && index < static_cast<int>(files_.size())) files_.erase(files_.begin() + index);
}

}  // namespace editor
