// Smoke tests of the update manager's windows under a real (virtual) display: the main dialog
// filled from a loopback server, a modal download run driven by the dialog's own timer with the
// worker's boxes handed to the user-interface thread, and the real program's single-instance
// rule. One test leaves a screenshot of the main dialog in the build folder.
#include <gtest/gtest.h>

#include <set>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include "gui_support.h"
#include "wm_support.h"
#include "wx_environment.h"
#include "../fakes.h"
#include "ui/main_dialog.h"
#include "ui/wx_prompts.h"

using namespace updater;
using updatertest::Scene;

namespace {

namespace fs = std::filesystem;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new wxtest::Environment("updater_gui_tests"));

#define REQUIRE_DISPLAY() \
    if (!wxtest::ready()) GTEST_SKIP() << "no display"

void pump(int rounds = 30) {
    for (int i = 0; i < rounds; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
}

class Gui : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        scene = std::make_unique<Scene>();
        scene->install("Folivant 4.5", {"4.5"}, folivantDir());
        scene->install("Quillory", {"1.0"});
        fs::create_directories(folivantDir() + "/help");
        scene->serveList(
            "2;Folivant 4.5 Setup;x;Folivant_4.5;N;S;4.5\n"
            "6;Quillory Setup;x;Quillory;N;S;2.0\n"
            "7;Folivant 4.5 Module;Folivant.exe;Folivant_4.5;N;M;4.6.1.0\n"
            "7;Folivant 4.5 Module;Corvale.exe;Folivant_4.5;N;M;4.6.1.0\n");
        scene->serve("history_e.txt", "4.6.1.0 Faster page display\r\n4.6.0.0 Merge keeps bookmarks\r\n");
        scene->serve("Folivant_4.5/Folivant.exe", "new program");
        scene->serve("Folivant_4.5/Corvale.exe", "new converter");
        scene->serve("Folivant_4.5/User Guide.pdf", "%PDF guide");
    }
    std::string folivantDir() const { return scene->root + "/opt/Folivant 4.5"; }

    std::unique_ptr<Scene> scene;
};

TEST_F(Gui, MainDialogShowsTheDueProducts) {
    ui::UpdateMainDialog dialog(nullptr, scene->services, false);
    ASSERT_TRUE(dialog.InitLogic());
    wxListCtrl* list = dialog.productList();
    ASSERT_EQ(list->GetColumnCount(), 3);
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT);
    list->GetColumn(1, column);
    EXPECT_EQ(column.GetText(), "Version");
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(0, 0), "Quillory Setup");
    EXPECT_EQ(list->GetItemText(0, 2), "Setup");
    EXPECT_EQ(list->GetItemText(1, 0), "Folivant 4.5 Module");
    EXPECT_EQ(list->GetItemText(1, 1), "4.6.1.0");
    EXPECT_EQ(list->GetItemText(1, 2), "Module");
    EXPECT_NE(dialog.history()->GetValue().Find("4.6.1.0 Faster page display\n"), wxNOT_FOUND);
    EXPECT_EQ(dialog.history()->GetValue().Find('\r'), wxNOT_FOUND);

    dialog.Show();
    pump();
    // Ticking through the control reaches the logic: a module alone is simply ticked; a setup
    // next to it asks whether to take the setup alone, and No leaves it unticked.
    list->CheckItem(1, true);
    pump(3);
    EXPECT_TRUE(list->IsItemChecked(1));
    EXPECT_TRUE(scene->prompts.boxes().empty());
    list->CheckItem(0, true);
    pump(3);
    EXPECT_EQ(scene->prompts.texts(), std::vector<std::string>{"Quillory Setup" + scene->text(IDS_EXCLUSIVE_OFFERED)});
    EXPECT_FALSE(list->IsItemChecked(0));
    EXPECT_TRUE(list->IsItemChecked(1));

    // A picture of the dialog, for people to look at.
    const wxRect r(dialog.GetScreenPosition(), dialog.GetSize());
    wxBitmap shot(r.width, r.height, 24);
    {
        wxScreenDC screen;
        wxMemoryDC memory(shot);
        memory.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
    }
    const wxImage image = shot.ConvertToImage();
    const std::string file = std::string(FOLIVANT_BIN_DIR) + "/../updater_main_dialog.png";
    EXPECT_TRUE(image.SaveFile(wxString::FromUTF8(file), wxBITMAP_TYPE_PNG));
    std::set<unsigned long> colours;
    for (int y = 0; y < image.GetHeight(); y += 4)
        for (int x = 0; x < image.GetWidth(); x += 4)
            colours.insert((image.GetRed(x, y) << 16) | (image.GetGreen(x, y) << 8) | image.GetBlue(x, y));
    EXPECT_GT(colours.size(), 4u) << "the screenshot shows nothing";
    dialog.Hide();
}

