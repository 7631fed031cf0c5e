// The viewer in the main window used by hand under a window manager: the real wheel turns the
// pages of a long file, the real pointer drags with the hand and zooms with the zoom tools, and
// every toolbar button pressed with the real pointer either does something or is disabled
// with the tip saying the viewer does not do it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>
#include <wx/tooltip.h>

#include "../../viewer/sample_pdf.h"
#include "core/app_strings.h"
#include "core/commands.h"
#include "gui_support.h"
#include "paths.h"
#include "wm_fixture.h"
#include "wm_support.h"

using namespace editor;

namespace {

using wmtest::UnderWindowManager;

class ViewerByHand : public UnderWindowManager {
protected:
    ui::MainFrame* startWith(int pages) {
        const std::string path = dir + "/pages.pdf";
        testpaths::writeFile(path, viewertest::textPdf("long", pages));
        ui::MainFrame* shown = start({path});
        if (shown) waitUntilActive(shown);
        return shown;
    }
    viewer::ViewerPanel* panel() { return frame->viewerPanel(); }
    bool atBottom() { return panel()->viewOrigin().y + panel()->GetClientSize().y == panel()->pageExtent().y; }
    int page() { return frame->control().GetCurrentPage(); }
    // For a press that did nothing: this program's windows, and the window under the pointer
    // with the process that owns it.
    static std::string whatIsThere() {
        std::string out = "this program's windows:";
        for (wxWindow* window : wxTopLevelWindows)
            out += "\n  \"" + window->GetLabel().utf8_string() + "\"" + (window->IsShown() ? " shown" : " hidden");
        out += "\nunder the pointer:\n" +
               editortest::run("eval $(xdotool getmouselocation --shell); echo \"$WINDOW\"; "
                               "xdotool getwindowname \"$WINDOW\"; xdotool getwindowpid \"$WINDOW\"; "
                               "echo \"this program: $PPID\"");
        return out;
    }
    // The pointer onto an enabled button, until the bar shows it hovered: a press that comes
    // before the bar has seen the pointer arrive (a busy machine, a window still going away
    // above it) may be lost. Moved off and back should the first move not reach the bar.
    static void pointAt(wxAuiToolBar* bar, wxAuiToolBarItem* item, const wxPoint& middle) {
        const auto hovered = [item] { return (item->GetState() & wxAUI_BUTTON_STATE_HOVER) != 0; };
        for (int attempt = 0; attempt < 3; ++attempt) {
            wmtest::moveTo(bar, middle + wxPoint(1, 1));
            wmtest::moveTo(bar, middle);
            if (wxtest::pumpUntil(hovered, 10000)) return;
        }
    }
};

TEST_F(ViewerByHand, TheWheelAloneGoesFromTheFirstPageToTheLastAndBack) {
    ASSERT_TRUE(startWith(19));
    ASSERT_EQ(frame->control().GetPageCount(), 19);
    ASSERT_GT(panel()->pageExtent().y, panel()->GetClientSize().y) << "opened at fit width, taller than the window";
    wmtest::moveTo(panel(), wxPoint(panel()->GetClientSize().x / 2, panel()->GetClientSize().y / 2));

    // Down, notch by notch: at the bottom of the first page the next notch shows the top of
    // the second.
    for (int notch = 0; notch < 100 && page() == 0; ++notch) {
        const bool wasAtBottom = atBottom();
        wmtest::scroll(1);
        if (page() == 1) {
            EXPECT_TRUE(wasAtBottom) << "the page turned before its bottom was shown";
        }
    }
    ASSERT_EQ(page(), 1);
    EXPECT_EQ(panel()->viewOrigin().y, 0) << "the next page starts at its top";
    // On to the end a few notches at a time, fewer than a page takes (seven, at this width):
    // no page is skipped.
    std::vector<int> seen{0, 1};
    for (int burst = 0; burst < 200 && !(page() == 18 && atBottom()); ++burst) {
        wmtest::scroll(6, false);
        if (page() != seen.back()) seen.push_back(page());
    }
    std::vector<int> all(19);
    for (int i = 0; i < 19; ++i) all[i] = i;
    EXPECT_EQ(seen, all);
    EXPECT_TRUE(atBottom());
    EXPECT_EQ(frame->pageEdit()->GetValue(), "19 of 19");
    wmtest::scroll(3);
    EXPECT_EQ(page(), 18) << "nothing after the last page";
    wxtest::screenshot(frame, "wm-wheel-last-page.png");

    // Up from the top of a page shows the bottom of the one before.
    for (int notch = 0; notch < 40 && page() == 18; ++notch) wmtest::scroll(-1);
    EXPECT_EQ(page(), 17);
    EXPECT_TRUE(atBottom());
    EXPECT_TRUE(hook.boxes.empty());
}

TEST_F(ViewerByHand, TheHandDragsThePageAndTheZoomToolsZoomWhereClicked) {
    ASSERT_TRUE(startWith(2));
    ASSERT_EQ(frame->control().GetTool(), viewer::kToolHand);
    const wxSize client = panel()->GetClientSize();
    const wxPoint centre(client.x / 2, client.y / 2);
    const int before = panel()->viewOrigin().y;
    wmtest::drag(panel(), centre, centre - wxPoint(0, 200));
    EXPECT_EQ(panel()->viewOrigin().y, before + 200) << "the page follows the hand";
    EXPECT_EQ(page(), 0);

    // The zoom tool's button pressed with the pointer, then a click on the page.
    wxAuiToolBar* standard = frame->bar(3);
    const float fit = frame->control().GetZoom();
    wmtest::clickAt(standard, standard->GetToolRect(frame->wxId(ID_TOOL_ZOOM_IN)).GetPosition() + wxPoint(8, 8));
    ASSERT_EQ(frame->control().GetTool(), viewer::kToolZoomIn);
    wmtest::clickAt(panel(), centre);
    EXPECT_FLOAT_EQ(frame->control().GetZoom(), viewer::NextZoomLevel(fit, 1));
    EXPECT_EQ(frame->zoomEdit()->GetValue().utf8_string(), ZoomBoxText(frame->control().GetZoom()));
    wmtest::clickAt(standard, standard->GetToolRect(frame->wxId(ID_TOOL_ZOOM_OUT)).GetPosition() + wxPoint(8, 8));
    wmtest::clickAt(panel(), centre);
    EXPECT_FLOAT_EQ(frame->control().GetZoom(), viewer::NextZoomLevel(viewer::NextZoomLevel(fit, 1), -1));
    // A drag with a zoom tool is no click.
    const float zoomed = frame->control().GetZoom();
    wmtest::drag(panel(), centre, centre + wxPoint(60, 0));
    EXPECT_FLOAT_EQ(frame->control().GetZoom(), zoomed);
}

TEST_F(ViewerByHand, EveryToolbarButtonDoesSomethingOrSaysTheViewerCannot) {
    ASSERT_TRUE(startWith(3));
    int ownDialogs = 0;
    hook.onDialog = [&](wxDialog* dialog) {
        ++ownDialogs;
        editortest::cancelDialog(dialog);
    };
    // Go to the middle page, so that every way of moving has somewhere to go.
    command(ID_NEXT_PAGE);
    const auto trace = [&] {
        return std::make_tuple(model().callsCarriedOut(), hook.boxes.size(), hook.fileDialogs.size(), ownDialogs,
                               frame->GetTitle());
    };
    bool rested = false;
    forEachButton([&](wxAuiToolBar* bar, wxAuiToolBarItem* item, int id) {
        SCOPED_TRACE(CommandTip(id));
        frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        const wxRect rect = bar->GetToolRect(item->GetId());
        const wxPoint middle = rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2);
        const bool enabled = bar->GetToolEnabled(item->GetId());
        if (!enabled && !rested) {
            // The pointer resting on a disabled button: its tip says why.
            wmtest::moveTo(bar, middle + wxPoint(1, 1));
            wmtest::moveTo(bar, middle);
            ASSERT_NE(bar->GetToolTip(), nullptr);
            EXPECT_EQ(bar->GetToolTip()->GetTip().utf8_string(), kStrNotAvailable);
            rested = true;
        }
        const auto before = trace();
        if (enabled) pointAt(bar, item, middle);
        wmtest::clickAt(bar, middle);
        if (enabled) wxtest::pumpUntil([&] { return trace() != before; }, 30000);
        std::string seenThere;
        if (enabled && trace() == before) {
            wmtest::screenShot("wm-toolbar-button-did-nothing.png");
            seenThere = whatIsThere();
        }
        if (enabled) EXPECT_NE(trace(), before) << "pressed, and nothing happened\n" << seenThere;
        else EXPECT_EQ(trace(), before) << "disabled, yet something happened";
        ASSERT_EQ(frame->control().IsDocumentOpen(), 1);
    });
    EXPECT_TRUE(rested) << "no disabled button to rest on";
    wxtest::screenshot(frame, "wm-toolbar-buttons-pressed.png");
}

}  // namespace

