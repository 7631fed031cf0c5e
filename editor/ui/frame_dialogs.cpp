#include "ui/frame_dialogs.h"

#include "ui/merge_window.h"
#include "ui/notice_dialog.h"
#include "ui/resource_images.h"
#include "ui/small_dialogs.h"
#include "ui/start_dialog.h"

namespace editor::ui {

namespace {

class WxFrameDialogs : public FrameDialogs {
public:
    WxFrameDialogs(wxWindow& frame, WendmereApp& app, const platform::Registry& registry, Prompts& prompts)
        : frame_(frame), app_(app), registry_(registry), prompts_(prompts) {
        DrawResourceImages();
    }

    void notice() override {
        CTessalyNoticeDlg dialog(&frame_);
        dialog.ShowModal();
    }
    void start() override {
        CMainFrame* core = app_.mainFrame();
        if (!core) return;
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
};

}  // namespace

std::unique_ptr<FrameDialogs> MakeFrameDialogs(wxWindow& frame, WendmereApp& app, const platform::Registry& registry,
                                               Prompts& prompts) {
    return std::make_unique<WxFrameDialogs>(frame, app, registry, prompts);
}

}  // namespace editor::ui
