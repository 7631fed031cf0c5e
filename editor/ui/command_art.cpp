#include "ui/command_art.h"

#include <wx/artprov.h>
#include <wx/dcmemory.h>

#include "core/commands.h"

namespace editor::ui {

namespace {

wxArtID stockArt(int id) {
    switch (id) {
    case ID_FILE_OPEN: return wxART_FILE_OPEN;
    case ID_FILE_SAVE: return wxART_FILE_SAVE;
    case ID_FILE_PRINT: return wxART_PRINT;
    case ID_CREATE_PDF: return wxART_NEW;
    case ID_ROTATE_CCW: return wxART_UNDO;
    case ID_ROTATE_CW: return wxART_REDO;
    case ID_ZOOM_IN: return wxART_PLUS;
    case ID_ZOOM_OUT: return wxART_MINUS;
    case ID_FIRST_PAGE: return wxART_GOTO_FIRST;
    case ID_LAST_PAGE: return wxART_GOTO_LAST;
    case ID_PREVIOUS_PAGE: return wxART_GO_UP;
    case ID_NEXT_PAGE: return wxART_GO_DOWN;
    case ID_GO_BACK: return wxART_GO_BACK;
    case ID_GO_FORWARD: return wxART_GO_FORWARD;
    case ID_TOOL_COPY_TEXT: return wxART_COPY;
    case ID_TOOL_NOTE: return wxART_TIP;
    default: return wxArtID();
    }
}

// Two letters from the command's tip: the first letters of its first two words.
wxString initials(int id) {
    const wxString tip = wxString::FromUTF8(CommandTip(id));
    wxString out;
    bool atWord = true;
    for (const wxUniChar c : tip) {
        if (wxIsalnum(c) && atWord) {
            out += wxString(c).Upper();
            if (out.length() == 2) break;
        }
        atWord = !wxIsalnum(c);
    }
    return out.empty() ? wxString("?") : out;
}

// A colour per command, so that neighbouring pictures differ.
wxColour inkOf(int id) {
    static const unsigned char shades[][3] = {{0x1f, 0x4e, 0x9a}, {0x9a, 0x30, 0x1f}, {0x2a, 0x7a, 0x2a},
                                              {0x7a, 0x3a, 0x8a}, {0x8a, 0x6a, 0x10}, {0x10, 0x6a, 0x7a}};
    const auto& s = shades[static_cast<unsigned>(id) % 6];
    return wxColour(s[0], s[1], s[2]);
}

}  // namespace

wxBitmap ToolBitmap(int commandId) {
    const wxSize size(kToolButtonSize, kToolButtonSize);
    const wxArtID art = stockArt(commandId);
    if (!art.empty()) {
        wxBitmap stock = wxArtProvider::GetBitmap(art, wxART_TOOLBAR, size);
        if (stock.IsOk()) return stock;
    }
    const wxColour mask((kToolbarMaskColour >> 16) & 0xff, (kToolbarMaskColour >> 8) & 0xff, kToolbarMaskColour & 0xff);
    wxBitmap picture(size.x, size.y, 24);
    {
        wxMemoryDC dc(picture);
        dc.SetBackground(wxBrush(mask));
        dc.Clear();
        const wxColour ink = inkOf(commandId);
        dc.SetPen(wxPen(ink, 2));
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawRoundedRectangle(2, 2, size.x - 4, size.y - 4, 4);
        wxFont font(wxFontInfo(7).Bold());
        dc.SetFont(font);
        dc.SetTextForeground(ink);
        const wxString text = initials(commandId);
        const wxSize extent = dc.GetTextExtent(text);
        dc.DrawText(text, (size.x - extent.x) / 2, (size.y - extent.y) / 2);
    }
    picture.SetMask(new wxMask(picture, mask));
    return picture;
}

ThemeColours KitThemeColours(int kitTheme) {
    switch (kitTheme) {
    case 1: return {wxColour(0xf6, 0xf5, 0xf4), wxColour(0xb6, 0xbd, 0xd2), wxColour(0xe4, 0xe2, 0xde)};  // Office XP
    case 2: return {wxColour(0xc4, 0xda, 0xfa), wxColour(0xff, 0xd5, 0x8c), wxColour(0x9e, 0xbe, 0xf5)};  // Office 2003
    case 4: return {wxColour(0xf3, 0xf2, 0xe7), wxColour(0xc1, 0xd2, 0xee), wxColour(0xe5, 0xe5, 0xd7)};  // Whidbey
    default: return {wxColour(0xef, 0xeb, 0xde), wxColour(0xc1, 0xd2, 0xee), wxColour(0xd8, 0xd2, 0xbd)};  // Windows XP
    }
}

ThemedToolBarArt::ThemedToolBarArt(const ThemeColours& colours) : colours_(colours) {
    m_baseColour = colours.bar;
    m_highlightColour = colours.highlight;
}

}  // namespace editor::ui
