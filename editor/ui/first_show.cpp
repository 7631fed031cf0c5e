#include "ui/first_show.h"

// The toolkit under wx here is GTK 3 (wx's own headers name GtkWidget); of GTK this needs one
// call, whose rectangle (GtkAllocation, a GdkRectangle) is four ints in every GTK 3.
extern "C" {
struct FolivantGtkAllocation {
    int x, y, width, height;
};
void gtk_widget_size_allocate(GtkWidget* widget, FolivantGtkAllocation* allocation);
}

namespace editor::ui {

void PrepareFirstShow(wxTopLevelWindow& window) {
    if (window.IsShown() || !window.GetHandle()) return;
    const wxSize size = window.GetSize();
    FolivantGtkAllocation allocation{0, 0, size.x, size.y};
    gtk_widget_size_allocate(window.GetHandle(), &allocation);
}

}  // namespace editor::ui
