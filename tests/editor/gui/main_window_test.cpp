// The main window under a real (virtual) display, started the way the program starts: menus,
// toolbars and keys against the command tables, commands from menus, tools and boxes reaching
// the viewer, the page bar centred, the bar layout kept across starts, Save As through the real
// file dialog path, and a file the viewer refuses. Message boxes and file dialogs are answered
// by the dialog hook; screenshots go to <build>/screenshots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <tuple>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/menu.h>

#include "core/app_strings.h"
#include "../../viewer/sample_pdf.h"
#include "core/commands.h"
#include "gui_support.h"
#include "main_window_fixture.h"
#include "paths.h"
#include "platform/paths.h"
#include "scoped_env.h"
#include "ui/command_art.h"
#include "ui/wx_host.h"
#include "ui/wx_prompts.h"

using namespace editor;
using platform::RegKey;
using platform::RegRoot;
using platform::RegStatus;

namespace {

namespace fs = std::filesystem;
using editortest::nineteenPages;
using MainWindow = editortest::MainWindow;

// wx is started by the environment that gui_test.cpp registers for this program.

using editortest::run;

// Returns the page count from pdfinfo's "Pages:" line, or -1 when that line is absent, as it is
// after a failed run. atoi skips the spaces after the six characters of "Pages:".
int pdfPages(const std::string& path) {
    const std::string info = run("pdfinfo '" + path + "'");
    const std::size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// Walks the menu tree beside the table: same items in the same order, mapped ids.
void expectMenu(const ui::MainFrame& frame, const std::vector<MenuItem>& items, wxMenu* menu, const std::string& where) {
    // at indexes the menu's entries in step with the table, so a missing or extra entry shows up
    // as a mismatch.
    std::size_t at = 0;
    const auto& entries = menu->GetMenuItems();
    for (const MenuItem& item : items) {
        // In this recursive helper, a failing ASSERT ends only the current level.
        ASSERT_LT(at, entries.size()) << where;
        wxMenuItem* entry = entries[at];
        switch (item.kind) {
        case MenuItem::Kind::Separator: EXPECT_TRUE(entry->IsSeparator()) << where << " #" << at; break;
        case MenuItem::Kind::Submenu:
            ASSERT_TRUE(entry->IsSubMenu()) << where << " #" << at;
            EXPECT_EQ(entry->GetItemLabel().utf8_string(), item.text);
            // Submenus are checked the same way, with the path built up for the failure messages.
            expectMenu(frame, item.items, entry->GetSubMenu(), where + "/" + item.text);
            break;
        case MenuItem::Kind::Command:
            // Table ids are internal; the menu carries the toolkit id that frame.wxId maps each
            // one to.
            EXPECT_EQ(entry->GetId(), frame.wxId(item.id)) << where << " " << item.text;
            // The table's text, except that Ctrl+C belongs to the copy command, not Create PDF.
            if (item.id != ID_FILE_MRU_FILE1) {
                EXPECT_EQ(entry->GetItemLabel().utf8_string(), item.id == ID_CREATE_PDF ? "Create PDF" : item.text);
            }
            break;
        }
        ++at;
    }
    // The menu may not have entries beyond the table's.
    EXPECT_EQ(at, entries.size()) << where;
}

TEST_F(MainWindow, MenusToolsTitleAndPageBoxOnA19PageFile) {
    ASSERT_TRUE(start({nineteenPages()}));
    EXPECT_EQ(frame->GetTitle().utf8_string(), "nineteen-pages.pdf - Folivant Tessaly");
    // The page box shows the one-based current page and the count.
    EXPECT_EQ(frame->pageEdit()->GetValue(), "1 of 19");
    EXPECT_EQ(frame->document().path(), nineteenPages());
    // Opening from the command line puts the file, and only it, in the recent list.
    EXPECT_EQ(app->recentFiles().files(), std::vector<std::string>{nineteenPages()});

    wxMenuBar* bar = frame->GetMenuBar();
    const auto& menu = MainMenu();
    ASSERT_EQ(bar->GetMenuCount(), menu.size());
    for (std::size_t i = 0; i < menu.size(); ++i) {
        EXPECT_EQ(bar->GetMenuLabel(i).utf8_string(), menu[i].text);
        expectMenu(*frame, menu[i].items, bar->GetMenu(i), menu[i].text);
    }

    // Toolbars: the table's commands in order, the two boxes in their places, tips from the
    // command texts; six bars on top in one row, the page bar at the bottom.
    const auto& specs = CommandBars();
    for (std::size_t b = 0; b < specs.size(); ++b) {
        wxAuiToolBar* tb = frame->bar(static_cast<int>(b));
        // Each bar has exactly the table's buttons, and each one is checked in order.
        ASSERT_EQ(tb->GetToolCount(), static_cast<int>(specs[b].buttons.size())) << specs[b].caption;
        for (std::size_t t = 0; t < specs[b].buttons.size(); ++t) {
            wxAuiToolBarItem* item = tb->FindToolByIndex(static_cast<int>(t));
            const int id = specs[b].buttons[t];
            EXPECT_EQ(item->GetId(), frame->wxId(id)) << specs[b].caption << " #" << t;
            // The page and zoom items hold a window, the box, rather than a bitmap and tip.
            if (id == ID_PAGE_EDIT || id == ID_ZOOM_EDIT) {
                EXPECT_NE(item->GetWindow(), nullptr);
            } else {
                // A command the viewer cannot do shows kStrNotAvailable as its tip instead of the
                // command's own.
                EXPECT_EQ(item->GetShortHelp().utf8_string(),
                          frame->view().CommandAvailable(id) ? CommandTip(id) : kStrNotAvailable);
                EXPECT_EQ(item->GetBitmapBundle().GetDefaultSize(), wxSize(24, 24));
            }
        }
        const wxAuiPaneInfo& pane = frame->aui().GetPane(tb);
        EXPECT_EQ(pane.caption.utf8_string(), specs[b].caption);
        // A bar is docked at the bottom only where its table entry says so, and all bars sit in
        // row 0.
        EXPECT_EQ(pane.dock_direction, specs[b].bottom ? wxAUI_DOCK_BOTTOM : wxAUI_DOCK_TOP);
        EXPECT_EQ(pane.dock_row, 0);
    }

    // A picture of the window: the toolbar band and the page area both show something.
    frame->control().SetZoomMode(viewer::kZoomFitPage);
    pump(20);
    const wxImage shot = wxtest::screenshot(frame, "main-window.png");
    const wxRect band(frame->bar(0)->GetPosition(), frame->bar(0)->GetSize());
    // The panel's position is turned into the frame's client coordinates, the same space as bar
    // 0's position, so both rectangles index the same picture.
    const wxRect page(frame->viewerPanel()->GetScreenPosition() - frame->GetClientAreaOrigin() - frame->GetScreenPosition(),
                      frame->viewerPanel()->GetSize());
    EXPECT_GE(wxtest::colourCount(shot, band), 4u) << "toolbar band";
    EXPECT_GE(wxtest::colourCount(shot, page), 4u) << "page area";
    // Nothing in the checks above raised a message box.
    EXPECT_TRUE(hook.boxes.empty());
}

TEST_F(MainWindow, MenuToolAndBoxEventsReachTheViewer) {
    ASSERT_TRUE(start({nineteenPages()}));
    // Bar 6 is the page bar; commands sent with a source go through that bar's handler instead of
    // the frame's.
    wxAuiToolBar* pageBar = frame->bar(6);
    wxAuiToolBar* standard = frame->bar(3);
    const struct {
        int id;
        wxWindow* source;
        std::string pageBox;
    } steps[] = {
        {ID_NEXT_PAGE, nullptr, "2 of 19"}, {ID_LAST_PAGE, pageBar, "19 of 19"}, {ID_GO_BACK, pageBar, "2 of 19"},
        {ID_FIRST_PAGE, nullptr, "1 of 19"}, {ID_NEXT_PAGE, pageBar, "2 of 19"},
    };
    for (const auto& s : steps) {
        command(s.id, s.source);
        EXPECT_EQ(frame->pageEdit()->GetValue().utf8_string(), s.pageBox) << s.id;
    }

    command(ID_ROTATE_CW, frame->bar(1));
    EXPECT_EQ(model().GetRotation(), 90);
    command(ID_ROTATE_CCW);
    EXPECT_EQ(model().GetRotation(), 0);
    command(ID_ZOOM_ACTUAL);
    // Actual size is zoom 1.0, shown as "100.00 %", and one zoom in from there gives 1.25.
    EXPECT_FLOAT_EQ(model().GetZoom(), 1.0f);
    EXPECT_EQ(frame->zoomEdit()->GetValue(), "100.00 %");
    command(ID_ZOOM_IN, frame->bar(2));
    EXPECT_FLOAT_EQ(model().GetZoom(), 1.25f);
    command(ID_ZOOM_FIT_WIDTH);
    EXPECT_EQ(model().zoomMode(), viewer::kZoomFitWidth);
    command(ID_TOOL_ZOOM_OUT, standard);
    EXPECT_EQ(model().GetTool(), viewer::kToolZoomOut);
    // The two tool buttons are exclusive: choosing zoom in untoggles zoom out.
    EXPECT_TRUE(standard->GetToolToggled(frame->wxId(ID_TOOL_ZOOM_OUT)));
    command(ID_TOOL_ZOOM_IN, standard);
    EXPECT_EQ(model().GetTool(), viewer::kToolZoomIn);
    EXPECT_TRUE(standard->GetToolToggled(frame->wxId(ID_TOOL_ZOOM_IN)));
    EXPECT_FALSE(standard->GetToolToggled(frame->wxId(ID_TOOL_ZOOM_OUT)));
    // What the viewer does not do is disabled, and a command that comes anyway changes nothing.
    const auto viewState = [&] {
        return std::make_tuple(model().GetLayout(), model().zoomMode(), model().GetTool(), model().leftPaneShown(),
                               model().annotationsShown());
    };
    const auto shown = viewState();
    // Each command is checked as disabled in its bar (where it has one) and in the menu, then sent
    // anyway to show that it changes nothing.
    for (const auto& [id, bar] : {std::pair{ID_LAYOUT_CONTINUOUS, frame->bar(4)}, {ID_TOOL_HIGHLIGHT, frame->bar(5)},
                                  {ID_VIEW_LEFT_PANE, nullptr}, {ID_VIEW_ANNOTATION, nullptr}}) {
        if (bar) {
            EXPECT_FALSE(bar->GetToolEnabled(frame->wxId(id))) << id;
        }
        EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(frame->wxId(id))) << id;
        command(id, bar);
        EXPECT_EQ(viewState(), shown) << id;
    }
    // Choosing this theme checks its menu item and unchecks the other.
    command(ID_THEME_WHIDBEY);
    EXPECT_EQ(frame->view().themeIndex(), 0);
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(frame->wxId(ID_THEME_WHIDBEY)));
    EXPECT_FALSE(frame->GetMenuBar()->IsChecked(frame->wxId(ID_THEME_WIN_XP)));

