#include "ui/frame_dialogs.h"

namespace editor::ui {

namespace {

// Until the dialogs exist: nothing is shown and the merge never ends with OK.
class WxFrameDialogs : public FrameDialogs {
public:
    void notice() override {}
    void start() override {}
    bool merge() override { return false; }
    void about(const std::string&, const std::string&) override {}
};

}  // namespace

std::unique_ptr<FrameDialogs> MakeFrameDialogs(wxWindow&, WendmereApp&, const platform::Registry&, Prompts&) {
    return std::make_unique<WxFrameDialogs>();
}

}  // namespace editor::ui
