#include "ui/frame_dialogs.h"

#include <chrono>
#include <optional>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "ui/first_show.h"
#include "ui/merge_window.h"
#include "ui/notice_dialog.h"
#include "ui/resource_images.h"
#include "ui/small_dialogs.h"
#include "ui/start_dialog.h"

namespace editor::ui {

namespace {

// How often, and how long at most, the start dialog waits for the main window's place.
constexpr int kPlacementPollMs = 50;
constexpr auto kPlacementWait = std::chrono::seconds(10);

class WxFrameDialogs : public FrameDialogs {
public:
    WxFrameDialogs(wxWindow& frame, WendmereApp& app, const platform::Registry& registry, Prompts& prompts)
        : frame_(frame), app_(app), registry_(registry), prompts_(prompts) {
        DrawResourceImages();
        placementTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { start(); });
    }

    void notice() override {
        CTessalyNoticeDlg dialog(&frame_);
        dialog.ShowModal();
    }
    void start() override {
        CMainFrame* core = app_.mainFrame();
        if (!core) return;
        // The dialog goes in the middle of the main window, so it waits until the window manager
        // has put that window in its place (a busy machine may take seconds over a maximised
        // first start); a window manager that never answers holds it back only for a while.
        auto* top = dynamic_cast<wxTopLevelWindow*>(&frame_);
        const auto now = std::chrono::steady_clock::now();
        if (!placementWaitEnds_) placementWaitEnds_ = now + kPlacementWait;
        if (top && !PlacedOnScreen(*top) && now < *placementWaitEnds_) {
            placementTimer_.StartOnce(kPlacementPollMs);
            return;
        }
        placementWaitEnds_.reset();
        CStartDialog dialog(&frame_, *core, app_);
        dialog.ShowModal();
    }
    bool merge() override {
        MergeDialog dialog(&frame_, registry_, prompts_, app_.shellOpener());
        return dialog.ShowModal() == wxID_OK;
    }
    void about(const std::string& controlVersion, const std::string& libraryVersion) override {
        CAboutDlg dialog(&frame_, controlVersion, libraryVersion);
        dialog.ShowModal();
    }

private:
    wxWindow& frame_;
    WendmereApp& app_;
    const platform::Registry& registry_;
    Prompts& prompts_;
    wxTimer placementTimer_;
    std::optional<std::chrono::steady_clock::time_point> placementWaitEnds_;
};

}  // namespace

std::unique_ptr<FrameDialogs> MakeFrameDialogs(wxWindow& frame, WendmereApp& app, const platform::Registry& registry,
                                               Prompts& prompts) {
    return std::make_unique<WxFrameDialogs>(frame, app, registry, prompts);
}

}  // namespace editor::ui
