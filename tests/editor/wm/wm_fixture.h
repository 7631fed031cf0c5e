// The main window started as in the other GUI tests, but under a window manager (openbox,
// started for each test and stopped after it), so that windows are placed, decorated and
// focused the way a user's desktop does it, and driven with the real pointer and keyboard.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <wx/dialog.h>
#include <wx/toplevel.h>

#include "../gui/main_window_fixture.h"
#include "wm_support.h"

namespace wmtest {

class UnderWindowManager : public editortest::MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!toolsPresent()) GTEST_SKIP() << "openbox or xdotool is not installed";
        ASSERT_TRUE(wm.start()) << "openbox did not take the screen";
    }
    void TearDown() override {
        MainWindow::TearDown();
        wm.stop();
    }

    // Runs body inside the modal loop of the first dialog of type D that comes up, once the
    // window manager shows it and has given it the focus; other dialogs are cancelled, and so
    // is the dialog when the body leaves it open.
    template <class D>
    void whenShown(std::function<void(D*)> body) {
        hook.onDialog = [this, body](wxDialog* dialog) {
            auto* wanted = dynamic_cast<D*>(dialog);
            if (!wanted) return editortest::cancelDialog(dialog);
            wanted->CallAfter([this, wanted, body] {
                waitUntilActive(wanted);
                body(wanted);
                ran = true;
                // A body that stopped on a failure leaves its dialog to be ended here.
                if (wanted->IsModal()) wanted->EndModal(wxID_CANCEL);
            });
        };
    }

    // Until the window is on the screen and the window manager has given it the focus (a
    // generous guard: a busy machine's window manager may take seconds).
    static bool waitUntilActive(wxTopLevelWindow* window) {
        return wxtest::pumpUntil([window] { return window->IsShownOnScreen() && window->IsActive(); }, 30000) &&
               (settle(10), true);
    }

    WindowManager wm;
    bool ran = false;
};

// Types a path into a file dialog of another program once it has the focus, over whatever its
// entry holds: the location entry of an open dialog, the name entry of a save dialog.
inline void choosePath(unsigned long dialog, const std::string& path, bool save) {
    ASSERT_TRUE(waitUntilActiveWindow(dialog, 30000)) << "the file dialog never had the focus";
    settle(30);
    if (!save) {
        key("ctrl+l");
        settle(50);
    }
    key("ctrl+a");
    settle(10);
    type(path);
    settle(50);
}

// Chooses the path in the dialog with Return, and again should the dialog still be shown after
// a while (on a busy machine the first keys may reach the dialog before its entry is ready).
// Whether the dialog went.
inline bool choosePathAndAccept(unsigned long dialog, const std::string& path, bool save) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        choosePath(dialog, path, save);
        if (::testing::Test::HasFatalFailure()) return false;
        key("Return");
        if (waitUntilGone(dialog, 20000)) return true;
    }
    return false;
}

}  // namespace wmtest
