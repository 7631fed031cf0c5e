// What every GUI test uses: the folders for screenshots and written files in the build folder,
// screenshots of a shown window, the event pump, and a modal-dialog hook that answers message
// boxes (recording their text) and file dialogs while the program's own dialogs run their real
// modal loop. Tests post their steps into that loop with CallAfter (see onDialog).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/window.h>

#include "wx_environment.h"

#define REQUIRE_DISPLAY() \
    if (!wxtest::ready()) GTEST_SKIP() << "no display"

namespace wxtest {

// <build>/screenshots and <build>/gui-output, created when missing.
std::string screenshotDir();
std::string outputDir();

// Runs pending events for a while (rounds of 10 ms).
void pump(int rounds = 30);
// Pumps until done() or the guard runs out; false when it ran out.
bool pumpUntil(const std::function<bool()>& done, int guardMs = 10000);

// The shown window's client area as the display shows it (a wxClientDC blit; a screen DC is
// misplaced without a window manager), saved as screenshots/<name>.
wxImage screenshot(wxWindow* window, const std::string& name);
// The number of distinct colours in area (every step-th pixel).
std::size_t colourCount(const wxImage& image, const wxRect& area, int step = 2);

// Answers the toolkit's message boxes and file dialogs; every other dialog runs for real.
class DialogHook : public wxModalDialogHook {
public:
    struct Box {
        std::string text;  // the message, with the extended message after a line break
        long style = 0;
    };
    struct FileDialog {
        std::string title, wildcard, directory, name;
        long style = 0;
    };

    DialogHook() { Register(); }
    ~DialogHook() override { Unregister(); }

    // The answers to the next boxes (wxID_YES, wxID_NO, wxID_CANCEL, wxID_OK); without one a
    // box gets OK, or Cancel when it has no OK button.
    std::deque<int> boxAnswers;
    // The paths the next file dialogs return, one per dialog (also for a multiple choice); ""
    // cancels. Without one the dialog is cancelled.
    std::deque<std::string> filePaths;
    std::vector<Box> boxes;
    std::vector<FileDialog> fileDialogs;
    // Called when one of the program's own dialogs is about to run its modal loop; post the
    // steps with CallAfter so that they run inside that loop.
    std::function<void(wxDialog*)> onDialog;

    std::vector<std::string> boxTexts() const;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}
};

}  // namespace wxtest
