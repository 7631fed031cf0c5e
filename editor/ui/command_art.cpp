#include "ui/command_art.h"

#include <wx/artprov.h>
#include <wx/dcmemory.h>

#include "core/commands.h"

namespace editor::ui {

namespace {

// Pages run from top to bottom, so moving through them takes the up and down arrows and the
// history (back, forward) the left and right ones, as the names are defined.
const char* iconName(int id) {
    switch (id) {
    case ID_FILE_OPEN: return "document-open";
    case ID_FILE_SAVE: return "document-save";
    case ID_FILE_SAVE_AS: return "document-save-as";
    case ID_FILE_PRINT: return "document-print";
    case ID_FILE_PROPERTIES: return "document-properties";
    case ID_CREATE_PDF: return "document-new";
    case ID_FIND: return "edit-find";
    case ID_APP_EXIT: return "application-exit";
    case ID_APP_ABOUT: return "help-about";
    case ID_HELP_USER_GUIDE: return "help-browser";
    case ID_ROTATE_CCW: return "object-rotate-left";
    case ID_ROTATE_CW: return "object-rotate-right";
    case ID_ZOOM_IN: case ID_TOOL_ZOOM_IN: return "zoom-in";
    case ID_ZOOM_OUT: case ID_TOOL_ZOOM_OUT: return "zoom-out";
    case ID_ZOOM_ACTUAL: return "zoom-original";
    case ID_ZOOM_FIT_PAGE: return "zoom-fit-best";
    case ID_FIRST_PAGE: return "go-top";
    case ID_PREVIOUS_PAGE: return "go-up";
    case ID_NEXT_PAGE: return "go-down";
    case ID_LAST_PAGE: return "go-bottom";
    case ID_GO_BACK: return "go-previous";
    case ID_GO_FORWARD: return "go-next";
    case ID_TOOL_SNAPSHOT: return "camera-photo";
    case ID_TOOL_COPY_TEXT: return "edit-copy";
    case ID_TOOL_NOTE: case ID_INSERT_NOTE: return "accessories-text-editor";
    case ID_TOOL_UNDERLINE: return "format-text-underline";
    case ID_TOOL_STRIKE: return "format-text-strikethrough";
    case ID_TOOL_INK: return "document-edit";
    case ID_LAYOUT_SINGLE: return "view-paged";
    case ID_LAYOUT_CONTINUOUS: return "view-continuous";
    case ID_LAYOUT_DOUBLE: return "view-dual";
    case ID_LAYOUT_EBOOK: return "accessories-dictionary";
    default: return nullptr;
    }
}

// Two letters from the command's tip: the first letters of its first two words. A mnemonic
// or remark in brackets is no word of the name ("Hand(H)" is H, not HH).
wxString initials(int id) {
    const wxString tip = wxString::FromUTF8(CommandTip(id)).BeforeFirst('(');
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

const char* CommandIconName(int commandId) { return iconName(commandId); }

wxBitmap ThemeIcon(const char* name) {
    if (!name) return wxNullBitmap;
    const wxSize size(kToolButtonSize, kToolButtonSize);
    // Themes may draw a name only in its one-colour form (the layouts, among others, in the
    // desktop's default theme).
    for (const wxString& candidate : {wxString(name), wxString(name) + "-symbolic"}) {
        const wxBitmap icon = wxArtProvider::GetBitmap(wxART_MAKE_ART_ID_FROM_STR(candidate), wxART_TOOLBAR, size);
        if (icon.IsOk()) return icon;
    }
    return wxNullBitmap;
}

wxBitmap ToolBitmap(int commandId) {
    const wxSize size(kToolButtonSize, kToolButtonSize);
    const wxBitmap icon = ThemeIcon(iconName(commandId));
    if (icon.IsOk()) return icon;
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