TEST_F(Gui, WithoutRightsTheHeadingSaysSoAndUpdateIsDisabled) {
    // A file where the work folder's parent should be: the folder cannot be made.
    fs::create_directories(scene->root + "/var/lib");
    testpaths::writeFile(scene->root + "/var/lib/Brindlewick", "");
    ui::UpdateMainDialog dialog(nullptr, scene->services, false);
    ASSERT_TRUE(dialog.InitLogic());
    EXPECT_EQ(scene->prompts.texts(), std::vector<std::string>{kAdminRightsNeeded});
    dialog.Show();
    pump();
    EXPECT_EQ(dialog.heading()->GetLabel().utf8_string(), kAdminRightsNeeded);
    EXPECT_FALSE(dialog.updateButton()->IsEnabled());
    EXPECT_EQ(dialog.productList()->GetItemCount(), 0);
    // The whole line shows, none of it cut off by the old text's width.
    EXPECT_GE(dialog.heading()->GetSize().x, dialog.heading()->GetBestSize().x);
    wxtest::screenshot(&dialog, "updater-without-rights.png");
    dialog.Hide();
}

// After a list that could not be fetched the dialog offers nothing: its heading says why, and
// Update, pressed with the real pointer under a window manager, is disabled and says nothing.
TEST_F(Gui, AfterAFailedListTheHeadingSaysSoAndUpdateIsDisabled) {
    if (!wmtest::toolsPresent()) GTEST_SKIP() << "openbox or xdotool is not installed";
    wmtest::WindowManager wm;
    ASSERT_TRUE(wm.start()) << "openbox did not take the screen";
    fs::remove(scene->served + "/Update/update.txt");
    ui::UpdateMainDialog dialog(nullptr, scene->services, false);
    ASSERT_TRUE(dialog.InitLogic());
    EXPECT_EQ(scene->prompts.texts(), std::vector<std::string>{scene->text(IDS_NO_LIST)});
    scene->prompts.clear();
    dialog.Show();
    ASSERT_TRUE(wxtest::pumpUntil([&] { return dialog.IsShownOnScreen() && dialog.IsActive(); }, 30000));
    EXPECT_EQ(dialog.heading()->GetLabel().utf8_string(), kListUnreadable);
    EXPECT_FALSE(dialog.updateButton()->IsEnabled());
    EXPECT_EQ(dialog.productList()->GetItemCount(), 0);
    EXPECT_GE(dialog.heading()->GetSize().x, dialog.heading()->GetBestSize().x);
    wmtest::clickCentre(dialog.updateButton());
    wmtest::settle(20);
    EXPECT_TRUE(scene->prompts.boxes().empty()) << scene->prompts.texts().front();
    wxtest::screenshot(&dialog, "updater-list-unreadable.png");

    // Once the list can be read again, the next fetch offers the update.
    scene->serveList("7;Folivant 4.5 Module;Folivant.exe;Folivant_4.5;N;M;4.6.1.0\n");
    dialog.logic().FetchUpdateList();
    pump(3);
    EXPECT_EQ(dialog.heading()->GetLabel().utf8_string(), DialogString(DialogText::ProductsCanBeUpdated, platform::UiLanguage::English));
    EXPECT_TRUE(dialog.updateButton()->IsEnabled());
    EXPECT_EQ(dialog.productList()->GetItemCount(), 1);
    dialog.Hide();
}

