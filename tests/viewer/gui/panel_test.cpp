// The viewer panel under a real (virtual) display: scrolling a page larger than the panel,
// zooming with Ctrl and the wheel or keys, a hostile page that must never hold the window, and
// a file that needs a password. Pages are drawn by the render program, as in the program.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "../sample_pdf.h"
#include "viewer_steps.h"
#include "paths.h"
#include "gui_support.h"
#include "viewer/wx/viewer_panel.h"

using viewer::ViewerPanel;
using PageState = viewer::ViewerPanel::PageState;

namespace {

namespace fs = std::filesystem;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new wxtest::Environment("viewer_gui_tests"));

using wxtest::pump;

// A generous guard, not a timing: the wait ends as soon as the condition holds.
bool pumpUntil(const std::function<bool()>& cond) { return wxtest::pumpUntil(cond, 30000); }

bool processExists(pid_t pid) { return pid > 0 && fs::exists("/proc/" + std::to_string(pid)); }

wxImage screenshot(wxWindow* window, const std::string& name) { return wxtest::screenshot(window, name); }

int countBlue(const wxImage& image) {
    int n = 0;
    for (int y = 0; y < image.GetHeight(); y += 2)
        for (int x = 0; x < image.GetWidth(); x += 2)
            if (std::abs(image.GetRed(x, y) - 51) < 10 && std::abs(image.GetGreen(x, y) - 102) < 10 &&
                std::abs(image.GetBlue(x, y) - 204) < 10)
                ++n;
    return n;
}

struct ZoomEvents : viewer::OstrelEvents {
    int page = 0, zoom = 0;
    void OnPageChanged() override { ++page; }
    void OnZoomChanged() override { ++zoom; }
};

// A shown frame holding one panel.
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        frame = new wxFrame(nullptr, wxID_ANY, "viewer", wxPoint(0, 0), wxSize(800, 600));
        panel = new ViewerPanel(frame, 1001);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(panel, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        frame->Layout();
        panel->setEventSink(&events);
        pump(5);
        dir = testpaths::tempDir();
    }
    void TearDown() override {
        if (frame) {
            panel->setEventSink(nullptr);
            frame->Destroy();
            pump(3);
        }
    }
    bool drawn() {
        pumpUntil([&] { return panel->pageState() != PageState::Rendering; });
        return panel->pageState() == PageState::Drawn;
    }
    void wheel(int rotation, bool control) { viewertest::wheel(panel, rotation, control); }
    void key(int code, bool control = false, wxChar unicode = 0) {
        wxKeyEvent e(wxEVT_KEY_DOWN);
        e.m_keyCode = code;
        e.m_uniChar = unicode ? unicode : (code < 128 ? code : 0);
        e.m_controlDown = control;
        e.SetEventObject(panel);
        panel->GetEventHandler()->ProcessEvent(e);
    }

    wxFrame* frame = nullptr;
    ViewerPanel* panel = nullptr;
    ZoomEvents events;
    std::string dir;
};

TEST_F(PanelTest, ALetterPageAtFitWidthScrollsToItsBottom) {
    const std::string pdf = dir + "/letter.pdf";
    testpaths::writeFile(pdf, viewertest::samplePdf({{612, 792}, {612, 792}}));
    panel->OpenFile(pdf);
    panel->SetZoomMode(viewer::kZoomFitWidth);
    ASSERT_TRUE(drawn());
    const wxSize client = panel->GetClientSize();
    const wxSize extent = panel->pageExtent();
    // Fit width: the page is as wide as the panel, and taller.
    EXPECT_LE(std::abs(extent.x - client.x), 1);
    ASSERT_GT(extent.y, client.y);
    EXPECT_EQ(panel->viewOrigin(), wxPoint(0, 0));

    // The wheel goes down the page until its last row is in view, and no further.
    for (int i = 0; i < 200 && panel->viewOrigin().y + client.y < extent.y; ++i) wheel(-120, false);
    EXPECT_EQ(panel->viewOrigin().y + client.y, extent.y);
    EXPECT_EQ(panel->GetCurrentPage(), 0);
    EXPECT_EQ(panel->GetScrollPos(wxVERTICAL), panel->viewOrigin().y);
    panel->Refresh();
    panel->Update();
    pump(5);
    // The page's box sits near its bottom: it is on the screen now.
    EXPECT_GT(countBlue(screenshot(panel, "viewer-page-bottom.png")), 100);
    EXPECT_GT(countBlue(panel->snapshot().ConvertToImage()), 100);

    // Arrow keys move within the page, PageUp and PageDown across pages.
    key(WXK_UP);
    EXPECT_LT(panel->viewOrigin().y + client.y, extent.y);
    EXPECT_EQ(panel->GetCurrentPage(), 0);
    key(WXK_PAGEDOWN);
    EXPECT_EQ(panel->GetCurrentPage(), 1);
    EXPECT_EQ(panel->viewOrigin().y, 0);
    key(WXK_PAGEUP);
    EXPECT_EQ(panel->GetCurrentPage(), 0);
    // The scroll bar moves the view too.
    wxScrollWinEvent bottom(wxEVT_SCROLLWIN_BOTTOM, 0, wxVERTICAL);
    panel->GetEventHandler()->ProcessEvent(bottom);
    EXPECT_EQ(panel->viewOrigin().y + client.y, extent.y);
}

