/*
 * Reads a file's version information from a Windows PE image or a little-endian ELF image and
 * decodes it into a VersionResource. Every image is read through a Source: a memory buffer or a
 * regular file read with pread, with each multi-byte field little-endian and checked against the
 * image's size. readImage picks the PE or ELF reader by the leading magic bytes. The PE reader
 * walks the resource directory to the first version entry, the ELF reader finds the section named
 * ".brw_version", and both pass at most 64 KiB of it to parseVersionBlock. That parser needs a
 * VS_VERSION_INFO root with fixed file info and a VarFileInfo\Translation list, and the public
 * readers clear their output on any failure, so callers get a whole result or an empty one.
 */
#include "platform/version.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A version block's length is a 16-bit field, so nothing past 64 KiB is ever needed.
constexpr std::size_t kMaxBlock = 0x10000;
// Only the top directory level compares entry names against this ID; the name and language levels
// take whatever entry comes first.
constexpr std::uint32_t kRtVersion = 16;

// Random access to an image, each read checked against the end.
class Source {
public:
    virtual ~Source() = default;
    virtual std::uint64_t size() const = 0;
    // Gives exactly n bytes at offset or false; callers never have to handle a short read.
    virtual bool read(std::uint64_t offset, void* buf, std::size_t n) const = 0;

    // Assembled byte by byte, so the result is little-endian whatever the host's byte order.
    bool u16(std::uint64_t off, std::uint16_t* v) const {
        unsigned char b[2];
        if (!read(off, b, 2)) return false;
        *v = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
        return true;
    }
    bool u32(std::uint64_t off, std::uint32_t* v) const {
        unsigned char b[4];
        if (!read(off, b, 4)) return false;
        *v = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
             (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
        return true;
    }
    // Low word first: bytes 01 02 ... 08 at off give 0x0807060504030201.
    bool u64(std::uint64_t off, std::uint64_t* v) const {
        std::uint32_t lo, hi;
        if (!u32(off, &lo) || !u32(off + 4, &hi)) return false;
        *v = (static_cast<std::uint64_t>(hi) << 32) | lo;
        return true;
    }
    // Checks off <= size before comparing n with size - off, so a huge off + n cannot wrap around;
    // in a 100-byte image, off 96 with n 4 fits, off 97 with n 4 does not, and off 100 with n 0
    // fits.
    bool fits(std::uint64_t off, std::uint64_t n) const { return off <= size() && n <= size() - off; }
};

// Holds only the caller's pointer, so the buffer must outlive the source.
class MemorySource : public Source {
public:
    MemorySource(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t off, void* buf, std::size_t n) const override {
        if (!fits(off, n)) return false;
        if (n) std::memcpy(buf, data_ + off, n);
        return true;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
};

class FileSource : public Source {
public:
    explicit FileSource(const std::string& path) {
        // O_NONBLOCK keeps the open from waiting on a FIFO or device before the regular-file check
        // below rejects it, and O_NOCTTY stops a terminal from becoming the controlling one.
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        struct stat st;
        // Anything but a regular file, or a file fstat cannot describe, is closed and reported
        // through ok() as a failure.
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
        // The size is taken once, and fits() bounds every read by it, so bytes appended later are
        // never read.
        if (fd_ >= 0) size_ = static_cast<std::uint64_t>(st.st_size);
    }
    ~FileSource() override {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t off, void* buf, std::size_t n) const override {
        if (!fits(off, n)) return false;
        auto* p = static_cast<unsigned char*>(buf);
        while (n) {
            // pread does not move a shared file position, so reads may come at any offset in any
            // order; a short read simply continues from where it stopped.
            const ssize_t r = ::pread(fd_, p, n, static_cast<off_t>(off));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;  // the file shrank underneath us
            p += r;
            off += static_cast<std::uint64_t>(r);
            n -= static_cast<std::size_t>(r);
        }
        return true;
    }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// Rounds up to a multiple of four: 13 gives 16, 16 stays 16.
std::size_t align4(std::size_t n) { return (n + 3) & ~static_cast<std::size_t>(3); }

// One node of the version tree: header (length, value length, type), UTF-16 key, padding,
// value, padding, children. Offsets are from the start of the block, which is 4-aligned.
struct Block {
    // One past the node's last byte, its children included; children must end by here.
    std::size_t end = 0;
    std::u16string key;
    // Where the value starts, after the key and its padding to a four-byte boundary.
    std::size_t valueStart = 0;
    std::uint16_t valueLength = 0;
    // Where the first child may start; it equals end when the node has no children.
    std::size_t childrenStart = 0;
};

// Decodes the node at pos without reading past limit, which is the parent's end, so a child that
// claims more room than its parent is refused.
bool readBlock(const unsigned char* d, std::size_t limit, std::size_t pos, Block* b) {
    if (pos > limit || limit - pos < 6) return false;
    const std::uint16_t length = le16(d + pos);
    // A length under 6 cannot hold the header, and a length past limit would spill out of the
    // parent.
    if (length < 6 || length > limit - pos) return false;
    b->end = pos + length;
    b->valueLength = le16(d + pos + 2);
    const std::uint16_t type = le16(d + pos + 4);
    b->key.clear();
    std::size_t p = pos + 6;
    while (true) {
        if (b->end - p < 2) return false;  // key without its terminator
        const char16_t c = le16(d + p);
        p += 2;
        if (c == 0) break;
        b->key.push_back(c);
    }
    // Example: a node at 0 with key "VarFileInfo" has 11 characters plus terminator after the
    // 6-byte header, so the key ends at 30 and the value starts at 32.
    b->valueStart = align4(p);
    // Text values count their length in characters, binary ones in bytes.
    const std::size_t valueBytes = type == 1 ? std::size_t(b->valueLength) * 2 : b->valueLength;
    if (b->valueStart > b->end || valueBytes > b->end - b->valueStart) return false;
    // With no value, valueBytes is 0 and children start right after the padded key.
    b->childrenStart = align4(b->valueStart + valueBytes);
    return true;
}

// Finds the child of parent named key. Children are walked in order; each is at least six
// bytes long, so the walk always ends.
bool findChild(const unsigned char* d, const Block& parent, const std::u16string& key, Block* out) {
    std::size_t pos = parent.childrenStart;
    while (pos < parent.end) {
        Block child;
        if (!readBlock(d, parent.end, pos, &child)) return false;
        if (child.key == key) {
            *out = child;
            return true;
        }
        // Siblings start on four-byte boundaries; once this passes parent.end the loop stops
        // without reading.
        pos = align4(child.end);
    }
    return false;
}

// RVA to file offset through the section table; the whole range must lie in one section's
// raw data.
struct PeSection {
    // Copied from the section header fields at offsets 8, 12, 16 and 20 of each 40-byte entry.
    std::uint32_t virtualSize, virtualAddress, rawSize, rawPointer;
};

struct PeImage {
    const Source* src;
    std::vector<PeSection> sections;

