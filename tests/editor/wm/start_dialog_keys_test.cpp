// The start dialog under a window manager, its four buttons used from the keyboard alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/create_pdf.h"
#include "gui_support.h"
#include "ui/merge_window.h"
#include "ui/start_dialog.h"
#include "wm_fixture.h"
#include "wm_support.h"

using namespace editor;

namespace {

using wmtest::UnderWindowManager;

// The pixels of a window's picture inside a rectangle, for telling two pictures apart.
bool samePixels(const wxImage& a, const wxImage& b, const wxRect& area) {
    for (int y = area.y; y < area.GetBottom(); ++y)
        for (int x = area.x; x < area.GetRight(); ++x)
            if (a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
                a.GetBlue(x, y) != b.GetBlue(x, y))
                return false;
    return true;
}

// Whether the keyboard focus is on the window, once the key that moves it has been handled.
bool focusOn(wxWindow* window) {
    return wxtest::pumpUntil([window] { return wxWindow::FindFocus() == window; }, 10000);
}

TEST_F(UnderWindowManager, TheStartDialogsButtonsWorkFromTheKeyboard) {
    bool steps = false, done = false;
    int merges = 0;
    hook.onDialog = [&](wxDialog* dialog) {
        if (dynamic_cast<ui::MergeDialog*>(dialog)) ++merges;
        auto* start = dynamic_cast<ui::CStartDialog*>(dialog);
        if (!start || steps) return editortest::cancelDialog(dialog);
        steps = true;
        start->CallAfter([&, start] {
            const auto body = [&] {
            ASSERT_TRUE(waitUntilActive(start));
            // Tab walks the four buttons in turn, and each looks different while it has the
            // focus than once the focus has moved on.
            std::vector<wxImage> shots;
            for (int i = 0; i < ui::CStartDialog::kButtons; ++i) {
                if (wxWindow::FindFocus() != start->button(i)) wmtest::key("Tab");
                EXPECT_TRUE(focusOn(start->button(i))) << "button " << i;
                shots.push_back(wxtest::screenshot(start, "wm-start-dialog-focus.png"));
            }
            for (int i = 0; i < ui::CStartDialog::kButtons; ++i) {
                const wxRect r = start->button(i)->GetRect();
                const wxRect area(0, 0, r.width, r.height);
                EXPECT_FALSE(samePixels(shots[i].GetSubImage(r), shots[(i + 1) % 4].GetSubImage(r), area))
                    << "button " << i << " does not show the focus";
            }
            // Enter presses the focused button (Merge PDF): its window comes up, is cancelled,
            // and the start dialog stays.
            wmtest::key("Return");
            EXPECT_EQ(merges, 1);
            EXPECT_TRUE(start->IsModal());
            // Space presses Create PDF, whose first dialog is cancelled.
            wmtest::key("shift+Tab");
            ASSERT_TRUE(focusOn(start->button(2)));
            wmtest::key("shift+Tab");
            ASSERT_TRUE(focusOn(start->button(1)));
            wmtest::key("space");
            ASSERT_EQ(hook.fileDialogs.size(), 1u);
            EXPECT_EQ(hook.fileDialogs[0].title, kDocumentsTitle);
            EXPECT_TRUE(start->IsModal());
            };
            body();
            if (start->IsModal()) start->EndModal(wxID_CANCEL);
            done = true;
        });
    };
    ASSERT_TRUE(start({}));
    wxtest::pumpUntil([&] { return done; }, 120000);
    EXPECT_TRUE(steps) << "no start dialog";
}

}  // namespace

namespace {

// A start button is its picture and its words: a click with the real pointer on a button's title
// or description does what a click on its picture does; a click between buttons does nothing.
TEST_F(UnderWindowManager, TheStartDialogsWordsActAsTheirButtons) {
    bool steps = false, done = false;
    hook.onDialog = [&](wxDialog* dialog) {
        auto* start = dynamic_cast<ui::CStartDialog*>(dialog);
        if (!start || steps) return editortest::cancelDialog(dialog);
        steps = true;
        start->CallAfter([&, start] {
            const auto body = [&] {
                ASSERT_TRUE(waitUntilActive(start));
                const auto centre = [](const PixelRect& r) {
                    return wxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                };
                const auto& buttons = StartButtons();
                // "Open PDF": the open dialog comes up, is cancelled, and the start dialog stays.
                wmtest::clickAt(start, centre(buttons[0].titleRect));
                ASSERT_TRUE(wxtest::pumpUntil([&] { return hook.fileDialogs.size() == 1; }, 10000));
                EXPECT_NE(hook.fileDialogs[0].wildcard.find("*.pdf"), std::string::npos) << hook.fileDialogs[0].wildcard;
                EXPECT_TRUE(start->IsModal());
                wxtest::screenshot(start, "wm-start-dialog-words.png");
                // Create PDF's description: its first dialog comes up.
                wmtest::clickAt(start, centre(buttons[1].descriptionRect));
                ASSERT_TRUE(wxtest::pumpUntil([&] { return hook.fileDialogs.size() == 2; }, 10000));
                EXPECT_EQ(hook.fileDialogs[1].title, kDocumentsTitle);
                // Between the two columns and between a picture and its words: nothing.
                wmtest::clickAt(start, wxPoint(260, 290));
                wmtest::clickAt(start, wxPoint(76, 290));
                wmtest::settle(20);
                EXPECT_EQ(hook.fileDialogs.size(), 2u);
                EXPECT_TRUE(start->IsModal());
                // Pressed on the words and released off them: no click, as on a button.
                const wxPoint title = centre(buttons[0].titleRect);
                wmtest::drag(start, title, wxPoint(260, 200));
                wmtest::settle(20);
                EXPECT_EQ(hook.fileDialogs.size(), 2u);
            };
            body();
            if (start->IsModal()) start->EndModal(wxID_CANCEL);
            done = true;
        });
    };
    ASSERT_TRUE(start({}));
    wxtest::pumpUntil([&] { return done; }, 120000);
    EXPECT_TRUE(steps) << "no start dialog";
}

}  // namespace
