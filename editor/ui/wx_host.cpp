#include "ui/wx_host.h"

namespace editor::ui {

bool WxHost::processShellCommand(const CommandLineInfo& info) {
    frame_ = new MainFrame(app_);
    frame_->Show();
    if (info.shellCommand == CommandLineInfo::ShellCommand::FileOpen) {
        frame_->control().OpenFile(info.fileName);
        frame_->control().SetZoomMode(viewer::kZoomFitWidth);
    }
    return true;
}

void WxHost::placeMainWindow(const PlacementDecision& decision) {
    if (!frame_) return;
    if (decision.maximised) {
        frame_->Maximize(true);
        return;
    }
    const WindowRect& r = decision.rect;
    frame_->Maximize(false);
    frame_->SetSize(r.left, r.top, r.right - r.left, r.bottom - r.top);
    frame_->Raise();
}

}  // namespace editor::ui