    // The boxes: a number and Enter.
    enter(frame->pageEdit(), "4");
    EXPECT_EQ(frame->pageEdit()->GetValue(), "4 of 19");
    enter(frame->zoomEdit(), "150");
    EXPECT_EQ(frame->zoomEdit()->GetValue(), "150.00 %");
    EXPECT_FLOAT_EQ(model().GetZoom(), 1.5f);
    // Text that is not a number leaves the page where it was: index 3 is page 4, the one set
    // above.
    enter(frame->pageEdit(), "abc");
    EXPECT_EQ(model().GetCurrentPage(), 3);

    // The toolbar command hides and shows all seven bars, checked while they show.
    command(ID_VIEW_TOOLBAR);
    for (int b = 0; b < ui::MainFrame::kBarCount; ++b) EXPECT_FALSE(frame->aui().GetPane(frame->bar(b)).IsShown());
    EXPECT_FALSE(frame->GetMenuBar()->IsChecked(frame->wxId(ID_VIEW_TOOLBAR)));
    command(ID_VIEW_TOOLBAR);
    for (int b = 0; b < ui::MainFrame::kBarCount; ++b) EXPECT_TRUE(frame->aui().GetPane(frame->bar(b)).IsShown());
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(frame->wxId(ID_VIEW_TOOLBAR)));

    // Commands with a handler are enabled.
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(frame->wxId(ID_CREATE_PDF)));
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(frame->wxId(ID_FILE_SAVE)));
    EXPECT_TRUE(hook.boxes.empty());
}

