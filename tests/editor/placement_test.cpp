// The main window's placement in the product key: how start-up reads it and how closing the
// window writes it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/app_strings.h"
#include "core/window_placement.h"
#include "paths.h"

using namespace editor;
using namespace platform;

namespace {

// Fixture that opens a Registry over two files, one per root, in the directory testpaths::tempDir
// returns; the placement functions get it by reference, and stored() reads back what they wrote.
class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testpaths::tempDir();
        reg = std::make_unique<Registry>(RegistryFiles{dir + "/HKLM.reg", dir + "/HKCU.reg"});
    }
    // Creates or opens the product key under LocalMachine. EXPECT_EQ is used rather than ASSERT_EQ
    // because ASSERT macros work only in functions returning void. Having the key, even empty, is
    // what separates the first-start case from the no-key case below.
    RegKey product() {
        RegKey key;
        EXPECT_EQ(reg->createKey(RegRoot::LocalMachine, kProductKey, &key), RegStatus::Ok);
        return key;
    }
    // The stored number, or -999 when the value is missing or no 4-byte number.
    long long stored(const char* name) {
        RegKey key;
        // Opening with read access only keeps stored() from creating the key, which the no-key
        // test depends on.
        if (reg->openKey(RegRoot::LocalMachine, kProductKey, RegAccess::Read, &key) != RegStatus::Ok) return -999;
        std::uint32_t n = 0;
        if (key.queryDword(name, &n) != RegStatus::Ok) return -999;
        // Going through int32_t restores the sign: -8, written as the DWORD 0xFFFFFFF8, reads back
        // as -8, as the rectangle cases expect.
        return static_cast<std::int32_t>(n);
    }
    std::string dir;
    std::unique_ptr<Registry> reg;
};

// Restore must decide maximised without writing anything: the key stays absent, so stored()
// reports -999.
TEST_F(PlacementTest, WithoutTheProductKeyTheWindowOpensMaximised) {
    EXPECT_TRUE(RestoreWindowPlacement(*reg).maximised);
    EXPECT_EQ(stored("WS_MAXIMIZED"), -999) << "nothing is created when the key is missing";
}

TEST_F(PlacementTest, FirstStartWritesMaximised) {
    product();
    EXPECT_TRUE(RestoreWindowPlacement(*reg).maximised);
    EXPECT_EQ(stored("WS_MAXIMIZED"), 1);
}