    // The first section whose mapped range holds all of rva..rva+length wins; a range that crosses
    // a section edge is refused, not split.
    bool map(std::uint32_t rva, std::uint32_t length, std::uint64_t* offset) const {
        for (const PeSection& s : sections) {
            if (rva < s.virtualAddress) continue;
            const std::uint64_t delta = rva - s.virtualAddress;
            // Only bytes present both in memory and in the file count, and a virtual size of 0
            // falls back to the raw size.
            const std::uint64_t extent = s.virtualSize ? std::min(s.virtualSize, s.rawSize) : s.rawSize;
            if (delta >= extent || length > extent - delta) continue;
            *offset = std::uint64_t(s.rawPointer) + delta;
            // Also demands the mapped range lie inside the image, as a raw pointer may point past
            // its end.
            return src->fits(*offset, length);
        }
        return false;
    }
};

// Follows the DOS header to the PE header, the optional header's resource directory and the
// section table, then walks the three resource levels to a data entry and parses the bytes it
// names.
bool readPe(const Source& src, VersionResource* out) {
    std::uint16_t mz;
    std::uint32_t peOffset, signature;
    if (!src.u16(0, &mz) || mz != 0x5A4D || !src.u32(0x3C, &peOffset)) return false;
    if (!src.u32(peOffset, &signature) || signature != 0x00004550) return false;
    const std::uint64_t coff = std::uint64_t(peOffset) + 4;
    std::uint16_t sectionCount, optionalSize, magic;
    if (!src.u16(coff + 2, &sectionCount) || !src.u16(coff + 16, &optionalSize)) return false;
    const std::uint64_t opt = coff + 20;
    if (!src.u16(opt, &magic)) return false;
    std::uint64_t countField, directories;
    // The two optional-header layouts (PE32 and PE32+) put the data-directory count and array at
    // different offsets.
    if (magic == 0x10B) {
        countField = 92;
        directories = 96;
    } else if (magic == 0x20B) {
        countField = 108;
        directories = 112;
    } else {
        return false;
    }
    std::uint32_t dirCount, rsrcRva, rsrcSize;
    // The resource table is data directory 2.
    if (optionalSize < directories + 3 * 8 || !src.u32(opt + countField, &dirCount) || dirCount < 3) return false;
    if (!src.u32(opt + directories + 16, &rsrcRva) || !src.u32(opt + directories + 20, &rsrcSize)) return false;
    if (rsrcRva == 0 || rsrcSize == 0) return false;
    // The loader refuses more than 96 sections; so does this reader.
    if (sectionCount == 0 || sectionCount > 96) return false;
    PeImage image{&src, {}};
    std::vector<unsigned char> table(std::size_t(sectionCount) * 40);
    // The section table starts right after the optional header, so optionalSize, not the magic,
    // locates it.
    if (!src.read(opt + optionalSize, table.data(), table.size())) return false;
    for (std::uint16_t i = 0; i < sectionCount; ++i) {
        const unsigned char* t = table.data() + std::size_t(i) * 40;
        image.sections.push_back({le32(t + 8), le32(t + 12), le32(t + 16), le32(t + 20)});
    }

    // Three fixed levels: type (RT_VERSION), name (the first), language (the first).
    std::uint32_t dirRva = rsrcRva;
    std::uint32_t entryData = 0;
    // Each directory is a 16-byte header, with the named and ID entry counts at 12 and 14,
    // followed by 8-byte entries of name and offset.
    for (int level = 0; level < 3; ++level) {
        std::uint64_t dirOff;
        if (!image.map(dirRva, 16, &dirOff)) return false;
        std::uint16_t named, ids;
        if (!src.u16(dirOff + 12, &named) || !src.u16(dirOff + 14, &ids)) return false;
        const std::uint32_t count = std::uint32_t(named) + ids;
        if (count == 0) return false;
        std::uint64_t entriesOff;
        // Keeps the end of the entry array within 32 bits so map() is never given a wrapped RVA;
        // count is at most 131070, so count * 8 cannot overflow.
        if (std::uint64_t(dirRva) + 16 + std::uint64_t(count) * 8 > 0xFFFFFFFFu ||
            !image.map(dirRva + 16, count * 8, &entriesOff))
            return false;
        std::vector<unsigned char> entries(std::size_t(count) * 8);
        if (!src.read(entriesOff, entries.data(), entries.size())) return false;
        bool found = false;
        for (std::uint32_t i = 0; i < count && !found; ++i) {
            const std::uint32_t name = le32(entries.data() + 8 * i);
            if (level == 0 && name != kRtVersion) continue;
            found = true;
            entryData = le32(entries.data() + 8 * i + 4);
        }
        if (!found) return false;
        const bool subdirectory = (entryData & 0x80000000u) != 0;
        // Levels 0 and 1 must point at further directories (high bit set) and level 2 at a data
        // entry (high bit clear); any other shape is refused.
        if (subdirectory != (level < 2)) return false;
        // Entry offsets count from the start of the resource directory, not from the image.
        const std::uint64_t next = std::uint64_t(rsrcRva) + (entryData & 0x7FFFFFFFu);
        if (next > 0xFFFFFFFFu) return false;
        dirRva = static_cast<std::uint32_t>(next);
    }
    // dirRva now points at the data entry: RVA and size of the resource itself.
    std::uint64_t entryOff;
    // The data entry's first two fields are the resource's RVA and size.
    if (!image.map(dirRva, 16, &entryOff)) return false;
    std::uint32_t dataRva, dataSize;
    if (!src.u32(entryOff, &dataRva) || !src.u32(entryOff + 4, &dataSize) || dataSize == 0) return false;
    // Only the first 64 KiB is mapped and read; a larger size still succeeds as long as those
    // bytes lie in one section.
    const std::uint32_t take = static_cast<std::uint32_t>(std::min<std::uint64_t>(dataSize, kMaxBlock));
    std::uint64_t dataOff;
    if (!image.map(dataRva, take, &dataOff)) return false;
    std::vector<unsigned char> block(take);
    if (!src.read(dataOff, block.data(), take)) return false;
    return parseVersionBlock(block.data(), block.size(), out);
}

// Reads the section header table, resolving the section-name string table, and parses the first
// section named ".brw_version" that has file contents.
bool readElf(const Source& src, VersionResource* out) {
    unsigned char ident[16];
    if (!src.read(0, ident, sizeof ident) || std::memcmp(ident, "\x7F" "ELF", 4) != 0) return false;
    if (ident[5] != 1) return false;  // little-endian only
    // Byte 4 of the identification is the class: 1 for 32-bit and 2 for 64-bit layouts, which
    // place the header fields at different offsets.
    const bool is64 = ident[4] == 2;
    if (!is64 && ident[4] != 1) return false;
    std::uint64_t shoff;
    std::uint16_t shentsize, shnum16, shstrndx16;
    if (is64) {
        if (!src.u64(0x28, &shoff) || !src.u16(0x3A, &shentsize) || !src.u16(0x3C, &shnum16) ||
            !src.u16(0x3E, &shstrndx16))
            return false;
    } else {
        std::uint32_t off32;
        if (!src.u32(0x20, &off32) || !src.u16(0x2E, &shentsize) || !src.u16(0x30, &shnum16) ||
            !src.u16(0x32, &shstrndx16))
            return false;
        shoff = off32;
    }
    // An entry smaller than the standard section header could not hold the fields read below.
    if (shoff == 0 || shentsize < (is64 ? 64 : 40)) return false;

    struct Section {
        std::uint32_t name = 0, type = 0, link = 0;
        std::uint64_t offset = 0, size = 0;
    };
    auto section = [&](std::uint64_t index, Section* s) {
        // Counts the header entries that fit between shoff and the end of the file; min() keeps
        // the count at 0 when shoff is beyond the end instead of wrapping.
        if (index >= (src.size() - std::min(src.size(), shoff)) / shentsize) return false;
        const std::uint64_t at = shoff + index * shentsize;
        if (is64) {
            return src.u32(at, &s->name) && src.u32(at + 4, &s->type) && src.u64(at + 24, &s->offset) &&
                   src.u64(at + 32, &s->size) && src.u32(at + 40, &s->link);
        }
        std::uint32_t off32, size32;
        if (!src.u32(at, &s->name) || !src.u32(at + 4, &s->type) || !src.u32(at + 16, &off32) ||
            !src.u32(at + 20, &size32) || !src.u32(at + 24, &s->link))
            return false;
        s->offset = off32;
        s->size = size32;
        return true;
    };
    // Large section counts and string-table indexes live in section 0.
    std::uint64_t shnum = shnum16, shstrndx = shstrndx16;
    // A zero count means the true count is section 0's size field, and 0xFFFF means the
    // string-table index is section 0's link field.
    if (shnum == 0 || shstrndx == 0xFFFF) {
        Section zero;
        if (!section(0, &zero)) return false;
        if (shnum == 0) shnum = zero.size;
        if (shstrndx == 0xFFFF) shstrndx = zero.link;
    }
    // Bounding shnum by what the file can hold also keeps a huge count taken from section 0 from
    // driving a long loop.
    if (shnum == 0 || shnum > (src.size() - std::min(src.size(), shoff)) / shentsize) return false;
    Section strtab;
    if (shstrndx >= shnum || !section(shstrndx, &strtab) || !src.fits(strtab.offset, strtab.size)) return false;

    static const char wanted[] = ".brw_version";
    for (std::uint64_t i = 0; i < shnum; ++i) {
        Section s;
        if (!section(i, &s)) return false;
        // The name must have room for the whole of wanted, terminator included, so the comparison
        // matches the exact name and not a longer one starting with it.
        if (s.type == 8 /* SHT_NOBITS */ || s.name >= strtab.size || strtab.size - s.name < sizeof wanted) continue;
        char name[sizeof wanted];
        if (!src.read(strtab.offset + s.name, name, sizeof name) || std::memcmp(name, wanted, sizeof wanted) != 0)
            continue;
        // The first matching section decides: an empty or out-of-file one fails the read instead
        // of letting a later match be tried.
        if (s.size == 0 || !src.fits(s.offset, s.size)) return false;
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(s.size, kMaxBlock));
        std::vector<unsigned char> block(take);
        if (!src.read(s.offset, block.data(), take)) return false;
        return parseVersionBlock(block.data(), block.size(), out);
    }
    return false;
}

// Needs at least four bytes; "MZ" is checked on two of them, the ELF magic on all four.
bool readImage(const Source& src, VersionResource* out) {
    unsigned char magic[4];
    if (!src.read(0, magic, sizeof magic)) return false;
    if (magic[0] == 'M' && magic[1] == 'Z') return readPe(src, out);
    if (std::memcmp(magic, "\x7F" "ELF", 4) == 0) return readElf(src, out);
    return false;
}

}  // namespace

std::array<std::uint16_t, 4> VersionResource::fileVersion() const {
    return {static_cast<std::uint16_t>(fixed.fileVersionMS >> 16), static_cast<std::uint16_t>(fixed.fileVersionMS),
            static_cast<std::uint16_t>(fixed.fileVersionLS >> 16), static_cast<std::uint16_t>(fixed.fileVersionLS)};
}

std::string VersionResource::fileVersionText() const {
    const auto v = fileVersion();
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
           std::to_string(v[3]);
}

// *out is reset first and fixed is only stored once the translation list has been read, so a
// failure leaves *out empty.
bool parseVersionBlock(const unsigned char* data, std::size_t size, VersionResource* out) {
    *out = VersionResource();
    if (!data) return false;
    Block root;
    if (!readBlock(data, size, 0, &root) || root.key != u"VS_VERSION_INFO") return false;
    // The fixed file info is 13 four-byte fields, 52 bytes, which readBlock has already confirmed
    // lie inside the root.
    if (root.valueLength < 52) return false;
    const unsigned char* f = data + root.valueStart;
    FixedFileInfo fixed;
    std::uint32_t* fields[] = {&fixed.signature,     &fixed.strucVersion,     &fixed.fileVersionMS,
                               &fixed.fileVersionLS, &fixed.productVersionMS, &fixed.productVersionLS,
                               &fixed.flagsMask,     &fixed.flags,            &fixed.os,
                               &fixed.fileType,      &fixed.fileSubtype,      &fixed.dateMS,
                               &fixed.dateLS};
    for (std::size_t i = 0; i < 13; ++i) *fields[i] = le32(f + 4 * i);
    if (fixed.signature != FixedFileInfo::kSignature) return false;

    Block var, translation;
    // A missing translation list fails the parse even when the fixed info is sound.
    if (!findChild(data, root, u"VarFileInfo", &var) || !findChild(data, var, u"Translation", &translation))
        return false;
    // The array's size is in bytes whatever the block's type field claims.
    const std::size_t bytes = translation.valueLength;
    // Checked again because readBlock bounded the value with the type's rule, which for a text
    // type doubles the count.
    if (bytes > translation.end - translation.valueStart) return false;
    // Trailing bytes that do not fill a whole entry are dropped: 8 bytes give two entries, 6 give
    // one, 3 give none and fail.
    const std::size_t count = bytes / 4;
    if (count == 0) return false;
    out->fixed = fixed;
    // Each entry is two 16-bit words read as one little-endian value, so the first word lands in
    // the low half.
    for (std::size_t i = 0; i < count; ++i) out->translations.push_back(le32(data + translation.valueStart + 4 * i));
    return true;
}

// Parses an image already in memory; the buffer is only read, and *out is emptied on every failure
// path, whichever reader ran.
bool readVersionResource(const unsigned char* data, std::size_t size, VersionResource* out) {
    *out = VersionResource();
    if (!data) return false;
    MemorySource src(data, size);
    if (readImage(src, out)) return true;
    *out = VersionResource();
    return false;
}

bool readVersionResource(const std::string& path, VersionResource* out) {
    *out = VersionResource();
    FileSource src(path);
    // A path that cannot be opened or is not a regular file fails the same way as an image without
    // version data.
    if (!src.ok()) return false;
    if (readImage(src, out)) return true;
    *out = VersionResource();
    return false;
}

// *out is written only on success; on failure the caller's string keeps its old value.
bool fileVersionString(const std::string& path, std::string* out) {
    VersionResource v;
    if (!readVersionResource(path, &v)) return false;
    *out = v.fileVersionText();
    return true;
}

}  // namespace platform
