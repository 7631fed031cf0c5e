// The update manager's program: one modal main dialog; the program ends when it closes.
#include <vector>
#include <wx/app.h>

#include "core/processes.h"
#include "core/server.h"
#include "ui/main_dialog.h"

namespace updater::ui {

class CFolivantUpdateApp : public wxApp {
public:
    // wx's own command-line parsing is not used: the file argument "update" is ours.
    bool OnInit() override { return true; }
    int OnRun() override { return InitInstance(); }

    int InitInstance() {
        const platform::Registry registry = platform::Registry::fromEnvironment();
        Services services;
        services.registry = &registry;
        services.processes = &SystemProcesses();
        services.serverUrl = ReadServerUrl(registry);
        services.language = platform::uiLanguage();

        std::vector<std::string> arguments;
        for (int i = 1; i < argc; ++i) arguments.push_back(argv[i].ToStdString(wxConvUTF8));

        UpdateMainDialog dialog(nullptr, services, IsAutomaticMode(arguments));
        SetTopWindow(&dialog);
        if (dialog.InitLogic()) dialog.ShowModal();
        SetTopWindow(nullptr);
        return dialog.exiting() ? dialog.exitCode() : 0;
    }
};

}  // namespace updater::ui

wxIMPLEMENT_APP(updater::ui::CFolivantUpdateApp);
