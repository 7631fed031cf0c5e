// The logic behind the start, notice and merge windows that needs no display: what a start
// button leaves behind, the notice pane's scrolling, where a point falls in the merge list and
// where its editor goes, the image buttons' picture, and the console redirector.
#include <gtest/gtest.h>

#include <chrono>

#include "core/app_strings.h"
#include "core/bitmap_choice.h"
#include "core/commands.h"
#include "core/list_geometry.h"
#include "core/notice_scroll.h"
#include "core/redirect.h"
#include "core/start_dialog.h"
#include "fakes.h"

using namespace editor;
using editortest::Window;

namespace {

const StartButton& button(int id) {
    for (const StartButton& b : StartButtons())
        if (b.id == id) return b;
    throw std::out_of_range("no start button");
}

TEST(StartDialog, ButtonsCloseOnlyWhenTheirCommandLeftTheCancelFlagClear) {
    const struct {
        const char* name;
        int button;
        bool flagBefore;
        std::string openPath;  // the open dialog's answer; "" cancels it
        bool mergeOk;
        bool closes;
        bool flagAfter;
    } cases[] = {
        {"open cancelled", 1013, false, "", false, false, true},
        {"open done", 1013, true, "/docs/a.pdf", false, true, false},
        {"merge ended with OK", 1018, true, "", true, true, false},
        {"merge cancelled", 1018, false, "", false, false, true},
        {"batch conversion, flag clear", 1015, false, "", false, true, false},
        {"batch conversion after a cancel", 1015, true, "", false, false, true},
    };
    for (const auto& c : cases) {
        Window w;
        w.control.documentOpen = 1;
        w.control.pageCount = 3;
        w.app.SetCancelled(c.flagBefore);
        w.prompts.openPaths = {c.openPath};
        w.dialogs.mergeResult = c.mergeOk;
        EXPECT_EQ(StartButtonClicked(button(c.button), w.frame, w.app), c.closes) << c.name;
        EXPECT_EQ(w.app.IsCancelled(), c.flagAfter) << c.name;
    }
    // The merge button shows the merge dialog.
    Window w;
    StartButtonClicked(button(1018), w.frame, w.app);
    EXPECT_EQ(w.dialogs.log, std::vector<std::string>{"merge"});
    EXPECT_EQ(button(1014).command, ID_CREATE_PDF);
}

// A start button is its picture and its painted words: a point on either belongs to it, a point
// between buttons or on the picture above them to none.
TEST(StartDialog, AButtonsWordsBelongToIt) {
    const struct {
        int x, y;
        int index;
    } cases[] = {
        {40, 305, 0},   // Open PDF's picture
        {100, 290, 0},  // its title, "Open PDF"
        {240, 340, 0},  // its description's far end
        {300, 290, 1},  // Create PDF's picture
        {400, 290, 1},  // "Create PDF"
        {520, 320, 1},  // its description
        {100, 365, 2},  // "Batch conversion"
        {400, 400, 3},  // Merge PDF's description
        {75, 290, -1},  // between Open PDF's picture and its title
        {260, 290, -1}, // between the two columns
        {100, 100, -1}, // the picture above the buttons
        {540, 440, -1}, // below everything
        {250, 340, -1}, // one past the right edge of Open PDF's description
    };
    for (const auto& c : cases) EXPECT_EQ(StartButtonAt(c.x, c.y), c.index) << c.x << ", " << c.y;
}

TEST(NoticeScroll, StaysBetweenZeroAndTheRange) {
    NoticeScroll s(295);
    EXPECT_FALSE(s.up());
    EXPECT_EQ(s.offset(), 0);
    EXPECT_FALSE(s.wheel(120));  // turned away at the top: nothing
    int steps = 0;
    while (s.down()) ++steps;
    EXPECT_EQ(steps, 30);
    EXPECT_EQ(s.position(), 295);
    EXPECT_FALSE(s.wheel(-120));
    EXPECT_EQ(s.offset(), -295);
    EXPECT_TRUE(s.up());
    EXPECT_EQ(s.offset(), -285);

    // From a thumb position between steps, stepping up ends at 0 and not above.
    EXPECT_TRUE(s.thumb(17));
    EXPECT_EQ(s.offset(), -17);
    EXPECT_TRUE(s.wheel(120));
    EXPECT_TRUE(s.up());
    EXPECT_EQ(s.offset(), 0);
    EXPECT_FALSE(s.up());
    EXPECT_TRUE(s.thumb(1000));
    EXPECT_EQ(s.position(), 295);
    EXPECT_TRUE(s.thumb(-5));
    EXPECT_EQ(s.offset(), 0);
    EXPECT_TRUE(s.wheel(-120));
    EXPECT_EQ(s.offset(), -10);
}

TEST(MergeList, HitTestFindsTheCellWithBothColumnEdgesInside) {
    // Rows 20 pixels high from y = 30; the list scrolled so that row 2 is on top.
    ListGeometry list;
    list.topIndex = 2;
    list.countPerPage = 3;
    list.itemCount = 10;
    list.columnWidths = {600, 130};
    list.rowBounds = [](int row) { return PixelRect{-50, 30 + (row - 2) * 20, -50 + 730, 50 + (row - 2) * 20}; };
    const struct {
        int x, y;
        ListCell cell;
    } cases[] = {
        {-50, 30, {2, 0}},   // the row's left edge
        {550, 35, {2, 0}},   // the shared edge belongs to the first column
        {551, 35, {2, 1}},
        {679, 49, {2, 1}},   // the last pixel of the row
        {680, 35, {-1, -1}},
        {100, 50, {3, 0}},
        {100, 109, {5, 0}},  // one row past the page is still looked at
        {100, 110, {-1, -1}},
        {100, 29, {-1, -1}},
    };
    for (const auto& c : cases) EXPECT_EQ(HitTestEx(list, c.x, c.y), c.cell) << c.x << "," << c.y;

    list.report = false;
    list.hitRow = 4;
    EXPECT_EQ(HitTestEx(list, 0, 0), (ListCell{4, 0}));
    list.hitRow = -1;
    EXPECT_EQ(HitTestEx(list, 0, 0), ListCell{});
}

TEST(MergeList, EditorSitsInsideTheCellOrTheListScrollsFirst) {
    const PixelRect client{0, 0, 700, 400};
    const std::vector<int> widths{600, 130};
    EditPlacement p = EditSubLabelRect({0, 40, 730, 60}, widths, 1, client);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.scrollBy, 0);
    EXPECT_EQ(p.editor.left, 604);
    EXPECT_EQ(p.editor.right, 700);  // 727, clipped to the client area
    EXPECT_EQ(p.editor.top, 40);
    EXPECT_EQ(p.editor.bottom, 60);
    p = EditSubLabelRect({-20, 40, 710, 60}, widths, 1, client);
    EXPECT_EQ(p.editor.left, 584);
    EXPECT_EQ(p.editor.right, 700);
    // The cell's left edge beyond the client area: scroll by the offset minus the row's left.
    p = EditSubLabelRect({0, 40, 730, 60}, widths, 1, {0, 0, 500, 400});
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.scrollBy, 600);
    p = EditSubLabelRect({-700, 40, 30, 60}, widths, 1, client);
    EXPECT_EQ(p.scrollBy, -1300);
    EXPECT_FALSE(EditSubLabelRect({0, 40, 730, 60}, widths, 2, client).ok);
    EXPECT_FALSE(EditSubLabelRect({0, 40, 730, 60}, {600, 4}, 1, client).ok);
    EXPECT_TRUE(EditSubLabelRect({0, 40, 730, 60}, {600, 5}, 1, client).ok);
}

