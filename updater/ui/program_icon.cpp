/*
 * Draws the program icon at any square size on a 16-unit grid: a white ground, a blue rounded box
 * inset by one unit, and a white downward arrow. ProgramIcons packs the 16, 32 and 48 pixel
 * drawings into one bundle for the window.
 */
#include "ui/program_icon.h"

#include <wx/dcmemory.h>
#include <wx/icon.h>
#include <wx/image.h>

namespace updater::ui {

wxBitmap ProgramBitmap(int size) {
    wxBitmap bitmap(size, size, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        // For size 32, u is 2: the box is 28 by 28 at (2,2), and the arrow's tip is at (16,26).
        const double u = size / 16.0;
        // The max keeps the pen at least 1 pixel wide when u is below 1, that is, for sizes under
        // 16.
        dc.SetPen(wxPen(wxColour(20, 70, 140), std::max(1, static_cast<int>(u))));
        dc.SetBrush(wxBrush(wxColour(45, 110, 200)));
        dc.DrawRoundedRectangle(static_cast<int>(u), static_cast<int>(u), size - static_cast<int>(2 * u),
                                size - static_cast<int>(2 * u), 2 * u);
        dc.SetPen(*wxWHITE_PEN);
        dc.SetBrush(*wxWHITE_BRUSH);
        const wxPoint arrow[] = {
            wxPoint(static_cast<int>(6 * u), static_cast<int>(3 * u)),
            wxPoint(static_cast<int>(10 * u), static_cast<int>(3 * u)),
            wxPoint(static_cast<int>(10 * u), static_cast<int>(8 * u)),
            wxPoint(static_cast<int>(13 * u), static_cast<int>(8 * u)),
            wxPoint(static_cast<int>(8 * u), static_cast<int>(13 * u)),
            wxPoint(static_cast<int>(3 * u), static_cast<int>(8 * u)),
            wxPoint(static_cast<int>(6 * u), static_cast<int>(8 * u)),
        };
        dc.DrawPolygon(7, arrow);
    }
    return bitmap;
}

wxIconBundle ProgramIcons() {
    wxIconBundle bundle;
    for (const int size : {16, 32, 48}) {
        wxIcon icon;
        icon.CopyFromBitmap(ProgramBitmap(size));
        bundle.AddIcon(icon);
    }
    return bundle;
}

}  // namespace updater::ui
