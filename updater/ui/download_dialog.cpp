/*
 * Wraps a CDownloadFiles run in a dialog with one gauge. The run starts once the dialog's own loop
 * runs, its timer ticks are forwarded to the run, and the run drives the gauge, the timer and the
 * ending through the DownloadView overrides. Every button press or close attempt is first put to
 * the run's CanClose.
 */
#include "ui/download_dialog.h"

#include <wx/sizer.h>

#include "core/strings.h"
#include "ui/control_ids.h"

namespace updater::ui {

DownloadDialog::DownloadDialog(wxWindow* parent, CDownloadFiles& run, platform::UiLanguage language)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(DialogString(DialogText::DownloadCaption, language))),
      run_(run),
      timer_(this) {
    progress_ = new wxGauge(this, WxId(IDC_PROGRESS), 100, wxDefaultPosition, wxSize(300, -1));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(progress_, 0, wxEXPAND | wxALL, 16);
    SetSizerAndFit(sizer);
    CentreOnParent();
    Bind(wxEVT_INIT_DIALOG, &DownloadDialog::onInitDialog, this);
    Bind(wxEVT_TIMER, &DownloadDialog::onTimer, this);
    Bind(wxEVT_BUTTON, &DownloadDialog::onButton, this, wxID_OK);
    Bind(wxEVT_BUTTON, &DownloadDialog::onButton, this, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, &DownloadDialog::onClose, this);
}

void DownloadDialog::onInitDialog(wxInitDialogEvent& event) {
    event.Skip();
    // started_ keeps a second init event from starting the run again.
    if (started_) return;
    started_ = true;
    // The run starts once the dialog's own event loop runs, so that everything it ends
    // (message boxes, the dialog itself) happens inside that loop.
    CallAfter([this] { run_.OnInitDialog(*this); });
}

void DownloadDialog::onTimer(wxTimerEvent&) { run_.OnTimer(); }

void DownloadDialog::onButton(wxCommandEvent& event) {
    // Skipping lets wx's default handling end the dialog; not skipping swallows the press while
    // the run cannot close.
    if (run_.CanClose()) event.Skip();
}

void DownloadDialog::onClose(wxCloseEvent& event) {
    if (!run_.CanClose() && event.CanVeto()) {
        event.Veto();
        return;
    }
    event.Skip();
}

// A range of 0 or less becomes 1, so the gauge always has a positive maximum.
void DownloadDialog::setProgressRange(int upper) { progress_->SetRange(upper > 0 ? upper : 1); }

void DownloadDialog::setProgressPos(int pos) {
    // The position is clamped into 0..range: with range 100, a position of 130 shows as 100 and -5
    // shows as 0.
    if (pos > progress_->GetRange()) pos = progress_->GetRange();
    progress_->SetValue(pos < 0 ? 0 : pos);
}

void DownloadDialog::startTimer(int periodMs) { timer_.Start(periodMs > 0 ? periodMs : 1); }

void DownloadDialog::killTimer() { timer_.Stop(); }

void DownloadDialog::endDialog(int result) {
    timer_.Stop();
    // Only kIdOk ends with wxID_OK, and any other result ends as wxID_CANCEL; a dialog not shown
    // modally is only hidden.
    if (IsModal()) EndModal(result == kIdOk ? wxID_OK : wxID_CANCEL);
    else Hide();
}

}  // namespace updater::ui
