/*
 * Tests reading a file's version resource through GetFileVersionString and CFileVersionInfo on
 * fixture files. A version is expected only from files with a complete resource. Files without a
 * translation array, with strings only, with no resources, or that do not exist must report
 * nothing. A failure must leave the output string unchanged and the object empty. A null path must
 * leave the earlier state alone, and the test's own built program must carry its version.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/file_version.h"
#include "fakes.h"

using namespace updater;

namespace {

TEST(FileVersion, ReadsTheFixedBlockOrNothing) {
    struct Case {
        const char* file;
        const char* version;  // nullptr: no usable version resource
    } cases[] = {
        {"platform/version32.exe", "4.5.2.17"},
        {"platform/version64.dll", "4.5.2.17"},
        {"platform/maxversion.exe", "65535.0.1.65534"},
        {"platform/notranslation.exe", nullptr},  // a version block without a Translation array
        {"platform/stringsonly.exe", nullptr},
        {"platform/noresources.exe", nullptr},
        {"platform/no-such-file.exe", nullptr},
    };
    for (const Case& c : cases) {
        // The "untouched" value shows that a failed read leaves the caller's string as it was.
        std::string text = "untouched";
        const bool found = GetFileVersionString(testpaths::fixture(c.file), &text);
        EXPECT_EQ(found, c.version != nullptr) << c.file;
        EXPECT_EQ(text, c.version ? c.version : "untouched") << c.file;

        CFileVersionInfo info;
        // For each fixture, Create and IsValid must agree with GetFileVersionString.
        EXPECT_EQ(info.Create(testpaths::fixture(c.file)), c.version != nullptr) << c.file;
        EXPECT_EQ(info.IsValid(), c.version != nullptr) << c.file;
        if (!c.version) {
            // Nothing of a refused block is kept.
            EXPECT_EQ(info.TranslationCount(), 0) << c.file;
            EXPECT_EQ(info.FixedInfo().signature, 0u) << c.file;
        }
    }
}

TEST(FileVersion, PartsTranslationsAndReset) {
    CFileVersionInfo info;
    ASSERT_TRUE(info.Create(updatertest::versionFixture()));
    EXPECT_EQ(info.GetFileVersion(), (std::array<std::uint16_t, 4>{4, 5, 2, 17}));
    EXPECT_EQ(info.TranslationCount(), 1);
    EXPECT_EQ(info.TranslationIndex(), 0);
    EXPECT_EQ(info.FixedInfo().signature, platform::FixedFileInfo::kSignature);

    // A later failure leaves nothing of the earlier file behind; a null path changes nothing.
    EXPECT_FALSE(info.Create(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(info.IsValid());
    EXPECT_FALSE(info.Create(testpaths::fixture("platform/notranslation.exe")));
    EXPECT_FALSE(info.IsValid());
    EXPECT_EQ(info.GetFileVersion(), (std::array<std::uint16_t, 4>{0, 0, 0, 0}));
}

TEST(FileVersion, OurOwnProgramsCarryTheirVersion) {
    std::string text;
    // The stub is built by the test suite itself, so its version comes from its own resource, not
    // from a fixture.
    ASSERT_TRUE(GetFileVersionString(updatertest::stubProgram(), &text));
    EXPECT_EQ(text, "4.6.0.0");
}

}  // namespace
