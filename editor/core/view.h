// The main program's only view: it forwards the menu and toolbar commands to the viewer control,
// keeps the check marks in step with the control, fills the page and zoom boxes, opens and saves
// documents through the control, and asks whether to save before a document is replaced or the
// program ends.
#pragma once

#include <string>

#include "core/ostrel.h"
#include "core/prompts.h"
#include "platform/registry.h"
#include "viewer/ostrel_control.h"

namespace editor {

class CMainFrame;
class CWendmereDoc;
class WendmereApp;

// What the command bars show for a command.
struct CommandState {
    bool enabled = false;
    bool checked = false;
};

// The zoom steps: larger gives the next step up (at most 64, at least 0.0625), smaller the next
// step down (at least 0.01). A factor between steps moves to the neighbouring step; one outside
// the table stays where it is before those limits apply.
double ZoomStep(double factor, bool larger);
// "3 of 10" (1-based page), or "" without pages; the same in every locale.
std::string PageBoxText(int currentPage, int pageCount);
// "150.00 %" for the factor 1.5; the same in every locale.
std::string ZoomBoxText(double zoom);

class CWendmereView : public viewer::OstrelEvents {
public:
    // Theme indexes: 0 Whidbey, 1 Office XP, 2 Windows XP, 3 Office 2003.
    static constexpr int kInitialTheme = 2;
    static constexpr int kNoticeTimer = 101;
    static constexpr int kNoticeDelayMs = 300;

    CWendmereView(WendmereApp& app, CMainFrame& frame, CWendmereDoc& document, COstrel& control,
                  Prompts& prompts, const platform::Registry& registry);

    enum class OpenOutcome { Opened, Cancelled, Failed };

    // Registers the view, hands the stamp folder to the control, keeps the control's versions,
    // and opens the document's path (or, without one, starts the frame's notice timer and
    // gives Opened).
    OpenOutcome OnInitialUpdate();

    // The command table: true when the view handles id (whatever the guard then decides). A
    // command the control cannot carry out does nothing.
    bool OnCommand(int id);
    bool HasCommand(int id) const;
    // False when what id asks of the control is a call the control does not carry out: the
    // command bars then show it disabled, as not available. Commands that ask nothing of the
    // control are available.
    bool CommandAvailable(int id);
    // False for the commands that act on the open document (saving, turning, zooming, fitting,
    // moving between pages, the hand and zoom tools) while none is open: they would leave the
    // window as it is, or change only the zoom box, so the command bars show them disabled until
    // a document opens.
    bool CommandReady(int id);
    // The update handlers: true when the view has one for id, with the state it gives.
    bool UpdateCommandUI(int id, CommandState* state);

    // Opens path in the control (initial update, Create PDF). When the save prompt is
    // cancelled or the control does not open the file, the view's and the document's paths
    // stay as they were (and the control keeps showing what it showed).
    OpenOutcome OpenDocumentFile(const std::string& path);

    // The commands with something to tell their caller.
    void OnFileOpen();
    // True when the document was saved; it is then the file written.
    bool OnFileSaveAs();
    void OnAppExit();
    void OnHelpUserGuide();

    // The user messages relayed by the frame; each returns 1.
    long OnGoToPage(long page);
    long OnSetZoomPercent(long percent);
    long OnSaveRequest();
    long OnQueryModified();

    // The control's events (also the page and zoom box refreshes).
    void OnPageChanged() override;
    void OnZoomChanged() override;

    const std::string& path() const { return path_; }
    const std::string& controlVersion() const { return controlVersion_; }
    const std::string& libraryVersion() const { return libraryVersion_; }
    int themeIndex() const { return theme_; }
    double storedZoom() const { return zoom_; }
    COstrel& control() { return control_; }

private:
    // Asks "Do you want to save?" when the control's document has unsaved changes. False when
    // the user cancelled, also by cancelling the Save As that Yes starts or when that save
    // failed: what the user asked to keep is never dropped.
    bool SavePrompt(bool onlyWithDocument);
    bool guarded() { return control_.IsDocumentOpen() != 0; }
    void setTool(int tool);
    void setLayout(int layout, bool fitPageFirst);
    void setTheme(int index, int kitTheme);
    void OnZoomIn();
    void OnZoomOut();
    void OnFileSave();
    void afterOpen();

    WendmereApp& app_;
    CMainFrame& frame_;
    CWendmereDoc& document_;
    COstrel& control_;
    Prompts& prompts_;
    const platform::Registry& registry_;

    std::string path_;
    int annotations_ = 0;
    int leftPane_ = 0;
    viewer::I2 rotation_ = 0;
    int currentPage_ = 0;
    double zoom_ = 0;
    int theme_ = kInitialTheme;
    std::string controlVersion_;
    std::string libraryVersion_;
};

}  // namespace editor