TEST_F(MainWindow, ToolbarsShowTheDesktopsIconsAndSayWhatTheViewerCannotDo) {
    const std::string pdf = dir + "/pages.pdf";
    testpaths::writeFile(pdf, viewertest::samplePdf(std::vector<std::pair<int, int>>(3, {612, 792})));
    ASSERT_TRUE(start({pdf}));
    ASSERT_EQ(frame->control().IsDocumentOpen(), 1);
    // Enabled states and tips are set by update-UI handling, so it is forced here before they are
    // read.
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    pump(10);

    // Letters only where the desktop has no icon for the command's meaning.
    const std::set<int> letters = {ID_ZOOM_FIT_WIDTH, ID_TOOL_HAND,  ID_LAYOUT_DOUBLE_CONTINUOUS,
                                   ID_LAYOUT_EBOOK_REVERT, ID_TOOL_STAMP, ID_TOOL_HIGHLIGHT};
    std::set<int> unavailable;
    forEachButton([&](wxAuiToolBar* bar, wxAuiToolBarItem* item, int id) {
        SCOPED_TRACE(CommandTip(id));
        const char* icon = ui::CommandIconName(id);
        // An icon name is missing exactly for the commands in letters.
        EXPECT_EQ(icon == nullptr, letters.count(id) == 1);
        if (icon) {
            EXPECT_TRUE(ui::ThemeIcon(icon).IsOk()) << icon << " is not in the desktop's icon theme";
        }
        // A button's enabled state and its tip both follow CommandAvailable.
        const bool available = frame->view().CommandAvailable(id);
        if (!available) unavailable.insert(id);
        EXPECT_EQ(bar->GetToolEnabled(item->GetId()), available);
        EXPECT_EQ(item->GetShortHelp().utf8_string(), available ? CommandTip(id) : kStrNotAvailable);
    });
    // The exact set of toolbar commands the viewer cannot do.
    EXPECT_EQ(unavailable, (std::set<int>{ID_TOOL_SNAPSHOT, ID_TOOL_COPY_TEXT, ID_LAYOUT_CONTINUOUS, ID_LAYOUT_DOUBLE,
                                          ID_LAYOUT_DOUBLE_CONTINUOUS, ID_LAYOUT_EBOOK, ID_LAYOUT_EBOOK_REVERT,
                                          ID_TOOL_STAMP, ID_TOOL_NOTE, ID_TOOL_HIGHLIGHT, ID_TOOL_UNDERLINE,
                                          ID_TOOL_STRIKE, ID_TOOL_INK}));
    // The menus disable the same commands, and the menu-only ones the viewer does not do.
    wxMenuBar* menus = frame->GetMenuBar();
    // Commands whose menu items are disabled, with kStrNotAvailable as their help string.
    for (int id : {ID_FIND, ID_FILE_PROPERTIES, ID_ENCRYPT_PDF, ID_VIEW_ANNOTATION, ID_VIEW_LEFT_PANE, ID_TOOL_INK,
                   ID_LAYOUT_EBOOK}) {
        EXPECT_FALSE(menus->IsEnabled(frame->wxId(id))) << CommandTip(id);
        EXPECT_EQ(menus->GetHelpString(frame->wxId(id)).utf8_string(), kStrNotAvailable) << CommandTip(id);
    }
    for (int id : {ID_FILE_OPEN, ID_FILE_SAVE_AS, ID_NEXT_PAGE, ID_LAYOUT_SINGLE, ID_TOOL_HAND, ID_ROTATE_CW})
        EXPECT_TRUE(menus->IsEnabled(frame->wxId(id))) << CommandTip(id);

    frame->control().SetZoomMode(viewer::kZoomFitPage);
    pump(20);
    const wxImage shot = wxtest::screenshot(frame, "main-window-icons.png");
    // Icons are drawn in many shades, where letters on a plain ground took a handful.
    const wxRect band(frame->bar(0)->GetPosition(), frame->bar(0)->GetSize());
    // The icon band must show at least 40 colours.
    EXPECT_GE(wxtest::colourCount(shot, band, 1), 40u);
    EXPECT_TRUE(hook.boxes.empty());
}