TEST_F(Gui, DownloadDialogFollowsTheWorkerAndEnds) {
    // The worker's boxes go through the real hand-over to the user-interface thread.
    std::vector<std::pair<std::string, bool>> workerBoxes;
    ui::WxPrompts workerPrompts(nullptr, [&](const wxString& text, const wxString&, long, wxWindow* parent) {
        workerBoxes.emplace_back(text.ToStdString(wxConvUTF8), wxIsMainThread() && parent == nullptr);
        return wxOK;
    });
    scene->services.workerPrompts = &workerPrompts;
    fs::create_directories(folivantDir() + "/Corvale.exe");  // cannot be replaced

    ui::UpdateMainDialog dialog(nullptr, scene->services, false);
    ASSERT_TRUE(dialog.InitLogic());
    dialog.Show();
    dialog.productList()->CheckItem(1, true);
    pump(3);
    scene->prompts.clear();
    dialog.logic().OnUpdate();  // runs the download dialog modally until its timer ends it

    EXPECT_EQ(testpaths::readFile(folivantDir() + "/Folivant.exe"), "new program");
    EXPECT_EQ(testpaths::readFile(folivantDir() + "/help/User Guide.pdf"), "%PDF guide");
    ASSERT_EQ(workerBoxes.size(), 6u);
    for (const auto& [text, onUiThread] : workerBoxes) {
        EXPECT_EQ(text, "Corvale.exe" + scene->text(IDS_FILE_IN_USE));
        EXPECT_TRUE(onUiThread);
    }
    EXPECT_EQ(scene->prompts.texts(),
              (std::vector<std::string>{scene->text(IDS_PROGRAMS_CLOSED), scene->text(IDS_UPDATE_FAILED)}));
    // The list was fetched again afterwards.
    EXPECT_EQ(dialog.productList()->GetItemCount(), 2);
    dialog.Hide();
}

TEST(Program, ASecondCopyEndsWithExitCode1) {
    REQUIRE_DISPLAY();
    // A running copy: any program under the manager's file name.
    const std::string dir = testpaths::tempDir();
    const std::string running = dir + "/" + kManagerProgram;
    fs::copy_file("/bin/sleep", running);
    const platform::SpawnResult first = platform::spawnProcess({running, "60"});
    ASSERT_TRUE(first.started);
    ASSERT_TRUE(updatertest::eventually([&] { return platform::processName(first.pid) == kManagerProgram; }));

    // Should the rule fail, the program would ask this loopback server, and nothing else.
    testhttp::LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    const std::string registryDir = testpaths::tempDir();
    {
        platform::Registry registry(platform::RegistryFiles{registryDir + "/HKLM.reg", registryDir + "/HKCU.reg"});
        platform::RegKey key;
        ASSERT_EQ(registry.createKey(platform::RegRoot::LocalMachine, "SOFTWARE\\Brindlewick\\Update Manager", &key),
                  platform::RegStatus::Ok);
        ASSERT_EQ(key.setString("Server", server.url("/Update/")), platform::RegStatus::Ok);
    }
    ::setenv("BRINDLEWICK_REGISTRY_DIR", registryDir.c_str(), 1);
    platform::SpawnOptions options;
    options.wait = true;
    options.timeoutMs = 60000;
    const platform::SpawnResult second = platform::spawnProcess({testpaths::bin(kManagerProgram)}, options);
    ::unsetenv("BRINDLEWICK_REGISTRY_DIR");
    EXPECT_TRUE(platform::terminateProcess(first.pid, kManagerProgram));

    ASSERT_TRUE(second.started);
    EXPECT_FALSE(second.timedOut);
    EXPECT_TRUE(second.exited);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(server.requestTargets().empty());
}

}  // namespace
