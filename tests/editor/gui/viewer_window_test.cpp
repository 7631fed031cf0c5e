// The viewer in the main window as a user meets it, started the way the program starts: a
// letter page at fit width scrolled to its bottom, the zoom changed with Ctrl and the wheel, a
// hostile file whose page is still being drawn when the window is closed, and a file that needs
// a password. Screenshots go to <build>/screenshots.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>
#include <wx/app.h>

#include "../../viewer/gui/viewer_steps.h"
#include "core/app_strings.h"
#include "core/commands.h"
#include "gui_support.h"
#include "main_window_fixture.h"
#include "paths.h"
#include "ui/wx_host.h"
#include "ui/wx_prompts.h"

using namespace editor;
using PageState = viewer::ViewerPanel::PageState;

namespace {

namespace fs = std::filesystem;

// wx is started by the environment that gui_test.cpp registers for this program.

using editortest::corpusFile;
bool processExists(pid_t pid) { return pid > 0 && fs::exists("/proc/" + std::to_string(pid)); }

class ViewerWindow : public editortest::MainWindow {
protected:
    viewer::ViewerPanel* panel() { return frame->viewerPanel(); }
    bool settled() {
        wxtest::pumpUntil([&] { return panel()->pageState() != PageState::Rendering; }, 30000);
        return panel()->pageState() == PageState::Drawn;
    }
    void wheel(int rotation, bool control) {
        viewertest::wheel(panel(), rotation, control);
        pump(1);
    }
};

TEST_F(ViewerWindow, ALetterPageAtFitWidthScrollsToItsBottomAndCtrlWheelZooms) {
    ASSERT_NE(start({corpusFile("152-lzw-us-constitution.pdf")}), nullptr);
    ASSERT_EQ(frame->control().GetPageCount(), 19);
    ASSERT_TRUE(settled()) << panel()->pageMessage();
    const wxSize client = panel()->GetClientSize();
    const wxSize extent = panel()->pageExtent();
    EXPECT_LE(std::abs(extent.x - client.x), 1) << "fit width";
    ASSERT_GT(extent.y, client.y) << "the page is taller than the window";

    for (int i = 0; i < 200 && panel()->viewOrigin().y + client.y < extent.y; ++i) wheel(-120, false);
    EXPECT_EQ(panel()->viewOrigin().y + client.y, extent.y);
    const wxImage bottom = wxtest::screenshot(frame, "main-window-page-bottom.png");
    EXPECT_GE(wxtest::colourCount(bottom, wxRect(panel()->GetScreenPosition() - frame->GetClientAreaOrigin() -
                                                     frame->GetScreenPosition(),
                                                 client)),
              2u);

    // Ctrl and the wheel zoom as the zoom commands do: the zoom box follows.
    const float fit = frame->control().GetZoom();
    wheel(120, true);
    const float zoomed = frame->control().GetZoom();
    EXPECT_GT(zoomed, fit);
    EXPECT_EQ(frame->zoomEdit()->GetValue().utf8_string(), ZoomBoxText(zoomed));
    wheel(-120, true);
    EXPECT_LT(frame->control().GetZoom(), zoomed);

    // Print says that it is not available.
    wxCommandEvent print(wxEVT_MENU, frame->wxId(ID_FILE_PRINT));
    print.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(print);
    wxtest::pump(3);
    EXPECT_EQ(hook.boxTexts(), std::vector<std::string>{"Printing is not available."});
}

TEST_F(ViewerWindow, AWindowDrawingAHostilePageClosesAtOnce) {
    ASSERT_NE(start({corpusFile("037-broken-bomb-giant.pdf")}), nullptr);
    ASSERT_EQ(frame->control().IsDocumentOpen(), 1);
    // Room enough for the page's drawer to keep working (it would take minutes and gigabytes),
    // so that it is surely still at it when the window is asked to close.
    platform::ResourceLimits roomy = viewer::ViewerPanel::defaultRenderLimits();
    roomy.addressSpaceBytes = 2ull << 30;
    panel()->setRenderLimits(roomy);
    frame->control().SetZoom(1.5f);
    pid_t child = -1;
    ASSERT_TRUE(wxtest::pumpUntil([&] { return processExists(child = panel()->renderChildPid()); }, 30000));
    wxtest::screenshot(frame, "main-window-hostile-page.png");
    ASSERT_TRUE(processExists(child)) << "the drawer ended before the close request";
    ASSERT_EQ(panel()->pageState(), PageState::Rendering);

    // The close box: no unsaved changes, so nothing is asked and the window goes.
    bool destroyed = false;
    frame->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
        if (e.GetEventObject() == frame) destroyed = true;
        e.Skip();
    });
    frame->Close();
    EXPECT_TRUE(wxtest::pumpUntil([&] { return destroyed; }, 30000)) << "the window did not close";
    frame = nullptr;
    EXPECT_FALSE(processExists(child)) << "a render program was left running";
    EXPECT_TRUE(hook.boxes.empty());
}

TEST_F(ViewerWindow, AFileWithAPasswordAsksForItAndAsksAgain) {
    viewertest::PasswordAnswers password;
    password.answers = {"not it", "baz"};  // user "baz", owner "foo"
    password.attach(hook);
    std::vector<bool>& again = password.again;
    std::vector<std::string>& answers = password.answers;
    ASSERT_NE(start({corpusFile("094-aes128-aes-128.pdf")}), nullptr);
    EXPECT_EQ(again, (std::vector<bool>{false, true}));
    ASSERT_EQ(frame->control().IsDocumentOpen(), 1);
    EXPECT_TRUE(frame->GetTitle().StartsWith("094-aes128-aes-128.pdf - Folivant Tessaly")) << frame->GetTitle();
    ASSERT_TRUE(settled()) << panel()->pageMessage();
    wxtest::screenshot(frame, "main-window-password-file.png");

    // Giving up at the question keeps the document open before, with its title, and no
    // message about it.
    const wxString title = frame->GetTitle();
    again.clear();
    answers = {"<cancel>"};
    EXPECT_EQ(frame->core().OpenDocumentFile(corpusFile("094-aes128-aes-128.pdf")), CMainFrame::OpenResult::Refused);
    EXPECT_EQ(again, std::vector<bool>{false});
    EXPECT_EQ(frame->control().IsDocumentOpen(), 1);
    EXPECT_EQ(frame->GetTitle(), title);
    EXPECT_EQ(panel()->pageState(), PageState::Drawn);
    EXPECT_TRUE(hook.boxes.empty()) << hook.boxTexts().front();
}

}  // namespace
