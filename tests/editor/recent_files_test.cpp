// The recent-file list in the application profile.
#include <gtest/gtest.h>

#include "core/app_strings.h"
#include "core/recent_files.h"
#include "paths.h"

using namespace editor;
using namespace platform;

// With the cap of kRecentFileCount, ten adds leave the eight newest, 10 down to 3. Re-adding 5
// moves it to the front without growing the list, and an empty path is ignored. remove(0) drops
// the front, so 10 leads again, and the out-of-range index 42 changes nothing.
TEST(RecentFiles, NewestFirstWithoutDuplicatesAndAtMostEight) {
    RecentFileList list(kRecentFileCount);
    for (int i = 1; i <= 10; ++i) list.add("/docs/" + std::to_string(i) + ".pdf");
    ASSERT_EQ(list.files().size(), 8u);
    EXPECT_EQ(list.files().front(), "/docs/10.pdf");
    EXPECT_EQ(list.files().back(), "/docs/3.pdf");
    list.add("/docs/5.pdf");
    EXPECT_EQ(list.files().front(), "/docs/5.pdf");
    EXPECT_EQ(list.files().size(), 8u);
    EXPECT_EQ(std::count(list.files().begin(), list.files().end(), "/docs/5.pdf"), 1);
    list.add("");
    EXPECT_EQ(list.files().front(), "/docs/5.pdf");
    list.remove(0);
    list.remove(42);
    EXPECT_EQ(list.files().front(), "/docs/10.pdf");
}

// The list goes into the Recent File List subkey of the profile key under CurrentUser, with the
// newest entry as File1. The accented name checks that non-ASCII text round-trips through save and
// load.
TEST(RecentFiles, SavedAndLoadedThroughTheProfile) {
    const std::string dir = testpaths::tempDir();
    Registry reg(RegistryFiles{dir + "/HKLM.reg", dir + "/HKCU.reg"});
    RecentFileList list(kRecentFileCount);
    for (const char* p : {"/a.pdf", "/b é.pdf", "/c.pdf"}) list.add(p);
    list.save(reg);

    RegKey key;
    ASSERT_EQ(reg.openKey(RegRoot::CurrentUser, std::string(kProfileKey) + "\\Recent File List", RegAccess::Read, &key),
              RegStatus::Ok);
    std::string first;
    ASSERT_EQ(key.queryString("File1", 4096, &first), RegStatus::Ok);
    EXPECT_EQ(first, "/c.pdf");

    RecentFileList loaded(kRecentFileCount);
    loaded.load(reg);
    EXPECT_EQ(loaded.files(), (std::vector<std::string>{"/c.pdf", "/b é.pdf", "/a.pdf"}));

    // A shorter list removes the entries it no longer has.
    loaded.remove(0);
    loaded.remove(0);
    loaded.save(reg);
    RecentFileList again(kRecentFileCount);
    again.load(reg);
    EXPECT_EQ(again.files(), (std::vector<std::string>{"/a.pdf"}));
}