namespace {

// The same walk in the window of an empty start: what is enabled shows something a user sees
// (a box, a dialog, the title, the page or zoom box, a check mark), and what would have
// nothing to act on is disabled until a document is open.
TEST_F(ViewerByHand, InTheEmptyWindowEveryButtonShowsSomethingOrIsDisabled) {
    int ownDialogs = 0;
    hook.onDialog = [&](wxDialog* dialog) {
        ++ownDialogs;
        editortest::cancelDialog(dialog);
    };
    ASSERT_TRUE(start({}));
    // The start dialog comes up 300 ms after an empty start, and is cancelled here.
    ASSERT_TRUE(wxtest::pumpUntil([&] { return ownDialogs == 1; }, 60000));
    waitUntilActive(frame);
    ownDialogs = 0;
    ASSERT_EQ(frame->control().IsDocumentOpen(), 0);
    const auto marks = [&] {
        std::vector<bool> checked;
        forEachButton([&](wxAuiToolBar* bar, wxAuiToolBarItem* item, int) {
            checked.push_back(bar->GetToolToggled(item->GetId()));
        });
        return checked;
    };
    const auto seen = [&] {
        return std::make_tuple(hook.boxes.size(), hook.fileDialogs.size(), ownDialogs, frame->GetTitle(),
                               frame->pageEdit()->GetValue(), frame->zoomEdit()->GetValue(), marks());
    };
    // Zoom in, Zoom out and Actual size would change only the zoom box.
    const std::set<int> idle = {ID_FILE_SAVE,     ID_ROTATE_CCW,    ID_ROTATE_CW,  ID_ZOOM_FIT_WIDTH,
                                ID_ZOOM_FIT_PAGE, ID_TOOL_HAND,     ID_TOOL_ZOOM_IN, ID_TOOL_ZOOM_OUT,
                                ID_GO_BACK,       ID_FIRST_PAGE,    ID_PREVIOUS_PAGE, ID_NEXT_PAGE,
                                ID_LAST_PAGE,     ID_GO_FORWARD,    ID_ZOOM_IN,     ID_ZOOM_OUT,
                                ID_ZOOM_ACTUAL};
    std::set<int> disabledButAvailable;
    forEachButton([&](wxAuiToolBar* bar, wxAuiToolBarItem* item, int id) {
        SCOPED_TRACE(CommandTip(id));
        frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        const wxRect rect = bar->GetToolRect(item->GetId());
        const wxPoint middle = rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2);
        const bool enabled = bar->GetToolEnabled(item->GetId());
        if (!enabled && frame->view().CommandAvailable(id)) disabledButAvailable.insert(id);
        // A mark that is set already stays set when pressed again: nothing to see there.
        const bool markedBefore = bar->GetToolToggled(item->GetId());
        const auto before = seen();
        wmtest::clickAt(bar, middle);
        if (enabled && !markedBefore) {
            wxtest::pumpUntil([&] { return seen() != before; }, 30000);
            EXPECT_NE(seen(), before) << "pressed, and nothing showed";
        } else if (!enabled) {
            wmtest::settle(5);
            EXPECT_EQ(seen(), before) << "disabled, yet something happened";
        }
    });
    EXPECT_EQ(disabledButAvailable, idle);
    // The menus and the keys say the same: Save and Save As are disabled, and Ctrl+S does nothing.
    wxMenuBar* menus = frame->GetMenuBar();
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    for (int id : {ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_ROTATE_CW, ID_ZOOM_FIT_PAGE}) {
        ASSERT_NE(menus->FindItem(frame->wxId(id)), nullptr) << CommandTip(id);
        EXPECT_FALSE(menus->IsEnabled(frame->wxId(id))) << CommandTip(id);
    }
    const auto before = seen();
    wmtest::key("ctrl+s");
    wmtest::key("ctrl+shift+s");
    wmtest::settle(10);
    EXPECT_EQ(seen(), before);
    wxtest::screenshot(frame, "wm-empty-window-buttons.png");

