/*
 * Drives the update dialog's logic, CFolivantUpdateDlg, against a faked Scene that supplies
 * registry keys, installed files, served files and canned prompt answers, while a FakeDialogView
 * records the rows, ticks, exit codes and history text the logic hands it. Each test installs
 * products, serves an update.txt of semicolon-separated lines, starts the logic through
 * OnInitDialog and checks the pending entries, the view and the prompt boxes. Several tests then
 * change what is served or installed and call FetchUpdateList again on the same logic, which shows
 * which flags outlive a single fetch. The free helpers for strings, code pages, automatic mode and
 * the style folder are checked on their own at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/installed.h"
#include "core/update_dialog.h"
#include "fakes.h"

using namespace updater;
using updatertest::FakeDialogView;
using updatertest::Scene;

namespace {

namespace fs = std::filesystem;

// Shares one Scene and one FakeDialogView between start() and the test body. Tests that need a
// second, independent world build a local Scene and view instead, so nothing installed earlier
// leaks into their cases.
class UpdateDialog : public ::testing::Test {
protected:
    // The main dialog's logic on the scene, started as the program starts it.
    std::unique_ptr<CFolivantUpdateDlg> start(bool automatic = false) {
        // The automatic flag is passed straight to the logic; AutomaticMode below shows that true
        // leads to an immediate exit when nothing is due and to a question when something is.
        auto logic = std::make_unique<CFolivantUpdateDlg>(scene.services, view, automatic);
        // The view is bound to this logic before OnInitDialog, so later ticks made through
        // view.tick reach it.
        view.logic = logic.get();
        // OnInitDialog performs the first fetch, so pending() and the view's rows are already
        // filled when start returns, and tests read them right away.
        logic->OnInitDialog();
        return logic;
    }
    // The same path is passed as the product's Directory value to scene.install, so module
    // destinations and help folders resolve under it.
    std::string folivantDir() const { return scene.root + "/opt/Folivant 4.5"; }
    void installFolivantFile(const std::string& name) {
        // The version fixture is what the test comments treat as version 4.5.2.17.
        // overwrite_existing lets a loop install it again after an earlier round removed or
        // replaced it.
        fs::copy_file(updatertest::versionFixture(), folivantDir() + "/" + name, fs::copy_options::overwrite_existing);
    }

    Scene scene;
    FakeDialogView view;
};

// A module is due when the installed file's version is older than the listed one, or when the file
// is missing.
TEST_F(UpdateDialog, ModuleIsDueWhenOlderOrMissing) {
    scene.install("Folivant 4.5", {"4.5"}, folivantDir());
    installFolivantFile("Folivant.exe");  // 4.5.2.17
    struct Case {
        std::string listed;
        bool fileThere;
        bool due;
    } cases[] = {
        {"4.5.2.18", true, true}, {"4.5.2.17", true, false}, {"4.5.1.99", true, false},
        {"4.5.3", true, true},    {"4.5.2.17", false, true},
    };
    for (const Case& c : cases) {
        if (c.fileThere) installFolivantFile("Folivant.exe");
        else fs::remove(folivantDir() + "/Folivant.exe");
        // The fields are kind 7, shown name, file, server folder, placement N, type M and the
        // version.
        scene.serveList("7;Folivant 4.5 Module;Folivant.exe;Folivant_4.5;N;M;" + c.listed + "\n");
        // A fresh view for each round keeps names() and rows limited to this start.
        view = FakeDialogView();
        auto logic = start();
        ASSERT_EQ(logic->pending().size(), c.due ? 1u : 0u) << c.listed << " " << c.fileThere;
        if (c.due) {
            const UpdateEntry& e = logic->pending()[0];
            EXPECT_EQ(e.destination, folivantDir() + "/Folivant.exe");
            // The help folder is the product's Directory with a trailing slash.
            EXPECT_EQ(e.helpFolder, folivantDir() + "/");
            EXPECT_EQ(view.names(), std::vector<std::string>{"Folivant 4.5 Module"});
            EXPECT_EQ(view.rows[0].version, c.listed);
            EXPECT_EQ(view.rows[0].type, "Module");
        } else {
            // When nothing is due, the logic reports it in a box captioned "Brindlewick Update".
            EXPECT_EQ(scene.prompts.texts().back(), scene.text(IDS_NOTHING_DUE));
            EXPECT_EQ(scene.prompts.boxes().back().caption, "Brindlewick Update");
        }
    }
}

// A due setup of a product suppresses that product's modules, even though the module here would be
// due on its own because Folivant.exe was never installed.
TEST_F(UpdateDialog, DueSetupSkipsTheProductsModules) {
    scene.install("Folivant 4.5", {"4.5"}, folivantDir());
    const std::string module = "7;Folivant 4.5 Module;Folivant.exe;Folivant_4.5;N;M;4.5.2.18\n";
    scene.serveList("2;Folivant 4.5 Setup;x;Folivant_4.5;N;S;4.6\n" + module);
    auto logic = start();
    ASSERT_EQ(logic->pending().size(), 1u);
    // Only the kind 2 setup line stays pending; the module line listed after it is dropped.
    EXPECT_EQ(logic->pending()[0].kind, 2);
    EXPECT_TRUE(logic->setupDue(2));
    EXPECT_EQ(view.names(), std::vector<std::string>{"Folivant 4.5 Setup"});
    EXPECT_EQ(view.rows[0].type, "Setup");
    EXPECT_EQ(view.rows[0].version, "4.6");

    // The flag lasts for the dialog's life, not for one fetch.
    scene.serveList(module);
    // This fetch serves only the module, and it still does not become pending, because setupDue(2)
    // set by the first fetch is kept.
    logic->FetchUpdateList();
    EXPECT_TRUE(logic->pending().empty());
}

// A setup is due only when the product key exists, has version subkeys and the last of them is
// older than the listed version.
TEST_F(UpdateDialog, SetupDueness) {
    struct Case {
        std::vector<std::string> installed;  // version subkeys; {"-"}: no product key
        std::string listed;
        bool due;
    } cases[] = {
        {{"4.5"}, "4.6", true},
        {{"4.5", "4.6"}, "4.6", false},  // the last subkey counts
        {{}, "4.6", false},              // a product key without version subkeys
        {{"-"}, "4.6", false},           // not installed
    };
    for (const Case& c : cases) {
        Scene local;
        FakeDialogView v;
        // The "-" marker skips install altogether, so no product key exists.
        if (c.installed != std::vector<std::string>{"-"}) local.install("Quillory", c.installed);
        local.serveList("6;Quillory Setup;x;Quillory;N;S;" + c.listed + "\n");
        // The logic is built directly here, without start(), because the case reads only pending()
        // and setupDue and never ticks through the view.
        CFolivantUpdateDlg logic(local.services, v, false);
        logic.OnInitDialog();
        EXPECT_EQ(logic.pending().size(), c.due ? 1u : 0u) << c.installed.size();
        EXPECT_EQ(logic.setupDue(6), c.due);
    }
}

TEST_F(UpdateDialog, MalformedAndUnsafeLinesAreIgnored) {
    scene.install("Folivant 4.5", {"4.5"}, folivantDir());
    scene.install("Folivant 4.5 Free", {"4.5"});
    // Dropped here: the Free setup has six fields once its empty field goes, the empty line and
    // "garbage" have too few fields, two module lines would leave their folders, and kind 99 is
    // unknown. The 1100-byte line exceeds the reader's 1023-byte pieces, and no entry results from
    // it, Long.exe included. The final line has no line end and is still read.
    scene.serveList(
        "3;;Folivant 4.5 Free Setup;f;d;N;S\n"  // six fields once the empty one is dropped
        "\n"
        "garbage\n"
        "7;Folivant 4.5 Module;../../../../etc/evil;Folivant_4.5;N;M;9\n"
        "7;Folivant 4.5 Module;evil;../..;N;M;9\n"
        "99;Unknown;f;d;N;M;9\n" +
        std::string(1100, 'x') + ";7;Folivant 4.5 Module;Long.exe;Folivant_4.5;N;M;9\n"  // overlong
        "7;Folivant 4.5 Module;Folivant.exe;Folivant_4.5;N;M;4.6");  // no line end: still a line
    auto logic = start();
    // The one survivor is the unterminated last line, and its version compares and is stored
    // without a line end.
    ASSERT_EQ(logic->pending().size(), 1u);
    EXPECT_EQ(logic->pending()[0].file, "Folivant.exe");
    EXPECT_EQ(logic->pending()[0].version, "4.6");
}

// Pending keeps all four entries, but consecutive entries of one kind share a row named after the
// first of them. The two kind 7 lines become one row, the kind 1 line breaks the run, and the
// later kind 7 line starts a new row. The CRLF line ends do not reach the versions.
TEST_F(UpdateDialog, RowsGroupRunsOfOneKind) {
    scene.install("Folivant 4.5", {"4.5"}, folivantDir());
    scene.serveList(
        "7;Folivant 4.5 Module;Folivant.exe;Folivant_4.5;N;M;4.6\r\n"
        "7;Other name;Corvale.exe;Folivant_4.5;N;M;4.6\r\n"
        "1;Brindlewick Common Module;common.so;Common;N;M;4.6\r\n"
        "7;Folivant 4.5 Module;Ombrel.exe;Folivant_4.5;N;M;4.7\r\n");
    auto logic = start();
    EXPECT_EQ(logic->pending().size(), 4u);
    // The common module appears because Folivant 4.5 is installed.
    EXPECT_EQ(view.names(), (std::vector<std::string>{"Folivant 4.5 Module", "Brindlewick Common Module", "Folivant 4.5 Module"}));
    EXPECT_EQ(view.rows[2].version, "4.7");
    EXPECT_TRUE(view.listEnabled);
    // No manager line is listed, so there is no self-update and the list stays enabled.
    EXPECT_FALSE(logic->selfUpdate());
    // Not in automatic mode: no question.
    for (const auto& b : scene.prompts.boxes()) EXPECT_FALSE(b.question);
}

// A kind 1 common module is due only when some product is installed. With none installed, nothing
// is pending.
TEST_F(UpdateDialog, CommonModulesNeedAnInstalledProduct) {
    scene.serveList("1;Brindlewick Common Module;common.so;Common;N;M;4.6\n");
    auto logic = start();
    EXPECT_TRUE(logic->pending().empty());

    for (const char* product : {"Quillory", "Folivant 4.5 Form"}) {
        Scene local;
        FakeDialogView v;
        local.install(product, {"1.0"});
        local.serveList("1;Brindlewick Common Module;common.so;Common;N;M;4.5.2.18\n");
        CFolivantUpdateDlg due(local.services, v, false);
        due.OnInitDialog();
        ASSERT_EQ(due.pending().size(), 1u) << product;
        // Common modules go to the system folder and carry no help folder.
        EXPECT_EQ(due.pending()[0].destination, local.systemDir() + "/common.so");
        EXPECT_EQ(due.pending()[0].helpFolder, "");

        // Installed at the listed version: not due.
        fs::copy_file(updatertest::versionFixture(), local.systemDir() + "/common.so");
        local.serveList("1;Brindlewick Common Module;common.so;Common;N;M;4.5.2.17\n");
        due.FetchUpdateList();
        EXPECT_TRUE(due.pending().empty()) << product;
    }
}

// Only the Demo module is due. Form has no Directory value, Quillory's Directory is relative, and
// Free is not installed, so each of them yields nothing.
TEST_F(UpdateDialog, ModulePlacementAndInstallFolder) {
    // Placement "S" puts the module in the system folder, its help still in the product's.
    scene.install("Folivant 4.5 Demo", {"4.5"}, scene.root + "/opt/Demo");
    scene.install("Folivant 4.5 Form", {"4.5"});  // no Directory value: nowhere to install to
    platform::RegKey key;
    ASSERT_EQ(scene.registry->createKey(platform::RegRoot::LocalMachine, "SOFTWARE\\Brindlewick\\Quillory", &key),
              platform::RegStatus::Ok);
    // A relative Directory value gives the Quillory module no install folder, so its line is
    // dropped.
    ASSERT_EQ(key.setString("Directory", "relative/folder"), platform::RegStatus::Ok);
    scene.serveList(
        "9;Folivant 4.5 Demo Module;demo.so;Demo;S;M;4.6\n"
        "10;Folivant 4.5 Form Module;form.so;Form;N;M;4.6\n"
        "11;Quillory Module;q.so;Quillory;N;M;4.6\n"
        "8;Folivant 4.5 Free Module;free.so;Free;N;M;4.6\n");  // product not installed
    auto logic = start();
    ASSERT_EQ(logic->pending().size(), 1u);
    EXPECT_EQ(logic->pending()[0].destination, scene.systemDir() + "/demo.so");
    // The help folder still comes from the product's own Directory, with a trailing slash.
    EXPECT_EQ(logic->pending()[0].helpFolder, scene.root + "/opt/Demo/");
}

// Edition kinds compare against DisplayVersion under kUninstallKeyPrefix plus EditionProductCode.
// Here 4.5.1 against 4.5.2 differs at the third part, 1 < 2, so kind 24 is due, while kind 22 has
// no key and is not.
TEST_F(UpdateDialog, EditionsCompareTheirUninstallVersion) {
    platform::RegKey key;
    ASSERT_EQ(scene.registry->createKey(platform::RegRoot::LocalMachine, kUninstallKeyPrefix + EditionProductCode("Demo"), &key),
              platform::RegStatus::Ok);
    ASSERT_EQ(key.setString("DisplayVersion", "4.5.1"), platform::RegStatus::Ok);
    scene.serveList(
        "24;Folivant 4.5 Demo Edition;x;y;N;S;4.5.2\n"
        "22;Folivant 4.5 Edition;x;y;N;S;4.6\n");  // not installed
    auto logic = start();
    ASSERT_EQ(logic->pending().size(), 1u);
    EXPECT_EQ(logic->pending()[0].kind, 24);
    EXPECT_TRUE(logic->editionDue(24));
    EXPECT_FALSE(logic->editionDue(22));
}

TEST_F(UpdateDialog, NewerManagerLocksTheListAndAsks) {
    scene.install("Folivant 4.5", {"4.5"}, folivantDir());
    scene.serveList(
        "7;Folivant 4.5 Module;Folivant.exe;Folivant_4.5;N;M;4.6\n"
        "0;Brindlewick Update Manager;x;y;N;M;4.5.2.18\n");
    // The queued No answers the question, so no download runs.
    scene.prompts.answer(false);
    auto logic = start();
    ASSERT_EQ(view.rows.size(), 2u);
    EXPECT_FALSE(view.rows[0].checked);
    EXPECT_TRUE(view.rows[1].checked);
    EXPECT_FALSE(view.listEnabled);
    EXPECT_TRUE(logic->selfUpdate());
    // The manager entry is second in pending, and its destination is the running program's own
    // path.
    EXPECT_EQ(logic->pending()[1].destination, scene.ownPath);
    const auto boxes = scene.prompts.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].question);
    EXPECT_EQ(boxes[0].text, scene.text(IDS_NEW_MANAGER));
    EXPECT_EQ(boxes[0].caption, "Brindlewick Update");
    EXPECT_EQ(view.downloadRuns, 0);

    // The same version as the running program is not due.
    scene.serveList("0;Brindlewick Update Manager;x;y;N;M;4.5.2.17\n");
    // Refetching with an equal manager version rebuilds the state: no self-update and no rows.
    logic->FetchUpdateList();
    EXPECT_FALSE(logic->selfUpdate());
    EXPECT_TRUE(view.rows.empty());
}

// The cases show that leading arguments starting with "-" or "/" are passed over, and the next
// argument must be exactly "update"; another word before it, or a different case, fails.
TEST_F(UpdateDialog, AutomaticMode) {
    EXPECT_TRUE(IsAutomaticMode({"update"}));
    EXPECT_TRUE(IsAutomaticMode({"-x", "/flag", "update"}));
    EXPECT_FALSE(IsAutomaticMode({"UPDATE"}));
    EXPECT_FALSE(IsAutomaticMode({"Update"}));
    EXPECT_FALSE(IsAutomaticMode({"other", "update"}));
    EXPECT_FALSE(IsAutomaticMode({}));

    // Nothing due: the program ends at once, without a box.
    scene.serveList("7;Folivant 4.5 Module;Folivant.exe;Folivant_4.5;N;M;4.6\n");
    // Folivant 4.5 is not installed yet, so the module is not due, and automatic mode exits with
    // code 0 without a box.
    auto quiet = start(true);
    EXPECT_EQ(view.exitCodes, std::vector<int>{0});
    EXPECT_TRUE(quiet->exiting());
    EXPECT_TRUE(scene.prompts.boxes().empty());

    // Something due: a question first; No ends the program, Yes leaves the dialog open.
    scene.install("Folivant 4.5", {"4.5"}, folivantDir());
    // After the product is installed the module is due, and each answer is tried with a fresh view
    // and a cleared prompt log.
    for (const bool yes : {false, true}) {
        view = FakeDialogView();
        scene.prompts.clear();
        scene.prompts.answer(yes);
        auto logic = start(true);
        ASSERT_EQ(scene.prompts.boxes().size(), 1u);
        EXPECT_EQ(scene.prompts.boxes()[0].text, scene.text(IDS_NEW_PRODUCT));
        // Yes records no exit, while No exits with 0; the row is filled either way.
        EXPECT_EQ(view.exitCodes, yes ? std::vector<int>{} : std::vector<int>{0});
        EXPECT_EQ(view.rows.size(), 1u);
    }
}

// When update.txt is missing, only one box is shown, no history is requested, and the view is
// blocked with kListUnreadable.
TEST_F(UpdateDialog, FailedListDownloadIsTheOnlyReportedFailure) {
    // No update.txt on the server.
    auto logic = start();
    const auto boxes = scene.prompts.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, scene.text(IDS_NO_LIST));
    EXPECT_EQ(boxes[0].caption, "Brindlewick Update Manager");
    EXPECT_TRUE(view.rows.empty());
    EXPECT_EQ(scene.requests(), std::vector<std::string>{"update.txt"});
    // The dialog offers nothing over the empty list.
    EXPECT_EQ(view.blockedReason, kListUnreadable);

    // Without a history file the history text is the header alone.
    scene.serveList("\n");
    scene.prompts.clear();
    // A list holding one empty line downloads successfully, so the history file is requested as
    // well, history_e.txt for the default language. It is not served, so only the header remains.
    logic->FetchUpdateList();
    EXPECT_EQ(scene.requests(), (std::vector<std::string>{"update.txt", "update.txt", "history_e.txt"}));
    EXPECT_EQ(view.history,
              "\r\n [Brindlewick Update Manager] \r\n\r\n Folivant 4.5 Series, Quillory etc. Various Brindlewick product\r\n"
              "You can update products.\r\n\r\n\r\n\r\n");
    EXPECT_EQ(scene.prompts.texts(), std::vector<std::string>{scene.text(IDS_NOTHING_DUE)});
    // A successful fetch clears the earlier blocked reason.
    EXPECT_EQ(view.blockedReason, "");
}

// History lines are converted to UTF-8, and each line has "\r\n" appended after its own line end,
// with a CRLF from the file first reduced to "\n". The 1030-byte line arrives as pieces of 1023
// and 7 bytes, each followed by "\r\n", and the final piece, which has no line end, gets only
// "\r\n".
TEST_F(UpdateDialog, HistoryLinesAreConvertedAndAppended) {
    scene.serveList("\n");
    // Code page 1252: 0xE9 is "é".
    scene.serve("history_e.txt", "4.5.2 \xE9t\xE9\r\n\nsecond\n" + std::string(1030, 'h'));
    auto logic = start();
    const std::string header = "\r\n [Brindlewick Update Manager] \r\n\r\n Folivant 4.5 Series, Quillory "
                               "etc. Various Brindlewick product\r\nYou can update products.\r\n\r\n\r\n\r\n";
    const std::string lines = "4.5.2 \xC3\xA9t\xC3\xA9\n\r\n\n\r\nsecond\n\r\n" + std::string(1023, 'h') + "\r\n" +
                              std::string(7, 'h') + "\r\n";
    EXPECT_EQ(view.history, header + lines);
    // historyText returns the same string as the view shows.
    EXPECT_EQ(logic->historyText(), view.history);
    // As the edit control shows it: each line on its own, the blank one kept.
    EXPECT_EQ(DisplayedHistory("a\n\r\n\n\r\nb\r\n"), "a\n\nb\n");
}

// With a Korean UI the logic requests history.txt instead of history_e.txt, converts it from code
// page 949, and keeps it under the work folder.
TEST_F(UpdateDialog, KoreanFetchesItsOwnHistoryInCodePage949) {
    scene.services.language = platform::UiLanguage::Korean;
    scene.serveList("\n");
    scene.serve("history.txt", "\xC7\xD1\xB1\xDB\n");  // "한글" in code page 949
    auto logic = start();
    EXPECT_EQ(scene.requests(), (std::vector<std::string>{"update.txt", "history.txt"}));
    EXPECT_NE(view.history.find("\xED\x95\x9C\xEA\xB8\x80\n\r\n"), std::string::npos);
    EXPECT_EQ(logic->historyPath(), scene.workFolder() + "/history.txt");
}

// Running copies are counted by process name; "bash" does not count. With one kManagerProgram
// process the dialog proceeds. With a second one it exits with code 1 before any request and
// before loading any history.
TEST_F(UpdateDialog, SecondCopyEndsBeforeAnyDownload) {
    scene.serveList("\n");
    scene.processes.fakes = {{11, "bash"}, {12, kManagerProgram}};
    {
        auto logic = start();
        EXPECT_EQ(logic->instanceCount(), 1);
        EXPECT_TRUE(view.exitCodes.empty());
    }
    scene.processes.fakes.push_back({13, kManagerProgram});
    view = FakeDialogView();
    // The request count is taken so the test can show that the second start adds no download.
    const std::size_t before = scene.requests().size();
    auto logic = start();
    EXPECT_EQ(view.exitCodes, std::vector<int>{1});
    EXPECT_EQ(logic->instanceCount(), 2);
    EXPECT_EQ(scene.requests().size(), before);
    EXPECT_TRUE(view.history.empty());
}

// A setup row is exclusive: it cannot be ticked together with any other row. Here the Folivant
// setup is listed after its module, so the module stays due, unlike in
// DueSetupSkipsTheProductsModules.
TEST_F(UpdateDialog, ExclusiveRows) {
    scene.install("Folivant 4.5", {"4.5"}, folivantDir());
    scene.install("Quillory", {"1.0"});
    scene.serveList(
        "6;Quillory Setup;x;Quillory;N;S;2.0\n"
        "7;Folivant 4.5 Module;Folivant.exe;Folivant_4.5;N;M;4.6\n"
        "2;Folivant 4.5 Setup;x;Folivant_4.5;N;S;4.6\n");
    // The setup of Folivant 4.5 is listed after its module: the module is still due.
    auto logic = start();
    ASSERT_EQ(view.names(), (std::vector<std::string>{"Quillory Setup", "Folivant 4.5 Module", "Folivant 4.5 Setup"}));
    // The offer text is the setup's name followed by IDS_EXCLUSIVE_OFFERED.
    const std::string offer = "Folivant 4.5 Setup" + scene.text(IDS_EXCLUSIVE_OFFERED);

    // A setup ticked while a module is ticked: No clears the setup.
    scene.prompts.clear();
    // Ticking the module first raises no box; the question comes when the setup is ticked next.
    view.tick(1);
    scene.prompts.answer(false);
    view.tick(2);
    EXPECT_EQ(scene.prompts.texts(), std::vector<std::string>{offer});
    EXPECT_TRUE(view.rows[1].checked);
    EXPECT_FALSE(view.rows[2].checked);

    // Yes clears every other row.
    scene.prompts.clear();
    scene.prompts.answer(true);
    // With Yes, the module is unticked and the setup is kept.
    view.tick(2);
    EXPECT_EQ(scene.prompts.texts(), std::vector<std::string>{offer});
    EXPECT_FALSE(view.rows[1].checked);
    EXPECT_TRUE(view.rows[2].checked);

    // With a setup ticked, nothing else can be added; the refused row is not offered again.
    for (const int row : {1, 0}) {
        // While a setup is ticked, any other tick is refused with IDS_EXCLUSIVE_CHOSEN and is
        // undone, and the setup stays ticked.
        scene.prompts.clear();
        view.tick(row);
        EXPECT_EQ(scene.prompts.texts(), std::vector<std::string>{scene.text(IDS_EXCLUSIVE_CHOSEN)}) << row;
        EXPECT_EQ(scene.prompts.boxes()[0].caption, "Brindlewick Update Manager");
        EXPECT_FALSE(view.rows[row].checked);
        EXPECT_TRUE(view.rows[2].checked);
    }
    // A lone setup is simply ticked.
    view.rows[2].checked = false;
    // Once no setup is ticked, the Quillory setup ticks without any prompt.
    scene.prompts.clear();
    view.tick(0);
    EXPECT_TRUE(scene.prompts.boxes().empty());
    EXPECT_TRUE(view.rows[0].checked);
}

// Pressing Update with nothing ticked only shows IDS_NOTHING_CHOSEN and starts no download.
TEST_F(UpdateDialog, UpdateWithNothingTickedAndTheAboutCommand) {
    scene.install("Folivant 4.5", {"4.5"}, folivantDir());
    scene.serveList("7;Folivant 4.5 Module;Folivant.exe;Folivant_4.5;N;M;4.6\n");
    auto logic = start();
    scene.prompts.clear();
    logic->OnUpdate();
    EXPECT_EQ(scene.prompts.texts(), std::vector<std::string>{scene.text(IDS_NOTHING_CHOSEN)});
    EXPECT_EQ(view.downloadRuns, 0);

    // 0x1F with its low four bits masked is 0x10, so both calls show the about box, for a count of
    // 2. 0x20 and 0xF060 are not handled.
    EXPECT_TRUE(logic->OnSysCommand(0x10));
    EXPECT_TRUE(logic->OnSysCommand(0x1F));  // the low four bits are the system's
    EXPECT_FALSE(logic->OnSysCommand(0x20));
    EXPECT_FALSE(logic->OnSysCommand(0xF060));
    EXPECT_EQ(view.aboutShown, 2);
}

// If the work folder cannot be made, the logic shows kAdminRightsNeeded, blocks the view with it
// and makes no request.
TEST_F(UpdateDialog, WithoutRightsTheDialogSaysSoAndOffersNoUpdate) {
    scene.install("Folivant 4.5", {"4.5"}, folivantDir());
    scene.serveList("7;Folivant 4.5 Module;Folivant.exe;Folivant_4.5;N;M;4.6\n");
    // A file where the work folder's parent should be: not even root can make the folder.
    fs::create_directories(scene.root + "/var/lib");
    testpaths::writeFile(scene.root + "/var/lib/Brindlewick", "");
    auto logic = start();
    EXPECT_EQ(scene.prompts.texts(), std::vector<std::string>{kAdminRightsNeeded});
    EXPECT_EQ(view.blockedReason, kAdminRightsNeeded);
    EXPECT_TRUE(view.rows.empty());
    EXPECT_TRUE(scene.requests().empty());

    // Once the folder can be made, the next fetch offers the update again.
    fs::remove(scene.root + "/var/lib/Brindlewick");
    // The next fetch tries again to make the folder, clears the reason and lists the module.
    logic->FetchUpdateList();
    EXPECT_EQ(view.blockedReason, "");
    EXPECT_EQ(view.names(), std::vector<std::string>{"Folivant 4.5 Module"});
}

// StyleFolder keeps everything before the last slash of the program path and appends "/Styles/".
// For example, "a/b" gives "a/Styles/", while "prog" and "" have no directory part and give
// "/Styles/".
TEST(StyleFolder, IsBesideTheProgram) {
    struct Case {
        const char* own;
        const char* folder;
    } cases[] = {
        {"/opt/brindlewick/Brindlewick Update Manager.exe", "/opt/brindlewick/Styles/"},
        {"/prog", "/Styles/"},
        {"prog", "/Styles/"},
        {"", "/Styles/"},
        {"a/b", "a/Styles/"},
    };
    for (const Case& c : cases) EXPECT_EQ(StyleFolder(c.own), c.folder) << c.own;
    Scene scene;
    FakeDialogView view;
    CFolivantUpdateDlg logic(scene.services, view, false);
    // skinFile uses the style folder beside the scene's own program path.
    EXPECT_EQ(logic.skinFile(), scene.root + "/opt/brindlewick/Styles/WinXP.Royale.cjstyles");
}

// Korean has its own table and history file name, Japanese reads the English strings except for
// some dialog texts, and an unknown id gives an empty string.
TEST(Strings, TableAndLanguages) {
    using platform::UiLanguage;
    EXPECT_EQ(LoadString(IDS_UPDATE_FAILED, UiLanguage::English),
              "Brindlewick Update ManagerHas failed to update. \nPlease try again later.");
    EXPECT_EQ(LoadString(IDS_HISTORY_FILE, UiLanguage::English), "history_e.txt");
    EXPECT_EQ(LoadString(IDS_HISTORY_FILE, UiLanguage::Japanese), "history_e.txt");
    EXPECT_EQ(LoadString(IDS_HISTORY_FILE, UiLanguage::Korean), "history.txt");
    EXPECT_EQ(LoadString(IDS_HISTORY_FILE, UiLanguage::ChineseTraditional), "history_e.txt");
    EXPECT_EQ(LoadString(99, UiLanguage::English), "");
    // Every id from 101 to 122 has English and Korean text, and Japanese repeats English for all
    // of them.
    for (int id = 101; id <= 122; ++id) {
        EXPECT_FALSE(LoadString(id, UiLanguage::English).empty()) << id;
        EXPECT_FALSE(LoadString(id, UiLanguage::Korean).empty()) << id;
        EXPECT_EQ(LoadString(id, UiLanguage::Japanese), LoadString(id, UiLanguage::English)) << id;
    }
    EXPECT_EQ(DialogString(DialogText::SetPreferences, UiLanguage::English), "Set preferences(&S)...");
    EXPECT_EQ(DialogString(DialogText::SetPreferences, UiLanguage::Japanese), "Configure(&S)");
    EXPECT_EQ(DialogString(DialogText::Close, UiLanguage::Japanese), "Close(&C)");
    EXPECT_EQ(CodePageFor(UiLanguage::Korean), platform::CodePage::Cp949);
    EXPECT_EQ(CodePageFor(UiLanguage::Japanese), platform::CodePage::Cp1252);
}

}  // namespace
