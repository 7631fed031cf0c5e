/*
 * Reads a file's version resource into CFileVersionInfo and formats its file version. Create is
 * the only way the object becomes valid, and GetFileVersionString combines Create and
 * GetFileVersion for callers that only need "a.b.c.d".
 */
#include "core/file_version.h"

#include <string>

namespace updater {

// Returns the object to the empty state Create starts from; shrink_to_fit also gives back the
// translation array's memory.
void CFileVersionInfo::Reset() {
    fixed_ = platform::FixedFileInfo();
    translations_.clear();
    translations_.shrink_to_fit();
    translationIndex_ = 0;
    valid_ = false;
}

bool CFileVersionInfo::Create(const char* path) {
    if (path == nullptr) return false;
    Reset();
    platform::VersionResource resource;
    // The reader refuses blocks without the fixed-info signature or without a Translation
    // array, which is exactly when this object has to stay empty.
    if (!platform::readVersionResource(std::string(path), &resource) ||
        resource.fixed.signature != platform::FixedFileInfo::kSignature || resource.translations.empty()) {
        // Nothing from a partly read resource is kept, so IsValid stays false after any failure.
        Reset();
        return false;
    }
    fixed_ = resource.fixed;
    translations_ = std::move(resource.translations);
    valid_ = true;
    return true;
}

std::array<std::uint16_t, 4> CFileVersionInfo::GetFileVersion() const {
    return {static_cast<std::uint16_t>(fixed_.fileVersionMS >> 16), static_cast<std::uint16_t>(fixed_.fileVersionMS & 0xFFFF),
            static_cast<std::uint16_t>(fixed_.fileVersionLS >> 16), static_cast<std::uint16_t>(fixed_.fileVersionLS & 0xFFFF)};
}

bool GetFileVersionString(const std::string& path, std::string* out) {
    CFileVersionInfo info;
    if (!info.Create(path)) return false;
    const auto v = info.GetFileVersion();
    *out = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
    return true;
}

}  // namespace updater
