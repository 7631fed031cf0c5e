// Start-up's window work in wx: the main frame made and shown, the document opened through the
// frame's document and view, the placement and the command-bar layout carried out.
#pragma once

#include "core/app.h"
#include "ui/create_pdf_window.h"
#include "ui/main_frame.h"

namespace editor::ui {

class WxHost : public AppHost {
public:
    WxHost(WendmereApp& app, const platform::Registry& registry, Prompts& prompts)
        : app_(app), registry_(registry), prompts_(prompts) {}
    bool processShellCommand(const CommandLineInfo& info) override;
    void placeMainWindow(const PlacementDecision& decision) override;
    void loadBarState(const std::string& section) override;
    void acceptDroppedFiles() override;
    MainFrame* frame() const { return frame_; }

private:
    WendmereApp& app_;
    const platform::Registry& registry_;
    Prompts& prompts_;
    MainFrame* frame_ = nullptr;
    WxCreatePdfWindow createPdfWindow_{app_};
};

}  // namespace editor::ui
