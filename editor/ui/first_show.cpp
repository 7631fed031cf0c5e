#include "ui/first_show.h"

// The toolkit under wx here is GTK 3 (wx's own headers name GtkWidget); of GTK this needs one
// call, whose rectangle (GtkAllocation, a GdkRectangle) is four ints in every GTK 3.
extern "C" {
struct FolivantGtkAllocation {
    int x, y, width, height;
};
void gtk_widget_size_allocate(GtkWidget* widget, FolivantGtkAllocation* allocation);
// For telling whether the window manager's answer to a shown window has arrived (GdkWindow
// is opaque to these calls).
struct _GdkWindow;
_GdkWindow* gtk_widget_get_window(GtkWidget* widget);
int gtk_widget_get_mapped(GtkWidget* widget);
int gtk_widget_get_allocated_width(GtkWidget* widget);
int gtk_widget_get_allocated_height(GtkWidget* widget);
int gdk_window_get_state(_GdkWindow* window);
int gdk_window_get_width(_GdkWindow* window);
int gdk_window_get_height(_GdkWindow* window);
}

namespace {
constexpr int kGdkWindowStateWithdrawn = 1 << 0;  // GDK_WINDOW_STATE_WITHDRAWN
}

namespace editor::ui {

void PrepareFirstShow(wxTopLevelWindow& window) {
    if (window.IsShown() || !window.GetHandle()) return;
    const wxSize size = window.GetSize();
    FolivantGtkAllocation allocation{0, 0, size.x, size.y};
    gtk_widget_size_allocate(window.GetHandle(), &allocation);
}

bool PlacedOnScreen(wxTopLevelWindow& window) {
    GtkWidget* widget = window.GetHandle();
    if (!window.IsShown() || !widget || !gtk_widget_get_mapped(widget)) return false;
    _GdkWindow* gdk = gtk_widget_get_window(widget);
    // Withdrawn until the X server reports the window mapped, which under a window manager
    // is once the manager has taken it in and placed it.
    if (!gdk || (gdk_window_get_state(gdk) & kGdkWindowStateWithdrawn)) return false;
    // The manager's size reaches the window's layout on a later round of the event loop.
    return gdk_window_get_width(gdk) == gtk_widget_get_allocated_width(widget) &&
           gdk_window_get_height(gdk) == gtk_widget_get_allocated_height(widget);
}

}  // namespace editor::ui
