// The viewer in the main window as a user meets it, started the way the program starts: a
// letter page at fit width scrolled to its bottom, the zoom changed with Ctrl and the wheel, a
// hostile file whose page is still being drawn when the window is closed, and a file that needs
// a password. Screenshots go to <build>/screenshots.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>
#include <wx/app.h>

#include "../../viewer/gui/password_steps.h"
#include "core/app_strings.h"
#include "core/commands.h"
#include "gui_support.h"
#include "paths.h"
#include "ui/wx_host.h"
#include "ui/wx_prompts.h"

using namespace editor;
using platform::RegKey;
using platform::RegRoot;
using platform::RegStatus;
using PageState = viewer::ViewerPanel::PageState;

namespace {

namespace fs = std::filesystem;

// wx is started by the environment that gui_test.cpp registers for this program.

std::string corpusFile(const char* name) { return testpaths::corpusDir() + "/" + name; }
bool processExists(pid_t pid) { return pid > 0 && fs::exists("/proc/" + std::to_string(pid)); }

class ViewerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        if (!fs::is_directory(testpaths::corpusDir())) GTEST_SKIP() << "no corpus at " << testpaths::corpusDir();
        dir = testpaths::tempDir();
        registry = std::make_unique<platform::Registry>(platform::RegistryFiles{dir + "/HKLM.reg", dir + "/HKCU.reg"});
        RegKey product;
        ASSERT_EQ(registry->createKey(RegRoot::LocalMachine, kProductKey, &product), RegStatus::Ok);
        product.setDword("WS_MAXIMIZED", 0);
        for (const auto& [name, value] : {std::pair{"WPOS_X0", 0}, {"WPOS_Y0", 0}, {"WPOS_X1", 1000}, {"WPOS_Y1", 760}})
            product.setDword(name, value);
    }
    void TearDown() override {
        if (frame) {
            frame->Close(true);
            wxtest::pump(5);
        }
        if (app) app->ExitInstance();
    }
    ui::MainFrame* start(const std::vector<std::string>& args) {
        app = std::make_unique<WendmereApp>(*registry, prompts);
        host = std::make_unique<ui::WxHost>(*app, *registry, prompts);
        EXPECT_EQ(app->InitInstance(*host, args), WendmereApp::StartResult::Running);
        frame = host->frame();
        if (frame) prompts.setParent(frame);
        wxtest::pumpUntil([&] { return frame && frame->IsShownOnScreen(); });
        wxtest::pump(10);
        return frame;
    }
    viewer::ViewerPanel* panel() { return frame->viewerPanel(); }
    bool settled() {
        wxtest::pumpUntil([&] { return panel()->pageState() != PageState::Rendering; }, 30000);
        return panel()->pageState() == PageState::Drawn;
    }
    void wheel(int rotation, bool control) {
        wxMouseEvent e(wxEVT_MOUSEWHEEL);
        e.m_wheelRotation = rotation;
        e.m_wheelDelta = 120;
        e.m_linesPerAction = 3;
        e.m_controlDown = control;
        e.SetEventObject(panel());
        panel()->GetEventHandler()->ProcessEvent(e);
        wxtest::pump(1);
    }

    std::string dir;
    std::unique_ptr<platform::Registry> registry;
    ui::WxPrompts prompts;
    wxtest::DialogHook hook;
    std::unique_ptr<WendmereApp> app;
    std::unique_ptr<ui::WxHost> host;
    ui::MainFrame* frame = nullptr;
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
    std::vector<std::string> answers = {"not it", "baz"};  // user "baz", owner "foo"
    std::vector<bool> again;
    hook.onDialog = [&](wxDialog* dialog) {
        auto* password = dynamic_cast<viewer::PasswordDialog*>(dialog);
        ASSERT_NE(password, nullptr) << dialog->GetTitle();
        again.push_back(password->again());
        wxTheApp->CallAfter([&answers, password] { viewertest::answerPassword(password, &answers); });
    };
    ASSERT_NE(start({corpusFile("094-aes128-aes-128.pdf")}), nullptr);
    EXPECT_EQ(again, (std::vector<bool>{false, true}));
    ASSERT_EQ(frame->control().IsDocumentOpen(), 1);
    EXPECT_TRUE(frame->GetTitle().StartsWith("094-aes128-aes-128.pdf - Folivant Tessaly")) << frame->GetTitle();
    ASSERT_TRUE(settled()) << panel()->pageMessage();
    wxtest::screenshot(frame, "main-window-password-file.png");

    // Giving up at the question leaves no document, and no message about it.
    again.clear();
    answers = {"<cancel>"};
    EXPECT_EQ(frame->core().OpenDocumentFile(corpusFile("094-aes128-aes-128.pdf")), CMainFrame::OpenResult::Refused);
    EXPECT_EQ(again, std::vector<bool>{false});
    EXPECT_EQ(frame->control().IsDocumentOpen(), 0);
    EXPECT_TRUE(hook.boxes.empty()) << hook.boxTexts().front();
}

}  // namespace