TEST_F(MainWindow, KeysAndThePageBarsPlace) {
    ASSERT_TRUE(start({nineteenPages()}));
    const wxAcceleratorTable* keys = frame->GetAcceleratorTable();
    ASSERT_TRUE(keys && keys->IsOk());
    // Builds a key-down event with the given modifiers, asks the accelerator table for its
    // command, and maps the toolkit id back to the table's id.
    const auto commandOf = [&](int key, bool ctrl, bool shift) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key;
        event.SetControlDown(ctrl);
        event.SetShiftDown(shift);
        return frame->ids().fromToolkit(keys->GetCommand(event));
    };
    // Both Ctrl+C and Ctrl+Insert copy.
    EXPECT_EQ(commandOf('C', true, false), ID_EDIT_COPY);
    EXPECT_EQ(commandOf('O', true, false), ID_FILE_OPEN);
    EXPECT_EQ(commandOf('S', true, true), ID_FILE_SAVE_AS);
    EXPECT_EQ(commandOf(WXK_INSERT, true, false), ID_EDIT_COPY);
    wxMenuItem* create = frame->GetMenuBar()->FindItem(frame->wxId(ID_CREATE_PDF));
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->GetItemLabel(), "Create PDF");
    // wx's GetAccel returns a new entry that the caller owns, hence the unique_ptr; Create PDF has
    // none.
    std::unique_ptr<wxAcceleratorEntry> createKey(create->GetAccel());
    EXPECT_EQ(createKey, nullptr);
    std::unique_ptr<wxAcceleratorEntry> openKey(frame->GetMenuBar()->FindItem(frame->wxId(ID_FILE_OPEN))->GetAccel());
    ASSERT_NE(openKey, nullptr);
    EXPECT_EQ(openKey->GetKeyCode(), 'O');

    // Ctrl+C's command changes nothing.
    command(ID_NEXT_PAGE);
    const auto state = [&] {
        return std::make_tuple(model().GetCurrentPage(), model().GetZoom(), model().GetTool(), model().GetLayout(),
                               frame->GetTitle(), frame->document().path(), app->IsCancelled());
    };
    const auto before = state();
    // The copy command changes nothing in the state, and it brings up no box and no file dialog.
    command(ID_EDIT_COPY);
    EXPECT_EQ(state(), before);
    EXPECT_TRUE(hook.boxes.empty());
    EXPECT_TRUE(hook.fileDialogs.empty());

    // The page bar stays in the middle of the frame's width.
    for (const wxSize size : {wxSize(900, 640), wxSize(1200, 700), wxSize(760, 600)}) {
        frame->SetSize(size);
        wxAuiToolBar* pageBar = frame->bar(6);
        const auto centred = [&] {
            // The bar's centre must lie within 2 pixels of the centre of the frame's client width.
            return std::abs(pageBar->GetPosition().x + pageBar->GetSize().x / 2 - frame->GetClientSize().x / 2) <= 2;
        };
        // The bar is placed after the resize is handled, so the check is repeated while the loop
        // is pumped.
        EXPECT_TRUE(wxtest::pumpUntil(centred, 3000))
            << "bar at " << pageBar->GetPosition().x << " width " << pageBar->GetSize().x << " in "
            << frame->GetClientSize().x;
    }
}

