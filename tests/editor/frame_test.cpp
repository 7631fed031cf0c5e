// The main frame's logic and the document: the notice timer, the merge command, the save prompts
// (nothing the user asked to keep is lost), opening files through the document, the recent list,
// the command tables and the identifier map, and the file dialogs' filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "core/app_strings.h"
#include "core/commands.h"
#include "core/merge_dialog.h"
#include "fakes.h"
#include "platform/paths.h"

using namespace editor;
using platform::RegKey;
using editortest::Window;
using Strings = std::vector<std::string>;
using Answer = Prompts::Answer;

namespace {

TEST(Notice, ShownOnlyWhenActiveNoticeIsExactlyOne) {
    const struct {
        const char* name;
        int kind;  // 0 missing, 1 number, 2 text
        std::uint32_t number;
        Strings dialogs;
        bool zeroAfterwards;
    } cases[] = {
        {"one", 1, 1, {"notice", "start"}, true},
        {"zero", 1, 0, {"start"}, true},
        {"two", 1, 2, {"start"}, false},
        {"missing", 0, 0, {"start"}, false},
        {"text", 2, 0, {"start"}, false},
    };
    for (const auto& c : cases) {
        Window w;
        RegKey key;
        ASSERT_EQ(w.registry.createKey(platform::RegRoot::CurrentUser, kProductKey, &key), platform::RegStatus::Ok);
        if (c.kind == 1) key.setDword("ActiveNotice", c.number);
        if (c.kind == 2) key.setString("ActiveNotice", "1");
        w.frame.OnTimer(101);
        EXPECT_EQ(w.dialogs.log, c.dialogs) << c.name;
        EXPECT_EQ(w.shell.log, Strings{"kill 101"}) << c.name;
        std::uint32_t after = 99;
        const bool isNumber = key.queryDword("ActiveNotice", &after) == platform::RegStatus::Ok;
        if (c.zeroAfterwards) {
            EXPECT_TRUE(isNumber && after == 0) << c.name;
        }
        // Once shown, the next start shows only the start dialog.
        w.dialogs.log.clear();
        w.frame.OnTimer(101);
        EXPECT_EQ(w.dialogs.log, Strings{"start"}) << c.name;
        // Other timers do nothing.
        w.dialogs.log.clear();
        w.frame.OnTimer(7);
        EXPECT_TRUE(w.dialogs.log.empty());
    }
}

TEST(Frame, MergeNotEndedWithOkSetsTheCancelFlag) {
    Window w;
    w.dialogs.mergeResult = false;
    EXPECT_TRUE(w.frame.OnCmdMsg(33353));
    EXPECT_TRUE(w.app.IsCancelled());
    EXPECT_EQ(w.dialogs.log, Strings{"merge"});
}

TEST(Frame, ToolbarCommandShowsAndHidesTheBarsWithItsMark) {
    Window w;
    EXPECT_TRUE(w.frame.OnUpdateCmdUI(ID_VIEW_TOOLBAR).checked);
    w.frame.OnCmdMsg(ID_VIEW_TOOLBAR);
    EXPECT_FALSE(w.shell.toolbars);
    EXPECT_FALSE(w.frame.OnUpdateCmdUI(ID_VIEW_TOOLBAR).checked);
    w.frame.OnCmdMsg(ID_VIEW_TOOLBAR);
    EXPECT_TRUE(w.shell.toolbars);
}

TEST(Frame, PageBarIsCentred) {
    EXPECT_EQ(CMainFrame::CenterPageBar(1000, 200), 400);
    EXPECT_EQ(CMainFrame::CenterPageBar(1001, 201), 400);
    EXPECT_EQ(CMainFrame::CenterPageBar(100, 300), -100);
}

// The save prompts: a modified document asks; Yes runs Save As; a cancelled or failed Save As
// acts as Cancel, so the changes stay and the action that asked does not go on.
TEST(SavePrompt, YesWithACancelledSaveAsKeepsTheDocument) {
    Window w;
    w.control.documentOpen = 1;
    w.control.modified = 1;
    w.doc.setPath("/docs/a.pdf");

    // Open: Yes, then Save As cancelled: no open dialog, cancel flag set.
    w.prompts.answers = {Answer::Yes};
    w.prompts.savePaths = {""};
    w.frame.OnCmdMsg(ID_FILE_OPEN);
    EXPECT_EQ(w.prompts.log, (Strings{"ask: Do you want to save?", "save dialog"}));
    EXPECT_TRUE(w.app.IsCancelled());
    EXPECT_EQ(w.frame.modifiedFlag(), 1);

    // End: Yes, then Save As cancelled: the window stays.
    w.prompts.log.clear();
    w.prompts.answers = {Answer::Yes};
    w.prompts.savePaths = {""};
    w.frame.OnCmdMsg(ID_APP_EXIT);
    EXPECT_EQ(w.shell.log, Strings{});

    // A save that fails (the control keeps the document modified): message, no close.
    w.prompts.log.clear();
    w.prompts.answers = {Answer::Yes};
    w.prompts.savePaths = {"/nowhere/x.pdf"};
    w.frame.OnCmdMsg(ID_APP_EXIT);
    EXPECT_EQ(w.prompts.log, (Strings{"ask: Do you want to save?", "save dialog",
                                      "message: The document could not be saved to \"/nowhere/x.pdf\"."}));
    EXPECT_EQ(w.shell.log, Strings{});

    // Re-opening the document through the framework: Cancel keeps it, path and all.
    w.prompts.answers = {Answer::Cancel};
    const std::string other = w.dir + "/other.pdf";
    testpaths::writeFile(other, "%PDF-1.4\n");
    EXPECT_EQ(w.frame.OpenDocumentFile(other), CMainFrame::OpenResult::Cancelled);
    EXPECT_EQ(w.doc.path(), "/docs/a.pdf");
    EXPECT_TRUE(w.app.recentFiles().files().empty());
}

// A control whose saves succeed: the document has no unsaved changes afterwards.
struct SavingControl : viewer::RecordingControl {
    void SaveFileAs(const std::string& path) override {
        RecordingControl::SaveFileAs(path);
        modified = 0;
    }
};

TEST(SavePrompt, EndPromptsOnceThenCloses) {
    const struct {
        Answer answer;
        std::string savePath;
        bool closes;
    } cases[] = {{Answer::No, "", true}, {Answer::Cancel, "", false}, {Answer::Yes, "/out/saved.pdf", true}};
    for (const auto& c : cases) {
        Window w;
        SavingControl control;
        w.wrapper.attach(&control);
        control.documentOpen = 1;
        control.modified = 1;
        w.prompts.answers = {c.answer};
        if (!c.savePath.empty()) w.prompts.savePaths = {c.savePath};
        w.frame.OnCmdMsg(ID_APP_EXIT);
        EXPECT_EQ(std::count(w.prompts.log.begin(), w.prompts.log.end(), "ask: Do you want to save?"), 1);
        EXPECT_EQ(w.shell.log, c.closes ? Strings{"close"} : Strings{});
        if (!c.savePath.empty()) {
            EXPECT_EQ(control.texts().back(), "GetModified");
        }
    }
    // Nothing modified: nothing asked, and End works without a document too.
    Window w;
    w.frame.OnCmdMsg(ID_APP_EXIT);
    EXPECT_TRUE(w.prompts.log.empty());
    EXPECT_EQ(w.shell.log, Strings{"close"});
}

TEST(SavePrompt, SaveAsSavesAndRetitles) {
    Window w;
    w.control.documentOpen = 1;
    w.prompts.savePaths = {"/out/copy.pdf"};
    w.frame.OnCmdMsg(ID_FILE_SAVE_AS);
    EXPECT_EQ(w.control.texts(), (Strings{"IsDocumentOpen", "SaveFileAs(\"/out/copy.pdf\")", "GetModified"}));
    EXPECT_EQ(w.doc.title(), "copy.pdf");
    ASSERT_EQ(w.prompts.dialogs.size(), 1u);
    EXPECT_EQ(w.prompts.dialogs[0].filter, "PDF Files (*.pdf)|*.pdf||");
    EXPECT_EQ(w.prompts.dialogs[0].defaultExt, "pdf");
    // An existing file of the chosen name is replaced only once the user says so.
    EXPECT_TRUE(w.prompts.dialogs[0].overwritePrompt);
}

// After Save As the document is the file written: Save keeps its name in the title and names it
// in what it says, and Ctrl+N opens it again, not the file first opened.
TEST(SavePrompt, AfterSaveAsTheDocumentIsTheFileWritten) {
    Window w;
    w.control.documentOpen = 1;
    w.prompts.openPaths = {"/in/source.pdf"};
    w.frame.OnCmdMsg(ID_FILE_OPEN);
    ASSERT_EQ(w.doc.title(), "source.pdf");
    w.prompts.savePaths = {"/out/copy.pdf"};
    w.frame.OnCmdMsg(ID_FILE_SAVE_AS);
    EXPECT_EQ(w.doc.path(), "/out/copy.pdf");
    EXPECT_EQ(w.view.path(), "/out/copy.pdf");
    EXPECT_EQ(w.doc.title(), "copy.pdf");

    w.control.saveLeftOut = std::string(kPdfLeftOutPagesHead) + "\n/in/source.pdf: page 2: object 6 0 is missing";
    w.prompts.log.clear();
    w.frame.OnCmdMsg(ID_FILE_SAVE);
    EXPECT_EQ(w.doc.title(), "copy.pdf");
    ASSERT_EQ(w.prompts.log.size(), 1u);
    EXPECT_EQ(w.prompts.log[0].rfind("message: The document was saved as \"copy.pdf\".", 0), 0u) << w.prompts.log[0];

    w.control.clear();
    w.frame.OnCmdMsg(ID_FILE_NEW);
    EXPECT_EQ(w.control.texts().at(4), "OpenFile(\"/out/copy.pdf\")");

    // A Save As that was cancelled leaves the document the file it was.
    w.prompts.savePaths = {""};
    w.frame.OnCmdMsg(ID_FILE_SAVE_AS);
    EXPECT_EQ(w.doc.path(), "/out/copy.pdf");
    EXPECT_EQ(w.doc.title(), "copy.pdf");
}

// A save the control says left something out is followed by a message that says what, in the
// control's words, after the name the file was saved as; a whole save says nothing more.
TEST(SavePrompt, WhatASaveLeftOutIsSaid) {
    const std::string list = std::string(kPdfLeftOutPagesHead) + "\n/in/source.pdf: page 2: object 6 0 is missing";
    const struct {
        int command;
        std::string leftOut;
        Strings said;
    } cases[] = {
        {ID_FILE_SAVE_AS, list, {"save dialog", "message: The document was saved as \"copy.pdf\".\n\n" + list}},
        {ID_FILE_SAVE_AS, "", {"save dialog"}},
        {ID_FILE_SAVE, list, {"message: The document was saved as \"source.pdf\".\n\n" + list}},
        {ID_FILE_SAVE, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Window w;
        w.control.documentOpen = 1;
        w.control.saveLeftOut = c.leftOut;
        w.doc.setPath("/in/source.pdf");
        w.prompts.savePaths = {"/out/copy.pdf"};
        w.frame.OnCmdMsg(c.command);
        EXPECT_EQ(w.prompts.log, c.said);
    }
}

TEST(SavePrompt, CloseBoxGoesThroughConfirmClose) {
    Window w;
    w.control.documentOpen = 1;
    w.control.modified = 1;
    w.prompts.answers = {Answer::Cancel, Answer::No};
    EXPECT_FALSE(w.frame.OnClose());
    EXPECT_EQ(w.frame.modifiedFlag(), 1);
    EXPECT_TRUE(w.frame.OnClose());
}

TEST(OpenCommand, OpensThroughTheControlAndRemembersTheFullPath) {
    Window w;
    w.app.SetCancelled(true);
    w.control.documentOpen = 1;
    w.control.pageCount = 19;
    w.prompts.openPaths = {"/docs/sub/file.pdf"};
    w.frame.OnCmdMsg(ID_FILE_OPEN);
    EXPECT_EQ(w.control.texts(),
              (Strings{"IsDocumentOpen", "GetModified", "OpenFile(\"/docs/sub/file.pdf\")", "IsDocumentOpen",
                       "GetCurrentPage", "GetPageCount", "SetZoomMode(1)", "SetTool(0)", "SetLayout(0)",
                       "GetDocumentFlag"}));
    EXPECT_EQ(w.prompts.dialogs.at(0).filter, "All supported files|*.pdf;*.tif;|PDF Files (*.pdf)|*.pdf||");
    EXPECT_EQ(w.doc.path(), "/docs/sub/file.pdf");
    EXPECT_EQ(w.doc.title(), "file.pdf");
    EXPECT_EQ(w.shell.pageText, "1 of 19");
    EXPECT_EQ(w.app.recentFiles().files(), Strings{"/docs/sub/file.pdf"});
    EXPECT_FALSE(w.app.IsCancelled());

    // Ctrl+N opens the same file again, by its full path.
    w.control.clear();
    w.frame.OnCmdMsg(ID_FILE_NEW);
    EXPECT_EQ(w.control.texts().at(4), "OpenFile(\"/docs/sub/file.pdf\")");

    // A cancelled dialog sets the cancel flag; a file the control refuses changes nothing.
    w.prompts.openPaths = {""};
    w.frame.OnCmdMsg(ID_FILE_OPEN);
    EXPECT_TRUE(w.app.IsCancelled());
    w.app.SetCancelled(false);
    w.control.documentOpen = 0;
    w.prompts.openPaths = {"/docs/notes.txt"};
    w.frame.OnCmdMsg(ID_FILE_OPEN);
    EXPECT_EQ(w.doc.path(), "/docs/sub/file.pdf");
    EXPECT_EQ(w.doc.title(), "file.pdf");
    EXPECT_EQ(w.app.recentFiles().files(), Strings{"/docs/sub/file.pdf"});
}

TEST(Document, FilesOpenThroughTheDocumentAndOnlyThenEnterTheRecentList) {
    Window w;
    const std::string good = w.dir + "/good.pdf";
    const std::string bad = w.dir + "/bad.pdf";
    testpaths::writeFile(good, "%PDF-1.4\n");
    testpaths::writeFile(bad, "%PDF-1.4\n");
    EXPECT_EQ(w.doc.title(), "Untitled");

    // Unreadable: the message names it; path, title and list stay.
    EXPECT_EQ(w.frame.OpenDocumentFile(w.dir + "/missing.pdf"), CMainFrame::OpenResult::Unreadable);
    ASSERT_EQ(w.prompts.log.size(), 1u);
    EXPECT_NE(w.prompts.log[0].find(w.dir + "/missing.pdf"), std::string::npos);
    EXPECT_NE(w.prompts.log[0].find("No such file"), std::string::npos);
    EXPECT_EQ(w.frame.OpenDocumentFile(w.dir), CMainFrame::OpenResult::Unreadable) << "a folder is no document";
    EXPECT_EQ(w.doc.path(), "");
    EXPECT_TRUE(w.app.recentFiles().files().empty());

    // Readable and opened by the control.
    std::vector<std::string> titles;
    w.doc.setTitleListener([&](const std::string& t) { titles.push_back(t); });
    w.control.documentOpen = 1;
    EXPECT_EQ(w.frame.OpenDocumentFile(good), CMainFrame::OpenResult::Opened);
    EXPECT_EQ(w.doc.path(), good);
    EXPECT_EQ(titles, Strings{"good.pdf"});
    EXPECT_EQ(w.app.recentFiles().files(), Strings{good});

    // Readable but refused by the control: path and title as they were.
    w.control.documentOpen = 0;
    EXPECT_EQ(w.frame.OpenDocumentFile(bad), CMainFrame::OpenResult::Refused);
    EXPECT_EQ(w.doc.path(), good);
    EXPECT_EQ(w.doc.title(), "good.pdf");
    EXPECT_EQ(w.app.recentFiles().files(), Strings{good});

    // Recent entries: 57616 is the first; one that fails is removed.
    w.app.recentFiles().add(w.dir + "/gone.pdf");
    EXPECT_EQ(w.app.recentFiles().files(), (Strings{w.dir + "/gone.pdf", good}));
    EXPECT_TRUE(w.frame.OnUpdateCmdUI(ID_FILE_MRU_FILE1 + 1).enabled);
    EXPECT_FALSE(w.frame.OnUpdateCmdUI(ID_FILE_MRU_FILE1 + 2).enabled);
    EXPECT_TRUE(w.frame.OnCmdMsg(ID_FILE_MRU_FILE1));
    EXPECT_EQ(w.app.recentFiles().files(), Strings{good});
    w.control.documentOpen = 1;
    w.control.clear();
    EXPECT_TRUE(w.frame.OnCmdMsg(ID_FILE_MRU_FILE1));
    EXPECT_EQ(w.control.texts().at(4), "OpenFile(\"" + good + "\")");
    EXPECT_EQ(w.app.recentFiles().files(), Strings{good});
}

TEST(Launchers, BoundToTheirCommands) {
    Window w;
    RegKey key;
    ASSERT_EQ(w.registry.createKey(platform::RegRoot::LocalMachine, kProductKey, &key), platform::RegStatus::Ok);
    const std::string f = w.dir + "/f";
    std::filesystem::create_directories(f + "/Help");
    for (const char* program : {"/Tarnwick.exe", "/Ombrel.exe"}) {
        testpaths::writeFile(f + program, "#!/bin/sh\n");
        std::filesystem::permissions(f + program, std::filesystem::perms::owner_all);
    }
    testpaths::writeFile(f + "/Help/User Guide_e.pdf", "%PDF");
    key.setString("File Path", f + "/Corvale.exe");
    platform::setOwnExecutablePath(f + "/Folivant.exe");
    for (int id : {ID_EDIT_PDF_PAGE, ID_BULK_CONVERSION, ID_HELP_USER_GUIDE}) EXPECT_TRUE(w.frame.OnCmdMsg(id));
    platform::setOwnExecutablePath("");
    ASSERT_EQ(w.opener.targets.size(), 3u);
    EXPECT_EQ(w.opener.targets[0], f + "/Tarnwick.exe");
    EXPECT_EQ(w.opener.targets[1], f + "/Ombrel.exe");
    EXPECT_EQ(w.opener.targets[2], f + "/Help/User Guide_e.pdf");
    EXPECT_TRUE(w.prompts.log.empty()) << ::testing::PrintToString(w.prompts.log);
}

TEST(CommandTables, MenusBarsAndKeys) {
    const auto& menu = MainMenu();
    ASSERT_EQ(menu.size(), 5u);
    Strings tops;
    for (const auto& m : menu) tops.push_back(m.text);
    EXPECT_EQ(tops, (Strings{"File(&F)", "PDF(&P)", "View(&V)", "Tools(&T)", "Help(&H)"}));
    std::vector<int> file;
    for (const auto& item : menu[0].items) file.push_back(item.kind == MenuItem::Kind::Separator ? 0 : item.id);
    EXPECT_EQ(file, (std::vector<int>{57601, 57603, 57604, 0, 32885, 0, 32820, 0, 57607, 0, 57616, 0, 57665}));
    EXPECT_EQ(menu[1].items[0].text, "Create PDF\tCtrl+C");
    EXPECT_EQ(CommandTip(ID_FILE_OPEN), "Open(O)...");
    EXPECT_EQ(CommandTip(ID_APP_ABOUT), "Folivant Tessaly Info(A)...");

    const auto& bars = CommandBars();
    ASSERT_EQ(bars.size(), 7u);
    EXPECT_EQ(bars[2].buttons, (std::vector<int>{32779, 32794, 32780, 32781, 32783, 32782}));
    EXPECT_EQ(bars[6].buttons, (std::vector<int>{32775, 32771, 32772, 32793, 32773, 32774, 32776}));
    EXPECT_TRUE(bars[6].bottom);

    // Ctrl+C is the copy command, which nothing handles, not Create PDF.
    std::map<std::string, int> keys;
    for (const auto& a : AcceleratorTable()) keys[AcceleratorName(a)] = a.id;
    EXPECT_EQ(keys.size(), AcceleratorTable().size());
    EXPECT_EQ(keys["Ctrl+C"], ID_EDIT_COPY);
    EXPECT_EQ(keys["Ctrl+O"], ID_FILE_OPEN);
    EXPECT_EQ(keys["Ctrl+Shift+S"], ID_FILE_SAVE_AS);
    EXPECT_EQ(keys["Alt+Backspace"], ID_EDIT_UNDO);
    EXPECT_EQ(keys["Shift+F6"], ID_PREV_PANE);
}

TEST(CommandTables, MappedIdsAreUniqueAndClearOfTheToolkitsOwn) {
    const CommandIdMap map;
    std::set<int> seen;
    std::vector<int> all = map.commandIds();
    for (const auto& bar : CommandBars()) all.insert(all.end(), bar.buttons.begin(), bar.buttons.end());
    for (const auto& a : AcceleratorTable()) all.push_back(a.id);
    for (int id : all) {
        const int mapped = map.toToolkit(id);
        ASSERT_GE(mapped, 0) << id;
        EXPECT_LT(mapped, 32767) << id;
        EXPECT_FALSE(mapped >= 4999 && mapped <= 5999) << id;
        EXPECT_EQ(map.fromToolkit(mapped), id);
    }
    for (int id : map.commandIds()) EXPECT_TRUE(seen.insert(map.toToolkit(id)).second) << id;
    EXPECT_EQ(map.last() - map.first() + 1, static_cast<int>(map.commandIds().size()));
    EXPECT_EQ(map.toToolkit(12345), -1);
    EXPECT_EQ(map.fromToolkit(map.last() + 1), -1);
    EXPECT_EQ(map.fromToolkit(map.first() - 1), -1);
    for (int i = 0; i < kRecentFileCommands; ++i) EXPECT_GE(map.toToolkit(ID_FILE_MRU_FILE1 + i), 0);
}

TEST(FileFilters, PatternsMatchAnyCaseAndEmptyOnesGo) {
    const auto filters = ParseFileFilter("All supported files|*.pdf;*.tif;|PDF Files (*.pdf)|*.pdf||");
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].name, "All supported files");
    EXPECT_EQ(filters[0].patterns, (Strings{"*.[pP][dD][fF]", "*.[tT][iI][fF]"}));
    EXPECT_EQ(filters[1].patterns, Strings{"*.[pP][dD][fF]"});
    const auto merge = ParseFileFilter("PDF File(*.PDF)|*.PDF||");
    ASSERT_EQ(merge.size(), 1u);
    EXPECT_EQ(merge[0].patterns, Strings{"*.[pP][dD][fF]"});
    EXPECT_TRUE(ParseFileFilter("").empty());
    EXPECT_TRUE(ParseFileFilter("Nothing|;;||").empty());
    EXPECT_EQ(ParseFileFilter("All|*.*").at(0).patterns, Strings{"*.*"});
    EXPECT_EQ(AnyCasePattern("a_1.Ä"), "[aA]_1.Ä");

