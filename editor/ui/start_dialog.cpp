#include "ui/start_dialog.h"

#include <cstdlib>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/statbmp.h>

#include "core/start_dialog.h"
#include "ui/first_show.h"
#include "ui/resource_images.h"

namespace editor::ui {

namespace {

const wxColour kBackground = ColourOf(kStartBackground);

wxRect rectOf(const PixelRect& r) { return wxRect(r.left, r.top, r.width(), r.height()); }

wxFont startFont(bool bold) {
    const int height = std::atoi(kStrStartFontHeight);
    // Verdana, or whatever fontconfig gives for it.
    return wxFont(wxFontInfo(wxSize(0, height)).Family(wxFONTFAMILY_SWISS).FaceName(kStrStartFontFace).Bold(bold));
}

}  // namespace

CStartDialog::CStartDialog(wxWindow* parent, CMainFrame& frame, WendmereApp& app)
    : wxDialog(parent, wxID_ANY, kStrStartTitle, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      frame_(frame),
      app_(app) {
    OnInitDialog();
}

void CStartDialog::OnInitDialog() {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(kBackground);
    bold_ = startFont(true);
    normal_ = startFont(false);
    picture_ = new wxStaticBitmap(this, wxID_ANY, ResourceBitmap(kStartPictureId), wxPoint(kStartPictureRect.left, kStartPictureRect.top),
                                  wxSize(kStartPictureRect.width(), kStartPictureRect.height()));
    const auto& specs = StartButtons();
    for (int i = 0; i < kButtons; ++i) {
        const StartButton& spec = specs[i];
        auto* b = new CBitmapButtonTrans(this, wxID_ANY, ResourceBitmap(spec.normal), wxPoint(spec.x, spec.y),
                                         wxSize(kStartButtonSize, kStartButtonSize));
        b->SetBitmapPressed(ResourceBitmap(spec.selected));
        b->SetBitmapDisabled(ResourceBitmap(spec.disabled));
        b->SetBitmapCurrent(ResourceBitmap(spec.hover));
        b->SetToolTip(spec.title);
        b->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { onButton(i); });
        buttons_[i] = b;
    }
    Bind(wxEVT_SIZE, &CStartDialog::OnSize, this);
    Bind(wxEVT_MOTION, &CStartDialog::onLabelMotion, this);
    Bind(wxEVT_LEFT_DOWN, &CStartDialog::onLabelDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CStartDialog::onLabelDown, this);
    Bind(wxEVT_LEFT_UP, &CStartDialog::onLabelUp, this);
    Bind(wxEVT_LEAVE_WINDOW, &CStartDialog::onLabelLeave, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CStartDialog::onLabelCaptureLost, this);
    Bind(wxEVT_ERASE_BACKGROUND, &CStartDialog::OnEraseBkgnd, this);
    Bind(wxEVT_PAINT, &CStartDialog::OnPaint, this);
    SetSize(kStartDialogWidth, kStartDialogHeight);
    // In the middle of the main window, wherever that is (the toolkit would leave it where
    // the window manager puts a new window).
    CentreOnParent();
    PrepareFirstShow(*this);
    // The window manager may still move or resize the main window (a maximised first start on
    // a busy machine): the dialog keeps to its middle until it is on the screen itself.
    if (wxWindow* parent = GetParent()) {
        followed_ = parent;
        parent->Bind(wxEVT_SIZE, &CStartDialog::OnParentPlaced, this);
        parent->Bind(wxEVT_MOVE, &CStartDialog::OnParentPlaced, this);
        Bind(wxEVT_ACTIVATE, &CStartDialog::OnActivate, this);
    }
}

CStartDialog::~CStartDialog() { stopFollowingParent(); }

void CStartDialog::OnParentPlaced(wxEvent& event) {
    event.Skip();
    CentreOnParent();
}

void CStartDialog::OnActivate(wxActivateEvent& event) {
    event.Skip();
    // Shown and given the focus: from here on it stays where the user sees it.
    if (event.GetActive()) stopFollowingParent();
}

void CStartDialog::stopFollowingParent() {
    if (!followed_) return;
    followed_->Unbind(wxEVT_SIZE, &CStartDialog::OnParentPlaced, this);
    followed_->Unbind(wxEVT_MOVE, &CStartDialog::OnParentPlaced, this);
    followed_ = nullptr;
}

void CStartDialog::OnSize(wxSizeEvent& event) {
    event.Skip();
    if (picture_) picture_->SetSize(rectOf(kStartPictureRect));
    const auto& specs = StartButtons();
    for (int i = 0; i < kButtons; ++i)
        if (buttons_[i]) buttons_[i]->SetSize(specs[i].x, specs[i].y, kStartButtonSize, kStartButtonSize);
    Refresh(false);
}

void CStartDialog::OnEraseBkgnd(wxEraseEvent&) {
    // The paint handler fills the whole area.
}

void CStartDialog::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(wxBrush(kBackground));
    dc.DrawRectangle(wxRect(GetClientSize()));
    dc.SetTextForeground(*wxBLACK);
    dc.SetTextBackground(kBackground);
    for (const StartButton& spec : StartButtons()) {
        const wxRect title = rectOf(spec.titleRect);
        dc.SetFont(bold_);
        dc.SetClippingRegion(title);
        dc.DrawText(wxString::FromUTF8(spec.title), title.GetTopLeft());
        dc.DestroyClippingRegion();
        const wxRect description = rectOf(spec.descriptionRect);
        dc.SetFont(normal_);
        dc.SetClippingRegion(description);
        // Lines break at "\n" only.
        dc.DrawText(wxString::FromUTF8(spec.description), description.GetTopLeft());
        dc.DestroyClippingRegion();
    }
}

