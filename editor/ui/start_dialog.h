// The start dialog after an empty start: a picture, four image buttons for the main tasks and
// their painted titles and descriptions. A button's command is carried out by the main frame
// before the dialog decides whether to close.
#pragma once

#include <array>
#include <wx/dialog.h>
#include <wx/font.h>

#include "core/app.h"
#include "core/main_frame.h"
#include "ui/bitmap_button.h"

namespace editor::ui {

class CStartDialog : public wxDialog {
public:
    CStartDialog(wxWindow* parent, CMainFrame& frame, WendmereApp& app);
    ~CStartDialog() override;

    CBitmapButtonTrans* button(int index) const { return buttons_[index]; }
    // The four task buttons, in the order of StartButtons().
    static constexpr int kButtons = 4;

private:
    void OnInitDialog();
    void OnSize(wxSizeEvent& event);
    void OnEraseBkgnd(wxEraseEvent& event);
    void OnPaint(wxPaintEvent&);
    void onButton(int index);
    // The pointer on the painted words: they act as their button's picture does.
    void onLabelMotion(wxMouseEvent& event);
    void onLabelDown(wxMouseEvent& event);
    void onLabelUp(wxMouseEvent& event);
    void onLabelLeave(wxMouseEvent& event);
    void onLabelCaptureLost(wxMouseCaptureLostEvent& event);
    void OnParentPlaced(wxEvent& event);
    void OnActivate(wxActivateEvent& event);
    void stopFollowingParent();

    CMainFrame& frame_;
    WendmereApp& app_;
    std::array<CBitmapButtonTrans*, kButtons> buttons_{};
    wxWindow* picture_ = nullptr;
    wxFont bold_, normal_;
    wxWindow* followed_ = nullptr;  // the parent, while the dialog keeps to its middle
    int hoveredLabel_ = -1;  // the button whose words the pointer is over
    int pressedLabel_ = -1;  // the button whose words the left button went down on
};

}  // namespace editor::ui
