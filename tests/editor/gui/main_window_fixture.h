// The main window started the way the program starts, with a registry of its own and the
// frame placed at a fixed rectangle, so that screenshots and positions do not depend on the
// display's size; message boxes and file dialogs go to the dialog hook.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <wx/textctrl.h>

#include "core/app_strings.h"
#include "core/commands.h"
#include "gui_support.h"
#include "paths.h"
#include "ui/main_frame.h"
#include "ui/wx_host.h"
#include "ui/wx_prompts.h"

namespace editortest {

inline std::string corpusFile(const char* name) { return testpaths::corpusDir() + "/" + name; }

// A checker's output (standard output and error); a failing run's text starts with its status.
inline std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        const int status = pclose(p);
        if (status != 0) out = "exit " + std::to_string(status) + ": " + out;
    }
    return out;
}

using namespace editor;
using platform::RegKey;
using platform::RegRoot;
using platform::RegStatus;

// Stores the main window's placement in the product key: not maximised, at this rectangle.
inline void storePlacement(const platform::Registry& registry, int x0, int y0, int x1, int y1) {
    RegKey product;
    ASSERT_EQ(registry.createKey(RegRoot::LocalMachine, kProductKey, &product), RegStatus::Ok);
    product.setDword("WS_MAXIMIZED", 0);
    for (const auto& [name, value] : {std::pair{"WPOS_X0", x0}, {"WPOS_Y0", y0}, {"WPOS_X1", x1}, {"WPOS_Y1", y1}})
        product.setDword(name, static_cast<std::uint32_t>(value));
}

// Ends one of the program's own dialogs with Cancel as soon as its modal loop runs.
inline void cancelDialog(wxDialog* dialog) {
    dialog->CallAfter([dialog] {
        if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
    });
}

// The program's start-up with a registry of its own, a frame placed at a fixed rectangle so
// that screenshots and positions do not depend on the display's size.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        if (!std::filesystem::is_directory(testpaths::corpusDir())) GTEST_SKIP() << "no corpus at " << testpaths::corpusDir();
        dir = testpaths::tempDir();
        registry = std::make_unique<platform::Registry>(platform::RegistryFiles{dir + "/HKLM.reg", dir + "/HKCU.reg"});
        storePlacement(*registry, 0, 0, 1100, 800);
        // An empty start brings up the start dialog after 300 ms; a test that does not look
        // at the program's own dialogs has them cancelled as they come up.
        hook.onDialog = cancelDialog;
    }

    void TearDown() override {
        close();
        pump(5);
    }

    ui::MainFrame* start(const std::vector<std::string>& args) {
        app = std::make_unique<WendmereApp>(*registry, prompts);
        host = std::make_unique<ui::WxHost>(*app, *registry, prompts);
        EXPECT_EQ(app->InitInstance(*host, args), WendmereApp::StartResult::Running);
        frame = host->frame();
        if (frame) prompts.setParent(frame);
        wxtest::pumpUntil([&] { return frame && frame->IsShownOnScreen(); });
        wxtest::pump(20);
        return frame;
    }
    void close() {
        if (!frame) return;
        frame->Close(true);
        wxtest::pump(5);
        frame = nullptr;
        if (app) app->ExitInstance();
    }
    static void pump(int rounds) { wxtest::pump(rounds); }

    // A command as the menu (or a toolbar button, through its bar) sends it.
    void command(int id, wxWindow* source = nullptr) {
        wxCommandEvent event(wxEVT_MENU, frame->wxId(id));
        wxWindow* target = source ? source : frame;
        event.SetEventObject(target);
        target->GetEventHandler()->ProcessEvent(event);
        frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        pump(3);
    }
    void enter(wxTextCtrl* box, const char* text) {
        box->ChangeValue(text);
        wxCommandEvent event(wxEVT_TEXT_ENTER, box->GetId());
        event.SetEventObject(box);
        event.SetString(text);
        box->GetEventHandler()->ProcessEvent(event);
        pump(3);
    }
    viewer::ViewerModel& model() { return frame->viewerPanel()->model(); }
    // Every button of the seven toolbars in order (the page and zoom boxes aside), with its bar
    // and its command.
    void forEachButton(const std::function<void(wxAuiToolBar* bar, wxAuiToolBarItem* item, int id)>& visit) {
        for (int b = 0; b < ui::MainFrame::kBarCount; ++b) {
            wxAuiToolBar* bar = frame->bar(b);
            for (int t = 0; t < static_cast<int>(bar->GetToolCount()); ++t) {
                wxAuiToolBarItem* item = bar->FindToolByIndex(t);
                const int id = frame->ids().fromToolkit(item->GetId());
                if (id != ID_PAGE_EDIT && id != ID_ZOOM_EDIT) visit(bar, item, id);
            }
        }
    }

    std::string dir;
    std::unique_ptr<platform::Registry> registry;
    ui::WxPrompts prompts;
    wxtest::DialogHook hook;
    std::unique_ptr<WendmereApp> app;
    std::unique_ptr<ui::WxHost> host;
    ui::MainFrame* frame = nullptr;
};

}  // namespace editortest
