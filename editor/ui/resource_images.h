// The program's pictures (the start dialog's picture and buttons, the notice window's panes),
// drawn by the program when they are first needed instead of being shipped as files.
#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>

namespace editor::ui {

// The picture with a resource number: 152 and 174 to 198. An unknown number gives an invalid
// bitmap.
const wxBitmap& ResourceBitmap(int id);

// Draws all of them (once); the dialogs call it before they show.
void DrawResourceImages();

// A colour written 0xRRGGBB.
inline wxColour ColourOf(unsigned rgb) { return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

}  // namespace editor::ui
