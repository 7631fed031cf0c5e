// An image button that draws itself: its normal, pressed, disabled and hover pictures, each
// with the colour 0xFF00FF left transparent. It is a window of ours rather than the toolkit's
// image button, whose native widget on GTK never receives paint events and so could not draw
// the chosen picture through its mask itself. A click sends wxEVT_BUTTON like any button.
// It takes the keyboard focus in the dialog's Tab order, shows it with a dotted frame, and is
// pressed with Enter or Space while it has it.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>

#include "core/bitmap_choice.h"

namespace editor::ui {

class CBitmapButtonTrans : public wxControl {
public:
    CBitmapButtonTrans(wxWindow* parent, wxWindowID id, const wxBitmap& normal, const wxPoint& pos,
                       const wxSize& size);

    // The pictures besides the normal one; each gets the transparent colour's mask.
    void SetBitmapPressed(const wxBitmap& bitmap) { pressed_ = masked(bitmap); }
    void SetBitmapDisabled(const wxBitmap& bitmap) { disabled_ = masked(bitmap); }
    void SetBitmapCurrent(const wxBitmap& bitmap) { hover_ = masked(bitmap); }

    // The picture the button shows now.
    ButtonBitmap choice() const;
    const wxBitmap& bitmapFor(ButtonBitmap choice) const;
    bool hovering() const { return hover_flag_; }
    // The look of a button that the pointer is over, or pressed on, through something that
    // belongs to it outside its window (the start dialog's painted words).
    void showHover(bool hover);
    void showPressed(bool pressed);

    bool Enable(bool enable = true) override;

protected:
    wxSize DoGetBestSize() const override;

private:
    static wxBitmap masked(const wxBitmap& bitmap);
    void onPaint(wxPaintEvent&);
    void onMouseMove(wxMouseEvent& event);
    void onMouseLeave(wxMouseEvent& event);
    void onLeftDown(wxMouseEvent& event);
    void onLeftUp(wxMouseEvent& event);
    void onCaptureLost(wxMouseCaptureLostEvent&);
    void onFocus(wxFocusEvent& event);
    void onKeyDown(wxKeyEvent& event);
    void click();

    wxBitmap normal_, pressed_, disabled_, hover_;
    bool hover_flag_ = false;
    bool pressed_flag_ = false;
};

}  // namespace editor::ui