TEST(ImageButton, PicksHoverThenPressedElseDisabled) {
    using B = ButtonBitmap;
    const struct {
        bool hover, pressed, disabled, hasHover, hasPressed, hasDisabled;
        B choice;
    } cases[] = {
        {false, false, false, true, true, true, B::Normal},
        {true, false, false, true, true, true, B::Hover},
        {true, false, false, false, true, true, B::Normal},
        {true, true, false, true, true, true, B::Pressed},
        {true, true, false, true, false, true, B::Hover},
        {false, false, true, true, true, true, B::Disabled},
        {true, false, true, true, true, true, B::Disabled},
        {true, false, true, true, true, false, B::Hover},
        {false, true, true, true, true, true, B::Pressed},
        {false, false, true, true, true, false, B::Normal},
    };
    for (const auto& c : cases) {
        ButtonBitmapState s{c.hover, c.pressed, c.disabled, c.hasHover, c.hasPressed, c.hasDisabled};
        EXPECT_EQ(ChooseButtonBitmap(s), c.choice)
            << c.hover << c.pressed << c.disabled << c.hasHover << c.hasPressed << c.hasDisabled;
    }
}

struct TextSink : RedirectSink {
    std::string text;
    int scrolls = 0;
    void appendText(const std::string& t) override { text += t; }
    void scrollToEnd() override { ++scrolls; }
};

TEST(Redirect, StreamsTheChildsTextByItsRules) {
    const struct {
        const char* name;
        const char* script;
        std::string text;
    } cases[] = {
        {"backspaces and line ends", "printf 'ab\\bc\\n'; printf 'err\\n' >&2",
         "ab c\r\nerr\r\n\r\nProcess terminated successfully.\r\n"},
        {"cut at the key prompt", "printf 'done\\nPress any key to continue . . . more'",
         "done\r\n\r\nProcess terminated successfully.\r\n"},
        {"warning", "printf 'WARNING: could not properly end\\n'",
         "WARNING: could not properly end\r\nDone.\r\n\r\n\r\nProcess terminated successfully.\r\n"},
        {"working folder", "pwd", "/\r\n\r\nProcess terminated successfully.\r\n"},
    };
    for (const auto& c : cases) {
        TextSink sink;
        CRedirect r({"sh", "-c", c.script}, "/", &sink, 5);
        r.Run();
        EXPECT_EQ(sink.text, c.text) << c.name;
        EXPECT_GT(sink.scrolls, 0) << c.name;
        EXPECT_FALSE(r.IsRunning());
    }

    TextSink missing;
    CRedirect none({"/nonexistent/program"}, "", &missing, 5);
    none.Run();
    EXPECT_EQ(missing.text.rfind("Error creating process: ", 0), 0u) << missing.text;
}

TEST(Redirect, CancelEndsTheChild) {
    TextSink sink;
    CRedirect r({"sh", "-c", "echo started; exec sleep 30"}, "", &sink, 5);
    int turns = 0;
    r.setMessagePump([&] {
        if (sink.text.find("started") != std::string::npos && ++turns == 2) r.Cancel();
    });
    const auto begin = std::chrono::steady_clock::now();
    r.Run();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
    EXPECT_EQ(sink.text, "started\r\n\r\nCancelled.\r\n\r\nProcess terminated successfully.\r\n");
}

TEST(Redirect, WithoutASinkOnlyWatchesForWriting) {
    CRedirect r({"sh", "-c", "printf 'Writing first\\n'; sleep 0.2; printf ' Writing pages\\n'; sleep 0.3"}, "",
                nullptr, 5);
    std::vector<bool> seen;
    r.setMessagePump([&] { seen.push_back(r.IsRunning()); });
    r.Run();
    // "Writing" at the very start does not count; after the first character it does.
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.front());
    EXPECT_FALSE(seen.back());
}

}  // namespace
