// A top-level window made ready for its first show under a window manager.
#pragma once

#include <wx/toplevel.h>

namespace editor::ui {

// Under a window manager the toolkit holds a window's first show back until it learns the
// size of the window's frame, and lays the window out meanwhile at a placeholder width of 2
// pixels unless the window already has a size of its own in the toolkit: the main window's
// menu bar then fails a GTK assertion on stderr, and a position set before the show is lost
// (a dialog centred on its parent lands in the screen's corner). This gives the window its
// present size in the toolkit first. Only for a window that was never shown.
void PrepareFirstShow(wxTopLevelWindow& window);

// Whether the window manager has put the shown window in its place: the window is mapped, and
// the size the window manager gave it (a maximised window's, say) has reached the window's
// layout. Until then the toolkit reports the size and place the window was created with. True
// at once without a window manager.
bool PlacedOnScreen(wxTopLevelWindow& window);

}  // namespace editor::ui
