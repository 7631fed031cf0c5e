// The main window's logic: the document-modified flag, the relay of the program's four user
// messages to the view, the command routing (frame, then view, then application), the notice
// and start dialogs after an empty start, the merge command, the close prompt, and the opening
// of documents named on the command line, in the recent list or dropped on the window.
#pragma once

#include <string>

#include "core/view.h"
#include "platform/registry.h"

namespace editor {

class CWendmereDoc;
class WendmereApp;

// What the window system does for the frame.
class FrameShell {
public:
    virtual ~FrameShell() = default;
    virtual void setPageBoxText(const std::string& text) = 0;
    // Makes the page box wide enough for widest (the text of the last page), so that no page's
    // text is cut; it never becomes narrower than its first size.
    virtual void fitPageBox(const std::string& /*widest*/) {}
    virtual void setZoomBoxText(const std::string& text) = 0;
    // A one-shot timer; its expiry comes back as CMainFrame::OnTimer(id).
    virtual void startTimer(int id, int milliseconds) = 0;
    virtual void killTimer(int id) = 0;
    // Repaints the command bars in one of the four kit themes (1 to 4).
    virtual void applyTheme(int kitTheme) = 0;
    // The seven toolbars together.
    virtual bool toolbarsShown() = 0;
    virtual void showToolbars(bool show) = 0;
    // Closes the window without asking again.
    virtual void closeWindow() = 0;
};

// The frame's dialogs.
class FrameDialogs {
public:
    virtual ~FrameDialogs() = default;
    virtual void notice() = 0;
    virtual void start() = 0;
    // The merge dialog; true when it ended with OK.
    virtual bool merge() = 0;
    virtual void about(const std::string& controlVersion, const std::string& libraryVersion) = 0;
};

class CMainFrame {
public:
    static constexpr const char* kActiveNotice = "ActiveNotice";

    CMainFrame(WendmereApp& app, const platform::Registry& registry, FrameShell& shell, FrameDialogs& dialogs);

    // The document and the view the frame serves (made with the frame).
    void attach(CWendmereDoc* document, CWendmereView* view);
    CWendmereDoc* document() const { return document_; }
    CWendmereView* view() const { return view_; }
    FrameShell& shell() { return shell_; }
    FrameDialogs& dialogs() { return dialogs_; }

    int modifiedFlag() const { return modified_; }
    void setModifiedFlag(int flag) { modified_ = flag; }

    // The user messages, relayed to the view; each returns 1.
    long OnGoToPage(long page);
    long OnSetZoomPercent(long percent);
    long OnSaveRequest();
    long OnQueryModified();
    // The page box shows the current page again (after a text that names no page).
    void RefreshPageBox();

    // The framework's command routing: the frame's own commands, then the view's, then the
    // application's. False when nobody handles id.
    bool OnCmdMsg(int id);
    // Enabled when somebody handles id; the check mark from the update handler that has one.
    CommandState OnUpdateCmdUI(int id);

    // Timer 101: the notice dialog when the user's "ActiveNotice" is exactly 1 (then 0 is
    // written), then the start dialog.
    void OnTimer(int id);
    // Command 33353: the merge dialog; the start-up cancel flag tells whether it ended with OK.
    void OnMergePdf();
    // Command 59392: the seven toolbars shown or hidden together.
    void OnViewToolbar();
    // Told by the view after a document opened; nothing follows from it.
    void OnDocumentOpened(bool flag) {}
    // The window's close box: true when it may close (the save prompt is answered).
    bool OnClose();

    // Unreadable: the document refused the file (its message is shown). Refused: the control
    // could not open it. Cancelled: the user kept the open document at the save prompt.
    enum class OpenResult { Opened, Unreadable, Refused, Cancelled };
    // The framework's opening of a document (command line, recent file, drop): the file must be
    // readable, the view opens it in the control, and only then the title and the recent list
    // change. A file the control cannot open leaves the path and the title as they were.
    OpenResult OpenDocumentFile(const std::string& path);
    // The framework's new-document command: the view's initial update runs again.
    void OnFileNew();

    // Where the page bar goes in its row: centred in the frame's width.
    static int CenterPageBar(int frameWidth, int barWidth);

private:
    WendmereApp& app_;
    const platform::Registry& registry_;
    FrameShell& shell_;
    FrameDialogs& dialogs_;
    CWendmereDoc* document_ = nullptr;
    CWendmereView* view_ = nullptr;
    int modified_ = 0;
};

}  // namespace editor