TEST_F(PanelTest, ControlWithTheWheelOrKeysChangesTheZoom) {
    const std::string pdf = dir + "/letter.pdf";
    testpaths::writeFile(pdf, viewertest::samplePdf({{612, 792}}));
    panel->OpenFile(pdf);
    panel->SetZoom(1.0f);
    events = ZoomEvents();
    wheel(120, true);
    EXPECT_FLOAT_EQ(panel->GetZoom(), 1.25f);
    wheel(-120, true);
    wheel(-120, true);
    EXPECT_FLOAT_EQ(panel->GetZoom(), 0.75f);
    EXPECT_EQ(events.zoom, 3) << "each step is a zoom change the program hears of";
    // Half turns add up to a step.
    wheel(60, true);
    EXPECT_FLOAT_EQ(panel->GetZoom(), 0.75f);
    wheel(60, true);
    EXPECT_FLOAT_EQ(panel->GetZoom(), 1.0f);
    key('=', true, '+');
    EXPECT_FLOAT_EQ(panel->GetZoom(), 1.25f);
    key('-', true);
    key(WXK_NUMPAD_SUBTRACT, true);
    EXPECT_FLOAT_EQ(panel->GetZoom(), 0.75f);
    // A zoom set through a fit mode is left by a step like any other.
    panel->SetZoomMode(viewer::kZoomFitPage);
    const float fit = panel->GetZoom();
    wheel(120, true);
    EXPECT_GT(panel->GetZoom(), fit);
    EXPECT_EQ(panel->model().zoomMode(), -1);
    ASSERT_TRUE(drawn());
    EXPECT_EQ(panel->pageExtent().x, static_cast<int>(std::round(612 * panel->GetZoom())));
}

// Without a document the zoom buttons are disabled, and the keys and the wheel that zoom do
// nothing either: no zoom change, no event for the zoom box.
TEST_F(PanelTest, WithoutADocumentTheZoomKeysAndWheelDoNothing) {
    const float before = panel->GetZoom();
    events = ZoomEvents();
    wheel(120, true);
    wheel(-240, true);
    key('=', true, '+');
    key('-', true);
    key(WXK_NUMPAD_ADD, true);
    key(WXK_NUMPAD_SUBTRACT, true);
    EXPECT_FLOAT_EQ(panel->GetZoom(), before);
    EXPECT_EQ(events.zoom, 0);
}

