// The update manager's icon: a box with a downward arrow, drawn at the size asked for.
#pragma once

#include <wx/bitmap.h>
#include <wx/iconbndl.h>

namespace updater::ui {

wxBitmap ProgramBitmap(int size);
wxIconBundle ProgramIcons();

}  // namespace updater::ui
