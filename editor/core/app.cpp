/*
 * Runs the main program's start-up in a fixed order and carries out the program's own commands.
 * InitInstance starts sockets and OLE, loads the recent files, registers the file type, reads the
 * command line, then either ends after registration work or hands the command to the AppHost,
 * which builds the windows. Registry writes go through setDefault, so a key that cannot be created
 * is skipped without a report. The close prompt and the Save As path share SaveThroughDialog,
 * which judges success by the control's modified flag. Recent-file commands are ids counted up
 * from ID_FILE_MRU_FILE1.
 */
#include "core/app.h"

#include <cstdio>
#include <limits.h>
#include <unistd.h>

#include "core/app_strings.h"
#include "core/commands.h"
#include "core/document.h"
#include "core/main_frame.h"
#include "core/view.h"
#include "platform/paths.h"
#include "viewer/viewer_model.h"

namespace editor {

namespace {

using platform::RegRoot;
using platform::RegStatus;

// For programFile /opt/app/run this gives "/opt/app/run" "%1" with the quotes kept; the shell puts
// the document path in place of %1, and the quotes keep paths with spaces as one argument.
std::string quotedCommand(const std::string& programFile) { return "\"" + programFile + "\" \"%1\""; }

// Writes the key's unnamed default value, creating the key when needed.
void setDefault(const platform::Registry& registry, const std::string& subkey, const std::string& text) {
    platform::RegKey key;
    if (registry.createKey(RegRoot::ClassesRoot, subkey, &key) == RegStatus::Ok) key.setString("", text);
}

// getcwd fails when the folder path does not fit in PATH_MAX + 1 bytes, and an empty string is
// returned then.
std::string currentFolder() {
    std::vector<char> buffer(PATH_MAX + 1);
    if (!::getcwd(buffer.data(), buffer.size())) return std::string();
    return buffer.data();
}

}  // namespace

WendmereApp::WendmereApp(const platform::Registry& registry, Prompts& prompts)
    : registry_(registry), prompts_(prompts), recentFiles_(kRecentFileCount) {}

// Sockets, then OLE, come before any other work, and each failure ends start-up with its own
// message.
WendmereApp::StartResult WendmereApp::InitInstance(AppHost& host, const std::vector<std::string>& args) {
    if (!host.initSockets()) {
        prompts_.message(kStrSocketsInitFailed);
        return StartResult::Failed;
    }
    if (!host.initOle()) {
        prompts_.message(kStrOleInitFailed);
        return StartResult::Failed;
    }
    recentFiles_.load(registry_);

    // The file type is registered on every start, before the command line is read, so an
    // /Unregister start first writes these entries and then deletes them below.
    const std::string programFile = platform::ownExecutablePath();
    RegisterShellFileTypes(programFile);
    commandLine_ = ParseCommandLine(args);

    using SC = CommandLineInfo::ShellCommand;
    // Embedded and automated starts return before RegisterServer, so they never write the server
    // entries.
    if (commandLine_.runEmbedded || commandLine_.runAutomated) return StartResult::NoWindow;
    if (commandLine_.shellCommand == SC::AppUnregister) {
        UnregisterShellFileTypes();
        UnregisterServer();
    } else {
        RegisterServer(programFile);
    }

    // FileNew, FileOpen and FileDDE reach the default case and go on to the windowed start.
    switch (commandLine_.shellCommand) {
    case SC::AppRegister:
    case SC::AppUnregister:
    case SC::FileNothing:
        return StartResult::NoWindow;
    // The print switches are read, but there is no printer to hand the file to: saying so is
    // better than ending as if it had been printed.
    case SC::FilePrint:
    case SC::FilePrintTo:
        std::fprintf(stderr, "%s\n", viewer::kPrintingUnavailable);
        return StartResult::Failed;
    default:
        break;
    }
    // The shell's document opening puts the file into the recent list once it opened.
    if (!host.processShellCommand(commandLine_)) return StartResult::Failed;

    // Placement has to wait until processShellCommand has created the main window.
    host.placeMainWindow(RestoreWindowPlacement(registry_));
    host.loadBarState(kBarStateSection);
    workingFolder_ = currentFolder();
    host.acceptDroppedFiles();
    return StartResult::Running;
}

void WendmereApp::ExitInstance() { recentFiles_.save(registry_); }

void WendmereApp::RegisterShellFileTypes(const std::string& programFile) {
    setDefault(registry_, kDocExtension, kDocFileType);
    setDefault(registry_, kDocFileType, kDocFileTypeName);
    setDefault(registry_, std::string(kDocFileType) + "\\DefaultIcon", programFile + ",1");
    setDefault(registry_, std::string(kDocFileType) + "\\shell\\open\\command", quotedCommand(programFile));
}

void WendmereApp::RegisterServer(const std::string& programFile) {
    const std::string clsidKey = std::string("CLSID\\") + kServerClsid;
    setDefault(registry_, clsidKey, kDocFileTypeName);
    setDefault(registry_, clsidKey + "\\LocalServer32", programFile);
    setDefault(registry_, clsidKey + "\\ProgID", kDocFileType);
    setDefault(registry_, std::string(kDocFileType) + "\\CLSID", kServerClsid);
    setDefault(registry_, std::string("TypeLib\\") + kTypeLibId + "\\1.0", kAppTitle);
    setDefault(registry_, std::string("TypeLib\\") + kTypeLibId + "\\1.0\\0\\linux", programFile);
}

// The file type's own key is deleted whether or not the extension pointed to it.
void WendmereApp::UnregisterShellFileTypes() {
    // The extension is only let go when it still names our file type.
    const std::string current = platform::ReadRegString(registry_, kDocExtension, "", "", RegRoot::ClassesRoot);
    if (current == kDocFileType) registry_.deleteTree(RegRoot::ClassesRoot, kDocExtension);
    registry_.deleteTree(RegRoot::ClassesRoot, kDocFileType);
}

void WendmereApp::UnregisterServer() {
    registry_.deleteTree(RegRoot::ClassesRoot, std::string("CLSID\\") + kServerClsid);
    registry_.deleteTree(RegRoot::ClassesRoot, std::string("TypeLib\\") + kTypeLibId);
}

// A modified flag of 0 closes without asking. Yes goes on to the Save As dialog with no path
// wanted back.
bool WendmereApp::ConfirmClose(COstrel& control) {
    if (control.GetModified() == 0) return true;
    switch (prompts_.askYesNoCancel(kStrDoYouWantToSave)) {
    case Prompts::Answer::Cancel: return false;
    case Prompts::Answer::No: return true;
    case Prompts::Answer::Yes: break;
    }
    return SaveThroughDialog(control, prompts_, nullptr);
}

// An empty chosen path counts as a cancelled dialog. A save has failed while the control still
// reports changes.
bool SaveThroughDialog(COstrel& control, Prompts& prompts, std::string* savedPath) {
    std::string path;
    if (!prompts.chooseSavePath(SaveAsPdfDialog(), &path) || path.empty()) return false;
    control.SaveFileAs(path);
    if (control.GetModified() != 0) {
        prompts.message("The document could not be saved to \"" + path + "\".");
        return false;
    }
    ReportSaveLeftOut(control, prompts, path);
    if (savedPath) *savedPath = path;
    return true;
}

void ReportSaveLeftOut(COstrel& control, Prompts& prompts, const std::string& path) {
    const std::string leftOut = control.LastSaveLeftOut();
    if (leftOut.empty()) return;
    prompts.message("The document was saved as \"" + FileNameOf(path) + "\".\n\n" + leftOut);
}

bool WendmereApp::HasCommand(int id) const {
    switch (id) {
    case ID_APP_ABOUT: case ID_FILE_NEW: case ID_BULK_CONVERSION: case ID_EDIT_PDF_PAGE: case ID_CREATE_PDF: return true;
    default: break;
    }
    // Recent entries are numbered from ID_FILE_MRU_FILE1. With 3 files, ID_FILE_MRU_FILE1 + 2 is a
    // command and ID_FILE_MRU_FILE1 + 3 is not.
    const int index = id - ID_FILE_MRU_FILE1;
    return index >= 0 && index < static_cast<int>(recentFiles_.files().size());
}

bool WendmereApp::OnCommand(int id) {
    switch (id) {
    case ID_APP_ABOUT: OnAppAbout(); return true;
    case ID_FILE_NEW:
        if (frame_) frame_->OnFileNew();
        return true;
    // opener_ is never null, since setShellOpener falls back to platformOpener_.
    case ID_BULK_CONVERSION: OnBulkConversion(registry_, *opener_, prompts_); return true;
    case ID_EDIT_PDF_PAGE: OnEditPdfPage(registry_, *opener_, prompts_); return true;
    case ID_CREATE_PDF: OnCreatePdf(); return true;
    default: break;
    }
    if (!HasCommand(id)) return false;
    OnOpenRecentFile(id - ID_FILE_MRU_FILE1);
    return true;
}

void WendmereApp::OnAppAbout() {
    if (!frame_) return;
    const std::string none;
    // Without a view, both version texts are empty.
    frame_->dialogs().about(view_ ? view_->controlVersion() : none, view_ ? view_->libraryVersion() : none);
}

void WendmereApp::OnOpenRecentFile(int index) {
    if (!frame_ || index < 0 || index >= static_cast<int>(recentFiles_.files().size())) return;
    // The path is copied, not referenced, because opening the file can change the list.
    const std::string path = recentFiles_.files()[index];
    const CMainFrame::OpenResult result = frame_->OpenDocumentFile(path);
    if (result == CMainFrame::OpenResult::Unreadable || result == CMainFrame::OpenResult::Refused) {
        // The list may have moved while the file was tried; the entry is found by its path.
        const auto& files = recentFiles_.files();
        // After a removal, i-- checks again the entry that moved into slot i, so every copy of the
        // path leaves the list.
        for (int i = 0; i < static_cast<int>(files.size()); ++i)
            if (files[i] == path) recentFiles_.remove(i--);
    }
}

void WendmereApp::SaveWindowPlacement(WindowState state, const WindowRect& rect) {
    editor::SaveWindowPlacement(registry_, state, rect);
}

}  // namespace editor