TEST_F(PanelTest, AHostilePageNeverHoldsTheWindow) {
    const std::string bomb = dir + "/flate-bomb.pdf";
    testpaths::writeFile(bomb, viewertest::flateBombPdf());

    // Under the usual limits the page's drawer soon gives up or finishes; the window shows
    // what became of the page and stays usable meanwhile.
    panel->OpenFile(bomb);
    ASSERT_EQ(panel->IsDocumentOpen(), 1);
    EXPECT_TRUE(pumpUntil([&] { return panel->pageState() != PageState::Rendering; }));

    // A page that cannot be drawn at all says so on the page.
    const std::string program = panel->renderProgram();
    panel->setRenderProgram(dir + "/no-such-render-program");
    panel->SetZoom(1.25f);
    EXPECT_TRUE(pumpUntil([&] { return panel->pageState() == PageState::Abandoned; }));
    EXPECT_EQ(panel->pageMessage(), "Page 1 could not be shown: the page drawer cannot be started (No such file or directory).");
    panel->setRenderProgram(program);

    // With room enough to keep working (it takes seconds), the drawer is still busy when the
    // window is asked to close: it closes all the same, and the drawer goes with it.
    platform::ResourceLimits roomy = ViewerPanel::defaultRenderLimits();
    roomy.addressSpaceBytes = 2ull << 30;
    panel->setRenderLimits(roomy);
    panel->SetZoom(1.5f);
    ASSERT_EQ(panel->pageState(), PageState::Rendering);
    pid_t child = -1;
    ASSERT_TRUE(pumpUntil([&] { return processExists(child = panel->renderChildPid()); }));
    pump(20);
    ASSERT_EQ(panel->renderChildPid(), child) << "the drawer ended before the close request";
    ASSERT_TRUE(processExists(child));
    screenshot(panel, "viewer-hostile-page.png");

    bool destroyed = false;
    frame->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
        if (e.GetEventObject() == frame) destroyed = true;
        e.Skip();
    });
    frame->Close(true);
    panel->setEventSink(nullptr);
    frame->Destroy();
    EXPECT_TRUE(pumpUntil([&] { return destroyed; }));
    frame = nullptr;
    EXPECT_FALSE(processExists(child)) << "a render program was left running";
}

TEST_F(PanelTest, AFileWithAPasswordAsksForIt) {
    const std::string source = dir + "/source.pdf", locked = dir + "/locked.pdf";
    testpaths::writeFile(source, viewertest::samplePdf({{612, 792}}));
    ASSERT_TRUE(viewertest::encryptedCopy(source, locked, "baz", "foo"));
    // The password dialog runs its real modal loop; as it starts, the hook posts the step that
    // answers it.
    wxtest::DialogHook hook;
    viewertest::PasswordAnswers password;
    password.attach(hook);
    std::vector<std::string>& answers = password.answers;
    std::vector<bool>& again = password.again;

    // A wrong password asks again; the right one opens the file.
    answers = {"wrong", "baz"};
    panel->OpenFile(locked);
    EXPECT_EQ(again, (std::vector<bool>{false, true}));
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(hook.boxes.empty()) << "no message besides the question";
    ASSERT_EQ(panel->IsDocumentOpen(), 1);
    ASSERT_TRUE(drawn()) << panel->pageMessage();
    screenshot(panel, "viewer-password-file.png");

    // Giving up keeps the document that was open, shown as it was.
    const std::string plain = dir + "/plain.pdf";
    testpaths::writeFile(plain, viewertest::samplePdf({{612, 792}}));
    panel->OpenFile(plain);
    ASSERT_TRUE(drawn());
    again.clear();
    answers = {"<cancel>"};
    panel->OpenFile(locked);
    EXPECT_EQ(again, std::vector<bool>{false});
    EXPECT_FALSE(panel->LastOpenSucceeded());
    EXPECT_EQ(panel->IsDocumentOpen(), 1);
    EXPECT_EQ(panel->model().path(), plain);
    EXPECT_EQ(panel->pageState(), PageState::Drawn) << "nothing to draw again";
    EXPECT_TRUE(hook.boxes.empty()) << "giving up needs no message";
}

// Collects what the panel would tell the user about a file it could not open.
struct Failures : viewer::OpenFailureReporter {
    std::vector<std::string> reasons;
    void openFailed(const std::string&, const std::string& reason) override { reasons.push_back(reason); }
};

