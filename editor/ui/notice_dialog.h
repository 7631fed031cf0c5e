// The one-time notice window: a scrolling pane with the introduction and a bottom pane whose
// check box ends the window.
#pragma once

#include <wx/checkbox.h>
#include <wx/dialog.h>

#include "core/notice_scroll.h"
#include "ui/bitmap_button.h"

namespace editor::ui {

// The scrolling upper pane; its position lives in scroll_, which others can only read through
// scroll().
class CTessalyNoticeContent : public wxWindow {
public:
    explicit CTessalyNoticeContent(wxWindow* parent);
    const NoticeScroll& scroll() const { return scroll_; }

private:
    void OnPaint(wxPaintEvent&);
    void OnScroll(wxScrollWinEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void changed();

    // Holds the position, range and overlay offset of the text; only the scroll and wheel handlers
    // change it.
    NoticeScroll scroll_;
    wxBitmap overlay_;
};

// The bottom pane: a stretched background, a label picture, and the check box that ends the
// dialog.
class CTessalyNoticeBtmImage : public wxWindow {
public:
    explicit CTessalyNoticeBtmImage(wxWindow* parent);
    wxCheckBox* checkBox() const { return check_; }

private:
    void OnPaint(wxPaintEvent&);
    void OnSize(wxSizeEvent& event);
    void OnCloseButton(wxCommandEvent&);

    wxCheckBox* check_ = nullptr;
    CBitmapButtonTrans* label_ = nullptr;
};

class CTessalyNoticeDlg : public wxDialog {
public:
    static constexpr int kWidth = 806;
    static constexpr int kHeight = 632;
    // Height of the upper pane; 410 plus the 222 rows of the bottom picture make kHeight's 632.
    static constexpr int kContentHeight = 410;

    explicit CTessalyNoticeDlg(wxWindow* parent);
    CTessalyNoticeContent* content() const { return content_; }
    CTessalyNoticeBtmImage* bottom() const { return bottom_; }

private:
    void OnSize(wxSizeEvent& event);

    CTessalyNoticeContent* content_ = nullptr;
    CTessalyNoticeBtmImage* bottom_ = nullptr;
};

}  // namespace editor::ui
