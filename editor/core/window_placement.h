// Where the main window opens, and where it was when it closed: kept in the product key under
// HKEY_LOCAL_MACHINE. Registry writes that fail (the store is often not writable by users) are
// not reported.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/registry.h"

namespace editor {

struct WindowRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// What the main window does at start-up; the shell carries it out.
struct PlacementDecision {
    bool maximised = true;
    WindowRect rect;  // when not maximised: the stored rectangle
};

// Reads "WS_MAXIMIZED" and the four positions. A missing product key gives maximised; a missing
// or oversized value writes "WS_MAXIMIZED" = 1 and gives maximised.
PlacementDecision RestoreWindowPlacement(const platform::Registry& registry);

// Where the window opens on these displays (screen rectangles, the primary display first): a
// stored rectangle that lies outside every display (another monitor was unplugged, the screen
// got smaller) opens centred on the primary display at its stored size, maximised when it is
// larger than that display. Anything else is left as it is.
PlacementDecision FitToDisplays(const PlacementDecision& decision, const std::vector<WindowRect>& displays);

enum class WindowState { Normal, Maximised, Minimised };

// Maximised: "WS_MAXIMIZED" = 1. Minimised: nothing is written. Normal: "WS_MAXIMIZED" = 0 and
// the rectangle.
void SaveWindowPlacement(const platform::Registry& registry, WindowState state, const WindowRect& rect);

}  // namespace editor
