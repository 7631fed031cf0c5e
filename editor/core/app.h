// The main program's application object: start-up in the framework's order, the run-time state
// other parts read (working folder, start-up cancel flag, recent files), the shell registration
// of the PDF file type and the document server, and the close-time save prompt.
#pragma once

#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/create_pdf.h"
#include "core/launchers.h"
#include "core/ostrel.h"
#include "core/prompts.h"
#include "core/recent_files.h"
#include "core/window_placement.h"
#include "platform/registry.h"

namespace editor {

class CMainFrame;
class CWendmereView;

// What the windowing shell does for start-up.
class AppHost {
public:
    virtual ~AppHost() = default;
    // Socket and OLE start-up; false ends the program with the matching message.
    virtual bool initSockets() { return true; }
    virtual bool initOle() { return true; }
    // Creates the document, the main frame and the view (shown), and opens the file of a
    // FileOpen command. False ends start-up.
    virtual bool processShellCommand(const CommandLineInfo& info) = 0;
    // Maximises the shown window or moves it to the rectangle.
    virtual void placeMainWindow(const PlacementDecision& decision) = 0;
    // Loads the command-bar layout saved under section.
    virtual void loadBarState(const std::string& section) {}
    // Lets the window take files dropped on it.
    virtual void acceptDroppedFiles() {}
};

// The Save As dialog, then the control saves there. False when the dialog was cancelled or the
// control still reports unsaved changes (a message says so); *savedPath gets the path.
bool SaveThroughDialog(COstrel& control, Prompts& prompts, std::string* savedPath);
// After a save to path: what the control says the file was written without (pages left out,
// objects written as null), in a message, so that a file shorter than its document is never
// taken for whole. Nothing when the file holds everything.
void ReportSaveLeftOut(COstrel& control, Prompts& prompts, const std::string& path);

class WendmereApp {
public:
    enum class StartResult {
        Failed,     // start-up failed: the program ends with a failure status
        NoWindow,   // the command was carried out without a window (registration, embedding, print)
        Running,    // the main window is up: run the message loop
    };

    WendmereApp(const platform::Registry& registry, Prompts& prompts);

    // args excludes the program name.
    StartResult InitInstance(AppHost& host, const std::vector<std::string>& args);
    // The framework's exit work: the recent-file list is written.
    void ExitInstance();

    const CommandLineInfo& commandLine() const { return commandLine_; }
    const platform::Registry& registry() const { return registry_; }
    Prompts& prompts() { return prompts_; }
    const std::string& workingFolder() const { return workingFolder_; }
    RecentFileList& recentFiles() { return recentFiles_; }
    bool IsCancelled() const { return cancelled_ != 0; }
    void SetCancelled(bool cancelled) { cancelled_ = cancelled ? 1 : 0; }

    // The shell file type and the document server in the registry (HKEY_CLASSES_ROOT), and
    // their removal. programFile is the path the entries start. Failures are not reported.
    void RegisterShellFileTypes(const std::string& programFile);
    void RegisterServer(const std::string& programFile);
    void UnregisterShellFileTypes();
    void UnregisterServer();

    // Before the program ends: when the control's document has unsaved changes, asks "Do you
    // want to save?" with Yes, No, Cancel. Yes runs the Save As dialog and saves. Returns
    // whether the program may close: Cancel, a cancelled Save As dialog and a failed save keep
    // it open, so changes are never dropped after the user asked to keep them.
    bool ConfirmClose(COstrel& control);

    // The main window's destruction: the placement goes to the product key.
    void SaveWindowPlacement(WindowState state, const WindowRect& rect);

    // The main frame and the view, as the framework knows them (the view registers itself at
    // its initial update; Create PDF opens its result through it).
    void setMainFrame(CMainFrame* frame) { frame_ = frame; }
    CMainFrame* mainFrame() const { return frame_; }
    void setView(CWendmereView* view) { view_ = view; }
    CWendmereView* view() const { return view_; }
    // Opens program files and documents for the launchers and the user guide.
    void setShellOpener(ShellOpener* opener) { opener_ = opener ? opener : &platformOpener_; }
    ShellOpener& shellOpener() { return *opener_; }
    // The real opener, for the window shell to give it the way to the user-interface thread.
    PlatformShellOpener& platformShellOpener() { return platformOpener_; }

    // The application's commands: About, new document, the recent files, the sibling programs.
    bool OnCommand(int id);
    bool HasCommand(int id) const;
    void OnAppAbout();
    // Opens recent entry index; an entry that fails to open leaves the list.
    void OnOpenRecentFile(int index);

    // Command 32831: a document or an image chosen by the user becomes a new PDF file with the
    // program's document information and the watermark, opened in the viewer. A cancelled
    // dialog or a failure sets the start-up cancel flag; success clears it.
    void OnCreatePdf();
    // Stamps the watermark image of the start-up folder (or, missing there, of the program's
    // folder) on every page of the PDF file target. The file is replaced only when the stamped
    // copy was written; otherwise it stays as it was.
    void StampWatermark(const std::string& target);
    // The command's outside steps (tests and the window shell set them).
    void setCreatePdfServices(const CreatePdfServices& services) { createServices_ = services; }
    const CreatePdfServices& createPdfServices() const { return createServices_; }

private:
    const platform::Registry& registry_;
    Prompts& prompts_;
    CommandLineInfo commandLine_;
    std::string workingFolder_;
    RecentFileList recentFiles_;
    unsigned char cancelled_ = 0;
    CMainFrame* frame_ = nullptr;
    CWendmereView* view_ = nullptr;
    PlatformShellOpener platformOpener_;
    ShellOpener* opener_ = &platformOpener_;
    CreatePdfServices createServices_;
};

}  // namespace editor
