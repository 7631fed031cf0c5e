// The viewer in the main window used by hand under a window manager: the real wheel turns the
// pages of a long file, the real pointer drags with the hand and zooms with the zoom tools, and
// every toolbar button pressed with the real pointer either does something or is disabled
// with the tip saying the viewer does not do it.
#include <gtest/gtest.h>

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
        wmtest::clickAt(bar, middle);
        if (enabled) wxtest::pumpUntil([&] { return trace() != before; }, 3000);
        if (enabled) EXPECT_NE(trace(), before) << "pressed, and nothing happened";
        else EXPECT_EQ(trace(), before) << "disabled, yet something happened";
        ASSERT_EQ(frame->control().IsDocumentOpen(), 1);
    });
    EXPECT_TRUE(rested) << "no disabled button to rest on";
    wxtest::screenshot(frame, "wm-toolbar-buttons-pressed.png");
}

}  // namespace
