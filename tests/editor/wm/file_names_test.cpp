// The real program started on a file named like one of the toolkit's own options, given
// relative from the file's folder as a file manager or a shell gives it: the file is opened in
// the main window on this display, whose class stays the program's.
#include <gtest/gtest.h>

#include <string>

#include "../../viewer/sample_pdf.h"
#include "gui_support.h"
#include "paths.h"
#include "wm_fixture.h"
#include "wm_support.h"

namespace {

using wmtest::UnderWindowManager;

TEST_F(UnderWindowManager, AFileNamedLikeAToolkitOptionIsOpened) {
    const std::string registry = dir + "/registry", folder = dir + "/files";
    std::filesystem::create_directories(registry);
    std::filesystem::create_directories(folder);
    struct Case {
        const char* file;
        const char* title;  // the main window's title, as a pattern
    };
    for (const Case& c : {Case{"--display=HOST:0.pdf", "^--display=HOST:0\\.pdf - Folivant Tessaly$"},
                          Case{"--name=x.pdf", "^--name=x\\.pdf - Folivant Tessaly$"}}) {
        SCOPED_TRACE(c.file);
        testpaths::writeFile(folder + "/" + c.file, viewertest::textPdf("named like an option", 2));
        const std::string errors = dir + "/stderr.txt";
        const pid_t program = wmtest::startProgram({"env", "-C", folder, testpaths::bin("Folivant.exe"), c.file},
                                                   {"BRINDLEWICK_REGISTRY_DIR=" + registry}, errors);
        ASSERT_GT(program, 0);
        const unsigned long window = wmtest::waitForWindow(c.title, 120000);
        if (!window) {
            wmtest::screenShot(std::string("wm-option-named-") + (c.file[2] == 'd' ? "display" : "name") + ".png");
            wmtest::waitForProgram(program, 1000);
            FAIL() << "no main window with the file: " << testpaths::readFile(errors);
        }
        EXPECT_EQ(wmtest::windowPid(window), program);
        EXPECT_NE(wmtest::waitForWindowOfClass("Folivant.exe", 10000), 0u) << "the window's class is the program's";
        wmtest::settle(50);
        wmtest::screenShot(std::string("wm-option-named-") + (c.file[2] == 'd' ? "display" : "name") + ".png");
        wmtest::activate(window);
        wmtest::key("alt+F4");
        EXPECT_EQ(wmtest::waitForProgram(program, 60000), 0) << testpaths::readFile(errors);
    }
}

}  // namespace