TEST_F(MainWindow, AHiddenBarStaysHiddenAfterARestart) {
    // On an empty start, the fixture's handler cancels the start dialog.
    ASSERT_TRUE(start({}));
    EXPECT_EQ(frame->GetTitle(), "Untitled - Folivant Tessaly");
    // Hide changes only the pane's settings; Update applies them before the layout is saved.
    frame->aui().GetPane(frame->bar(4)).Hide();
    frame->aui().Update();
    // Closing the window writes the bar layout into the fixture's registry, which survives the
    // restart.
    close();
    RegKey layout;
    ASSERT_EQ(registry->openKey(RegRoot::CurrentUser, std::string(kProfileKey) + "\\CommandBars\\BarState",
                                platform::RegAccess::Read, &layout),
              RegStatus::Ok);
    std::string text;
    // Up to 65536 characters are read.
    EXPECT_EQ(layout.queryString("Layout", 65536, &text), RegStatus::Ok);
    EXPECT_GT(text.size(), 260u) << "longer than a plain registry read takes";

    ASSERT_TRUE(start({}));
    // Bar 4 stays hidden after the restart, and the other bars keep showing.
    EXPECT_FALSE(frame->aui().GetPane(frame->bar(4)).IsShown());
    EXPECT_TRUE(frame->aui().GetPane(frame->bar(3)).IsShown());
    close();

    // A damaged layout gives the default one.
    layout.close();
    RegKey writable;
    ASSERT_EQ(registry->createKey(RegRoot::CurrentUser, std::string(kProfileKey) + "\\CommandBars\\BarState", &writable),
              RegStatus::Ok);
    // A layout string that cannot be parsed; after the start, every bar shows.
    writable.setString("Layout", "layout2|name=bar139;caption=Layout;state=nonsense|dock_size(");
    ASSERT_TRUE(start({}));
    for (int b = 0; b < ui::MainFrame::kBarCount; ++b) EXPECT_TRUE(frame->aui().GetPane(frame->bar(b)).IsShown()) << b;
}

