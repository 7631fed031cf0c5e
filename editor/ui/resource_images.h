// The program's pictures (the start dialog's picture and buttons, the notice window's panes),
// drawn by the program when they are first needed instead of being shipped as files.
#pragma once

#include <wx/bitmap.h>

namespace editor::ui {

// The picture with a resource number: 152 and 174 to 198. An unknown number gives an invalid
// bitmap.
const wxBitmap& ResourceBitmap(int id);

// Draws all of them (once); the dialogs call it before they show.
void DrawResourceImages();

}  // namespace editor::ui