    const struct {
        const char* path;
        const char* out;
    } ext[] = {{"/d/a", "/d/a.pdf"}, {"/d/a.", "/d/a.pdf"}, {"/d/a.PDF", "/d/a.PDF"}, {"/d/a.txt", "/d/a.txt"},
               {"/d.x/a", "/d.x/a.pdf"}, {"", ""}, {"/d/.hidden", "/d/.hidden.pdf"}};
    for (const auto& c : ext) EXPECT_EQ(ApplyDefaultExtension(c.path, "pdf"), c.out) << c.path;
}

// The toolkit asks about the name as typed; the extension added afterwards can name another
// file that exists, and that one is asked about here.
TEST(FileFilters, AnExistingFileNamedOnlyByTheAddedExtensionIsAskedAbout) {
    const std::string dir = testpaths::tempDir();
    testpaths::writeFile(dir + "/report.pdf", "the user's own file");
    FileDialogSpec asking = SaveAsPdfDialog(), silent = SaveAsPdfDialog();
    silent.overwritePrompt = false;
    const struct {
        const FileDialogSpec* spec;
        std::string typed;
        bool asked;
    } cases[] = {
        {&asking, dir + "/report", true},         // "report.pdf" exists
        {&asking, dir + "/report.pdf", false},    // the toolkit asked already
        {&asking, dir + "/other", false},         // "other.pdf" does not exist
        {&silent, dir + "/report", false},        // no prompt wanted
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string question = ReplaceQuestion(*c.spec, c.typed, ApplyDefaultExtension(c.typed, "pdf"));
        EXPECT_EQ(!question.empty(), c.asked);
        if (c.asked) {
            EXPECT_EQ(question, "A file named \"report.pdf\" already exists.\nDo you want to replace it?");
        }
    }
}

