#include "ui/merge_list.h"

#include <algorithm>
#include <wx/settings.h>

namespace editor::ui {

namespace {
PixelRect pixelRect(const wxRect& r) { return PixelRect{r.x, r.y, r.x + r.width, r.y + r.height}; }
}  // namespace

CInPlaceEdit::CInPlaceEdit(CMyListCtrl* list, int row, int column, const wxString& text, const wxRect& rect)
    : wxTextCtrl(list, wxID_ANY, text, rect.GetPosition(), rect.GetSize(), wxTE_PROCESS_ENTER | wxBORDER_SIMPLE),
      list_(list),
      row_(row),
      column_(column) {
    SetFont(list->GetFont());
    Bind(wxEVT_CHAR_HOOK, &CInPlaceEdit::OnCharHook, this);
    Bind(wxEVT_KILL_FOCUS, &CInPlaceEdit::OnKillFocus, this);
    Bind(wxEVT_TEXT, &CInPlaceEdit::OnText, this);
    SetFocus();
    SelectAll();
}

void CInPlaceEdit::OnCharHook(wxKeyEvent& event) {
    // Before the dialog sees them: Escape ends only the edit, Enter only stores the text.
    switch (event.GetKeyCode()) {
    case WXK_ESCAPE:
        escape_ = true;
        finish(false);
        return;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        finish(true);
        return;
    default:
        event.Skip();
    }
}

void CInPlaceEdit::OnKillFocus(wxFocusEvent& event) {
    event.Skip();
    finish(!escape_);
}

void CInPlaceEdit::OnText(wxCommandEvent& event) {
    event.Skip();
    // The editor grows with its text, but not beyond the list.
    const int wanted = GetTextExtent(GetValue()).x + 5;
    const wxSize size = GetSize();
    if (size.x >= wanted) return;
    const int room = list_->GetClientSize().x - GetPosition().x;
    const int width = std::min(wanted, room);
    if (width > size.x) SetSize(width, size.y);
}

void CInPlaceEdit::finish(bool store) {
    if (finished_) return;
    finished_ = true;
    const wxString text = GetValue();
    list_->editorDone(this, row_, column_, store ? &text : nullptr);
}

CMyListCtrl::CMyListCtrl(wxWindow* parent, const wxPoint& pos, const wxSize& size)
    : wxListCtrl(parent, wxID_ANY, pos, size, wxLC_REPORT | wxLC_HRULES | wxLC_VRULES | wxBORDER_SUNKEN) {
    wxWindow* rows = rowsWindow();
    rows->Bind(wxEVT_LEFT_DOWN, &CMyListCtrl::OnLButtonDown, this);
    for (const auto type : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
                            wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
                            wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
        rows->Bind(type, &CMyListCtrl::OnScroll, this);
    rows->Bind(wxEVT_MOUSEWHEEL, &CMyListCtrl::OnScroll, this);
}

wxWindow* CMyListCtrl::rowsWindow() const {
    // The generic list (GTK) draws its rows in a child window below the column headers. That
    // window has no class information of its own (its children all read "wxWindow"), so it is
    // told by the list's pointer to it. It passes every mouse event on to the list unchanged,
    // in its own coordinates: taken there, a click would be placed a header's height too high.
    for (wxWindow* child : GetChildren())
        if (static_cast<const void*>(child) == static_cast<const void*>(m_mainWin)) return child;
    return const_cast<CMyListCtrl*>(this);
}

wxPoint CMyListCtrl::rowsOffset() const {
    const wxWindow* rows = rowsWindow();
    if (rows == this) return wxPoint(0, 0);
    return rows->GetScreenPosition() - GetScreenPosition() - GetClientAreaOrigin();
}

ListCell CMyListCtrl::HitTestEx(const wxPoint& point) const {
    ListGeometry g;
    g.report = InReportView();
    int flags = 0;
    // The toolkit's own hit test works in the rows window's coordinates.
    g.hitRow = static_cast<int>(const_cast<CMyListCtrl*>(this)->HitTest(point - rowsOffset(), flags));
    g.topIndex = static_cast<int>(GetTopItem());
    g.countPerPage = GetCountPerPage();
    g.itemCount = GetItemCount();
    for (int c = 0; c < GetColumnCount(); ++c) g.columnWidths.push_back(GetColumnWidth(c));
    g.rowBounds = [this](int row) {
        wxRect r;
        const_cast<CMyListCtrl*>(this)->GetItemRect(row, r, wxLIST_RECT_BOUNDS);
        return pixelRect(r);
    };
    return editor::HitTestEx(g, point.x, point.y);
}

void CMyListCtrl::OnLButtonDown(wxMouseEvent& event) {
    // The list handles the click first (selecting and focusing the row); the cell is taken now,
    // where the click was.
    const wxPoint at = event.GetPosition() + rowsOffset();
    event.Skip();
    CallAfter([this, at] {
        const ListCell cell = HitTestEx(at);
        if (cell.row < 0) return;
        const bool focused = GetItemState(cell.row, wxLIST_STATE_FOCUSED) & wxLIST_STATE_FOCUSED;
        if (focused && cell.column > 0) {
            EditSubLabel(cell.row, cell.column);
            return;
        }
        SetItemState(cell.row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    });
}

void CMyListCtrl::OnScroll(wxEvent& event) {
    // Scrolling ends an edit in progress, keeping its text.
    if (editor_) editor_->finish(true);
    event.Skip();
}

CInPlaceEdit* CMyListCtrl::EditSubLabel(int row, int column) {
    if (editor_ || row < 0 || row >= GetItemCount()) return nullptr;
    if (!EnsureVisible(row)) return nullptr;
    std::vector<int> widths;
    for (int c = 0; c < GetColumnCount(); ++c) widths.push_back(GetColumnWidth(c));
    const wxPoint offset = rowsOffset();
    const wxSize rowsSize = rowsWindow()->GetClientSize();
    const PixelRect client{offset.x, offset.y, offset.x + rowsSize.x, offset.y + rowsSize.y};
    wxRect bounds;
    GetItemRect(row, bounds, wxLIST_RECT_BOUNDS);
    EditPlacement place = EditSubLabelRect(pixelRect(bounds), widths, column, client);
    if (!place.ok) return nullptr;
    if (place.scrollBy != 0) {
        ScrollList(place.scrollBy, 0);
        GetItemRect(row, bounds, wxLIST_RECT_BOUNDS);
        place = EditSubLabelRect(pixelRect(bounds), widths, column, client);
        if (!place.ok || place.scrollBy != 0) return nullptr;
    }
    // The cell's own height, as the toolkit lays it out.
    wxRect cell;
    GetSubItemRect(row, column, cell);
    const wxRect rect(place.editor.left, cell.y, place.editor.width(), cell.height);
    wxListItem item;
    item.SetId(row);
    item.SetColumn(column);
    item.SetMask(wxLIST_MASK_TEXT);
    GetItem(item);
    editor_ = new CInPlaceEdit(this, row, column, item.GetText(), rect);
    return editor_;
}

void CMyListCtrl::editorDone(CInPlaceEdit* editor, int row, int column, const wxString* text) {
    if (text) {
        SetItem(row, column, *text);
        if (onEndLabelEdit) onEndLabelEdit(row, column, text->utf8_string());
    }
    if (editor_ == editor) editor_ = nullptr;
    // Never inside the editor's own focus or key event.
    CallAfter([editor] { editor->Destroy(); });
    if (FindFocus() == editor) SetFocus();
}

}  // namespace editor::ui
