/*
 * Checks where the special folders resolve. By default they are fixed system paths and the running
 * binary. setFilesystemRoot prefixes a root, and setOwnExecutablePath substitutes a chosen path.
 * Empty strings, or a root of "/", give the defaults back.
 */
#include <gtest/gtest.h>

#include <string>

#include "paths.h"
#include "platform/paths.h"

using namespace platform;

namespace {

TEST(SpecialFolders, RealPlacesAndTestRoots) {
    EXPECT_EQ(commonAppDataDir(), "/var/lib");
    EXPECT_EQ(systemDir(), "/usr/lib/brindlewick/system");
    const std::string own = ownExecutablePath();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.substr(own.rfind('/') + 1), "platform_tests");

    const std::string root = testpaths::tempDir();
    // The trailing slash is not doubled, so root + "/" still yields root + "/var/lib".
    setFilesystemRoot(root + "/");
    EXPECT_EQ(commonAppDataDir(), root + "/var/lib");
    EXPECT_EQ(systemDir(), root + "/usr/lib/brindlewick/system");
    setOwnExecutablePath(root + "/Brindlewick Update Manager.exe");
    EXPECT_EQ(ownExecutablePath(), root + "/Brindlewick Update Manager.exe");

    setFilesystemRoot("");
    setOwnExecutablePath("");
    EXPECT_EQ(commonAppDataDir(), "/var/lib");
    EXPECT_EQ(ownExecutablePath(), own);
    setFilesystemRoot("/");
    EXPECT_EQ(systemDir(), "/usr/lib/brindlewick/system");
}

}  // namespace
