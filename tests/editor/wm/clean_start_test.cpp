// The real program started on a display with a window manager, as a user starts it: the start
// dialog comes up in the middle of the main window, and the program says nothing on standard
// error on the way up and down (the desktop's settings and bus notices aside, which come from
// the system's libraries whatever the program does).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "gui_support.h"
#include "paths.h"
#include "wm_fixture.h"
#include "wm_support.h"

namespace {

using wmtest::UnderWindowManager;

// The lines of the text that are not the desktop's own notices.
std::string ownLines(const std::string& text) {
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line)) {
        if (line.empty() || line.find("dconf") != std::string::npos || line.find("D-Bus") != std::string::npos ||
            line.find("DBus") != std::string::npos)
            continue;
        out += line + "\n";
    }
    return out;
}

TEST_F(UnderWindowManager, AnEmptyStartShowsTheStartDialogOnTheMainWindowAndSaysNothingOnStderr) {
    const std::string registry = dir + "/registry", errors = dir + "/stderr.txt";
    std::filesystem::create_directories(registry);
    const pid_t program = wmtest::startProgram({testpaths::bin("Folivant.exe")},
                                               {"BRINDLEWICK_REGISTRY_DIR=" + registry}, errors);
    ASSERT_GT(program, 0);
    // A test that stops early leaves no program behind.
    struct Ender {
        pid_t pid;
        ~Ender() {
            if (pid > 0) wmtest::waitForProgram(pid, 0);
        }
    } ender{program};
    // The start dialog comes up over the main window 300 ms after an empty start.
    const unsigned long startDialog = wmtest::waitForWindow("^Start$", 120000);
    ASSERT_NE(startDialog, 0u) << "no start dialog";
    const unsigned long mainWindow = wmtest::waitForWindow("Folivant Tessaly$", 10000);
    ASSERT_NE(mainWindow, 0u) << "no main window";
    // A first start maximises the main window; the dialog's middle is the window's middle,
    // give or take the difference of their title bars. Read once the window manager is done
    // with both.
    const std::vector<wxRect> placed = wmtest::stableScreenRects({startDialog, mainWindow});
    wmtest::screenShot("wm-program-start.png");
    const wxRect dialog = placed[0], main = placed[1];
    EXPECT_LE(std::abs(dialog.x + dialog.width / 2 - (main.x + main.width / 2)), 12) << dialog.x << " " << main.x;
    EXPECT_LE(std::abs(dialog.y + dialog.height / 2 - (main.y + main.height / 2)), 30) << dialog.y << " " << main.y;
    // The window manager's close key on the start dialog, then on the main window, each once
    // it has the focus.
    ASSERT_TRUE(wmtest::waitUntilActiveWindow(startDialog, 30000)) << "the start dialog never had the focus";
    wmtest::key("alt+F4");
    ASSERT_TRUE(wmtest::waitUntilGone(startDialog, 30000)) << "the start dialog stayed";
    ASSERT_TRUE(wmtest::waitUntilActiveWindow(mainWindow, 30000)) << "the main window never had the focus";
    wmtest::key("alt+F4");
    EXPECT_EQ(wmtest::waitForProgram(program, 60000), 0);
    ender.pid = -1;
    EXPECT_EQ(ownLines(testpaths::readFile(errors)), "");
}

}  // namespace