TEST_F(PanelTest, AFileThatCannotBeOpenedLeavesThePageShown) {
    Failures failures;
    panel->setOpenFailureReporter(&failures);
    const std::string pdf = dir + "/shown.pdf";
    testpaths::writeFile(pdf, viewertest::samplePdf({{612, 792}, {612, 792}}));
    panel->OpenFile(pdf);
    panel->SetZoomMode(viewer::kZoomFitWidth);
    panel->GoNextPage();
    ASSERT_TRUE(drawn());
    panel->scrollTo(0, 100);
    const wxPoint origin = panel->viewOrigin();

    const std::string broken = dir + "/broken.pdf";
    testpaths::writeFile(broken, "%PDF-1.7\nnot a document after all\n");
    panel->OpenFile(broken);
    ASSERT_EQ(failures.reasons.size(), 1u);
    EXPECT_FALSE(failures.reasons[0].empty());
    EXPECT_EQ(panel->IsDocumentOpen(), 1);
    EXPECT_EQ(panel->model().path(), pdf);
    EXPECT_EQ(panel->GetCurrentPage(), 1);
    EXPECT_EQ(panel->viewOrigin(), origin);
    EXPECT_EQ(panel->pageState(), PageState::Drawn);
    panel->Refresh();
    panel->Update();
    pump(5);
    EXPECT_GT(countBlue(screenshot(panel, "viewer-after-failed-open.png")), 100) << "the page is still on the screen";

    // The next file that opens replaces it and is drawn afresh, even where its first page
    // looks like the page shown before; it opens at its own rotation.
    panel->GoFirstPage();
    ASSERT_TRUE(drawn());
    const std::string other = dir + "/other.pdf";
    testpaths::writeFile(other, viewertest::samplePdf({{612, 792}}));
    panel->OpenFile(other);
    EXPECT_EQ(panel->pageState(), PageState::Rendering) << "the picture of the file before is no picture of this one";
    EXPECT_TRUE(drawn());
    panel->SetRotation(90);
    panel->OpenFile(pdf);
    EXPECT_EQ(panel->GetRotation(), 0);
    EXPECT_TRUE(failures.reasons.size() == 1u);
    panel->setOpenFailureReporter(nullptr);
}

TEST_F(PanelTest, TheWheelAndArrowKeysTurnPagesAtTheirEdges) {
    const std::string pdf = dir + "/three.pdf";
    testpaths::writeFile(pdf, viewertest::samplePdf({{612, 792}, {612, 792}, {612, 792}}));
    panel->OpenFile(pdf);
    panel->SetZoomMode(viewer::kZoomFitWidth);
    const wxSize client = panel->GetClientSize();
    ASSERT_GT(panel->pageExtent().y, client.y);
    const auto atBottom = [&] { return panel->viewOrigin().y + client.y == panel->pageExtent().y; };

    // Down to the bottom of the first page; the next step shows the top of the second.
    int steps = 0;
    while (!atBottom() && steps++ < 200) wheel(-120, false);
    ASSERT_TRUE(atBottom());
    EXPECT_EQ(panel->GetCurrentPage(), 0);
    wheel(-120, false);
    EXPECT_EQ(panel->GetCurrentPage(), 1);
    EXPECT_EQ(panel->viewOrigin().y, 0);
    // Up from the top shows the bottom of the first page again.
    wheel(120, false);
    EXPECT_EQ(panel->GetCurrentPage(), 0);
    EXPECT_TRUE(atBottom());
    // The arrow keys do the same.
    key(WXK_DOWN);
    EXPECT_EQ(panel->GetCurrentPage(), 1);
    EXPECT_EQ(panel->viewOrigin().y, 0);
    key(WXK_UP);
    EXPECT_EQ(panel->GetCurrentPage(), 0);
    EXPECT_TRUE(atBottom());
    // At the ends of the document there is nowhere to turn to.
    panel->GoLastPage();
    while (!atBottom() && steps++ < 400) key(WXK_DOWN);
    key(WXK_DOWN);
    wheel(-120, false);
    EXPECT_EQ(panel->GetCurrentPage(), 2);
    EXPECT_TRUE(atBottom());
    panel->GoFirstPage();
    wheel(120, false);
    key(WXK_UP);
    EXPECT_EQ(panel->GetCurrentPage(), 0);
    EXPECT_EQ(panel->viewOrigin().y, 0);

    // A whole page in view: every step turns a page.
    panel->SetZoomMode(viewer::kZoomFitPage);
    for (int page = 1; page < 3; ++page) {
        wheel(-120, false);
        EXPECT_EQ(panel->GetCurrentPage(), page);
    }
    wheel(120, false);
    EXPECT_EQ(panel->GetCurrentPage(), 1);
}

}  // namespace

