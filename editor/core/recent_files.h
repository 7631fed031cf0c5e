// The list of the eight files opened last, kept in the application profile the way the
// application framework keeps it ("Recent File List", values "File1" to "File8").
#pragma once

#include <string>
#include <vector>

#include "platform/registry.h"

namespace editor {

class RecentFileList {
public:
    explicit RecentFileList(int size) : size_(size > 0 ? size : 1) {}

    // Reads the list; empty and missing entries are skipped, duplicates kept once.
    void load(const platform::Registry& registry);
    // Writes the list, removing entries beyond its length. Failures are not reported.
    void save(const platform::Registry& registry) const;

    // Puts path at the top, removing an earlier entry of the same path.
    void add(const std::string& path);
    // Drops an entry (a file that could not be opened).
    void remove(int index);
    const std::vector<std::string>& files() const { return files_; }
    int size() const { return size_; }

private:
    int size_;
    std::vector<std::string> files_;
};

}  // namespace editor
