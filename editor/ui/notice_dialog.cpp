/*
 * Draws the notice window's two panes from the drawn resource pictures and keeps the upper pane's
 * scroll position in a NoticeScroll model. Scroll bar and wheel events go to the model, and when
 * it reports a move, changed() copies the model's position to the bar and repaints. Painting reads
 * that position to choose which rows of the text picture to show and where the overlay sits. The
 * dialog gives the upper pane a fixed height and the bottom pane the rest, and ticking the bottom
 * pane's check box ends the modal loop.
 */
#include "ui/notice_dialog.h"

#include <cstdlib>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>

#include "core/start_dialog.h"
#include "ui/resource_images.h"

namespace editor::ui {

namespace {
// These numbers match those under which the pictures are stored: 194 the scrolling text, 195 the
// upper background, 197 the overlay, 193 the bottom background, 198 the label beside the check
// box.
constexpr int kNoticeText = 194, kNoticeBackground = 195, kNoticeOverlay = 197;
constexpr int kBottomBackground = 193, kBottomLabel = 198;
}  // namespace

CTessalyNoticeContent::CTessalyNoticeContent(wxWindow* parent)
    : wxWindow(parent, 1000, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxWANTS_CHARS),
      scroll_(std::atoi(kStrNoticeScrollRange)) {
    // OnPaint draws every pixel itself, so the toolkit is told not to erase first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    overlay_ = ResourceBitmap(kNoticeOverlay);
    // White pixels of the overlay become transparent, so only its shape covers the text.
    if (overlay_.IsOk()) overlay_.SetMask(new wxMask(overlay_, *wxWHITE));
    // Positions 0 to the range, each a pixel.
    SetScrollbar(wxVERTICAL, 0, 1, scroll_.range() + 1);
    Bind(wxEVT_PAINT, &CTessalyNoticeContent::OnPaint, this);
    for (const auto type : {wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_LINEUP,
                            wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE,
                            wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM})
        Bind(type, &CTessalyNoticeContent::OnScroll, this);
    Bind(wxEVT_MOUSEWHEEL, &CTessalyNoticeContent::OnMouseWheel, this);
    // A click takes the focus so the wheel reaches the pane; the click is then skipped to its
    // normal handling.
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        SetFocus();
        e.Skip();
    });
}

void CTessalyNoticeContent::changed() {
    // Runs only after the model reports a move: the bar's thumb follows the model, and the pane
    // repaints without erasing.
    SetScrollPos(wxVERTICAL, scroll_.position(), true);
    Refresh(false);
}

void CTessalyNoticeContent::OnScroll(wxScrollWinEvent& event) {
    const wxEventType type = event.GetEventType();
    bool moved = false;
    // Line and page steps share the model's down() and up() calls, while dragging and releasing
    // the thumb pass the bar's position to thumb(); any other bound type leaves moved false.
    if (type == wxEVT_SCROLLWIN_LINEDOWN || type == wxEVT_SCROLLWIN_PAGEDOWN) moved = scroll_.down();
    else if (type == wxEVT_SCROLLWIN_LINEUP || type == wxEVT_SCROLLWIN_PAGEUP) moved = scroll_.up();
    else if (type == wxEVT_SCROLLWIN_THUMBTRACK || type == wxEVT_SCROLLWIN_THUMBRELEASE) moved = scroll_.thumb(event.GetPosition());
    if (moved) changed();
}

void CTessalyNoticeContent::OnMouseWheel(wxMouseEvent& event) {
    // The raw wheel rotation goes to the model, which decides whether the position moves.
    if (scroll_.wheel(event.GetWheelRotation())) changed();
}

