// Quenlow.exe FILE: the context menu's "Create PDF..." for one file. It asks where to save the
// PDF file, proposing the file's name with ".pdf" in the file's own folder, and makes it through
// the main program's Create PDF steps (the image library, or printing to PostScript and the
// converter; the program's document information; the watermark). A failure is told in a
// message box. The exit status is 0 when the PDF file was written, 1 when it was not (a failure
// or a cancelled dialog), 2 for a wrong command line.
#include <wx/app.h>
#include <wx/utils.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/app_strings.h"
#include "core/create_pdf.h"
#include "core/document.h"
#include "platform/ending.h"
#include "platform/leftovers.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "ui/wx_prompts.h"

namespace {

// The menu command that started it.
constexpr const char* kSaveTitle = "Create PDF";

std::string currentFolder() {
    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    return error ? std::string(".") : cwd.string();
}

// The file named on the command line. The toolkit never sees it: it would take a file named
// like one of its own options ("--display=...", "--name=...") as that option.
std::string g_source;

class QuenlowApp : public wxApp {
public:
    bool OnInit() override {
        SetAppDisplayName(editor::kAppTitle);
        source_ = g_source;
        return true;
    }

    int OnRun() override {
        // The folder it was started in, as the main program keeps its start-up folder.
        const std::string workingFolder = currentFolder();
        std::error_code error;
        const std::string source = std::filesystem::absolute(source_, error).lexically_normal().string();
        editor::ui::WxPrompts prompts;
        // A file that cannot be read is told before anything is asked.
        if (const std::string why = editor::UnreadableReason(source); !why.empty()) {
            prompts.message(editor::CreateFailedText(source + ": " + why));
            return 1;
        }
        editor::FileDialogSpec save = editor::CreatePdfSaveDialog(source);
        save.title = kSaveTitle;
        save.initialDir = platform::folderOf(source);
        std::string target;
        if (!prompts.chooseSavePath(save, &target) || target.empty()) return 1;

        const platform::Registry registry = platform::Registry::fromEnvironment();
        // No viewer here: nothing is saved before the stamp, nothing opened after.
        const editor::CreatePdfJob job{registry, prompts, editor::CreatePdfServices(),
                                       editor::WatermarkImagePath(workingFolder, platform::ownExecutablePath())};
        wxBusyCursor busy;
        return editor::CreatePdfFile(job, source, target) ? 0 : 1;
    }

private:
    std::string source_;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(QuenlowApp);

int main(int argc, char** argv) {
    if (argc != 2 || !argv[1][0]) {
        std::fprintf(stderr, "usage: Quenlow.exe FILE\n");
        return 2;
    }
    g_source = argv[1];
    // Ended by SIGTERM, SIGINT or SIGHUP, a conversion under way leaves nothing behind.
    platform::endConvertersOnSignals();
    // What earlier runs killed outright left in the temporary folder.
    platform::removeSuiteLeftovers();
    // The toolkit gets the program's name alone. wx reports -1 when it cannot start (no
    // display to show the dialog on).
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    const int status = wxEntry(toolkitArgc, toolkitArgv);
    return status < 0 ? 1 : status;
}