TEST_F(MainWindow, SaveAsWritesACheckedCopy) {
    const std::string out = wxtest::outputDir();
    const std::string source = out + "/save-as-source.pdf";
    const std::string target = out + "/save-as.pdf";
    fs::copy_file(nineteenPages(), source, fs::copy_options::overwrite_existing);
    fs::remove(target);
    ASSERT_TRUE(start({source}));
    // The hook answers the Save As dialog with the target path.
    hook.filePaths = {target};
    command(ID_FILE_SAVE_AS);
    ASSERT_EQ(hook.fileDialogs.size(), 1u);
    EXPECT_EQ(hook.fileDialogs[0].wildcard, "PDF Files (*.pdf)|*.[pP][dD][fF]");
    // The dialog asks the toolkit to confirm overwriting a file that is named as chosen.
    EXPECT_TRUE(hook.fileDialogs[0].style & wxFD_OVERWRITE_PROMPT);
    ASSERT_TRUE(fs::exists(target));
    EXPECT_EQ(frame->GetTitle(), "save-as.pdf - Folivant Tessaly");
    // run gives "" only when qpdf exits with 0 and writes nothing to error, since standard output
    // goes to /dev/null.
    EXPECT_EQ(run("qpdf --check '" + target + "' >/dev/null"), "");
    EXPECT_EQ(pdfPages(target), pdfPages(source));
    EXPECT_EQ(pdfPages(target), 19);
    // front() is only evaluated when the check fails, which is when a box exists.
    EXPECT_TRUE(hook.boxes.empty()) << hook.boxTexts().front();
}

