// The context menu's "Create PDF..." at work, as a user meets it: the file manager (ctxhost)
// chooses the command for gui-output/ctx-created.txt, the extension starts the built
// Quenlow.exe from the "Directory" folder, its save dialog comes up under a window manager
// proposing ctx-created.pdf beside the text file, and Return (through xdotool) accepts it. The
// PDF file is made by the main program's Create PDF steps: Corvale.exe and Ghostscript, the
// program's information and the watermark of the folder the host was started in. The dialog is
// saved as screenshots/quenlow-save-dialog.png.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "../../editor/create_support.h"
#include "gui_support.h"
#include "paths.h"
#include "platform/registry.h"
#include "process_state.h"
#include "wm_support.h"
#include "wx_environment.h"

namespace {

namespace fs = std::filesystem;
using createtest::runTool;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new wxtest::Environment("ctxmenu_gui_tests"));

const char* const kClass = "{88354576-F947-47E0-B671-C1A80E2A04EA}";
const char* const kProductKey = "SOFTWARE\\Brindlewick\\Folivant Tessaly";

// Quenlow.exe is no child of ours: ended, it may wait as a zombie for whoever adopted it.
using testproc::running;

// A new settings folder with what an installation seeds, the built programs' folder as the
// installation.
std::string seededSettings() {
    const std::string store = testpaths::tempDir();
    const platform::Registry registry({store + "/HKLM.reg", store + "/HKCU.reg"});
    platform::RegKey key;
    EXPECT_EQ(registry.createKey(platform::RegRoot::LocalMachine, kProductKey, &key), platform::RegStatus::Ok);
    key.setString("Directory", fs::path(testpaths::bin("Quenlow.exe")).parent_path().string());
    key.setString("File Path", testpaths::bin("Corvale.exe"));
    key.setString("GSLibPath", FOLIVANT_GS_LIB_PATH);
    key.setString("GSFontPath", FOLIVANT_GS_FONT_PATH);
    return store;
}

TEST(ContextMenu, CreatePdfAsksWhereAndMakesTheFileBesideTheSource) {
    REQUIRE_DISPLAY();
    if (!wmtest::toolsPresent()) GTEST_SKIP() << "openbox or xdotool is not installed";
    wmtest::WindowManager wm;
    ASSERT_TRUE(wmtest::managerPresent() || wm.start()) << "no window manager on the display";

    const std::string store = seededSettings();
    // The file manager's folder holds the watermark image.
    const std::string start = testpaths::tempDir();
    fs::create_directories(start + "/StampData");
    fs::copy_file(testpaths::fixture("watermark/stamp.jpg"), start + "/StampData/watermark.jpg");

    const std::string out = wxtest::outputDir();
    const std::string text = out + "/ctx-created.txt", pdf = out + "/ctx-created.pdf";
    fs::remove(pdf);
    testpaths::writeFile(text, "Made through the context menu\nwith a second line\n");

    const createtest::Output host =
        runTool({"env", "-C", start, "BRINDLEWICK_REGISTRY_DIR=" + store, "LANG=en_US.UTF-8", "LC_ALL=",
                 testpaths::bin("ctxhost"), "--module", CTXMENU_MODULE, "--clsid", kClass, "--invoke", "1", text});
    ASSERT_EQ(host.status, 0) << host.out;
    EXPECT_EQ(host.out.find("message box"), std::string::npos) << host.out;

    const unsigned long dialog = wmtest::waitForWindowOfClass("Quenlow.exe", 60000);
    ASSERT_NE(dialog, 0u) << "Quenlow.exe showed no window";
    const pid_t quenlow = wmtest::windowPid(dialog);
    wmtest::activate(dialog);
    wmtest::settle(30);
    wmtest::screenshotScreen(wmtest::windowScreenRect(dialog), "quenlow-save-dialog.png");
    wmtest::key("Return");

    for (int waited = 0; waited < 120000 && running(quenlow); waited += 100) usleep(100000);
    if (running(quenlow)) {
        // A box it is waiting on tells why.
        const unsigned long box = wmtest::waitForWindowOfClass("Quenlow.exe", 0);
        if (box) wmtest::screenshotScreen(wmtest::windowScreenRect(box), "quenlow-unexpected-box.png");
        ::kill(quenlow, SIGKILL);
        FAIL() << "Quenlow.exe did not end after the dialog";
    }

    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_TRUE(createtest::qpdfClean(pdf));
    EXPECT_EQ(createtest::pdfInfo(pdf, "Creator"), "Brindlewick Folivant Tessaly");
    EXPECT_NE(createtest::pdfText(pdf).find("Made through the context menu"), std::string::npos)
        << createtest::pdfText(pdf);
    const std::string images = runTool({"pdfimages", "-list", pdf}).out;
    EXPECT_NE(images.find("   1     0 image      58    12  rgb"), std::string::npos) << images;
    // Nothing of the run is left beside the files.
    for (const std::string& name : createtest::listing(out))
        EXPECT_TRUE(name.rfind(".folivant-", 0) != 0 && name.rfind(".Corvale-", 0) != 0) << name;
}

