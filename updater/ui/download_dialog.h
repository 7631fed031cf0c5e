// The download dialog (dialog 130): one progress bar that a timer keeps in step with the
// download run's worker.
#pragma once

#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/timer.h>

#include "core/download_files.h"

namespace updater::ui {

class DownloadDialog : public wxDialog, public DownloadView {
public:
    DownloadDialog(wxWindow* parent, CDownloadFiles& run, platform::UiLanguage language);

    void setProgressRange(int upper) override;
    void setProgressPos(int pos) override;
    void startTimer(int periodMs) override;
    void killTimer() override;
    void endDialog(int result) override;

    wxGauge* progress() const { return progress_; }

private:
    void onInitDialog(wxInitDialogEvent& event);
    void onTimer(wxTimerEvent& event);
    void onButton(wxCommandEvent& event);
    void onClose(wxCloseEvent& event);

    CDownloadFiles& run_;
    wxGauge* progress_;
    wxTimer timer_;
    bool started_ = false;
};

}  // namespace updater::ui
