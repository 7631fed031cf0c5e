// Starting the sibling programs and the user guide.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "core/app_strings.h"
#include "core/launchers.h"
#include "paths.h"

using namespace editor;
using namespace platform;

namespace {

struct RecordingOpener : ShellOpener {
    std::vector<std::string> targets;
    bool open(const std::string& target) override {
        targets.push_back(target);
        return true;
    }
};

}  // namespace

TEST(Launchers, SiblingPathReplacesEveryExactConverterName) {
    const struct {
        const char* filePath;
        const char* expected;
    } cases[] = {
        {"/opt/Folivant/Corvale.exe", "/opt/Folivant/Tarnwick.exe"},
        {"/opt/Corvale.exe/bin/Corvale.exe", "/opt/Tarnwick.exe/bin/Tarnwick.exe"},
        // Another letter case is left alone: the converter itself is started.
        {"/opt/Folivant/corvale.exe", "/opt/Folivant/corvale.exe"},
        {"/opt/Folivant/CORVALE.EXE", "/opt/Folivant/CORVALE.EXE"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SiblingProgramPath(c.filePath, "Tarnwick.exe"), c.expected) << c.filePath;
}

TEST(Launchers, EditAndBatchStartTheirProgramsNextToTheConverter) {
    const std::string dir = testpaths::tempDir();
    Registry reg(RegistryFiles{dir + "/HKLM.reg", dir + "/HKCU.reg"});
    RecordingOpener opener;
    // No "File Path": nothing is started.
    OnEditPdfPage(reg, opener);
    OnBulkConversion(reg, opener);
    EXPECT_TRUE(opener.targets.empty());

    RegKey key;
    ASSERT_EQ(reg.createKey(RegRoot::LocalMachine, kProductKey, &key), RegStatus::Ok);
    key.setString("File Path", "/opt/Folivant Tessaly/Corvale.exe");
    OnEditPdfPage(reg, opener);
    OnBulkConversion(reg, opener);
    EXPECT_EQ(opener.targets, (std::vector<std::string>{"/opt/Folivant Tessaly/Tarnwick.exe",
                                                         "/opt/Folivant Tessaly/Ombrel.exe"}));
}

TEST(Launchers, TheUserGuideFollowsTheCodePage) {
    EXPECT_EQ(UserGuidePath("/opt/Folivant/Folivant.exe", CodePage::Cp1252), "/opt/Folivant/Help/User Guide_e.pdf");
    EXPECT_EQ(UserGuidePath("/opt/Folivant/Folivant.exe", CodePage::Cp949), "/opt/Folivant/Help/User Guide.pdf");
}

TEST(Launchers, TheRealOpenerStartsTheProgramWithoutAShell) {
    const std::string dir = testpaths::tempDir() + "/Folivant $(touch x) Tessaly";
    std::filesystem::create_directories(dir);
    const std::string log = dir + "/started.log";
    const std::string program = dir + "/Tarnwick.exe";
    testpaths::writeFile(program, "#!/bin/sh\nprintf '%s|%s' \"$0\" \"$#\" > \"$(dirname \"$0\")/started.log\"\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    Registry reg(RegistryFiles{dir + "/HKLM.reg", dir + "/HKCU.reg"});
    RegKey key;
    ASSERT_EQ(reg.createKey(RegRoot::LocalMachine, kProductKey, &key), RegStatus::Ok);
    key.setString("File Path", dir + "/Corvale.exe");
    PlatformShellOpener opener;
    OnEditPdfPage(reg, opener);
    for (int i = 0; i < 500 && !std::filesystem::exists(log); ++i) usleep(10000);
    usleep(20000);
    EXPECT_EQ(testpaths::readFile(log), program + "|0");
    EXPECT_FALSE(std::filesystem::exists(dir + "/x"));
}
