/*
 * Drives whole update runs through CFolivantUpdateDlg and CDownloadFiles against a Scene, which
 * supplies a served update list and files, recorded prompts, fake and real processes, and a stub
 * program that logs how it was started. A test installs products and serves list lines and files.
 * It then either starts the dialog logic with a FakeDialogView, ticks rows by name and calls
 * OnUpdate, or builds a CDownloadFiles directly and runs it in a LoopDownloadView. The checks
 * cover the order of prompts and requests, the files placed, permissions kept, signals sent and
 * what the stub logged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/download_files.h"
#include "core/update_dialog.h"
#include "fakes.h"

using namespace updater;
using updatertest::FakeDialogView;
using updatertest::LoopDownloadView;
using updatertest::Scene;

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh Scene and view. start must be called after the scene is set up, because
// OnInitDialog already fetches the list and fills the rows.
class DownloadRunTest : public ::testing::Test {
protected:
    std::unique_ptr<CFolivantUpdateDlg> start() {
        auto logic = std::make_unique<CFolivantUpdateDlg>(scene.services, view, false);
        // The view needs the logic before OnInitDialog, which can already begin a download run, as
        // the self-update test shows.
        view.logic = logic.get();
        logic->OnInitDialog();
        return logic;
    }
    // Ticks the rows with these names.
    void tickRows(const std::vector<std::string>& names) {
        // Every row with a matching name is ticked; a name that is not listed ticks nothing.
        for (const std::string& n : names)
            for (int row = 0; row < view.rowCount(); ++row)
                if (view.rows[row].name == n) view.tick(row);
    }
    std::string folivantDir() const { return scene.root + "/opt/Folivant 4.5"; }
    std::string quilloryDir() const { return scene.root + "/opt/Quillory"; }
    std::vector<std::vector<std::string>> stubLog() const { return updatertest::stubLog(scene.stubLogPath); }

    Scene scene;
    FakeDialogView view;
};

TEST_F(DownloadRunTest, ModulesAreCopiedRegisteredAndGivenTheirHelp) {
    scene.install("Folivant 4.5", {"4.5"}, folivantDir());
    scene.install("Quillory", {"1.0"}, quilloryDir());
    fs::create_directories(folivantDir() + "/help");
    fs::create_directories(quilloryDir() + "/help");
    // An installed program file that is replaced keeps its permissions.
    testpaths::writeFile(folivantDir() + "/Folivant.exe", "old program");
    ::chmod((folivantDir() + "/Folivant.exe").c_str(), 0750);
    // One list line per file. The checks below show that the R line is the one registered and the
    // S line goes to the system folder.
    scene.serveList(
        "7;Folivant 4.5 Module;Folivant.exe;Folivant_4.5;N;M;4.6\n"
        "7;Folivant 4.5 Module;Viewer.so;Folivant_4.5;R;M;4.6\n"
        "1;Brindlewick Common Module;common.dat;Common;S;M;4.6\n"
        "11;Quillory Module;Quillory.exe;Quillory;N;M;2.0\n");
    scene.serve("Folivant_4.5/Folivant.exe", "new program");
    scene.serveCopy("Folivant_4.5/Viewer.so", updatertest::stubProgram());
    scene.serve("Folivant_4.5/User Guide.pdf", "%PDF guide");
    scene.serve("Common/common.dat", "common data");
    scene.serve("Quillory/Quillory.exe", "quillory");
    scene.serve("Quillory/Help.chm", "chm help");

    // A suite program of the installation being updated is running and has to be ended first;
    // the same program installed elsewhere, and another user's copy, keep running.
    fs::copy_file("/bin/sleep", quilloryDir() + "/Quillory.exe");
    const std::string elsewhere = testpaths::tempDir() + "/Quillory.exe";
    fs::copy_file("/bin/sleep", elsewhere);
    const platform::SpawnResult suite = platform::spawnProcess({quilloryDir() + "/Quillory.exe", "30"});
    const platform::SpawnResult other = platform::spawnProcess({elsewhere, "30"});
    ASSERT_TRUE(suite.started && other.started);
    // Waits until both processes have started the copied program, so their names read Quillory.exe
    // before the run looks them up.
    ASSERT_TRUE(updatertest::eventually([&] {
        return platform::processName(suite.pid) == "Quillory.exe" && platform::processName(other.pid) == "Quillory.exe";
    }));
    // The fake Folivant.exe inside the installation belongs to another user id (getuid() plus
    // one), so it must not be signalled either.
    scene.processes.real = {suite.pid, other.pid};
    scene.processes.fakes = {{77, "Folivant.exe", folivantDir() + "/Folivant.exe", ::getuid() + 1}};

    // The registration program beside the manager is the logging stub; one found through PATH
    // must never be run.
    fs::create_symlink(updatertest::stubProgram(), fs::path(scene.ownPath).parent_path() / "regsvr32");
    // A decoy regsvr32 placed earlier in PATH leaves a .ran marker beside itself if it is run; the
    // check below expects no marker.
    const std::string bin = testpaths::tempDir();
    testpaths::writeFile(bin + "/regsvr32", "#!/bin/sh\necho \"$@\" > \"$0.ran\"\n");
    ::chmod((bin + "/regsvr32").c_str(), 0755);
    const std::string oldPath = ::getenv("PATH") ? ::getenv("PATH") : "";
    ::setenv("PATH", (bin + ":" + oldPath).c_str(), 1);

    auto logic = start();
    ASSERT_EQ(view.names(), (std::vector<std::string>{"Folivant 4.5 Module", "Brindlewick Common Module", "Quillory Module"}));
    scene.prompts.clear();
    tickRows({"Folivant 4.5 Module", "Brindlewick Common Module", "Quillory Module"});
    bool aliveWhenTold = false;
    view.beforeRun = [&](CDownloadFiles& files) {
        // The three rows select module groups 0, 1 and 5, while group 2 and the self-update stay
        // off.
        EXPECT_TRUE(files.modules[0] && files.modules[1] && files.modules[5]);
        EXPECT_FALSE(files.modules[2] || files.selfUpdate);
    };
    scene.prompts.onInfo = [&](const std::string& text) {
        // Records whether the suite program was still alive when the closing notice appeared,
        // which shows that the notice comes before the program is ended.
        if (text == scene.text(IDS_PROGRAMS_CLOSED)) aliveWhenTold = platform::processName(suite.pid) == "Quillory.exe";
    };
    logic->OnUpdate();
    ::setenv("PATH", oldPath.c_str(), 1);

    EXPECT_EQ(view.downloadRuns, 1);
    EXPECT_EQ(view.lastSuccess, 1);
    // Range and final position are both 4, one per list line, although six files are fetched; the
    // two help files add no steps.
    EXPECT_EQ(view.lastRange, 4);
    EXPECT_EQ(view.lastPos, 4);
    // The user is told first; then the program is ended, and the user is told which.
    EXPECT_EQ(scene.prompts.texts(),
              (std::vector<std::string>{scene.text(IDS_PROGRAMS_CLOSED), std::string(kProgramsWereClosed) + "Quillory.exe.",
                                        scene.text(IDS_UPDATE_DONE)}));
    EXPECT_TRUE(aliveWhenTold);
    // Only the suite copy is signalled, not the copy elsewhere and not the other user's fake.
    EXPECT_EQ(scene.processes.signalled(), std::vector<pid_t>{suite.pid});
    EXPECT_NE(platform::processName(suite.pid), "Quillory.exe");
    EXPECT_EQ(platform::processName(other.pid), "Quillory.exe");
    // Ends the copy that was left running so it does not outlive the test.
    EXPECT_TRUE(platform::terminateProcess(other.pid, "Quillory.exe"));

    EXPECT_EQ(testpaths::readFile(folivantDir() + "/Folivant.exe"), "new program");
    struct stat st;
    ASSERT_EQ(::stat((folivantDir() + "/Folivant.exe").c_str(), &st), 0);
    // The replaced file keeps the 0750 set above.
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    EXPECT_EQ(testpaths::readFile(folivantDir() + "/Viewer.so"), testpaths::readFile(updatertest::stubProgram()));
    EXPECT_EQ(testpaths::readFile(scene.systemDir() + "/common.dat"), "common data");
    EXPECT_EQ(testpaths::readFile(quilloryDir() + "/Quillory.exe"), "quillory");
    EXPECT_EQ(testpaths::readFile(folivantDir() + "/help/User Guide.pdf"), "%PDF guide");
    EXPECT_EQ(testpaths::readFile(quilloryDir() + "/help/Help.chm"), "chm help");
    // The downloaded copy also stays in the work folder, under its list folder.
    EXPECT_EQ(testpaths::readFile(scene.workFolder() + "/Folivant_4.5/Folivant.exe"), "new program");

    // Help once per run of one kind; nothing for the common module. Then the list again.
    EXPECT_EQ(scene.requests(),
              (std::vector<std::string>{"update.txt", "history_e.txt", "Folivant_4.5/Folivant.exe",
                                        "Folivant_4.5/User%20Guide.pdf", "Folivant_4.5/Viewer.so", "Common/common.dat",
                                        "Quillory/Quillory.exe", "Quillory/Help.chm", "update.txt", "history_e.txt"}));
    // Waited for: it ran before the run ended.
    ASSERT_EQ(stubLog().size(), 1u);
    // The registration program is the stub beside the manager's own path, called with /s /c and
    // the installed module's path.
    EXPECT_EQ(stubLog()[0], (std::vector<std::string>{fs::path(scene.ownPath).parent_path() / "regsvr32", "/s", "/c",
                                                      folivantDir() + "/Viewer.so"}));
    EXPECT_FALSE(fs::exists(bin + "/regsvr32.ran"));
    // The new files carry no version resource, so the list fetched afterwards still shows them.
    EXPECT_EQ(view.rows.size(), 3u);
}

// Covers two ways registration fails, each with a fresh view and logic on the same scene: the stub
// exits with status 5, or the program is absent.
TEST_F(DownloadRunTest, AFailedRegistrationFailsTheRun) {
    scene.install("Folivant 4.5", {"4.5"}, folivantDir());
    scene.serveList("7;Folivant 4.5 Module;Viewer.so;Folivant_4.5;R;M;4.6\n");
    scene.serveCopy("Folivant_4.5/Viewer.so", updatertest::stubProgram());
    scene.serve("Folivant_4.5/User Guide.pdf", "%PDF guide");
    const fs::path registration = fs::path(scene.ownPath).parent_path() / "regsvr32";
    struct Case {
        const char* name;
        bool present;
        const char* status;
    } cases[] = {{"exits with 5", true, "5"}, {"is not installed", false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The link is removed first so each case starts without it, and only the present case puts
        // it back.
        fs::remove(registration);
        if (c.present) fs::create_symlink(updatertest::stubProgram(), registration);
        ::setenv("UPDATER_STUB_EXIT", c.status, 1);
        FakeDialogView local;
        CFolivantUpdateDlg logic(scene.services, local, false);
        local.logic = &logic;
        logic.OnInitDialog();
        ASSERT_EQ(local.names(), std::vector<std::string>{"Folivant 4.5 Module"});
        local.tick(0);
        scene.prompts.clear();
        logic.OnUpdate();
        ::unsetenv("UPDATER_STUB_EXIT");
        // lastSuccess 0 means the view was told that the run failed.
        EXPECT_EQ(local.lastSuccess, 0);
        // The copy is in place; the user learns which module is not registered, then that the
        // update failed (the list fetched again afterwards finds the new file up to date).
        EXPECT_EQ(testpaths::readFile(folivantDir() + "/Viewer.so"), testpaths::readFile(updatertest::stubProgram()));
        EXPECT_EQ(scene.prompts.texts(),
                  (std::vector<std::string>{scene.text(IDS_PROGRAMS_CLOSED), std::string("Viewer.so") + kRegistrationFailed,
                                            scene.text(IDS_UPDATE_FAILED), scene.text(IDS_NOTHING_DUE)}));
        // Removing the copy makes the module due again for the next case.
        fs::remove(folivantDir() + "/Viewer.so");
    }
}

TEST_F(DownloadRunTest, ProgramsThatStayFailTheRunAnEmptyRunCompletes) {
    // A program of the installation being updated that cannot be ended.
    std::vector<UpdateEntry> pending(1);
    // A hand-made pending entry of kind 7 stands in for a fetched list, so no request is made.
    pending[0].kind = 7;
    pending[0].file = "Viewer.so";
    pending[0].folder = "Folivant_4.5";
    pending[0].destination = folivantDir() + "/Viewer.so";
    pending[0].helpFolder = folivantDir() + "/";
    // Fake process 41 sits inside the installation and refuses to end. The 20 ms grace below keeps
    // the repeated waits short.
    scene.processes.fakes = {{41, "Ombrel.exe", folivantDir() + "/Ombrel.exe"}};
    scene.processes.refuseTerminate = true;
    scene.services.timing.closeGraceMs = 20;
    CDownloadFiles files(scene.services, scene.workFolder(), scene.ownPath, &pending);
    // Group 1 is the group that the "Folivant 4.5 Module" row selects.
    files.modules[1] = true;
    LoopDownloadView dialog;
    // The dialog ends with kIdOk even though the run failed, so the outcome is read from run().
    EXPECT_EQ(dialog.run(files), kIdOk);
    EXPECT_EQ(files.run().success, 0);
    // Six passes, each asking it to end and then ending it outright.
    std::vector<updatertest::ScopedProcesses::Sent> expected;
    // Each of six passes sends SIGTERM and then SIGKILL to process 41.
    for (int pass = 0; pass < 6; ++pass) expected.insert(expected.end(), {{41, SIGTERM}, {41, SIGKILL}});
    EXPECT_EQ(scene.processes.signals, expected);
    // The failure notice appears twice for this run.
    EXPECT_EQ(scene.prompts.texts(), (std::vector<std::string>{scene.text(IDS_PROGRAMS_CLOSED), scene.text(IDS_UPDATE_FAILED),
                                                                 scene.text(IDS_UPDATE_FAILED)}));
    // Nothing is downloaded while the program stays.
    EXPECT_TRUE(scene.requests().empty());

    // Nothing left running: the run completes at once, and a second run starts afresh.
    scene.processes.fakes.clear();
    scene.prompts.clear();
    // With a null pending list there is nothing to fetch, so the range stays 0 and the run
    // succeeds at once.
    CDownloadFiles again(scene.services, scene.workFolder(), scene.ownPath, nullptr);
    again.modules[1] = true;
    LoopDownloadView second;
    EXPECT_EQ(second.run(again), kIdOk);
    EXPECT_EQ(again.run().success, 1);
    EXPECT_EQ(second.range, 0);
    EXPECT_EQ(scene.prompts.texts(), (std::vector<std::string>{scene.text(IDS_PROGRAMS_CLOSED), scene.text(IDS_UPDATE_DONE)}));
    // The finished run allows the dialog to close.
    EXPECT_TRUE(again.CanClose());
}

TEST_F(DownloadRunTest, ABlockedDestinationFailsAfterSevenAttempts) {
    scene.install("Folivant 4.5", {"4.5"}, folivantDir());
    // A folder where the file should go stands for a file that cannot be replaced.
    fs::create_directories(folivantDir() + "/Folivant.exe");
    scene.serveList("7;Folivant 4.5 Module;Folivant.exe;Folivant_4.5;N;M;4.6\n");
    scene.serve("Folivant_4.5/Folivant.exe", "new");
    auto logic = start();
    // The list marks the module as due before the run.
    ASSERT_EQ(logic->pending().size(), 1u);
    tickRows({"Folivant 4.5 Module"});
    scene.prompts.clear();
    logic->OnUpdate();
    const auto boxes = scene.prompts.boxes();
    // One closing notice, six file-in-use prompts and one failure notice.
    ASSERT_EQ(boxes.size(), 1u + 6u + 1u);
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(boxes[i].text, "Folivant.exe" + scene.text(IDS_FILE_IN_USE));
        EXPECT_FALSE(boxes[i].fromMainThread);  // asked by the worker
    }
    EXPECT_EQ(boxes[7].text, scene.text(IDS_UPDATE_FAILED));
    // The final failure notice comes from the main thread, unlike the in-use prompts.
    EXPECT_TRUE(boxes[7].fromMainThread);
    EXPECT_EQ(view.lastSuccess, 0);
    // No temporary copies are left next to the destination.
    std::vector<std::string> left;
    // Only the blocking directory remains in the installation folder.
    for (const auto& e : fs::directory_iterator(folivantDir())) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"Folivant.exe"});
}

TEST_F(DownloadRunTest, FailedDownloadsEndTheRun) {
    scene.install("Folivant 4.5", {"4.5"}, folivantDir());
    scene.serveList("7;Folivant 4.5 Module;Folivant.exe;Folivant_4.5;N;M;4.6\n");
    auto logic = start();
    tickRows({"Folivant 4.5 Module"});

    // The module itself is missing on the server.
    scene.prompts.clear();
    // With no file served the run stops, showing IDS_NO_LIST before the failure notice.
    logic->OnUpdate();
    EXPECT_EQ(scene.prompts.texts(), (std::vector<std::string>{scene.text(IDS_PROGRAMS_CLOSED), scene.text(IDS_NO_LIST),
                                                                 scene.text(IDS_UPDATE_FAILED)}));
    EXPECT_FALSE(fs::exists(folivantDir() + "/Folivant.exe"));

    // Its help is missing: the module is in place, the run still fails.
    fs::create_directories(folivantDir() + "/help");
    // The module file is now served but its help file is not. Because the help folder exists, the
    // help fetch is tried and fails.
    scene.serve("Folivant_4.5/Folivant.exe", "new");
    tickRows({"Folivant 4.5 Module"});
    scene.prompts.clear();
    logic->OnUpdate();
    EXPECT_EQ(scene.prompts.texts(), (std::vector<std::string>{scene.text(IDS_PROGRAMS_CLOSED), scene.text(IDS_NO_LIST),
                                                                 scene.text(IDS_UPDATE_FAILED)}));
    // The module copy stays in place even though the run fails.
    EXPECT_EQ(testpaths::readFile(folivantDir() + "/Folivant.exe"), "new");

    // A module to be registered that is not a module is neither copied nor registered.
    scene.serveList("7;Folivant 4.5 Module;Viewer.so;Folivant_4.5;R;M;4.6\n");
    scene.serve("Folivant_4.5/Viewer.so", "#!/bin/sh\necho not a module\n");
    // The list changed on the server, so it is fetched again before the row is ticked.
    logic->FetchUpdateList();
    tickRows({"Folivant 4.5 Module"});
    scene.prompts.clear();
    logic->OnUpdate();
    EXPECT_EQ(scene.prompts.texts(), (std::vector<std::string>{scene.text(IDS_PROGRAMS_CLOSED), scene.text(IDS_NO_LIST),
                                                                 scene.text(IDS_UPDATE_FAILED)}));
    EXPECT_FALSE(fs::exists(folivantDir() + "/Viewer.so"));
    // No process was spawned, so the registration program never ran.
    EXPECT_TRUE(scene.processes.spawns().empty());
}

TEST_F(DownloadRunTest, SelfUpdateHandsTheNewManagerToSwapling) {
    // The manager's line is not the first due line: the program replaced is still the manager.
    scene.install("Folivant 4.5", {"4.5"}, folivantDir());
    scene.serveList(
        "7;Folivant 4.5 Module;Folivant.exe;Folivant_4.5;N;M;4.6\n"
        "0;Brindlewick Update Manager;x;y;N;M;4.6.0.0\n");
    // Both programs are served at the top level of the server, not under the list's folder field.
    scene.serveCopy("Swapling.exe", updatertest::stubProgram());
    scene.serveCopy("Brindlewick Update Manager.exe", updatertest::stubProgram());  // version 4.6.0.0
    scene.prompts.answer(true);  // string 121: update now
    // Starting the dialog alone runs the self-update: the answered prompt leads straight into a
    // download run without OnUpdate.
    auto logic = start();
    EXPECT_EQ(view.downloadRuns, 1);
    EXPECT_EQ(view.lastSuccess, 1);
    EXPECT_EQ(view.lastRange, 4);
    const std::string swapling = scene.workFolder() + "/Swapling.exe";
    const std::string manager = scene.workFolder() + "/Brindlewick Update Manager.exe";
    ASSERT_TRUE(updatertest::eventually([&] { return stubLog().size() == 1; }));
    // Swapling is started with "u", the new manager's path and the path of the running manager.
    EXPECT_EQ(stubLog()[0], (std::vector<std::string>{swapling, "u", manager, scene.ownPath}));
    const std::vector<std::string> requests = scene.requests();
    ASSERT_GE(requests.size(), 4u);
    // The two downloads come right after the list and history requests.
    EXPECT_EQ((std::vector<std::string>(requests.begin() + 2, requests.begin() + 4)),
              (std::vector<std::string>{"Swapling.exe", "Brindlewick%20Update%20Manager.exe"}));
    // No suite program is touched for a self-update.
    EXPECT_TRUE(scene.processes.terminateCalls.empty());
    EXPECT_TRUE(scene.processes.signals.empty());
}

TEST_F(DownloadRunTest, DownloadedProgramsAreCheckedBeforeTheyRun) {
    struct Case {
        const char* name;
        std::string swapling;  // "" : the stub
        std::string manager;
        std::string listed;
    } cases[] = {
        {"swapling is a script", "#!/bin/sh\ntouch /tmp/owned\n", "", "4.6.0.0"},
        {"manager without version", "", "/bin/true", "4.6.0.0"},
        {"manager older than listed", "", "", "4.7"},
        {"manager missing", "", "-", "4.6.0.0"},
    };
    // Each case builds its own Scene and view, so files served in one case do not carry into the
    // next.
    for (const Case& c : cases) {
        Scene local;
        FakeDialogView v;
        // The listed version is the one the downloaded manager must reach; 4.7 is newer than the
        // stub's 4.6.0.0.
        local.serveList("0;Brindlewick Update Manager;x;y;N;M;" + c.listed + "\n");
        if (c.swapling.empty()) local.serveCopy("Swapling.exe", updatertest::stubProgram());
        else local.serve("Swapling.exe", c.swapling);
        if (c.manager.empty()) local.serveCopy("Brindlewick Update Manager.exe", updatertest::stubProgram());
        else if (c.manager != "-") local.serveCopy("Brindlewick Update Manager.exe", c.manager);
        local.prompts.answer(true);
        CFolivantUpdateDlg logic(local.services, v, false);
        v.logic = &logic;
        logic.OnInitDialog();
        EXPECT_EQ(v.downloadRuns, 1) << c.name;
        EXPECT_EQ(v.lastSuccess, 0) << c.name;
        const std::vector<std::string> texts = local.prompts.texts();
        ASSERT_GE(texts.size(), 3u) << c.name;
        // IDS_NO_LIST and the failure notice are the third-last and second-last prompts; the last
        // prompt is not checked.
        EXPECT_EQ(texts[texts.size() - 3], local.text(IDS_NO_LIST)) << c.name;
        EXPECT_EQ(texts[texts.size() - 2], local.text(IDS_UPDATE_FAILED)) << c.name;
        // Neither downloaded program is started.
        EXPECT_TRUE(local.processes.spawns().empty()) << c.name;
        // No manager file is left in the work folder.
        EXPECT_FALSE(fs::exists(local.workFolder() + "/Brindlewick Update Manager.exe")) << c.name;
    }
}

TEST_F(DownloadRunTest, SetupGoesToSwaplingWithTheManagersPath) {
    scene.install("Folivant 4.5 Form", {"4.5"});
    // The request path below comes from the setup's name, not from the list's x and y fields.
    scene.serveList("5;Folivant 4.5 Form Setup;x;y;N;S;4.6\n");
    scene.serveCopy("Swapling.exe", updatertest::stubProgram());
    scene.serveCopy("Setup/Folivant 4.5 Form.exe", updatertest::stubProgram());
    auto logic = start();
    tickRows({"Folivant 4.5 Form Setup"});
    scene.prompts.clear();
    logic->OnUpdate();
    EXPECT_EQ(view.lastSuccess, 1);
    // The setup is stored in a subfolder named after itself, inside the work folder's Setup
    // folder.
    const std::string setup = scene.workFolder() + "/Setup/Folivant 4.5 Form/Folivant 4.5 Form.exe";
    ASSERT_TRUE(updatertest::eventually([&] { return stubLog().size() == 1; }));
    // Swapling gets "s", the setup's path and the manager's own path.
    EXPECT_EQ(stubLog()[0], (std::vector<std::string>{scene.workFolder() + "/Swapling.exe", "s", setup, scene.ownPath}));
    EXPECT_EQ(scene.requests()[2], "Swapling.exe");
    EXPECT_EQ(scene.requests()[3], "Setup/Folivant%204.5%20Form.exe");
    // The second prompt reports the outcome.
    EXPECT_EQ(scene.prompts.texts()[1], scene.text(IDS_UPDATE_DONE));

    // Swapling that does not start is a failed run, not a completed one.
    scene.processes.refuseSpawn = true;
    tickRows({"Folivant 4.5 Form Setup"});
    scene.prompts.clear();
    logic->OnUpdate();
    // A Swapling that fails to spawn turns the outcome into a failure.
    EXPECT_EQ(view.lastSuccess, 0);
    EXPECT_EQ(scene.prompts.texts()[1], scene.text(IDS_UPDATE_FAILED));
}

TEST_F(DownloadRunTest, RowsChooseWhatTheRunDoes) {
    struct Case {
        std::vector<std::string> rows;
        bool self;
        int setup;                 // -1: none
        std::vector<int> modules;  // module groups chosen
    } cases[] = {
        {{"Folivant 4.5 Module", "Quillory Module", "Unknown"}, false, -1, {1, 5}},
        {{"Brindlewick Common Module", "Quillory Setup", "Folivant 4.5 Module"}, false, 4, {0}},  // the setup ends the walk
        {{"Brindlewick Update Manager", "Folivant 4.5 Module"}, true, -1, {}},
        {{"Folivant 4.5 Free Setup"}, false, 1, {}},
        {{"Folivant 4.5 Demo Module", "Folivant 4.5 Form Module", "Folivant 4.5 Free Module"}, false, -1, {2, 3, 4}},
    };
    for (const Case& c : cases) {
        FakeDialogView v;
        CFolivantUpdateDlg logic(scene.services, v, false);
        // Rows are put straight into the view without fetching a list.
        for (const std::string& r : c.rows) v.rows.push_back({r, "1", "Module", true});
        bool seen = false;
        // beforeRun checks only the selection made from the rows.
        v.beforeRun = [&](CDownloadFiles& files) {
            seen = true;
            EXPECT_EQ(files.selfUpdate, c.self);
            for (int i = 0; i < CDownloadFiles::kSetupCount; ++i) EXPECT_EQ(files.setups[i], i == c.setup) << i;
            for (int i = 0; i < CDownloadFiles::kModuleGroupCount; ++i)
                EXPECT_EQ(files.modules[i], std::find(c.modules.begin(), c.modules.end(), i) != c.modules.end()) << i;
            // Nothing is run: a view that ends the dialog at once.
        };
        // Run against an empty pending list; downloads fail or nothing is due.
        logic.OnUpdate();
        // The selection is made even when the run has nothing to do.
        EXPECT_TRUE(seen) << c.rows[0];
    }
    // Setup index 0 names Folivant_4.5.exe, and index 5 gives an empty name.
    EXPECT_STREQ(CDownloadFiles::SetupFileName(0), "Folivant_4.5.exe");
    EXPECT_STREQ(CDownloadFiles::SetupFolderName(3), "Folivant 4.5 Form");
    EXPECT_STREQ(CDownloadFiles::SetupFileName(5), "");
}

}  // namespace