namespace {

// The second page's object cannot be loaded: the panel says so on that page and never starts the
// drawer for it, and the third page, which the drawing library numbers as its second, is drawn
// as the third (its own size, 300 by 300, says it is).
TEST_F(PanelTest, APageThatCannotBeLoadedSaysSoAndTheNextIsItself) {
    const std::string damaged = dir + "/damaged.pdf";
    // Objects 3, 5 and 7 are the pages; 5 is spoiled.
    testpaths::writeFile(damaged, viewertest::spoiledObject(viewertest::samplePdf({{612, 792}, {612, 792}, {300, 300}}), 5));
    panel->OpenFile(damaged);
    ASSERT_EQ(panel->IsDocumentOpen(), 1);
    ASSERT_EQ(panel->GetPageCount(), 3);
    panel->SetZoom(1.0f);
    ASSERT_TRUE(drawn()) << panel->pageMessage();

    panel->GoNextPage();
    EXPECT_EQ(panel->pageState(), PageState::Abandoned);
    EXPECT_EQ(panel->renderChildPid(), -1) << "no drawer for a page the engine cannot load";
    const std::string head = "Page 2 cannot be loaded: object 5 0";
    EXPECT_EQ(panel->pageMessage().rfind(head, 0), 0u) << panel->pageMessage();
    // The message stands on a page's place, where it is seen.
    EXPECT_EQ(panel->pageExtent(), wxSize(612, 792));
    pump(5);
    screenshot(panel, "viewer-page-that-cannot-be-loaded.png");

    panel->GoNextPage();
    ASSERT_TRUE(drawn()) << panel->pageMessage();
    EXPECT_EQ(panel->pageExtent(), wxSize(300, 300));
    const wxImage shown = panel->snapshot().ConvertToImage();
    // The blue box of a 300-point page at 100 %: 150 by 100 pixels, every second one counted.
    EXPECT_NEAR(countBlue(shown), 75 * 50, 75 * 50 / 10);
    screenshot(panel, "viewer-page-after-one-that-cannot-be-loaded.png");
}

// Pages whose kids the drawing library numbers otherwise: each page shows itself or says why it
// cannot, and no page is ever shown under another's number.
TEST_F(PanelTest, EachPageShowsItselfWhateverItsKidsLookLike) {
    const struct {
        const char* file;
        // Per page: the page drawn, or 0 and the start of the message shown in its place.
        std::vector<std::pair<int, std::string>> pages;
    } cases[] = {
        {"viewer/four-untyped.pdf", {{1, ""}, {2, ""}, {3, ""}, {4, ""}}},
        {"viewer/four-all-untyped.pdf", {{1, ""}, {2, ""}, {3, ""}, {4, ""}}},
        // The drawing library takes the empty node for page 2 and stops at its fourth page:
        // page 4 is drawn from a file that holds it alone.
        {"viewer/four-empty-node.pdf", {{1, ""}, {2, ""}, {3, ""}, {4, ""}}},
        {"viewer/four-lost-node.pdf",
         {{1, ""}, {2, ""}, {0, "Page 3 cannot be loaded: object 11 0"}, {0, "Page 4 cannot be loaded: object 11 0"}}},
        // The lost node holds both pages its Count leaves it: page 5 is itself.
        {"viewer/five-lost-node.pdf",
         {{1, ""}, {2, ""}, {0, "Page 3 cannot be loaded: object 14 0"}, {0, "Page 4 cannot be loaded: object 14 0"},
          {5, ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        panel->OpenFile(testpaths::fixture(c.file));
        ASSERT_EQ(panel->IsDocumentOpen(), 1);
        const int pages = static_cast<int>(c.pages.size());
        ASSERT_EQ(panel->GetPageCount(), pages);
        panel->SetZoom(0.5f);
        for (int page = 0; page < pages; ++page) {
            SCOPED_TRACE(page + 1);
            panel->SetCurrentPage(page);
            const auto& [shown, message] = c.pages[static_cast<std::size_t>(page)];
            if (shown > 0) {
                ASSERT_TRUE(drawn()) << panel->pageMessage();
                EXPECT_EQ(viewertest::pageShownBy(panel), shown);
                continue;
            }
            pumpUntil([&] { return panel->pageState() != PageState::Rendering; });
            EXPECT_EQ(panel->pageState(), PageState::Abandoned);
            EXPECT_EQ(panel->pageMessage().rfind(message, 0), 0u) << panel->pageMessage();
        }
        const std::string name = std::filesystem::path(c.file).stem().string();
        panel->SetCurrentPage(2);
        drawn();
        screenshot(panel, "viewer-" + name + "-page-3.png");
    }
}

// An encrypted file's page that the drawing library does not list cannot be drawn from a copy
// of it alone (the copy would be the page in the clear): the page says so in a user's words, the
// technical reason goes to the log, and the file's other pages show.
TEST_F(PanelTest, AnEncryptedFilesPageTheDrawerDoesNotListIsSaidPlainly) {
    const std::string locked = dir + "/locked.pdf";
    ASSERT_TRUE(viewertest::encryptedCopy(testpaths::fixture("viewer/four-empty-node.pdf"), locked, "user", "owner"));
    std::vector<std::string> logged;
    panel->setLogSink([&logged](const std::string& line) { logged.push_back(line); });
    wxtest::DialogHook hook;
    viewertest::PasswordAnswers password;
    password.attach(hook);
    password.answers = {"user"};
    panel->OpenFile(locked);
    ASSERT_EQ(panel->IsDocumentOpen(), 1);
    ASSERT_EQ(panel->GetPageCount(), 4);
    panel->SetZoom(0.5f);
    panel->SetCurrentPage(3);
    pumpUntil([&] { return panel->pageState() != PageState::Rendering; });
    EXPECT_EQ(panel->pageState(), PageState::Abandoned);
    EXPECT_EQ(panel->pageMessage(), "Page 4 of this encrypted file cannot be shown.\nThe file's other pages can be.");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], locked + ": page 4 could not be shown: the drawing library does not take this page's object "
                                  "for one of the file's pages; the page alone cannot be written for it: the file "
                                  "is encrypted");
    screenshot(panel, "viewer-encrypted-page-not-listed.png");
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page + 1);
        panel->SetCurrentPage(page);
        ASSERT_TRUE(drawn()) << panel->pageMessage();
        EXPECT_EQ(viewertest::pageShownBy(panel), page + 1);
    }
    EXPECT_EQ(logged.size(), 1u);
    panel->setLogSink(nullptr);
}

