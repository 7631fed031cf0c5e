// Folivant.exe: the main program's entry.
#include <wx/app.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/app_strings.h"
#include "platform/ending.h"
#include "platform/leftovers.h"
#include "platform/registry.h"
#include "ui/wx_host.h"
#include "ui/wx_prompts.h"

namespace {

// The command line's arguments after the program's name. The toolkit never sees them: it would
// take a file named like one of its own options ("--display=...", "--name=...") as that option.
std::vector<std::string> g_arguments;

class FolivantApp : public wxApp {
public:
    bool OnInit() override {
        SetAppDisplayName(editor::kAppTitle);
        registry_ = std::make_unique<platform::Registry>(platform::Registry::fromEnvironment());
        app_ = std::make_unique<editor::WendmereApp>(*registry_, prompts_);
        host_ = std::make_unique<editor::ui::WxHost>(*app_, *registry_, prompts_);
        switch (app_->InitInstance(*host_, g_arguments)) {
        case editor::WendmereApp::StartResult::Running:
            prompts_.setParent(host_->frame());
            SetTopWindow(host_->frame());
            return true;
        case editor::WendmereApp::StartResult::NoWindow:
            // The command is done; no client can ask this program for an object on this system,
            // so there is nothing to wait for.
            noWindow_ = true;
            return true;
        case editor::WendmereApp::StartResult::Failed:
            break;
        }
        failed_ = true;
        return false;
    }
    int OnExit() override {
        if (app_ && !failed_) app_->ExitInstance();
        return wxApp::OnExit();
    }
    int OnRun() override { return noWindow_ ? 0 : wxApp::OnRun(); }

private:
    std::unique_ptr<platform::Registry> registry_;
    editor::ui::WxPrompts prompts_;
    std::unique_ptr<editor::WendmereApp> app_;
    std::unique_ptr<editor::ui::WxHost> host_;
    bool failed_ = false;
    bool noWindow_ = false;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(FolivantApp);

// A start-up that fails (wx reports -1) ends the program with status 1.
int main(int argc, char** argv) {
    g_arguments.assign(argv + 1, argv + argc);
    // Ended by SIGTERM, SIGINT or SIGHUP, a conversion under way leaves nothing behind.
    platform::endConvertersOnSignals();
    // What earlier runs killed outright left in the temporary folder.
    platform::removeSuiteLeftovers();
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    const int status = wxEntry(toolkitArgc, toolkitArgv);
    return status < 0 ? 1 : status;
}