// A name typed without ".pdf" whose PDF file exists: the toolkit asked nothing about it, so the
// program asks before that file is replaced. No shows the dialog again on that name.
TEST_F(MainWindow, SaveAsAsksBeforeAFileNamedWithTheAddedExtensionIsReplaced) {
    const std::string out = wxtest::outputDir();
    const std::string target = out + "/save-as-existing.pdf";
    // The existing file's content is not a PDF, so comparing it later shows whether it was
    // replaced.
    testpaths::writeFile(target, "the user's own file");
    ASSERT_TRUE(start({nineteenPages()}));
    // The first answer lacks ".pdf"; the second, "", cancels the dialog that No brings back.
    hook.filePaths = {out + "/save-as-existing", ""};
    hook.boxAnswers = {wxID_NO};
    command(ID_FILE_SAVE_AS);
    ASSERT_EQ(hook.boxes.size(), 1u);
    EXPECT_EQ(hook.boxes[0].text, "A file named \"save-as-existing.pdf\" already exists.\nDo you want to replace it?");
    // The replace question defaults to No.
    EXPECT_TRUE(hook.boxes[0].style & wxNO_DEFAULT);
    ASSERT_EQ(hook.fileDialogs.size(), 2u);
    // The dialog comes back in the same folder with the completed name.
    EXPECT_EQ(hook.fileDialogs[1].directory, out);
    EXPECT_EQ(hook.fileDialogs[1].name, "save-as-existing.pdf");
    // Answering No left the user's file as it was.
    EXPECT_EQ(testpaths::readFile(target), "the user's own file");

    hook.boxes.clear();
    // Answering Yes replaces the file with the 19-page document, and the title follows the new
    // name.
    hook.filePaths = {out + "/save-as-existing"};
    hook.boxAnswers = {wxID_YES};
    command(ID_FILE_SAVE_AS);
    EXPECT_EQ(hook.boxes.size(), 1u);
    EXPECT_EQ(pdfPages(target), 19);
    EXPECT_EQ(frame->GetTitle(), "save-as-existing.pdf - Folivant Tessaly");
}

TEST_F(MainWindow, ATextFileChosenInOpenGivesTheMessage) {
    const std::string text = wxtest::outputDir() + "/not-a-pdf.txt";
    testpaths::writeFile(text, "Just a few words, not a PDF file.\n");
    ASSERT_TRUE(start({nineteenPages()}));
    hook.filePaths = {text};
    command(ID_FILE_OPEN);
    ASSERT_EQ(hook.fileDialogs.size(), 1u);
    // The open dialog's filter offers PDF and TIFF, each extension in any case of its letters.
    EXPECT_EQ(hook.fileDialogs[0].wildcard,
              "All supported files|*.[pP][dD][fF];*.[tT][iI][fF]|PDF Files (*.pdf)|*.[pP][dD][fF]");
    ASSERT_EQ(hook.boxes.size(), 1u);
    EXPECT_NE(hook.boxes[0].text.find("not-a-pdf.txt"), std::string::npos) << hook.boxes[0].text;
    EXPECT_GT(hook.boxes[0].text.size(), std::string("The file \"not-a-pdf.txt\" cannot be opened.\n").size())
        << "the engine's reason follows";
    // The title and the document's path are those of the file opened before.
    EXPECT_EQ(frame->GetTitle().utf8_string(), "nineteen-pages.pdf - Folivant Tessaly");
    EXPECT_EQ(frame->document().path(), nineteenPages());
    EXPECT_EQ(app->recentFiles().files(), std::vector<std::string>{nineteenPages()});
}

TEST_F(MainWindow, DroppedAndRecentFilesOpenThroughTheDocument) {
    ASSERT_TRUE(start({}));
    // The frame's drop target must be a file drop target for the drop to be sent straight to it.
    auto* drop = dynamic_cast<wxFileDropTarget*>(frame->GetDropTarget());
    ASSERT_NE(drop, nullptr);
    wxArrayString names;
    names.Add(wxString::FromUTF8(nineteenPages()));
    // The drop point is not used by this check; what matters is that the file opens in the frame.
    EXPECT_TRUE(drop->OnDropFiles(0, 0, names));
    pump(5);
    EXPECT_EQ(frame->GetTitle().utf8_string(), "nineteen-pages.pdf - Folivant Tessaly");
    EXPECT_EQ(frame->pageEdit()->GetValue(), "1 of 19");
    // The recent list is stored in the fixture's registry, which the next start reads.
    close();

    // The next start lists the file in the File menu; choosing it opens it again.
    ASSERT_TRUE(start({}));
    wxMenuItem* recent = frame->GetMenuBar()->FindItem(frame->wxId(ID_FILE_MRU_FILE1));
    ASSERT_NE(recent, nullptr);
    // The label is the number 1 with its mnemonic, then the full path.
    EXPECT_EQ(recent->GetItemLabel().utf8_string(), "&1 " + nineteenPages());
    command(ID_FILE_MRU_FILE1);
    EXPECT_EQ(frame->document().path(), nineteenPages());
    EXPECT_EQ(frame->pageEdit()->GetValue(), "1 of 19");
    EXPECT_TRUE(hook.boxes.empty());
}

