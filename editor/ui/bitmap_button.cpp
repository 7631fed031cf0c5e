/*
 * A wxControl that paints one of four masked pictures itself and turns mouse and key input into
 * wxEVT_BUTTON. The picture is chosen through ChooseButtonBitmap from the hover, pressed and
 * enabled state. The mouse handlers set hover_flag_ and pressed_flag_ and hold the mouse capture
 * while pressed; each change calls Refresh(false) so that onPaint redraws. showHover and
 * showPressed let outside code set the same flags. Every picture, including those set after
 * construction, passes through masked, so pixels of the kButtonTransparent colour show the
 * parent's background.
 */
#include "ui/bitmap_button.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>

#include "ui/resource_images.h"

namespace editor::ui {

namespace {
const wxColour kTransparent = ColourOf(kButtonTransparent);
}

CBitmapButtonTrans::CBitmapButtonTrans(wxWindow* parent, wxWindowID id, const wxBitmap& normal, const wxPoint& pos,
                                       const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE), normal_(masked(normal)) {
    // The button paints every pixel itself: no erasing first, so that it does not flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CBitmapButtonTrans::onPaint, this);
    Bind(wxEVT_MOTION, &CBitmapButtonTrans::onMouseMove, this);
    Bind(wxEVT_ENTER_WINDOW, &CBitmapButtonTrans::onMouseMove, this);
    Bind(wxEVT_LEAVE_WINDOW, &CBitmapButtonTrans::onMouseLeave, this);
    Bind(wxEVT_LEFT_DOWN, &CBitmapButtonTrans::onLeftDown, this);
    // A double click also presses, so a quick second click is not lost.
    Bind(wxEVT_LEFT_DCLICK, &CBitmapButtonTrans::onLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CBitmapButtonTrans::onLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CBitmapButtonTrans::onCaptureLost, this);
    Bind(wxEVT_SET_FOCUS, &CBitmapButtonTrans::onFocus, this);
    Bind(wxEVT_KILL_FOCUS, &CBitmapButtonTrans::onFocus, this);
    Bind(wxEVT_KEY_DOWN, &CBitmapButtonTrans::onKeyDown, this);
}

// An invalid bitmap is returned as it is, without a mask.
wxBitmap CBitmapButtonTrans::masked(const wxBitmap& bitmap) {
    if (!bitmap.IsOk()) return bitmap;
    wxBitmap copy = bitmap;
    copy.SetMask(new wxMask(copy, kTransparent));
    return copy;
}

// Without a normal picture the button asks for 16×16.
wxSize CBitmapButtonTrans::DoGetBestSize() const { return normal_.IsOk() ? normal_.GetSize() : wxSize(16, 16); }

// It reports which optional pictures exist, so the chooser only picks among those present.
// Disabled uses the button's own enabled state, not its parent's.
ButtonBitmap CBitmapButtonTrans::choice() const {
    ButtonBitmapState s;
    s.hover = hover_flag_;
    s.pressed = pressed_flag_;
    s.disabled = !IsThisEnabled();
    s.hasHover = hover_.IsOk();
    s.hasPressed = pressed_.IsOk();
    s.hasDisabled = disabled_.IsOk();
    return ChooseButtonBitmap(s);
}

const wxBitmap& CBitmapButtonTrans::bitmapFor(ButtonBitmap c) const {
    switch (c) {
    case ButtonBitmap::Hover: return hover_;
    case ButtonBitmap::Pressed: return pressed_;
    case ButtonBitmap::Disabled: return disabled_;
    case ButtonBitmap::Normal: break;
    }
    return normal_;
}

// The refresh makes the disabled picture appear or vanish at once; the return value is whether the
// state changed.
bool CBitmapButtonTrans::Enable(bool enable) {
    const bool changed = wxControl::Enable(enable);
    Refresh(false);
    return changed;
}

void CBitmapButtonTrans::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    // What lies under the transparent pixels: the parent's background.
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    const wxBitmap& bitmap = bitmapFor(choice());
    if (bitmap.IsOk()) dc.DrawBitmap(bitmap, 0, 0, true);
    // The dotted frame is inset by one pixel so it stays inside the client area.
    if (HasFocus()) {
        // Over the picture, which fills the button, so that it shows on any of them.
        dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_DOT));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(wxRect(GetClientSize()).Deflate(1));
    }
}

// Focus gain and loss both repaint, to draw or remove the frame; Skip lets default focus handling
// go on.
void CBitmapButtonTrans::onFocus(wxFocusEvent& event) {
    Refresh(false);
    event.Skip();
}

// Enter and Space are never passed on, even while disabled; other keys are skipped so Tab
// navigation still works.
void CBitmapButtonTrans::onKeyDown(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
    case WXK_SPACE:
        if (IsThisEnabled()) click();
        return;
    default:
        event.Skip();
    }
}

void CBitmapButtonTrans::click() {
    wxCommandEvent event(wxEVT_BUTTON, GetId());
    event.SetEventObject(this);
    // The command event goes to this window's handlers and then propagates up to the parent, like
    // a native button's click.
    ProcessWindowEvent(event);
}

// An unchanged state returns early, so repeated calls cause no repaint.
void CBitmapButtonTrans::showHover(bool hover) {
    if (hover_flag_ == hover) return;
    hover_flag_ = hover;
    Refresh(false);
}

void CBitmapButtonTrans::showPressed(bool pressed) {
    if (pressed_flag_ == pressed) return;
    pressed_flag_ = pressed;
    Refresh(false);
}

void CBitmapButtonTrans::onMouseMove(wxMouseEvent& event) {
    // Motion events keep arriving; only the first one after entering repaints.
    if (!hover_flag_) {
        hover_flag_ = true;
        Refresh(false);
    }
    event.Skip();
}

void CBitmapButtonTrans::onMouseLeave(wxMouseEvent& event) {
    hover_flag_ = false;
    Refresh(false);
    event.Skip();
}

void CBitmapButtonTrans::onLeftDown(wxMouseEvent&) {
    if (!IsThisEnabled()) return;
    pressed_flag_ = true;
    // The capture makes the release arrive here even when the pointer has left the button.
    if (!HasCapture()) CaptureMouse();
    Refresh(false);
}

void CBitmapButtonTrans::onLeftUp(wxMouseEvent& event) {
    // Capture is released first in every case. Without a press begun here (disabled, or capture
    // lost), no click follows.
    if (HasCapture()) ReleaseMouse();
    if (!pressed_flag_) return;
    pressed_flag_ = false;
    Refresh(false);
    // A click counts only when the button is released over the button.
    if (!wxRect(GetClientSize()).Contains(event.GetPosition())) return;
    click();
}

// Losing capture cancels the press, so a later release sends no click.
void CBitmapButtonTrans::onCaptureLost(wxMouseCaptureLostEvent&) {
    pressed_flag_ = false;
    Refresh(false);
}

}  // namespace editor::ui
