// The main window: the viewer panel fills it. Closing asks whether to save first; destroying it
// stores its placement.
#pragma once

#include <wx/frame.h>

#include "core/app.h"
#include "core/ostrel.h"
#include "viewer/wx/viewer_panel.h"

namespace editor::ui {

class MainFrame : public wxFrame {
public:
    MainFrame(WendmereApp& app);
    ~MainFrame() override;

    viewer::ViewerPanel* viewerPanel() const { return panel_; }
    COstrel& control() { return control_; }

private:
    void onClose(wxCloseEvent& event);
    void updateTitle();

    WendmereApp& app_;
    viewer::ViewerPanel* panel_;
    COstrel control_;
    bool placementSaved_ = false;

    class Events;
    std::unique_ptr<Events> events_;
};

}  // namespace editor::ui