void CTessalyNoticeContent::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    const wxBitmap& background = ResourceBitmap(kNoticeBackground);
    if (background.IsOk()) dc.DrawBitmap(background, 0, 0);
    const wxBitmap& text = ResourceBitmap(kNoticeText);
    if (!text.IsOk() || !overlay_.IsOk()) return;
    // The text scrolls: its rows from the scroll position on.
    const int skip = std::min(scroll_.position(), text.GetHeight() - 1);
    const wxBitmap visible = text.GetSubBitmap(wxRect(0, skip, text.GetWidth(), text.GetHeight() - skip));
    dc.DrawBitmap(visible, 30, 30);
    // The overlay moves by the model's offset and is drawn through its mask.
    dc.DrawBitmap(overlay_, 30, 134 + scroll_.offset(), true);
}

CTessalyNoticeBtmImage::CTessalyNoticeBtmImage(wxWindow* parent) : wxWindow(parent, 1001) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    const wxBitmap& label = ResourceBitmap(kBottomLabel);
    // The label picture is used for every button state, so it looks the same pressed, disabled or
    // hovered.
    label_ = new CBitmapButtonTrans(this, 1000, label, wxPoint(47, 165), label.GetSize());
    label_->SetBitmapPressed(label);
    label_->SetBitmapDisabled(label);
    label_->SetBitmapCurrent(label);
    check_ = new wxCheckBox(this, 1001, wxEmptyString, wxPoint(30, 171), wxDefaultSize);
    check_->Bind(wxEVT_CHECKBOX, &CTessalyNoticeBtmImage::OnCloseButton, this);
    Bind(wxEVT_PAINT, &CTessalyNoticeBtmImage::OnPaint, this);
    Bind(wxEVT_SIZE, &CTessalyNoticeBtmImage::OnSize, this);
}

void CTessalyNoticeBtmImage::OnSize(wxSizeEvent& event) {
    event.Skip();
    // The toolkit's check box is larger than 13 x 13 on GTK; it keeps its own size there.
    check_->Move(30, 171);
    label_->SetSize(47, 165, 175, 25);
}

void CTessalyNoticeBtmImage::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxBitmap& background = ResourceBitmap(kBottomBackground);
    dc.SetBackground(wxBrush(wxColour(0xF0, 0xF0, 0xF0)));
    dc.Clear();
    if (!background.IsOk()) return;
    // Stretched over the client area, as the pane paints it.
    const wxSize size = GetClientSize();
    wxImage image = background.ConvertToImage();
    // Rescaling is skipped for an empty client area and when the picture already fits.
    if (size.x > 0 && size.y > 0 && image.GetSize() != size) image.Rescale(size.x, size.y);
    dc.DrawBitmap(wxBitmap(image), 0, 0);
}

void CTessalyNoticeBtmImage::OnCloseButton(wxCommandEvent&) {
    // Ends with code 0 only when the parent is a dialog shown modally; otherwise ticking the box
    // does nothing.
    if (auto* dialog = dynamic_cast<wxDialog*>(GetParent()); dialog && dialog->IsModal()) dialog->EndModal(0);
}

CTessalyNoticeDlg::CTessalyNoticeDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(kStrNoticeTitle), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
    content_ = new CTessalyNoticeContent(this);
    bottom_ = new CTessalyNoticeBtmImage(this);
    Bind(wxEVT_SIZE, &CTessalyNoticeDlg::OnSize, this);
    // The window ends through its check box or its close box only, not through Escape.
    Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& event) {
        // Escape is swallowed; every other key is skipped on to its normal handling.
        if (event.GetKeyCode() != WXK_ESCAPE) event.Skip();
    });
    // SetSize sets the outer size, so the client area, and with it the bottom pane, is smaller
    // than kWidth by kHeight by the frame.
    SetSize(kWidth, kHeight);
    content_->SetFocus();
}

void CTessalyNoticeDlg::OnSize(wxSizeEvent& event) {
    event.Skip();
    const wxSize size = GetClientSize();
    content_->SetSize(0, 0, size.x, kContentHeight);
    // The upper pane always gets kContentHeight rows; the bottom pane takes what is left, with its
    // height clamped at 0 when the client area is shorter.
    bottom_->SetSize(0, kContentHeight, size.x, std::max(0, size.y - kContentHeight));
}

}  // namespace editor::ui
