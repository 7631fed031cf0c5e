// The form view over the recording control: every command's calls with a document open and
// with none, the check marks, the zoom steps, the boxes, the save prompts, opening and saving.
#include <gtest/gtest.h>

#include <clocale>
#include <set>
#include <tuple>

#include "core/app_strings.h"
#include "core/commands.h"
#include "core/merge_dialog.h"
#include "core/toolbar_edits.h"
#include "../viewer/sample_pdf.h"
#include "fakes.h"
#include "viewer/viewer_model.h"

using namespace editor;
using platform::RegKey;
using editortest::Window;
using Strings = std::vector<std::string>;

namespace {

// Each test drives an editortest::Window, which holds the view, frame, recording control, shell,
// registry and document the tests reach through w.
class ViewTest : public ::testing::Test {
protected:
    // OnInitialUpdate runs first so the view's flags are in their start state. The calls it made
    // are then cleared, so each test sees only its own.
    void SetUp() override {
        w = std::make_unique<Window>();
        // As after an empty start: the flags are set, the stored zoom is still 0.
        w->view.OnInitialUpdate();
        w->control.clear();
        w->shell.log.clear();
    }
    // Sets whether the control reports an open document and clears its record. It then sends the
    // command through the frame, which must report it handled, and returns the control calls in
    // the order they were made.
    Strings run(int id, bool documentOpen) {
        w->control.documentOpen = documentOpen ? 1 : 0;
        w->control.clear();
        EXPECT_TRUE(w->frame.OnCmdMsg(id)) << id;
        return w->control.texts();
    }
    std::unique_ptr<Window> w;
};

// Commands in guardOnly ask IsDocumentOpen first and stop when no document is open; those marked
// "*" make the same calls either way. Rotation reads the angle before setting it, so from 0
// clockwise gives 90 and counter-clockwise 270. Layouts other than single and double switch the
// zoom mode to 0 first, and every layout reads the zoom back. Themes, help and the two boxes make
// no control call.
TEST_F(ViewTest, EveryCommandMakesItsCallsWithAndWithoutADocument) {
    const Strings guardOnly = {"IsDocumentOpen"};
    const struct {
        int id;
        Strings open;  // with a document
        Strings none;  // without one ({"*"}: the same as with one)
    } cases[] = {
        {ID_FILE_SAVE, {"IsDocumentOpen", "SaveFile"}, guardOnly},
        {ID_FILE_PRINT, {"PrintDocument(0, 0, \"\", 0, 0, 0, 0)"}, {"*"}},
        {ID_FILE_PROPERTIES, {"ShowProperties"}, {"*"}},
        {ID_ENCRYPT_PDF, {"IsDocumentOpen", "SetSecurity(1)"}, guardOnly},
        {ID_FIND, {"Find"}, {"*"}},
        {ID_FIRST_PAGE, {"GoFirstPage"}, {"*"}},
        {ID_PREVIOUS_PAGE, {"GoPreviousPage"}, {"*"}},
        {ID_NEXT_PAGE, {"GoNextPage"}, {"*"}},
        {ID_LAST_PAGE, {"GoLastPage"}, {"*"}},
        {ID_GO_BACK, {"GoBack"}, {"*"}},
        {ID_GO_FORWARD, {"GoForward"}, {"*"}},
        {ID_ROTATE_CW, {"GetRotation", "SetRotation(90)"}, {"*"}},
        {ID_ROTATE_CCW, {"GetRotation", "SetRotation(270)"}, {"*"}},
        {ID_ZOOM_ACTUAL, {"SetZoom(1)", "GetZoom"}, {"*"}},
        {ID_ZOOM_FIT_PAGE, {"SetZoomMode(0)"}, {"*"}},
        {ID_ZOOM_FIT_WIDTH, {"SetZoomMode(1)"}, {"*"}},
        {ID_TOOL_HAND, {"IsDocumentOpen", "SetTool(0)"}, guardOnly},
        {ID_TOOL_ZOOM_IN, {"IsDocumentOpen", "SetTool(1)"}, guardOnly},
        {ID_TOOL_ZOOM_OUT, {"IsDocumentOpen", "SetTool(2)"}, guardOnly},
        {ID_TOOL_SNAPSHOT, {"IsDocumentOpen", "SetTool(4)"}, guardOnly},
        {ID_TOOL_COPY_TEXT, {"IsDocumentOpen", "SetTool(3)"}, guardOnly},
        {ID_TOOL_STAMP, {"IsDocumentOpen", "PrepareStamp", "SetTool(12)"}, guardOnly},
        {ID_TOOL_NOTE, {"IsDocumentOpen", "SetTool(6)"}, guardOnly},
        {ID_INSERT_NOTE, {"IsDocumentOpen", "SetTool(6)"}, guardOnly},
        {ID_TOOL_HIGHLIGHT, {"IsDocumentOpen", "SetTool(7)"}, guardOnly},
        {ID_TOOL_UNDERLINE, {"IsDocumentOpen", "SetTool(8)"}, guardOnly},
        {ID_TOOL_STRIKE, {"IsDocumentOpen", "SetTool(9)"}, guardOnly},
        {ID_TOOL_INK, {"IsDocumentOpen", "SetTool(11)"}, guardOnly},
        {ID_TOOL_FORM_TEXT, {"IsDocumentOpen", "SetTool(20)"}, guardOnly},
        {ID_TOOL_SELECT_FORM_FIELD, {"IsDocumentOpen", "SetTool(29)"}, guardOnly},
        {ID_TOOL_FORM_CHECKBOX, {"IsDocumentOpen", "SetTool(21)"}, guardOnly},
        {ID_TOOL_FORM_SIGNATURE, {"IsDocumentOpen", "SetTool(23)"}, guardOnly},
        {ID_TOOL_FORM_COMBOBOX, {"IsDocumentOpen", "SetTool(22)"}, guardOnly},
        {ID_TOOL_SIGN_PAD, {"IsDocumentOpen", "SetTool(24)"}, guardOnly},
        {ID_TOOL_EPINCODE, {"IsDocumentOpen", "SetTool(25)"}, guardOnly},
        {ID_TOOL_EPINCODE_ALT, {"IsDocumentOpen", "SetTool(26)"}, guardOnly},
        {ID_TOOL_SIGN, {"IsDocumentOpen", "SetTool(31)"}, guardOnly},
        {ID_TOOL_COPY_SHIELD, {"IsDocumentOpen", "SetTool(32)"}, guardOnly},
        {ID_TOOL_BARCODE, {"IsDocumentOpen", "SetTool(27)"}, guardOnly},
        {ID_CONFIG, {"IsDocumentOpen", "ShowConfig"}, guardOnly},
        {ID_PROOFREAD, {"IsDocumentOpen", "Proofread"}, guardOnly},
        {ID_PAGE_PART_FRONT, {"SetPagePart(-1)"}, {"*"}},
        {ID_PAGE_PART_WHOLE, {"SetPagePart(0)"}, {"*"}},
        {ID_PAGE_PART_BACK, {"SetPagePart(1)"}, {"*"}},
        {ID_LAYOUT_SINGLE, {"SetLayout(0)", "GetZoom"}, {"*"}},
        {ID_LAYOUT_CONTINUOUS, {"SetZoomMode(0)", "SetLayout(1)", "GetZoom"}, {"*"}},
        {ID_LAYOUT_DOUBLE, {"SetLayout(3)", "GetZoom"}, {"*"}},
        {ID_LAYOUT_DOUBLE_CONTINUOUS, {"SetZoomMode(0)", "SetLayout(2)", "GetZoom"}, {"*"}},
        {ID_LAYOUT_EBOOK, {"SetZoomMode(0)", "SetLayout(4)", "GetZoom"}, {"*"}},
        {ID_LAYOUT_EBOOK_REVERT, {"SetZoomMode(0)", "SetLayout(5)", "GetZoom"}, {"*"}},
        {ID_LAYOUT_COMPARE, {"SetZoomMode(0)", "SetLayout(6)", "GetZoom"}, {"*"}},
        // The initial update set both flags to 1: the first toggle hides.
        {ID_VIEW_ANNOTATION, {"IsDocumentOpen", "ShowAnnotations(0)"}, guardOnly},
        {ID_VIEW_LEFT_PANE, {"ShowLeftPane(0)"}, {"*"}},
        {ID_THEME_OFFICE_XP, {}, {"*"}},
        {ID_THEME_OFFICE_2003, {}, {"*"}},
        {ID_THEME_WIN_XP, {}, {"*"}},
        {ID_THEME_WHIDBEY, {}, {"*"}},
        {ID_HELP_USER_GUIDE, {}, {"*"}},
        {ID_PAGE_EDIT, {}, {"*"}},
        {ID_ZOOM_EDIT, {}, {"*"}},
    };
    for (const auto& c : cases) {
        // A new Window is built for each run, because toggles such as the annotation and left-pane
        // flags would otherwise start the second run from the state the first left behind.
        SetUp();
        EXPECT_EQ(run(c.id, true), c.open) << "with a document: " << c.id;
        SetUp();
        EXPECT_EQ(run(c.id, false), c.none == Strings{"*"} ? c.open : c.none) << "without one: " << c.id;
    }
}

TEST_F(ViewTest, CheckMarksFollowTheControl) {
    // Without a document the commands that act on one are disabled; the marks still show.
    // Zooming without a page would change nothing but the zoom box.
    const std::vector<int> needDocument = {ID_FILE_SAVE,  ID_FILE_SAVE_AS,   ID_ROTATE_CW,     ID_ROTATE_CCW,
                                           ID_ZOOM_IN,    ID_ZOOM_OUT,       ID_ZOOM_ACTUAL,
                                           ID_ZOOM_FIT_PAGE, ID_ZOOM_FIT_WIDTH, ID_FIRST_PAGE, ID_PREVIOUS_PAGE,
                                           ID_NEXT_PAGE, ID_LAST_PAGE,      ID_GO_BACK,       ID_GO_FORWARD,
                                           ID_TOOL_HAND, ID_TOOL_ZOOM_IN,   ID_TOOL_ZOOM_OUT};
    // The control starts without a document, so all of these are disabled, yet the hand tool's
    // mark is already set.
    for (int id : needDocument) EXPECT_FALSE(w->frame.OnUpdateCmdUI(id).enabled) << id;
    EXPECT_TRUE(w->frame.OnUpdateCmdUI(ID_TOOL_HAND).checked);
    for (int id : {ID_FILE_OPEN, ID_FILE_PRINT, ID_LAYOUT_SINGLE, ID_CREATE_PDF})
        EXPECT_TRUE(w->frame.OnUpdateCmdUI(id).enabled) << id;
    w->control.documentOpen = 1;
    for (int id : needDocument) EXPECT_TRUE(w->frame.OnUpdateCmdUI(id).enabled) << id;

    const struct {
        int id;
        int tool, ink, layout;
        bool checked;
    } cases[] = {
        {ID_TOOL_HAND, 0, 0, 0, true},          {ID_TOOL_HAND, 1, 0, 0, false},
        {ID_TOOL_ZOOM_IN, 1, 0, 0, true},       {ID_TOOL_ZOOM_OUT, 2, 0, 0, true},
        {ID_TOOL_SNAPSHOT, 4, 0, 0, true},
        // The four mismatched marks: what the command sets is not what its mark compares.
        {ID_TOOL_COPY_TEXT, 3, 0, 0, false},    {ID_TOOL_COPY_TEXT, 16, 0, 0, true},
        {ID_TOOL_INK, 11, 0, 0, false},         {ID_TOOL_INK, 13, 0, 0, true},
        {ID_TOOL_INK, 13, 1, 0, false},         {ID_TOOL_EPINCODE_ALT, 26, 0, 0, false},
        {ID_TOOL_EPINCODE_ALT, 28, 0, 0, true}, {ID_CONFIG, 27, 0, 0, true},
        {ID_TOOL_BARCODE, 27, 0, 0, true},      {ID_TOOL_STAMP, 12, 0, 0, true},
        {ID_TOOL_NOTE, 6, 0, 0, true},          {ID_TOOL_HIGHLIGHT, 7, 0, 0, true},
        {ID_TOOL_UNDERLINE, 8, 0, 0, true},     {ID_TOOL_STRIKE, 9, 0, 0, true},
        {ID_TOOL_FORM_TEXT, 20, 0, 0, true},    {ID_TOOL_SELECT_FORM_FIELD, 29, 0, 0, true},
        {ID_TOOL_FORM_CHECKBOX, 21, 0, 0, true}, {ID_TOOL_FORM_SIGNATURE, 23, 0, 0, true},
        {ID_TOOL_FORM_COMBOBOX, 22, 0, 0, true}, {ID_TOOL_SIGN_PAD, 24, 0, 0, true},
        {ID_TOOL_EPINCODE, 25, 0, 0, true},     {ID_TOOL_SIGN, 31, 0, 0, true},
        {ID_TOOL_COPY_SHIELD, 32, 0, 0, true},
        {ID_LAYOUT_SINGLE, 0, 0, 0, true},      {ID_LAYOUT_CONTINUOUS, 0, 0, 1, true},
        {ID_LAYOUT_DOUBLE, 0, 0, 3, true},      {ID_LAYOUT_DOUBLE_CONTINUOUS, 0, 0, 2, true},
        {ID_LAYOUT_EBOOK, 0, 0, 4, true},       {ID_LAYOUT_EBOOK_REVERT, 0, 0, 5, true},
        {ID_LAYOUT_COMPARE, 0, 0, 6, true},     {ID_LAYOUT_SINGLE, 0, 0, 6, false},
    };
    // Every case sets tool, ink state and layout, so no value left from an earlier case decides
    // the mark. ID_CONFIG and ID_TOOL_BARCODE both show as checked at tool 27, and the ink mark at
    // tool 13 needs the ink state at 0.
    for (const auto& c : cases) {
        w->control.tool = c.tool;
        w->control.inkState = c.ink;
        w->control.layout = c.layout;
        const CommandState s = w->frame.OnUpdateCmdUI(c.id);
        EXPECT_TRUE(s.enabled) << c.id;
        EXPECT_EQ(s.checked, c.checked) << c.id << " tool " << c.tool << " layout " << c.layout;
    }

    // Themes: Windows XP at start; each command marks its own.
    EXPECT_TRUE(w->frame.OnUpdateCmdUI(ID_THEME_WIN_XP).checked);
    const struct {
        int id;
        std::string kitTheme;
    } themes[] = {{ID_THEME_WHIDBEY, "theme 4"}, {ID_THEME_OFFICE_XP, "theme 1"}, {ID_THEME_OFFICE_2003, "theme 2"},
                  {ID_THEME_WIN_XP, "theme 3"}};
    // Whidbey comes first, so the mark must move off the initial Windows XP theme. Each theme
    // command writes one "theme N" line to the shell log and leaves only its own mark set.
    for (const auto& t : themes) {
        w->shell.log.clear();
        w->frame.OnCmdMsg(t.id);
        EXPECT_EQ(w->shell.log, Strings{t.kitTheme});
        for (int other : {ID_THEME_WHIDBEY, ID_THEME_OFFICE_XP, ID_THEME_OFFICE_2003, ID_THEME_WIN_XP})
            EXPECT_EQ(w->frame.OnUpdateCmdUI(other).checked, other == t.id);
    }

    // The two flags show their state; the boxes are enabled and never checked.
    EXPECT_TRUE(w->frame.OnUpdateCmdUI(ID_VIEW_ANNOTATION).checked);
    EXPECT_TRUE(w->frame.OnUpdateCmdUI(ID_VIEW_LEFT_PANE).checked);
    // One toggle clears the left-pane mark, matching the ShowLeftPane(0) call in the command
    // table.
    w->frame.OnCmdMsg(ID_VIEW_LEFT_PANE);
    EXPECT_FALSE(w->frame.OnUpdateCmdUI(ID_VIEW_LEFT_PANE).checked);
    for (int box : {ID_PAGE_EDIT, ID_ZOOM_EDIT}) {
        EXPECT_TRUE(w->frame.OnUpdateCmdUI(box).enabled);
        EXPECT_FALSE(w->frame.OnUpdateCmdUI(box).checked);
    }

    // Commands without any handler are disabled; those with one are enabled.
    for (int id : {ID_EDIT_COPY, ID_EDIT_CUT, ID_EDIT_PASTE, ID_EDIT_UNDO, ID_NEXT_PANE, ID_PREV_PANE, ID_FILE_MRU_FILE1})
        EXPECT_FALSE(w->frame.OnUpdateCmdUI(id).enabled) << id;
    for (int id : {ID_FILE_OPEN, ID_FILE_SAVE, ID_FIND, ID_FILE_NEW, ID_APP_ABOUT, ID_MERGE_PDF, ID_BULK_CONVERSION,
                   ID_EDIT_PDF_PAGE, ID_HELP_USER_GUIDE, ID_APP_EXIT, ID_CREATE_PDF})
        EXPECT_TRUE(w->frame.OnUpdateCmdUI(id).enabled) << id;
    // OnCmdMsg returns false for a command nothing handles, which is what run() checks with
    // EXPECT_TRUE.
    EXPECT_FALSE(w->frame.OnCmdMsg(ID_EDIT_COPY));
}

// Stepping larger takes the next table value above from (24 to 32, 1 to 1.25) and stops at 64,
// pulling larger inputs down to it; 0.001 and 0 both go to 0.0625. Stepping smaller takes the next
// value below (1 to 0.75, 1.1 to 1) with 0.01 as the floor, so 0.005 is raised to 0.01.
TEST(ZoomStep, StepsThroughTheTable) {
    const struct {
        double from;
        bool larger;
        double to;
    } cases[] = {
        {24, true, 32}, {32, true, 64}, {64, true, 64}, {100, true, 64}, {1, true, 1.25}, {0.9, true, 1},
        {0.001, true, 0.0625}, {0, true, 0.0625},
        {1, false, 0.75}, {0.01, false, 0.01}, {0.005, false, 0.01}, {64, false, 32}, {100, false, 100},
        {0.0833, false, 0.0625}, {1.1, false, 1},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(ZoomStep(c.from, c.larger), c.to) << c.from << (c.larger ? " in" : " out");
}

// The zoom-changed event both shows the control's zoom in the box and sets the view's stored zoom.
// From 24, the first zoom in applies 32. The second computes 64 and keeps it in the view without
// any call, so the box stays at 3200 %. Zoom out then steps from 64, not from 32, and applies 32
// again.
TEST_F(ViewTest, ZoomInAbove32IsStoredButNotApplied) {
    w->control.zoom = 24;
    w->control.fireZoomChanged();
    EXPECT_EQ(w->shell.zoomText, "2400.00 %");
    EXPECT_EQ(run(ID_ZOOM_IN, true), (Strings{"SetZoom(32)", "GetZoom"}));
    EXPECT_EQ(run(ID_ZOOM_IN, true), Strings{});
    EXPECT_DOUBLE_EQ(w->view.storedZoom(), 64);
    EXPECT_EQ(w->shell.zoomText, "3200.00 %");
    // Zoom out steps down from the stored 64.
    EXPECT_EQ(run(ID_ZOOM_OUT, true), (Strings{"SetZoom(32)", "GetZoom"}));

    // Firing the event with zoom 1 replaces the stored 64, so zoom out steps from 1 to 0.75.
    w->control.zoom = 1;
    w->control.fireZoomChanged();
    EXPECT_EQ(run(ID_ZOOM_OUT, true), (Strings{"SetZoom(0.75)", "GetZoom"}));
}

// The recording control keeps the last angle set. After clockwise wraps 270 to 0,
// counter-clockwise starts at 0 and wraps to 270; from 180, clockwise adds 90.
TEST_F(ViewTest, RotationWrapsAround) {
    w->control.rotation = 270;
    EXPECT_EQ(run(ID_ROTATE_CW, true), (Strings{"GetRotation", "SetRotation(0)"}));
    EXPECT_EQ(run(ID_ROTATE_CCW, true), (Strings{"GetRotation", "SetRotation(270)"}));
    w->control.rotation = 180;
    EXPECT_EQ(run(ID_ROTATE_CW, true), (Strings{"GetRotation", "SetRotation(270)"}));
}

// The page index is zero-based, so index 2 of 10 shows "3 of 10", and a count of 0 gives an empty
// box. The zoom factor is shown times 100 with two decimals, so 0.0001 rounds to 0.01.
TEST(Boxes, TextsAreTheSameInEveryLocale) {
    EXPECT_EQ(PageBoxText(2, 10), "3 of 10");
    EXPECT_EQ(PageBoxText(0, 0), "");
    EXPECT_EQ(ZoomBoxText(1.5), "150.00 %");
    EXPECT_EQ(ZoomBoxText(0.0625), "6.25 %");
    EXPECT_EQ(ZoomBoxText(0.0001), "0.01 %");
    EXPECT_EQ(ZoomBoxText(0), "0.00 %");
    // setlocale's result may be overwritten by the next call, so the name is copied before
    // switching. The German locale uses a decimal comma; if it is not installed the check is
    // skipped, and the saved locale is restored either way.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) { EXPECT_EQ(ZoomBoxText(1.5), "150.00 %"); }
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// Leading blanks are skipped and digits are read up to the first other character. A minus sign
// yields 0, and anything past 2147483647 is held at that value.
TEST(Boxes, LeadingNumbers) {
    const struct {
        const char* text;
        long number;
    } cases[] = {{"3 of 10", 3}, {"150.00 %", 150}, {"0", 0}, {"", 0}, {"abc", 0}, {"  12", 12},
                 {"-3", 0}, {"99999999999", 2147483647}, {"2147483647", 2147483647}, {"2147483648", 2147483647}};
    for (const auto& c : cases) EXPECT_EQ(ParseLeadingNumber(c.text), c.number) << c.text;
}

// A path is set because, as the end of this test shows, the page box asks for no page without one.
// The box number is one-based: "3 of 10" sends page 2, and the clamped 2147483647 sends
// 2147483646. After Enter the page box always reads the current page and count to redraw itself. A
// zero, empty or non-numeric entry sends no page, and any other key does nothing. The zoom box
// divides by 100, 150 giving 1.5, and ignores zero or text.
TEST_F(ViewTest, BoxesSendTheirNumberOnEnterOnly) {
    w->doc.setPath("/docs/a.pdf");
    w->control.pageCount = 10;
    const struct {
        bool page;
        const char* text;
        int key;
        Strings calls;
    } cases[] = {
        {true, "3 of 10", kKeyEnter, {"SetCurrentPage(2)", "GetCurrentPage", "GetPageCount"}},
        // No page named: the box shows the current page again.
        {true, "0", kKeyEnter, {"GetCurrentPage", "GetPageCount"}},
        {true, "", kKeyEnter, {"GetCurrentPage", "GetPageCount"}},
        {true, "abc", kKeyEnter, {"GetCurrentPage", "GetPageCount"}},
        {true, "3", 'a', {}},
        {true, "99999999999", kKeyEnter, {"SetCurrentPage(2147483646)", "GetCurrentPage", "GetPageCount"}},
        {false, "150.00 %", kKeyEnter, {"SetZoom(1.5)", "GetZoom"}},
        {false, "0", kKeyEnter, {}},
        {false, "x", kKeyEnter, {}},
    };
    for (const auto& c : cases) {
        w->control.clear();
        if (c.page) PageNavEdit::OnEditKey(c.key, c.text, w->frame);
        else ZoomEdit::OnEditKey(c.key, c.text, w->frame);
        EXPECT_EQ(w->control.texts(), c.calls) << c.text;
    }
    // The box shows the last zoom applied, from the "150.00 %" entry.
    EXPECT_EQ(w->shell.zoomText, "150.00 %");
    // Without a document path no page is asked for; the box shows what is shown.
    w->doc.setPath("");
    w->control.clear();
    PageNavEdit::OnEditKey(kKeyEnter, "3", w->frame);
    EXPECT_EQ(w->control.texts(), (Strings{"GetCurrentPage", "GetPageCount"}));
}

// The event redraws the page box from the zero-based current page: page 0 of 19 shows "1 of 19",
// and a count of 0 empties it.
TEST_F(ViewTest, PageBoxFollowsThePageChangedEvent) {
    w->control.pageCount = 19;
    w->control.currentPage = 0;
    w->control.firePageChanged();
    EXPECT_EQ(w->shell.pageText, "1 of 19");
    w->control.pageCount = 0;
    w->control.firePageChanged();
    EXPECT_EQ(w->shell.pageText, "");
}

// With a stamp folder in the product key and no document path, the initial update passes the
// folder to the control, reads its versions and shows annotations. It then starts a timer instead
// of opening anything, and the view registers itself with the app.
TEST_F(ViewTest, InitialUpdateOpensThePathOrStartsTheTimer) {
    RegKey key;
    ASSERT_EQ(w->registry.createKey(platform::RegRoot::LocalMachine, kProductKey, &key), platform::RegStatus::Ok);
    key.setString("StampFolder", "/srv/stamps");
    w->control.controlVersion = "2.0";
    w->control.libraryVersion = "corran 1";
    w->view.OnInitialUpdate();
    EXPECT_EQ(w->control.texts(), (Strings{"SetStampFolder(\"/srv/stamps\")", "GetVersions", "ShowAnnotations(1)"}));
    EXPECT_EQ(w->shell.log, Strings{"timer 101 300"});
    EXPECT_EQ(w->app.view(), &w->view);
    w->frame.OnCmdMsg(ID_APP_ABOUT);
    // The about dialog shows the two versions read during the update.
    EXPECT_EQ(w->dialogs.log, Strings{"about 2.0 corran 1"});

    w->control.clear();
    w->shell.log.clear();
    w->doc.setPath("/docs/a.pdf");
    w->control.documentOpen = 1;
    w->control.documentFlag = 7;
    // With a path and an open document, the update opens the file and reads page and count for the
    // box. It then resets zoom mode, tool and layout and reads the document flag. No timer is
    // started, and the view keeps the path.
    EXPECT_EQ(w->view.OnInitialUpdate(), CWendmereView::OpenOutcome::Opened);
    EXPECT_EQ(w->control.texts(),
              (Strings{"SetStampFolder(\"/srv/stamps\")", "GetVersions", "IsDocumentOpen", "GetModified",
                       "OpenFile(\"/docs/a.pdf\")", "GetCurrentPage", "GetPageCount", "IsDocumentOpen",
                       "SetZoomMode(1)", "SetTool(0)", "SetLayout(0)", "GetDocumentFlag", "ShowAnnotations(1)"}));
    EXPECT_EQ(w->shell.log, Strings{});
    EXPECT_EQ(w->view.path(), "/docs/a.pdf");
}

TEST_F(ViewTest, WhatTheControlDoesNotCarryOutIsDisabledAndDoesNothing) {
    namespace d = viewer::dispid;
    using R = viewer::RecordingControl;
    // Each entry pairs a dispatch id with a value the control does not carry out. kAnyValue covers
    // every layout, so even the single layout already in effect is unavailable.
    w->control.notCarriedOut = {{d::Find, 0}, {d::ShowLeftPane, 0}, {d::Tool, viewer::kToolHighlight},
                                {d::Tool, viewer::kToolStamp}, {d::Layout, R::kAnyValue}};
    const struct {
        int id;
        bool available;
    } cases[] = {
        {ID_FIND, false},           {ID_VIEW_LEFT_PANE, false}, {ID_TOOL_HIGHLIGHT, false},
        // The stamp is prepared only for its tool, so without the tool neither call is made.
        {ID_TOOL_STAMP, false},     {ID_LAYOUT_SINGLE, false},  {ID_LAYOUT_COMPARE, false},
        {ID_TOOL_HAND, true},       {ID_TOOL_UNDERLINE, true},  {ID_NEXT_PAGE, true},
        {ID_VIEW_ANNOTATION, true}, {ID_THEME_WHIDBEY, true},   {ID_MERGE_PDF, true},
    };
    // The control's tool is set to the highlight tool, itself unavailable, to show at the end that
    // a mark still follows the control.
    w->control.tool = viewer::kToolHighlight;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(w->view.CommandAvailable(c.id), c.available);
        EXPECT_EQ(w->frame.OnUpdateCmdUI(c.id).enabled, c.available);
        if (c.available) continue;
        // A key that sends it anyway reaches nothing.
        EXPECT_EQ(run(c.id, true), Strings{});
    }
    // The check marks still follow the control.
    EXPECT_TRUE(w->frame.OnUpdateCmdUI(ID_TOOL_HIGHLIGHT).checked);
    EXPECT_TRUE(w->frame.OnUpdateCmdUI(ID_LAYOUT_SINGLE).checked);
}

TEST_F(ViewTest, AFileTheControlRefusesLeavesTheOneOpenInPlace) {
    w->control.documentOpen = 1;
    w->control.pageCount = 3;
    w->prompts.openPaths = {"/docs/first.pdf"};
    w->frame.OnCmdMsg(ID_FILE_OPEN);
    ASSERT_EQ(w->doc.title(), "first.pdf");

    // The control keeps its document open and says the new one did not open.
    w->control.refuseOpen = true;
    w->control.clear();
    w->prompts.openPaths = {"/docs/broken.pdf"};
    w->frame.OnCmdMsg(ID_FILE_OPEN);
    // After the refusal the sequence stops at the second IsDocumentOpen. The document, its title,
    // the view's path and the recent list all keep the first file.
    EXPECT_EQ(w->control.texts(), (Strings{"IsDocumentOpen", "GetModified", "OpenFile(\"/docs/broken.pdf\")",
                                           "IsDocumentOpen"}))
        << "no zoom, tool or layout is reset for the document still shown";
    EXPECT_EQ(w->doc.path(), "/docs/first.pdf");
    EXPECT_EQ(w->doc.title(), "first.pdf");
    EXPECT_EQ(w->view.path(), "/docs/first.pdf");
    EXPECT_EQ(w->app.recentFiles().files(), Strings{"/docs/first.pdf"});

    const std::string readable = w->dir + "/readable.pdf";
    testpaths::writeFile(readable, "%PDF-1.4\n");
    // The file exists and begins with a PDF header, so the refusal comes from the control, which
    // still has refuseOpen set; OpenDocumentFile reports it as Refused.
    EXPECT_EQ(w->frame.OpenDocumentFile(readable), CMainFrame::OpenResult::Refused);
    EXPECT_EQ(w->doc.path(), "/docs/first.pdf");
    EXPECT_EQ(w->doc.title(), "first.pdf");
}

// The program over the viewer's stand-in, with a document open, walked through its whole
// command table: what is enabled does something a user can see or the stand-in carries out,
// and what the stand-in cannot do is disabled and does nothing.
TEST(StandIn, EveryEnabledCommandDoesSomethingAndTheRestAreDisabled) {
    // The viewer model is attached to the control wrapper and sends its events to the view, so
    // commands act on the model rather than on the recording control.
    editortest::Window w;
    viewer::ViewerModel model;
    w.wrapper.attach(&model);
    model.setEventSink(&w.view);
    RegKey product;
    ASSERT_EQ(w.registry.createKey(platform::RegRoot::LocalMachine, kProductKey, &product), platform::RegStatus::Ok);
    product.setString("File Path", "/opt/folivant/Corvale.exe");  // as an installation leaves it
    const std::string pdf = w.dir + "/three.pdf";
    // A three-page file is written and opened through the normal open command, so the title,
    // recent list and page box are set as a user would see them.
    testpaths::writeFile(pdf, viewertest::samplePdf({{612, 792}, {612, 792}, {612, 792}}));
    w.view.OnInitialUpdate();
    w.prompts.openPaths = {pdf};
    w.frame.OnCmdMsg(ID_FILE_OPEN);
    ASSERT_EQ(model.path(), pdf);
    // Moving to the second page gives the first-page and previous-page commands somewhere to go,
    // so each of them changes what trace() sees.
    model.GoNextPage();

    // What the user could notice: a call the stand-in carried out, a message, a dialog, a
    // started program, the window's bars, theme or title.
    const auto trace = [&] {
        return std::make_tuple(model.callsCarriedOut(), w.prompts.log.size(), w.dialogs.log.size(), w.shell.log,
                               w.shell.toolbars, w.opener.targets.size(), w.doc.title(), w.view.themeIndex());
    };
    std::set<int> unavailable;
    const CommandIdMap ids;
    for (int id : ids.commandIds()) {
        // End closes the window; the boxes act on Enter, not as commands.
        if (id == ID_APP_EXIT || id == ID_PAGE_EDIT || id == ID_ZOOM_EDIT) continue;
        SCOPED_TRACE(std::to_string(id) + " " + CommandTip(id));
        const bool enabled = w.frame.OnUpdateCmdUI(id).enabled;
        // Recorded whatever the enabled state is, so the set below checks CommandAvailable on its
        // own.
        if (!w.view.CommandAvailable(id)) unavailable.insert(id);
        const auto before = trace();
        w.frame.OnCmdMsg(id);
        if (enabled) EXPECT_NE(trace(), before) << "enabled, and nothing happened";
        else EXPECT_EQ(trace(), before) << "disabled, yet something happened";
        // Asserted because every later command must run with the document still open; a command
        // that closed it would change what the rest can do.
        ASSERT_EQ(model.IsDocumentOpen(), 1);
    }
    // What the stand-in does not do, and nothing else.
    const std::set<int> expected = {
        ID_FIND, ID_FILE_PROPERTIES, ID_ENCRYPT_PDF, ID_VIEW_ANNOTATION, ID_VIEW_LEFT_PANE,
        ID_TOOL_SNAPSHOT, ID_TOOL_COPY_TEXT, ID_TOOL_STAMP, ID_TOOL_NOTE, ID_INSERT_NOTE, ID_TOOL_HIGHLIGHT,
        ID_TOOL_UNDERLINE, ID_TOOL_STRIKE, ID_TOOL_INK, ID_TOOL_FORM_TEXT, ID_TOOL_SELECT_FORM_FIELD,
        ID_TOOL_FORM_CHECKBOX, ID_TOOL_FORM_SIGNATURE, ID_TOOL_FORM_COMBOBOX, ID_TOOL_SIGN_PAD, ID_TOOL_EPINCODE,
        ID_TOOL_EPINCODE_ALT, ID_TOOL_SIGN, ID_TOOL_COPY_SHIELD, ID_TOOL_BARCODE, ID_CONFIG, ID_PROOFREAD,
        ID_PAGE_PART_FRONT, ID_PAGE_PART_WHOLE, ID_PAGE_PART_BACK, ID_LAYOUT_CONTINUOUS, ID_LAYOUT_DOUBLE,
        ID_LAYOUT_DOUBLE_CONTINUOUS, ID_LAYOUT_EBOOK, ID_LAYOUT_EBOOK_REVERT, ID_LAYOUT_COMPARE,
    };
    EXPECT_EQ(unavailable, expected);
    model.setEventSink(nullptr);
}

}  // namespace
