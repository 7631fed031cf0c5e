// Version resources: the VS_VERSIONINFO block of a PE file's resources, or of the ELF section
// ".brw_version" that our own programs carry (see BrwVersion.cmake). Only the fixed file
// information and the Translation array are read. Every offset and length in the file is
// checked before use; a file that is not understood simply has no version.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct FixedFileInfo {
    static constexpr std::uint32_t kSignature = 0xFEEF04BD;
    std::uint32_t signature = 0, strucVersion = 0;
    std::uint32_t fileVersionMS = 0, fileVersionLS = 0;
    std::uint32_t productVersionMS = 0, productVersionLS = 0;
    std::uint32_t flagsMask = 0, flags = 0, os = 0, fileType = 0, fileSubtype = 0;
    std::uint32_t dateMS = 0, dateLS = 0;
};

struct VersionResource {
    FixedFileInfo fixed;
    // Each entry as stored: language id in the low 16 bits, code page in the high 16 bits.
    std::vector<std::uint32_t> translations;

    // High and low word of fileVersionMS, then of fileVersionLS.
    std::array<std::uint16_t, 4> fileVersion() const;
    std::string fileVersionText() const;  // "a.b.c.d" in decimal
};

// A VS_VERSIONINFO block on its own. True only when the fixed file information carries its
// signature and a non-empty "\VarFileInfo\Translation" array exists: a resource without
// translations counts as no resource.
bool parseVersionBlock(const unsigned char* data, std::size_t size, VersionResource* out);

// The version resource of a PE or ELF image held in memory, or of a file.
bool readVersionResource(const unsigned char* data, std::size_t size, VersionResource* out);
bool readVersionResource(const std::string& path, VersionResource* out);

// The file's version as "a.b.c.d"; false when it has no usable version resource.
bool fileVersionString(const std::string& path, std::string* out);

}  // namespace platform