// Each case starts with the flag at 0, so only the rectangle decides. With any of the four
// coordinates missing, restore falls back to maximised and rewrites the flag as 1.
TEST_F(PlacementTest, StoredRectangleIsUsedOnlyWhenComplete) {
    struct Case {
        const char* what;
        std::vector<std::string> present;  // of X0, Y0, X1, Y1
        bool maximised;
    };
    const Case cases[] = {
        {"only X0", {"WPOS_X0"}, true},
        {"Y1 missing", {"WPOS_X0", "WPOS_Y0", "WPOS_X1"}, true},
        {"all four", {"WPOS_X0", "WPOS_Y0", "WPOS_X1", "WPOS_Y1"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Deleting and recreating the key keeps coordinates written by an earlier case out of the
        // next one.
        reg->deleteTree(RegRoot::LocalMachine, kProductKey);
        RegKey key = product();
        key.setDword("WS_MAXIMIZED", 0);
        // The negative left edge checks that a coordinate stored as an unsigned DWORD comes back
        // signed.
        const std::int32_t numbers[4] = {-8, 20, 1200, 900};
        const char* names[4] = {"WPOS_X0", "WPOS_Y0", "WPOS_X1", "WPOS_Y1"};
        for (int i = 0; i < 4; ++i)
            for (const auto& p : c.present)
                if (p == names[i]) key.setDword(names[i], static_cast<std::uint32_t>(numbers[i]));
        const PlacementDecision d = RestoreWindowPlacement(*reg);
        EXPECT_EQ(d.maximised, c.maximised);
        EXPECT_EQ(stored("WS_MAXIMIZED"), c.maximised ? 1 : 0);
        if (!c.maximised) {
            EXPECT_EQ(d.rect.left, -8);
            EXPECT_EQ(d.rect.top, 20);
            EXPECT_EQ(d.rect.right, 1200);
            EXPECT_EQ(d.rect.bottom, 900);
        }
    }
}

TEST_F(PlacementTest, OddValuesAreReadWithoutOverrun) {
    RegKey key = product();
    // Longer than the reading buffer: counts as missing.
    key.setValue("WS_MAXIMIZED", RegValue::binary(std::string(129, '\0')));
    // The 129-byte value is treated as missing, so restore maximises and overwrites it with a
    // 4-byte flag of 1.
    EXPECT_TRUE(RestoreWindowPlacement(*reg).maximised);
    EXPECT_EQ(stored("WS_MAXIMIZED"), 1);

    // Short values of other types give the bytes they have, padded with zeros.
    key.setValue("WS_MAXIMIZED", RegValue::binary(std::string(1, '\0')));
    key.setValue("WPOS_X0", RegValue::binary("\x10"));
    key.setValue("WPOS_Y0", RegValue::string(""));
    key.setDword("WPOS_X1", 640);
    key.setDword("WPOS_Y1", 480);
    // The one-byte zero flag reads as 0 and all four coordinates are present, so the stored
    // rectangle is used; the single byte 0x10 becomes 16.
    const PlacementDecision d = RestoreWindowPlacement(*reg);
    ASSERT_FALSE(d.maximised);
    EXPECT_EQ(d.rect.left, 16);
    EXPECT_EQ(d.rect.top, 0);
    EXPECT_EQ(d.rect.right, 640);
}

// The primary display spans 1280 by 1024 at the origin, and the second lies to its right up to x
// 3200. A rectangle touching either display is kept, even when partly outside. One that touches
// neither keeps its size and is centred on the primary: 800 by 600 gives left (1280-800)/2 = 240
// and top (1024-600)/2 = 212. If it is too wide for the primary (1500 here) or empty, it becomes
// maximised instead.
TEST(FitToDisplays, ARectangleOffEveryDisplayComesBackCentred) {
    const std::vector<WindowRect> twoDisplays = {{0, 0, 1280, 1024}, {1280, 0, 3200, 1080}};
    // A default PlacementDecision is maximised, as the check after the loop shows, so each case
    // must clear that flag before fitting.
    auto placed = [](WindowRect r) {
        PlacementDecision d;
        d.maximised = false;
        d.rect = r;
        return d;
    };
    struct Case {
        const char* name;
        WindowRect stored;
        bool maximised;
        WindowRect result;
    } cases[] = {
        {"inside the primary", {20, 30, 820, 630}, false, {20, 30, 820, 630}},
        {"on the second display", {2000, 100, 2800, 700}, false, {2000, 100, 2800, 700}},
        {"partly off the edge", {1000, 900, 1800, 1500}, false, {1000, 900, 1800, 1500}},
        {"far off", {4280, 2500, 5080, 3100}, false, {240, 212, 1040, 812}},
        {"left of everything", {-900, 10, -100, 610}, false, {240, 212, 1040, 812}},
        {"larger than the primary", {5000, 5000, 6500, 6000}, true, {}},
        {"extreme numbers", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, false, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
        {"empty far off", {5000, 5000, 5000, 5000}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlacementDecision d = FitToDisplays(placed(c.stored), twoDisplays);
        EXPECT_EQ(d.maximised, c.maximised);
        if (c.maximised) continue;
        EXPECT_EQ(std::vector<int>({d.rect.left, d.rect.top, d.rect.right, d.rect.bottom}),
                  std::vector<int>({c.result.left, c.result.top, c.result.right, c.result.bottom}));
    }
    // A maximised window and a machine without displays are left alone.
    EXPECT_TRUE(FitToDisplays(PlacementDecision{}, twoDisplays).maximised);
    EXPECT_EQ(FitToDisplays(placed({9000, 9000, 9800, 9600}), {}).rect.left, 9000);
}

// A normal window writes the flag as 0 and all four edges, which restore then reads back
// unchanged.
TEST_F(PlacementTest, ClosingStoresThePlacementByWindowState) {
    SaveWindowPlacement(*reg, WindowState::Normal, WindowRect{-5, 10, 800, 610});
    EXPECT_EQ(stored("WS_MAXIMIZED"), 0);
    EXPECT_EQ(stored("WPOS_X0"), -5);
    EXPECT_EQ(stored("WPOS_Y1"), 610);
    const PlacementDecision d = RestoreWindowPlacement(*reg);
    EXPECT_FALSE(d.maximised);
    EXPECT_EQ(d.rect.right, 800);

    // Minimised: the stored placement stays as it was.
    SaveWindowPlacement(*reg, WindowState::Minimised, WindowRect{1, 2, 3, 4});
    EXPECT_EQ(stored("WS_MAXIMIZED"), 0);
    EXPECT_EQ(stored("WPOS_X0"), -5);

    // Maximised: only the flag; the rectangle is kept for later.
    SaveWindowPlacement(*reg, WindowState::Maximised, WindowRect{1, 2, 3, 4});
    EXPECT_EQ(stored("WS_MAXIMIZED"), 1);
    EXPECT_EQ(stored("WPOS_X0"), -5);
    EXPECT_TRUE(RestoreWindowPlacement(*reg).maximised);
}

// The registry files lie under a subdirectory that is never created. Restore still decides
// maximised, and save has nothing to assert, so the test passes as long as save returns.
TEST_F(PlacementTest, AStoreThatCannotBeWrittenIsNoError) {
    Registry readOnly(RegistryFiles{dir + "/missing/dir/HKLM.reg", dir + "/missing/dir/HKCU.reg"});
    EXPECT_TRUE(RestoreWindowPlacement(readOnly).maximised);
    SaveWindowPlacement(readOnly, WindowState::Normal, WindowRect{0, 0, 10, 10});
}

}  // namespace