// Edit PDF Page, PDF batch conversion and Help never do nothing silently: a missing program or
// guide is told at once, and a guide the desktop's opener fails on is told when it has ended.
TEST_F(MainWindow, LaunchersThatCannotOpenSaySo) {
    const std::string install = dir + "/install";
    fs::create_directories(install + "/Help");
    const std::string guide = install + "/Help/User Guide_e.pdf";
    const std::string bin = dir + "/bin";
    fs::create_directories(bin);
    testpaths::writeFile(bin + "/xdg-open", "#!/bin/sh\nexit 3\n");
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    // The English guide, and the xdg-open above: the environment is put back at the end.
    testenv::ScopedEnv env;
    // With LANG=C and the other locale variables unset, the English guide, whose name ends "_e",
    // is the one looked for.
    env.set("LANG", "C");
    env.set("LC_ALL", nullptr);
    env.set("LC_MESSAGES", nullptr);
    // The guide is looked for under install/Help, found from this executable path, which is
    // cleared again after the launches.
    platform::setOwnExecutablePath(install + "/Folivant.exe");

    ASSERT_TRUE(start({nineteenPages()}));
    RegKey product;
    ASSERT_EQ(registry->createKey(RegRoot::LocalMachine, kProductKey, &product), RegStatus::Ok);
    // The product key's "File Path" is set only after start, just before the launchers run.
    product.setString("File Path", install + "/Corvale.exe");
    command(ID_EDIT_PDF_PAGE);
    command(ID_BULK_CONVERSION);
    // The first Help runs before the guide exists, so it gets the "does not exist" message.
    command(ID_HELP_USER_GUIDE);
    testpaths::writeFile(guide, "%PDF-1.4\n");
    // With PATH holding only bin, the failing xdg-open above is the opener found for the second
    // Help.
    env.set("PATH", bin);
    command(ID_HELP_USER_GUIDE);
    // The last box comes only after the opener has ended, so the test waits for four boxes.
    EXPECT_TRUE(wxtest::pumpUntil([&] { return hook.boxes.size() >= 4; }, 10000));
    platform::setOwnExecutablePath("");

    EXPECT_EQ(hook.boxTexts(),
              (std::vector<std::string>{
                  install + "/Tarnwick.exe could not be opened.\nIt is not installed: " + install +
                      "/Tarnwick.exe does not exist.",
                  install + "/Ombrel.exe could not be opened.\nIt is not installed: " + install +
                      "/Ombrel.exe does not exist.",
                  guide + " could not be opened.\nIt does not exist.",
                  guide + " could not be opened.\nNo application to open it is installed.",
              }));
}

TEST_F(MainWindow, ACommandLineFileThatCannotBeReadEndsStartUp) {
    // The app and host are made directly instead of through start, because a failed start leaves
    // no frame to wait for.
    app = std::make_unique<WendmereApp>(*registry, prompts);
    host = std::make_unique<ui::WxHost>(*app, *registry, prompts);
    EXPECT_EQ(app->InitInstance(*host, {dir + "/missing.pdf"}), WendmereApp::StartResult::Failed);
    EXPECT_EQ(host->frame(), nullptr);
    ASSERT_EQ(hook.boxes.size(), 1u);
    // The one box names the missing file.
    EXPECT_NE(hook.boxes[0].text.find(dir + "/missing.pdf"), std::string::npos);
    // A file that could not be opened is not added to the recent list.
    EXPECT_TRUE(app->recentFiles().files().empty());
    pump(5);
}

}  // namespace
