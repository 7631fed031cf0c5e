// The merge dialog's list: a report list whose page-option column is typed in place by an
// editor laid over the cell.
#pragma once

#include <functional>
#include <string>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include "core/list_geometry.h"

namespace editor::ui {

class CMyListCtrl;

// The page-option editor over one cell. It ends on Enter or when it loses the focus (the text
// is stored), or on Escape (nothing is stored); it is destroyed after the event that ended it.
class CInPlaceEdit : public wxTextCtrl {
public:
    CInPlaceEdit(CMyListCtrl* list, int row, int column, const wxString& text, const wxRect& rect);
    int row() const { return row_; }
    int column() const { return column_; }
    // Ends the edit: store says whether the text goes into the cell. Harmless when ended.
    void finish(bool store);
    bool finished() const { return finished_; }

private:
    void OnCharHook(wxKeyEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnText(wxCommandEvent& event);

    CMyListCtrl* list_;
    int row_, column_;
    bool escape_ = false;
    bool finished_ = false;
};

class CMyListCtrl : public wxListCtrl {
public:
    CMyListCtrl(wxWindow* parent, const wxPoint& pos, const wxSize& size);

    // Called with the row, the column and the text when an edit ends with text (not on Escape).
    std::function<void(int row, int column, const std::string& text)> onEndLabelEdit;

    // The cell under a point of the list's client area.
    ListCell HitTestEx(const wxPoint& point) const;
    // Starts the editor over a cell of a column after the first.
    CInPlaceEdit* EditSubLabel(int row, int column);
    CInPlaceEdit* editor() const { return editor_; }
    // The window that takes the rows' clicks and scrolling (the list itself where the toolkit
    // has no separate one).
    wxWindow* rowsWindow() const;

private:
    friend class CInPlaceEdit;
    void OnLButtonDown(wxMouseEvent& event);
    void OnScroll(wxEvent& event);
    void editorDone(CInPlaceEdit* editor, int row, int column, const wxString* text);
    // The point or rectangle of the rows window in the list's client coordinates.
    wxPoint rowsOffset() const;

    CInPlaceEdit* editor_ = nullptr;
};

}  // namespace editor::ui
