/*
 * Routes the main window's work. User messages go to the attached view, and commands are tried by
 * the frame, then the view, then the application. Opening a document runs the document, the view,
 * the title and the recent list in that order. Until attach supplies a view, the relays do nothing
 * but still return 1.
 */
#include "core/main_frame.h"

#include "core/app.h"
#include "core/app_strings.h"
#include "core/commands.h"
#include "core/document.h"
#include "core/merge_dialog.h"

namespace editor {

CMainFrame::CMainFrame(WendmereApp& app, const platform::Registry& registry, FrameShell& shell, FrameDialogs& dialogs)
    : app_(app), registry_(registry), shell_(shell), dialogs_(dialogs) {}

void CMainFrame::attach(CWendmereDoc* document, CWendmereView* view) {
    document_ = document;
    view_ = view;
}

long CMainFrame::OnGoToPage(long page) {
    if (view_) view_->OnGoToPage(page);
    return 1;
}

long CMainFrame::OnSetZoomPercent(long percent) {
    if (view_) view_->OnSetZoomPercent(percent);
    return 1;
}

long CMainFrame::OnSaveRequest() {
    if (view_) view_->OnSaveRequest();
    return 1;
}

long CMainFrame::OnQueryModified() {
    if (view_) view_->OnQueryModified();
    return 1;
}

void CMainFrame::RefreshPageBox() {
    if (view_) view_->OnPageChanged();
}

bool CMainFrame::OnCmdMsg(int id) {
    switch (id) {
    case ID_MERGE_PDF: OnMergePdf(); return true;
    case ID_VIEW_TOOLBAR: OnViewToolbar(); return true;
    default: break;
    }
    if (view_ && view_->OnCommand(id)) return true;
    return app_.OnCommand(id);
}

CommandState CMainFrame::OnUpdateCmdUI(int id) {
    CommandState state;
    switch (id) {
    case ID_MERGE_PDF: state.enabled = true; return state;
    case ID_VIEW_TOOLBAR:
        state.enabled = true;
        state.checked = shell_.toolbarsShown();
        return state;
    default: break;
    }
    if (view_) {
        // A view that updates or handles the command decides it. Its enabled state is then
        // replaced by availability and readiness, keeping only the check mark from the handler.
        const bool handled = view_->UpdateCommandUI(id, &state) || view_->HasCommand(id);
        if (handled) {
            // On top of the update handlers: what the control cannot do is not offered.
            state.enabled = view_->CommandAvailable(id) && view_->CommandReady(id);
            return state;
        }
    }
    state.enabled = app_.HasCommand(id);
    return state;
}

void CMainFrame::OnTimer(int id) {
    if (id != CWendmereView::kNoticeTimer) return;
    // The timer is killed first. The start dialog follows whether or not the registry key could be
    // opened.
    shell_.killTimer(id);
    platform::RegKey key;
    if (registry_.createKey(platform::RegRoot::CurrentUser, kProductKey, &key) == platform::RegStatus::Ok) {
        // Only a number counts; a missing value or one of another type is "not 1".
        std::uint32_t active = 0;
        if (key.queryDword(kActiveNotice, &active) == platform::RegStatus::Ok && active == 1) {
            dialogs_.notice();
            key.setDword(kActiveNotice, 0);
        }
    }
    dialogs_.start();
}

void CMainFrame::OnMergePdf() {
    // A merge that ended with OK clears the flag too: an earlier cancelled command must not
    // keep the start dialog open after it.
    app_.SetCancelled(!dialogs_.merge());
}

void CMainFrame::OnViewToolbar() { shell_.showToolbars(!shell_.toolbarsShown()); }

bool CMainFrame::OnClose() {
    if (!view_) return true;
    // The view is asked about its modifications first. The application then decides from the
    // control whether closing may go on.
    OnQueryModified();
    return app_.ConfirmClose(view_->control());
}

CMainFrame::OpenResult CMainFrame::OpenDocumentFile(const std::string& path) {
    if (!document_ || !view_) return OpenResult::Refused;
    // The old path is kept because a cancelled or failed open in the view puts it back. In those
    // cases the title and the recent list stay untouched.
    const std::string oldPath = document_->path();
    if (!document_->OnOpenDocument(path)) return OpenResult::Unreadable;
    switch (view_->OnInitialUpdate()) {
    case CWendmereView::OpenOutcome::Opened: break;
    case CWendmereView::OpenOutcome::Cancelled:
        document_->setPath(oldPath);
        return OpenResult::Cancelled;
    case CWendmereView::OpenOutcome::Failed:
        document_->setPath(oldPath);
        return OpenResult::Refused;
    }
    document_->SetTitle(FileNameOf(path));
    app_.recentFiles().add(path);
    return OpenResult::Opened;
}

void CMainFrame::OnFileNew() {
    // The view's initial update runs only when the document accepted the new-document request.
    if (document_ && view_ && document_->OnNewDocument()) view_->OnInitialUpdate();
}

// The halves are taken separately in integer arithmetic, so a 1001-wide frame and a 301-wide bar
// give 500 − 150 = 350.
int CMainFrame::CenterPageBar(int frameWidth, int barWidth) { return frameWidth / 2 - barWidth / 2; }

}  // namespace editor