    // Once a document is open, the same commands are offered.
    hook.filePaths = {editortest::sixPages()};
    wmtest::key("ctrl+o");
    ASSERT_TRUE(wxtest::pumpUntil([&] { return frame->control().IsDocumentOpen() == 1; }, 30000));
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    for (int id : idle) {
        if (menus->FindItem(frame->wxId(id))) {
            EXPECT_TRUE(menus->IsEnabled(frame->wxId(id))) << CommandTip(id);
        }
    }
    forEachButton([&](wxAuiToolBar* bar, wxAuiToolBarItem* item, int id) {
        if (idle.count(id)) {
            EXPECT_TRUE(bar->GetToolEnabled(item->GetId())) << CommandTip(id);
        }
    });
    EXPECT_TRUE(menus->IsEnabled(frame->wxId(ID_FILE_SAVE_AS)));
}

}  // namespace

namespace {

// n letter pages that share one content stream: a long file that is quick to make and open.
std::string manyPages(int n) {
    minipdf::Builder b;
    b.obj(1, minipdf::catalog(2));
    b.stream(3, "0.2 0.4 0.8 rg 72 72 200 300 re f\n");
    std::string kids;
    for (int i = 0; i < n; ++i) {
        kids += std::to_string(4 + i) + " 0 R ";
        b.obj(4 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R >>");
    }
    b.obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
    b.trailer("/Root 1 0 R");
    return b.build();
}

// The page box of a long file holds the text of its last page whole, and a page typed into it
// that does not exist gives way to the page shown.
TEST_F(UnderWindowManager, ThePageBoxFitsTheLastPageAndShowsThePageAgainAfterANumberItCannotTake) {
    const std::string path = dir + "/long.pdf";
    testpaths::writeFile(path, manyPages(19000));
    ASSERT_TRUE(start({path}));
    waitUntilActive(frame);
    ASSERT_EQ(frame->control().GetPageCount(), 19000);
    wxTextCtrl* box = frame->pageEdit();
    ASSERT_TRUE(wxtest::pumpUntil([&] { return box->GetValue() == "1 of 19000"; }, 10000)) << box->GetValue();
    // The widest text of this file fits in the box with room for the entry's frame, and the bar
    // shows the whole box.
    const int needed = box->GetTextExtent("19000 of 19000").x + box->GetCharHeight();
    EXPECT_TRUE(wxtest::pumpUntil([&] { return box->GetSize().x >= needed; }, 10000))
        << box->GetSize().x << " for " << needed;
    wxAuiToolBar* pageBar = frame->bar(ui::MainFrame::kBarCount - 1);
    EXPECT_TRUE(wxRect(wxPoint(0, 0), pageBar->GetClientSize()).Contains(wxRect(box->GetPosition(), box->GetSize())));

    // Typed with the real keyboard: the last page, then pages the file does not have.
    const auto enter = [&](const std::string& text) {
        wmtest::clickCentre(box);
        wmtest::key("ctrl+a");
        wmtest::type(text);
        wmtest::key("Return");
        wmtest::settle(5);
    };
    enter("19000");
    EXPECT_TRUE(wxtest::pumpUntil([&] { return frame->control().GetCurrentPage() == 18999; }, 10000));
    EXPECT_EQ(box->GetValue(), "19000 of 19000");
    wxtest::screenshot(frame, "wm-page-box-19000.png");
    for (const char* wrong : {"25000", "0", "abc"}) {
        SCOPED_TRACE(wrong);
        enter(wrong);
        EXPECT_TRUE(wxtest::pumpUntil([&] { return box->GetValue() == "19000 of 19000"; }, 5000)) << box->GetValue();
        EXPECT_EQ(frame->control().GetCurrentPage(), 18999);
    }
    enter("7");
    EXPECT_TRUE(wxtest::pumpUntil([&] { return box->GetValue() == "7 of 19000"; }, 5000)) << box->GetValue();
    EXPECT_TRUE(hook.boxes.empty());
}

}  // namespace

namespace {

// Files chosen with Ctrl+O that the viewer refuses for what they are: the box says so in a
// user's words on the line after the file's name, and the document shown stays.
TEST_F(UnderWindowManager, FilesRefusedForWhatTheyAreAreSaidSoInPlainWords) {
    ASSERT_TRUE(start({editortest::sixPages()}));
    waitUntilActive(frame);
    const std::string aes256 = dir + "/aes256.pdf";
    ASSERT_EQ(editortest::run("qpdf --encrypt user owner 256 -- '" + editortest::sixPages() + "' '" + aes256 + "'"), "");
    testpaths::writeFile(dir + "/empty.pdf", "");
    testpaths::writeFile(dir + "/words.pdf", "Just a few words, not a PDF file.\n");
    testpaths::writeFile(dir + "/no-catalog.pdf", "%PDF-1.4\nno objects, no table, no catalog\n");
    const struct {
        std::string name, plain;
    } cases[] = {
        {"empty.pdf", "The file is empty."},
        {"words.pdf", "The file is not a PDF file."},
        {"aes256.pdf", "The file is encrypted with AES-256, which this version cannot open."},
        {"no-catalog.pdf", "The file is damaged and cannot be read."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t seen = hook.boxes.size();
        hook.filePaths = {dir + "/" + c.name};
        wmtest::key("ctrl+o");
        ASSERT_TRUE(wxtest::pumpUntil([&] { return hook.boxes.size() > seen; }, 30000));
        const std::string head = "The file \"" + c.name + "\" cannot be opened.\n" + c.plain + "\n";
        const std::string& text = hook.boxes.back().text;
        EXPECT_EQ(text.substr(0, head.size()), head) << text;
        EXPECT_GT(text.size(), head.size()) << "the engine's message follows";
        EXPECT_EQ(frame->document().path(), editortest::sixPages());
        EXPECT_EQ(frame->control().GetPageCount(), 6);
    }
    wxtest::screenshot(frame, "wm-refused-files.png");
}

}  // namespace
