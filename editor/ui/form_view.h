// The view's window: a panel that the viewer control fills, the centre pane of the frame.
#pragma once

#include <wx/panel.h>
#include <wx/sizer.h>

#include "viewer/wx/viewer_panel.h"

namespace editor::ui {

class FormView : public wxPanel {
public:
    static constexpr int kControlId = 1001;
    explicit FormView(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
        control_ = new viewer::ViewerPanel(this, kControlId);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(control_, 1, wxEXPAND);
        SetSizer(sizer);
    }
    viewer::ViewerPanel* control() const { return control_; }

private:
    viewer::ViewerPanel* control_;
};

}  // namespace editor::ui
