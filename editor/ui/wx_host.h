// Start-up's window work in wx: the main frame made and shown, the file opened, the placement
// carried out.
#pragma once

#include "core/app.h"
#include "ui/main_frame.h"

namespace editor::ui {

class WxHost : public AppHost {
public:
    explicit WxHost(WendmereApp& app) : app_(app) {}
    bool processShellCommand(const CommandLineInfo& info) override;
    void placeMainWindow(const PlacementDecision& decision) override;
    MainFrame* frame() const { return frame_; }

private:
    WendmereApp& app_;
    MainFrame* frame_ = nullptr;
};

}  // namespace editor::ui