// The drawer draws the page whose object it is told, or nothing: the kids of these files are
// numbered otherwise by the drawing library, which must never put one page in another's place.
TEST(RenderProgram, DrawsThePageWhoseObjectItIsTold) {
    const struct {
        const char* file;
        int objects[4];  // what each of objects 4, 6, 8 and 10 draws: its page, or -6 for exit 6
    } cases[] = {
        {"viewer/four-untyped.pdf", {1, 2, 3, 4}},
        {"viewer/four-mistyped.pdf", {1, 2, 3, 4}},
        // The drawing library takes the empty node for page 2 and counts only four pages.
        {"viewer/four-empty-node.pdf", {1, 2, 3, -6}},
        {"viewer/four-lost-node.pdf", {1, 2, -6, -6}},
    };
    const std::string out = testpaths::tempDir() + "/page.ppm";
    for (const auto& c : cases) {
        for (int i = 0; i < 4; ++i) {
            const int object = 4 + 2 * i;
            SCOPED_TRACE(std::string(c.file) + " object " + std::to_string(object));
            const std::string command = "'" + testpaths::bin("folivant-render") + "' '" + testpaths::fixture(c.file) +
                                        "' " + std::to_string(object) + " 0 0.5 0 </dev/null >'" + out + "' 2>/dev/null";
            const int status = std::system(command.c_str());
            ASSERT_TRUE(WIFEXITED(status));
            if (c.objects[i] < 0) {
                EXPECT_EQ(WEXITSTATUS(status), -c.objects[i]);
                continue;
            }
            ASSERT_EQ(WEXITSTATUS(status), 0);
            wxImage picture;
            ASSERT_TRUE(picture.LoadFile(out, wxBITMAP_TYPE_PNM));
            EXPECT_EQ(viewertest::pageShown(picture, 0.5), c.objects[i]);
        }
    }
    // Wrong command lines.
    for (const char* args : {"4 0 1", "4 0 1 0 extra", "0 0 1 0", "4 -1 1 0", "4 0 0 0", "4 0 1 45", "x 0 1 0"}) {
        SCOPED_TRACE(args);
        const std::string command = "'" + testpaths::bin("folivant-render") + "' '" +
                                    testpaths::fixture("viewer/four-untyped.pdf") + "' " + args + " </dev/null >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
    }
}

}  // namespace
