#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "paths.h"
#include "platform/version.h"

using namespace platform;

namespace {

std::vector<unsigned char> bytesOf(const std::string& path) {
    const std::string s = testpaths::readFile(path);
    return std::vector<unsigned char>(s.begin(), s.end());
}

std::string fixture(const char* name) { return testpaths::fixture(std::string("platform/") + name); }

struct Expect {
    const char* file;
    const char* version;  // nullptr: no version
};

const Expect kFixtures[] = {
    {"version32.exe", "4.5.2.17"},          // PE32
    {"version64.dll", "4.5.2.17"},          // PE32+
    {"maxversion.exe", "65535.0.1.65534"},  // PE32+, parts at the limits of 16 bits
    {"notranslation.exe", nullptr},         // a version resource without VarFileInfo
    {"stringsonly.exe", nullptr},           // resources, but no version resource
    {"noresources.exe", nullptr},           // no resource section at all
};

TEST(VersionReader, PeFixtures) {
    for (const Expect& e : kFixtures) {
        std::string text;
        const bool found = fileVersionString(fixture(e.file), &text);
        EXPECT_EQ(found, e.version != nullptr) << e.file;
        if (e.version) {
            EXPECT_EQ(text, e.version) << e.file;
        }
    }
    VersionResource v;
    ASSERT_TRUE(readVersionResource(fixture("version32.exe"), &v));
    EXPECT_EQ(v.fixed.signature, FixedFileInfo::kSignature);
    EXPECT_EQ((v.fileVersion()), (std::array<std::uint16_t, 4>{4, 5, 2, 17}));
    EXPECT_EQ(v.fixed.productVersionMS, 0x00040005u);
    // English (0x0409) with code page 1200.
    EXPECT_EQ(v.translations, std::vector<std::uint32_t>{0x04B00409u});
}

TEST(VersionReader, OurOwnProgramsCarryTheProjectVersion) {
    std::string text;
    ASSERT_TRUE(fileVersionString(testpaths::bin("reg"), &text));
    EXPECT_EQ(text, BRW_PROJECT_VERSION4);
    // A program built without the section has no version.
    EXPECT_FALSE(fileVersionString(testpaths::bin("corran"), &text));
}

TEST(VersionReader, PathsThatAreNotImages) {
    const std::string dir = testpaths::tempDir();
    testpaths::writeFile(dir + "/text.txt", "MZ but nothing more");
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    std::string text;
    for (const std::string& path : {dir + "/text.txt", dir + "/fifo", dir, dir + "/missing", std::string("")})
        EXPECT_FALSE(fileVersionString(path, &text)) << path;
}

// Truncation never yields a wrong answer or a fault: each prefix gives no version or the right one.
TEST(VersionReader, EveryTruncatedPrefix) {
    for (const Expect& e : kFixtures) {
        const std::vector<unsigned char> bytes = bytesOf(fixture(e.file));
        for (std::size_t n = 0; n <= bytes.size(); ++n) {
            // A copy of exactly n bytes, so that the sanitizer sees any read past the end.
            std::vector<unsigned char> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
            VersionResource v;
            if (readVersionResource(prefix.data(), prefix.size(), &v)) {
                ASSERT_NE(e.version, nullptr) << e.file << " cut at " << n;
                ASSERT_EQ(v.fileVersionText(), e.version) << e.file << " cut at " << n;
            }
        }
    }
    // Our own program is large: cut it densely near its end, where the section headers sit, and
    // sparsely elsewhere; the reader sees only the first n bytes of the one copy.
    const std::vector<unsigned char> own = bytesOf(testpaths::bin("reg"));
    for (std::size_t n = 0; n <= own.size(); n += (n + 4096 < own.size() ? 4093 : 1)) {
        VersionResource v;
        if (readVersionResource(own.data(), n, &v)) {
            ASSERT_EQ(v.fileVersionText(), BRW_PROJECT_VERSION4) << "cut at " << n;
        }
    }
}

// Single damaged bytes anywhere in the small fixtures: any answer, but never a fault.
TEST(VersionReader, DamagedBytesAreSurvived) {
    for (const Expect& e : kFixtures) {
        const std::vector<unsigned char> bytes = bytesOf(fixture(e.file));
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            for (unsigned char value : {0x00, 0x7F, 0x80, 0xFF}) {
                std::vector<unsigned char> damaged = bytes;
                damaged[i] = value;
                VersionResource v;
                readVersionResource(damaged.data(), damaged.size(), &v);
            }
        }
    }
}

// Hand-made blocks for the rules of the block format itself.
std::vector<unsigned char> block(std::uint32_t signature, bool translation, std::uint16_t translationBytes = 4) {
    std::vector<unsigned char> b;
    auto u16 = [&](std::uint16_t v) {
        b.push_back(static_cast<unsigned char>(v));
        b.push_back(static_cast<unsigned char>(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    };
    auto key = [&](const char* k) {
        for (const char* p = k; *p; ++p) u16(static_cast<std::uint16_t>(*p));
        u16(0);
        while (b.size() % 4) b.push_back(0);
    };
    auto patch = [&](std::size_t at, std::size_t length) {
        b[at] = static_cast<unsigned char>(length);
        b[at + 1] = static_cast<unsigned char>(length >> 8);
    };
    u16(0), u16(52), u16(0);
    key("VS_VERSION_INFO");
    u32(signature);
    u32(0x10000);
    u32(0x00010002);  // 1.2
    u32(0x00030004);  // .3.4
    for (int i = 0; i < 9; ++i) u32(0);
    if (translation) {
        const std::size_t var = b.size();
        u16(0), u16(0), u16(1);
        key("VarFileInfo");
        const std::size_t tr = b.size();
        u16(0), u16(translationBytes), u16(0);
        key("Translation");
        for (std::uint16_t i = 0; i < translationBytes; ++i) b.push_back(static_cast<unsigned char>(i));
        patch(tr, b.size() - tr);
        patch(var, b.size() - var);
    }
    patch(0, b.size());
    return b;
}

TEST(VersionBlock, RulesOfTheBlock) {
    VersionResource v;
    std::vector<unsigned char> good = block(0xFEEF04BD, true);
    ASSERT_TRUE(parseVersionBlock(good.data(), good.size(), &v));
    EXPECT_EQ(v.fileVersionText(), "1.2.3.4");

    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        bool ok;
    } cases[] = {
        {"wrong signature", block(0xFEEF04BC, true), false},
        {"no VarFileInfo", block(0xFEEF04BD, false), false},
        {"empty Translation", block(0xFEEF04BD, true, 0), false},
        {"Translation of two entries", block(0xFEEF04BD, true, 8), true},
        {"Translation with a stray byte", block(0xFEEF04BD, true, 5), true},
    };
    for (auto& c : cases) {
        EXPECT_EQ(parseVersionBlock(c.bytes.data(), c.bytes.size(), &v), c.ok) << c.what;
    }
    // A child that claims more than its parent holds ends the search.
    std::vector<unsigned char> bad = good;
    const std::size_t var = 40 + 52;
    bad[var] = 0xFF;
    bad[var + 1] = 0x7F;
    EXPECT_FALSE(parseVersionBlock(bad.data(), bad.size(), &v));
    // The root claims more than there is.
    bad = good;
    bad[0] = static_cast<unsigned char>(good.size() + 4);
    EXPECT_FALSE(parseVersionBlock(bad.data(), bad.size(), &v));
    EXPECT_FALSE(parseVersionBlock(nullptr, 0, &v));
}

}  // namespace