void CStartDialog::onLabelMotion(wxMouseEvent& event) {
    event.Skip();
    const wxPoint at = event.GetPosition();
    const int over = StartButtonAt(at.x, at.y);
    if (over != hoveredLabel_) {
        if (hoveredLabel_ >= 0) buttons_[hoveredLabel_]->showHover(false);
        hoveredLabel_ = over;
        if (over >= 0) buttons_[over]->showHover(true);
        SetCursor(over >= 0 ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
    }
    // A press on the words looks pressed only while the pointer stays on them, as on a button.
    if (pressedLabel_ >= 0) buttons_[pressedLabel_]->showPressed(over == pressedLabel_);
}

void CStartDialog::onLabelDown(wxMouseEvent& event) {
    event.Skip();
    const wxPoint at = event.GetPosition();
    const int over = StartButtonAt(at.x, at.y);
    if (over < 0 || !buttons_[over]->IsEnabled()) return;
    pressedLabel_ = over;
    buttons_[over]->showPressed(true);
    if (!HasCapture()) CaptureMouse();
}

void CStartDialog::onLabelUp(wxMouseEvent& event) {
    event.Skip();
    if (HasCapture()) ReleaseMouse();
    const int pressed = pressedLabel_;
    if (pressed < 0) return;
    pressedLabel_ = -1;
    buttons_[pressed]->showPressed(false);
    const wxPoint at = event.GetPosition();
    // A click counts only when released over the same button's words.
    if (StartButtonAt(at.x, at.y) == pressed) onButton(pressed);
}

void CStartDialog::onLabelLeave(wxMouseEvent& event) {
    event.Skip();
    if (hoveredLabel_ >= 0 && pressedLabel_ < 0) {
        buttons_[hoveredLabel_]->showHover(false);
        hoveredLabel_ = -1;
        SetCursor(wxNullCursor);
    }
}

void CStartDialog::onLabelCaptureLost(wxMouseCaptureLostEvent&) {
    if (pressedLabel_ >= 0) buttons_[pressedLabel_]->showPressed(false);
    pressedLabel_ = -1;
}

void CStartDialog::onButton(int index) {
    // The command runs to its end here, its own dialogs included.
    if (StartButtonClicked(StartButtons()[index], frame_, app_) && IsModal()) EndModal(wxID_OK);
}

}  // namespace editor::ui
