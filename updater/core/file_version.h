// The version resource of an installed file, read the way the update manager compares files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/version.h"

namespace updater {

class CFileVersionInfo {
public:
    CFileVersionInfo() { Reset(); }
    virtual ~CFileVersionInfo() { Reset(); }
    CFileVersionInfo(const CFileVersionInfo&) = delete;
    CFileVersionInfo& operator=(const CFileVersionInfo&) = delete;

    void Reset();
    // Reads the file's version resource; returns whether it holds a valid fixed block and a
    // translation array. A null path gives false. A resource without translations counts as
    // none at all.
    bool Create(const char* path);
    bool Create(const std::string& path) { return Create(path.c_str()); }

    bool IsValid() const { return valid_; }
    // High and low word of the file version's MS half, then of its LS half.
    std::array<std::uint16_t, 4> GetFileVersion() const;
    const platform::FixedFileInfo& FixedInfo() const { return fixed_; }
    int TranslationIndex() const { return translationIndex_; }
    int TranslationCount() const { return static_cast<int>(translations_.size()); }
    const std::vector<std::uint32_t>& Translations() const { return translations_; }

private:
    platform::FixedFileInfo fixed_;
    std::vector<std::uint32_t> translations_;
    int translationIndex_ = 0;
    bool valid_ = false;
};

// The file version as "a.b.c.d"; false (and *out untouched) when the file has no usable
// version resource.
bool GetFileVersionString(const std::string& path, std::string* out);

}  // namespace updater
