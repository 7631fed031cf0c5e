// Smoke tests of the main program's window under a real (virtual) display: start-up through the
// wx shell with a document on the command line, the page drawn by the viewer panel, the close
// prompt, and the placement written when the window goes. One test leaves a screenshot of the
// main window in the build folder. The real program is also run once with a switch that needs
// no window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <set>
#include <sys/wait.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/utils.h>

#include "gui_support.h"
#include "main_window_fixture.h"
#include "../fakes.h"
#include "../../viewer/sample_pdf.h"
#include "core/app_strings.h"
#include "paths.h"
#include "platform/paths.h"
#include "ui/wx_host.h"

using namespace editor;
using namespace platform;

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new wxtest::Environment("editor_gui_tests"));

using wxtest::pump;
using editortest::ScriptedPrompts;

TEST(Gui, MainWindowShowsTheDocumentAndAsksBeforeClosing) {
    REQUIRE_DISPLAY();
    const std::string dir = testpaths::tempDir();
    Registry reg(RegistryFiles{dir + "/HKLM.reg", dir + "/HKCU.reg"});
    editortest::storePlacement(reg, 20, 30, 820, 630);
    RegKey product;
    ASSERT_EQ(reg.openKey(RegRoot::LocalMachine, kProductKey, platform::RegAccess::ReadWrite, &product), RegStatus::Ok);
    const std::string pdf = dir + "/sample.pdf";
    testpaths::writeFile(pdf, viewertest::samplePdf({{612, 792}, {400, 300}}));

    ScriptedPrompts prompts;
    WendmereApp app(reg, prompts);
    ui::WxHost host(app, reg, prompts);
    ASSERT_EQ(app.InitInstance(host, {pdf}), WendmereApp::StartResult::Running);
    ui::MainFrame* frame = host.frame();
    ASSERT_NE(frame, nullptr);
    pump();
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(frame->GetSize(), wxSize(800, 600));
    EXPECT_EQ(frame->control().IsDocumentOpen(), 1);
    EXPECT_EQ(frame->control().GetPageCount(), 2);
    EXPECT_TRUE(frame->GetTitle().StartsWith("sample.pdf - Folivant Tessaly"));
    frame->control().GoNextPage();
    frame->control().GoPreviousPage();
    // The whole page in view, so that its box (near the bottom) is on the picture.
    frame->control().SetZoomMode(viewer::kZoomFitPage);
    frame->Refresh();
    frame->Update();
    // The page is drawn by the render program; the window goes on meanwhile.
    for (int i = 0; i < 1000 && frame->viewerPanel()->pageState() != viewer::ViewerPanel::PageState::Drawn; ++i) pump(1);
    ASSERT_EQ(frame->viewerPanel()->pageState(), viewer::ViewerPanel::PageState::Drawn);

    // A picture of the window's page area, for people to look at; the page's blue box must be
    // on it. The panel draws it the way it paints itself on screen.
    const wxImage image = frame->viewerPanel()->snapshot().ConvertToImage();
    const std::string file = wxtest::screenshotDir() + "/main-window-page.png";
    EXPECT_TRUE(image.SaveFile(wxString::FromUTF8(file), wxBITMAP_TYPE_PNG));
    std::set<unsigned long> colours;
    bool blue = false;
    for (int y = 0; y < image.GetHeight(); y += 2)
        for (int x = 0; x < image.GetWidth(); x += 2) {
            const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            colours.insert((r << 16) | (g << 8) | b);
            blue |= std::abs(r - 51) < 8 && std::abs(g - 102) < 8 && std::abs(b - 204) < 8;
        }
    EXPECT_GE(colours.size(), 3u) << "background, page and box";
    EXPECT_TRUE(blue) << "the page was not drawn";

    // Unsaved changes: Cancel keeps the window, No lets it close.
    frame->viewerPanel()->model().setModified(true);
    prompts.answers = {Prompts::Answer::Cancel, Prompts::Answer::No};
    frame->Close();
    pump(5);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(prompts.log.size(), 1u);
    frame->SetSize(40, 50, 700, 500);
    pump(5);
    frame->Close();
    pump(10);
    EXPECT_EQ(prompts.log.size(), 2u);
    app.ExitInstance();

    std::uint32_t maximised = 9, x1 = 0;
    ASSERT_EQ(product.queryDword("WS_MAXIMIZED", &maximised), RegStatus::Ok);
    EXPECT_EQ(maximised, 0u);
    ASSERT_EQ(product.queryDword("WPOS_X1", &x1), RegStatus::Ok);
    EXPECT_GT(x1, 0u);
}

TEST(Gui, AWindowStoredOffTheScreenOpensOnIt) {
    REQUIRE_DISPLAY();
    const std::string dir = testpaths::tempDir();
    Registry reg(RegistryFiles{dir + "/HKLM.reg", dir + "/HKCU.reg"});
    editortest::storePlacement(reg, 3000, 2500, 3700, 3000);
    // The start dialog that follows the empty start is cancelled when it comes up.
    wxtest::DialogHook hook;
    hook.onDialog = editortest::cancelDialog;
    ScriptedPrompts prompts;
    WendmereApp app(reg, prompts);
    ui::WxHost host(app, reg, prompts);
    ASSERT_EQ(app.InitInstance(host, {}), WendmereApp::StartResult::Running);
    ui::MainFrame* frame = host.frame();
    ASSERT_NE(frame, nullptr);
    pump(10);
    const wxRect screen = wxDisplay(0u).GetGeometry();
    EXPECT_EQ(frame->GetSize(), wxSize(700, 500));
    EXPECT_TRUE(screen.Contains(frame->GetRect())) << frame->GetPosition().x << "," << frame->GetPosition().y;
    wxtest::screenshot(frame, "main-window-placed-on-screen.png");
    frame->Close(true);
    pump(5);
    app.ExitInstance();
}

TEST(Gui, ThePrintSwitchSaysPrintingIsNotAvailable) {
    const std::string dir = testpaths::tempDir();
    const std::string program = testpaths::bin("Folivant.exe");
    const std::string pdf = dir + "/sample.pdf";
    testpaths::writeFile(pdf, viewertest::samplePdf({{612, 792}}));
    const std::string command = "BRINDLEWICK_REGISTRY_DIR='" + dir + "' '" + program + "' /p '" + pdf + "' 2>'" + dir + "/err'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(testpaths::readFile(dir + "/err"), "Printing is not available.\n");
}

TEST(Gui, TheProgramRegistersAndEndsWithoutAWindow) {
    const std::string dir = testpaths::tempDir();
    const std::string program = testpaths::bin("Folivant.exe");
    ASSERT_TRUE(std::filesystem::exists(program));
    const std::string command = "BRINDLEWICK_REGISTRY_DIR='" + dir + "' '" + program + "' /Register >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    Registry reg(RegistryFiles{dir + "/HKLM.reg", dir + "/HKCU.reg"});
    EXPECT_EQ(ReadRegString(reg, std::string("CLSID\\") + kServerClsid + "\\LocalServer32", "", "", RegRoot::ClassesRoot),
              program);
}

}  // namespace
