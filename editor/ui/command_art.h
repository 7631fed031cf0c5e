// How the command bars look: a 24 x 24 image per command and the four colour themes.
#pragma once

#include <wx/aui/auibar.h>
#include <wx/bitmap.h>

namespace editor::ui {

// The toolkit's stock image where one fits the command, else a drawn picture whose background
// is the toolbar mask colour 0xE2E2E3 (transparent).
wxBitmap ToolBitmap(int commandId);

struct ThemeColours {
    wxColour bar;        // toolbar base colour
    wxColour highlight;  // pressed and checked tools
    wxColour dock;       // the frame behind the bars
};
// Kit themes 1 (Office XP), 2 (Office 2003), 3 (Windows XP) and 4 (Whidbey).
ThemeColours KitThemeColours(int kitTheme);

// The toolbar art in a theme's colours.
class ThemedToolBarArt : public wxAuiGenericToolBarArt {
public:
    explicit ThemedToolBarArt(const ThemeColours& colours);
    wxAuiToolBarArt* Clone() override { return new ThemedToolBarArt(colours_); }

private:
    ThemeColours colours_;
};

}  // namespace editor::ui