TEST(FileDialogDefaults, TitleAndStartingFolderWhereTheCallerGivesNone) {
    using Kind = FileDialogDefaults::Kind;
    FileDialogDefaults defaults;
    auto spec = [](const char* title, const char* dir, const char* name) {
        FileDialogSpec s;
        s.title = title;
        s.initialDir = dir;
        s.proposedName = name;
        return s;
    };
    const struct {
        const char* what;
        const char* chosenBefore;  // "": no dialog ended with a file yet
        FileDialogSpec given;
        Kind kind;
        const char *title, *dir, *name;
    } cases[] = {
        {"nothing chosen yet: home", "", spec("", "", ""), Kind::Open, "Open", "/home/u", ""},
        {"a save dialog", "", spec("", "", "a.pdf"), Kind::Save, "Save As", "/home/u", "a.pdf"},
        {"the caller's title and folder stay", "/x/y/f.pdf", spec("Documents", "/kept", ""), Kind::Open,
         "Documents", "/kept", ""},
        {"the last chosen file's folder", "/x/y/f.pdf", spec("", "", "a.pdf"), Kind::Save, "Save As", "/x/y", "a.pdf"},
        {"a file at the root", "/f.pdf", spec("", "", ""), Kind::Open, "Open", "/", ""},
        {"a proposed path gives its folder", "/x/y/f.pdf", spec("Select PDF File", "", "/out/m.pdf"), Kind::Save,
         "Select PDF File", "/out", "m.pdf"},
        {"a proposed path under a given folder", "", spec("", "/given", "/out/m.pdf"), Kind::Save, "Save As",
         "/given", "m.pdf"},
    };
    for (const auto& c : cases) {
        FileDialogDefaults d;
        if (*c.chosenBefore) d.chosen(c.chosenBefore);
        const FileDialogSpec out = d.complete(c.given, c.kind, "/home/u");
        EXPECT_EQ(out.title, c.title) << c.what;
        EXPECT_EQ(out.initialDir, c.dir) << c.what;
        EXPECT_EQ(out.proposedName, c.name) << c.what;
    }
    // The last dialog counts, whichever it was; a name without a folder changes nothing.
    defaults.chosen("/a/one.pdf");
    defaults.chosen("/b/two.pdf");
    defaults.chosen("three.pdf");
    EXPECT_EQ(defaults.lastFolder(), "/b");
}

}  // namespace
