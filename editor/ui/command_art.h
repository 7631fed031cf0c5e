// How the command bars look: a 24 x 24 image per command and the four colour themes.
#pragma once

#include <wx/aui/auibar.h>
#include <wx/bitmap.h>

namespace editor::ui {

// The desktop icon theme's picture where one fits the command, at toolbar size, else two
// letters drawn on the toolbar mask colour 0xE2E2E3 (transparent).
wxBitmap ToolBitmap(int commandId);
// The freedesktop icon name ToolBitmap looks up for the command; null where no icon fits.
const char* CommandIconName(int commandId);
// The icon theme's picture for name at toolbar size (its one-colour form when the theme has
// only that); not IsOk() when the theme has neither.
wxBitmap ThemeIcon(const char* name);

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