// Files named like the toolkit's own options, given relative from their folder: each is the
// file to convert, and neither names the program's window nor sends it to another display.
TEST(ContextMenu, AFileNamedLikeAToolkitOptionIsConverted) {
    REQUIRE_DISPLAY();
    if (!wmtest::toolsPresent()) GTEST_SKIP() << "openbox or xdotool is not installed";
    wmtest::WindowManager wm;
    ASSERT_TRUE(wmtest::managerPresent() || wm.start()) << "no window manager on the display";
    const std::string store = seededSettings();
    const std::string folder = testpaths::tempDir();
    for (const std::string stem : {"--name=x", "--display=HOST:0"}) {
        SCOPED_TRACE(stem);
        testpaths::writeFile(folder + "/" + stem + ".txt", "A file called " + stem + "\n");
        const std::string errors = folder + "/stderr.txt";
        const pid_t quenlow = wmtest::startProgram({"env", "-C", folder, testpaths::bin("Quenlow.exe"), stem + ".txt"},
                                                   {"BRINDLEWICK_REGISTRY_DIR=" + store, "LANG=en_US.UTF-8"}, errors);
        ASSERT_GT(quenlow, 0);
        const unsigned long dialog = wmtest::waitForWindowOfClass("Quenlow.exe", 60000);
        if (!dialog) {
            EXPECT_EQ(wmtest::waitForProgram(quenlow, 1000), 0) << testpaths::readFile(errors);
            FAIL() << "Quenlow.exe showed no window: " << testpaths::readFile(errors);
        }
        wmtest::activate(dialog);
        wmtest::settle(30);
        wmtest::screenshotScreen(wmtest::windowScreenRect(dialog), "quenlow-option-name-" + stem.substr(2, 4) + ".png");
        wmtest::key("Return");
        EXPECT_EQ(wmtest::waitForProgram(quenlow, 120000), 0) << testpaths::readFile(errors);
        const std::string pdf = folder + "/" + stem + ".pdf";
        ASSERT_TRUE(fs::exists(pdf)) << testpaths::readFile(errors);
        EXPECT_NE(createtest::pdfText(pdf).find("A file called " + stem), std::string::npos) << createtest::pdfText(pdf);
    }
}

// The proposed name is that of a PDF file already there: Return in the save dialog asks before
// that file is replaced. Escape keeps the file and leaves the dialog to be cancelled; the
// question's Replace (its mnemonic, Alt+R) lets the conversion replace it.
TEST(ContextMenu, AnExistingPdfFileIsReplacedOnlyWhenTheUserSaysSo) {
    REQUIRE_DISPLAY();
    if (!wmtest::toolsPresent()) GTEST_SKIP() << "openbox or xdotool is not installed";
    wmtest::WindowManager wm;
    ASSERT_TRUE(wmtest::managerPresent() || wm.start()) << "no window manager on the display";
    const std::string store = seededSettings();
    const std::string folder = testpaths::tempDir();
    const std::string text = folder + "/letter.txt", pdf = folder + "/letter.pdf";
    testpaths::writeFile(text, "A letter that replaces the old PDF\n");
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced" : "kept");
        testpaths::writeFile(pdf, "the user's own file");
        const std::string errors = folder + "/stderr.txt";
        const pid_t quenlow = wmtest::startProgram({testpaths::bin("Quenlow.exe"), text},
                                                   {"BRINDLEWICK_REGISTRY_DIR=" + store, "LANG=en_US.UTF-8"}, errors);
        ASSERT_GT(quenlow, 0);
        struct Ender {
            pid_t pid;
            ~Ender() {
                if (pid > 0) wmtest::waitForProgram(pid, 0);
            }
        } ender{quenlow};
        const unsigned long dialog = wmtest::waitForWindowOfClass("Quenlow.exe", 60000);
        ASSERT_NE(dialog, 0u) << "Quenlow.exe showed no window: " << testpaths::readFile(errors);
        wmtest::activate(dialog);
        wmtest::settle(30);
        wmtest::key("Return");
        // The question comes up as a second window of the program, and takes the focus.
        const unsigned long question = wmtest::waitForOtherActiveWindow({dialog}, 60000);
        ASSERT_NE(question, 0u) << "nothing was asked before the file was replaced";
        ASSERT_EQ(wmtest::windowPid(question), quenlow);
        if (!replace) wmtest::screenshotOnceDrawn(question, "quenlow-replace-question.png");
        EXPECT_EQ(testpaths::readFile(pdf), "the user's own file");
        if (replace) {
            wmtest::key("alt+r");
            EXPECT_EQ(wmtest::waitForProgram(quenlow, 120000), 0) << testpaths::readFile(errors);
            ender.pid = -1;
            EXPECT_NE(createtest::pdfText(pdf).find("A letter that replaces the old PDF"), std::string::npos);
            continue;
        }
        // Escape answers the question: back in the save dialog, which Escape cancels.
        wmtest::key("Escape");
        ASSERT_TRUE(wmtest::waitUntilGone(question, 30000)) << "the question stayed";
        ASSERT_TRUE(wmtest::waitUntilActiveWindow(dialog, 30000)) << "the save dialog did not come back";
        wmtest::key("Escape");
        EXPECT_EQ(wmtest::waitForProgram(quenlow, 60000), 1) << testpaths::readFile(errors);
        ender.pid = -1;
        EXPECT_EQ(testpaths::readFile(pdf), "the user's own file");
    }
}

}  // namespace
