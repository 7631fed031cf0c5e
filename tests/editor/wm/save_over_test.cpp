// The real program's Save As, over a PDF file that exists, chosen in the real save dialog with
// the keyboard: Return asks before the file is replaced. Escape keeps the file (the dialog comes
// back and is cancelled); Replace (Alt+R) writes the document over it. The question is saved as
// screenshots/wm-save-as-replace-question.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "../../viewer/sample_pdf.h"
#include "gui_support.h"
#include "paths.h"
#include "wm_fixture.h"
#include "wm_support.h"

namespace {

using wmtest::UnderWindowManager;

TEST_F(UnderWindowManager, SaveAsOverAnExistingFileAsksFirst) {
    const std::string registry = dir + "/registry", files = dir + "/files";
    std::filesystem::create_directories(registry);
    std::filesystem::create_directories(files);
    const std::string open = files + "/open.pdf", target = files + "/kept.pdf";
    testpaths::writeFile(open, viewertest::textPdf("open", 2));
    testpaths::writeFile(target, "the user's own file");
    const std::string errors = dir + "/stderr.txt";
    const pid_t program = wmtest::startProgram({testpaths::bin("Folivant.exe"), open},
                                               {"BRINDLEWICK_REGISTRY_DIR=" + registry}, errors);
    ASSERT_GT(program, 0);
    struct Ender {
        pid_t pid;
        ~Ender() {
            if (pid > 0) wmtest::waitForProgram(pid, 0);
        }
    } ender{program};
    const unsigned long window = wmtest::waitForWindow("^open\\.pdf - Folivant Tessaly$", 120000);
    ASSERT_NE(window, 0u) << "no main window: " << testpaths::readFile(errors);

    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced" : "kept");
        wmtest::activate(window);
        ASSERT_TRUE(wmtest::waitUntilActiveWindow(window, 30000));
        // The page has the keyboard once clicked; Ctrl+Shift+S is Save As.
        const wxRect area = wmtest::windowScreenRect(window);
        wmtest::moveTo(wxPoint(area.x + area.width / 2, area.y + area.height / 2));
        wmtest::click();
        wmtest::settle(20);
        wmtest::key("ctrl+shift+s");
        const unsigned long dialog = wmtest::waitForWindow("^Save As$", 60000);
        if (!dialog) wmtest::screenShot("wm-save-as-no-dialog.png");
        ASSERT_NE(dialog, 0u) << "no save dialog";
        // Typed again should the keys have come before the entry was ready (the dialog is then
        // still there, asking nothing).
        unsigned long question = 0;
        for (int attempt = 0; attempt < 2 && !question; ++attempt) {
            wmtest::choosePath(dialog, target, true);
            wmtest::key("Return");
            question = wmtest::waitForOtherActiveWindow({window, dialog}, 60000);
        }
        if (!question) wmtest::screenShot("wm-save-as-no-question.png");
        ASSERT_NE(question, 0u) << "nothing was asked before the file was replaced";
        if (!replace) wmtest::screenshotOnceDrawn(question, "wm-save-as-replace-question.png");
        EXPECT_EQ(testpaths::readFile(target), "the user's own file");
        if (replace) {
            wmtest::key("alt+r");
            ASSERT_NE(wmtest::waitForWindow("^kept\\.pdf - Folivant Tessaly$", 60000), 0u) << "not saved under the name";
            EXPECT_NE(testpaths::readFile(target).find("%PDF"), std::string::npos);
            continue;
        }
        wmtest::key("Escape");
        ASSERT_TRUE(wmtest::waitUntilGone(question, 30000)) << "the question stayed";
        ASSERT_TRUE(wmtest::waitUntilActiveWindow(dialog, 30000)) << "the save dialog did not come back";
        wmtest::key("Escape");
        ASSERT_TRUE(wmtest::waitUntilGone(dialog, 30000)) << "the save dialog stayed";
        EXPECT_EQ(testpaths::readFile(target), "the user's own file");
        EXPECT_NE(wmtest::waitForWindow("^open\\.pdf - Folivant Tessaly$", 0), 0u) << "the title changed";
    }
    wmtest::activate(window);
    ASSERT_TRUE(wmtest::waitUntilActiveWindow(window, 30000));
    wmtest::key("alt+F4");
    EXPECT_EQ(wmtest::waitForProgram(program, 60000), 0) << testpaths::readFile(errors);
    ender.pid = -1;
}

}  // namespace
