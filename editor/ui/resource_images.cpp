/*
 * Draws each picture the program uses with a memory DC on 24-bit canvases and keeps them in one
 * map from resource number to bitmap. DrawResourceImages fills the map on its first call and does
 * nothing afterwards, because the map is then not empty. ResourceBitmap calls it first, so a
 * lookup works without an earlier setup call, and it returns an invalid bitmap for any number the
 * map does not hold. The map is never cleared, so the references ResourceBitmap hands out stay
 * valid for the rest of the process.
 */
#include "ui/resource_images.h"

#include <map>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/graphics.h>

#include "core/bitmap_choice.h"
#include "core/start_dialog.h"

namespace editor::ui {

namespace {

// kButtonTransparent is read as 0xRRGGBB: bits 16 to 23 give red, 8 to 15 green, 0 to 7 blue.
const wxColour kTransparent((kButtonTransparent >> 16) & 0xFF, (kButtonTransparent >> 8) & 0xFF,
                            kButtonTransparent & 0xFF);
const wxColour kInk(0x20, 0x3A, 0x5C);
const wxColour kPaper(0xF0, 0xF0, 0xF0);

// Kept until the process ends, without a destructor that would run after the toolkit is gone.
std::map<int, wxBitmap>& store() {
    // The map is allocated on first use and never freed.
    static auto* images = new std::map<int, wxBitmap>;
    return *images;
}

wxBitmap canvas(int width, int height, const wxColour& fill) {
    // Each canvas starts filled with one colour that later drawing covers only in part; what stays
    // uncovered is what a mask on that colour removes.
    wxBitmap bitmap(width, height, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(fill));
    dc.Clear();
    return bitmap;
}

wxFont font(int pixels, bool bold) {
    // Height is given in pixels; when the named face gives no usable font, the same size and
    // weight come from the Swiss family alone.
    wxFont f(wxFontInfo(wxSize(0, pixels)).Family(wxFONTFAMILY_SWISS).FaceName(kStrStartFontFace).Bold(bold));
    return f.IsOk() ? f : wxFont(wxFontInfo(wxSize(0, pixels)).Family(wxFONTFAMILY_SWISS).Bold(bold));
}

// The start dialog's picture: the product's name over a band of pages.
wxBitmap drawStartPicture() {
    wxBitmap b = canvas(kStartPictureRect.width(), kStartPictureRect.height(), wxColour(0x2B, 0x4F, 0x81));
    wxMemoryDC dc(b);
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (int i = 0; i < 6; ++i) {
        dc.SetBrush(wxBrush(wxColour(0xFF, 0xFF, 0xFF)));
        // Six pages, each 36 pixels right of the one before, with every second page 14 pixels
        // lower; each has a red band near its top.
        dc.DrawRectangle(300 + i * 36, 60 + (i % 2) * 14, 60, 80);
        dc.SetBrush(wxBrush(wxColour(0xC8, 0x3A, 0x32)));
        dc.DrawRectangle(306 + i * 36, 68 + (i % 2) * 14, 48, 8);
    }
    dc.SetTextForeground(*wxWHITE);
    dc.SetFont(font(34, true));
    dc.DrawText("Folivant Tessaly", 24, 150);
    dc.SetFont(font(15, false));
    dc.DrawText("Open, create and merge PDF documents", 26, 196);
    return b;
}

// The four pictures of one start button: a page with the task's symbol, on the transparent
// colour, with its corners cut so that the mask shows.
enum class Symbol { Open, Create, Batch, Merge };
enum class Look { Normal, Pressed, Disabled, Hover };

wxBitmap drawButton(Symbol symbol, Look look) {
    const int s = kStartButtonSize;
    wxBitmap b = canvas(s, s, kTransparent);
    wxMemoryDC dc(b);
    wxColour face(0x3C, 0x6E, 0xB4), mark(0xFF, 0xFF, 0xFF);
    if (look == Look::Hover) face = wxColour(0x4F, 0x8A, 0xD8);
    if (look == Look::Pressed) face = wxColour(0x24, 0x4A, 0x80);
    // Disabled turns both the face and the mark grey.
    if (look == Look::Disabled) face = wxColour(0xA8, 0xA8, 0xA8), mark = wxColour(0xE4, 0xE4, 0xE4);
    dc.SetPen(wxPen(face.ChangeLightness(70)));
    dc.SetBrush(wxBrush(face));
    // A pressed face is inset by 4 instead of 2, so it is drawn 4 pixels smaller on each side; the
    // corner radius of 10 leaves the canvas corners in the transparent colour.
    const int inset = look == Look::Pressed ? 4 : 2;
    dc.DrawRoundedRectangle(inset, inset, s - 2 * inset, s - 2 * inset, 10);
    dc.SetPen(wxPen(mark, 3));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // Symbols are drawn around the centre with a 3-pixel pen and no fill.
    const int c = s / 2;
    switch (symbol) {
    case Symbol::Open:
        dc.DrawRectangle(c - 12, c - 14, 24, 28);
        dc.DrawLine(c - 6, c - 4, c + 6, c - 4);
        dc.DrawLine(c - 6, c + 4, c + 6, c + 4);
        break;
    case Symbol::Create:
        dc.DrawRectangle(c - 12, c - 14, 24, 28);
        dc.DrawLine(c, c - 7, c, c + 7);
        dc.DrawLine(c - 7, c, c + 7, c);
        break;
    case Symbol::Batch:
        dc.DrawRectangle(c - 16, c - 16, 20, 24);
        dc.DrawRectangle(c - 8, c - 8, 20, 24);
        break;
    case Symbol::Merge:
        dc.DrawLine(c - 14, c - 12, c, c);
        dc.DrawLine(c - 14, c + 12, c, c);
        dc.DrawLine(c, c, c + 14, c);
        break;
    }
    return b;
}

// The notice text: our own short introduction, taller than the pane so that it scrolls.
wxBitmap drawNoticeText() {
    // At 746 by 690 pixels it is taller than the 410-row pane it scrolls in.
    wxBitmap b = canvas(746, 690, wxColour(0xFF, 0xFF, 0xFF));
    wxMemoryDC dc(b);
    dc.SetTextForeground(kInk);
    dc.SetFont(font(26, true));
    dc.DrawText("Welcome to Folivant Tessaly", 24, 20);
    dc.SetFont(font(15, false));
    dc.DrawText("A short tour of what the program does.", 28, 62);
    // Rows 100 to 150 stay free: the overlay is drawn there.
    static const char* const lines[] = {
        "Folivant Tessaly opens, creates and merges PDF documents.",
        "",
        "Open PDF shows a document, with its pages, zoom, layout,",
        "search, annotations and printing in the main window.",
        "",
        "Create PDF turns documents and images into new PDF files,",
        "with document information and a watermark on every page.",
        "",
        "Batch conversion converts many files to PDF at once.",
        "",
        "Merge PDF joins whole files or chosen page ranges of them",
        "into one new PDF file, in the order you list them.",
        "",
        "The start window offers these four tasks whenever the",
        "program starts without a document.",
        "",
        "Tick the box below to close this introduction.",
        "It is shown once.",
    };
    // Lines start at row 160, below the free band, and are 26 rows apart, so the 18 lines begin at
    // rows 160 to 602.
    int y = 160;
    for (const char* line : lines) {
        dc.DrawText(line, 28, y);
        y += 26;
    }
    return b;
}

wxBitmap drawNoticeBackground() {
    // The same size as the upper pane, 806 by 410, so it is drawn there without scaling.
    wxBitmap b = canvas(806, 410, wxColour(0xDC, 0xE6, 0xF2));
    wxMemoryDC dc(b);
    // The gradient runs from the lighter colour at the top to the darker one at the bottom.
    dc.GradientFillLinear(wxRect(0, 0, 806, 410), wxColour(0xE8, 0xF0, 0xFA), wxColour(0xC4, 0xD4, 0xE8), wxSOUTH);
    return b;
}

// Drawn over the text with its white left out.
wxBitmap drawNoticeOverlay() {
    // Outside the rounded rectangle the canvas stays white, and the pane's mask on white makes
    // those corners transparent.
    wxBitmap b = canvas(180, 44, *wxWHITE);
    wxMemoryDC dc(b);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(0xC8, 0x3A, 0x32)));
    dc.DrawRoundedRectangle(0, 0, 180, 44, 8);
    dc.SetTextForeground(*wxWHITE);
    dc.SetFont(font(16, true));
    dc.DrawText("New", 16, 12);
    return b;
}

wxBitmap drawNoticeBottom() {
    // 806 wide like the dialog; the bottom pane stretches it to its client size when painting.
    wxBitmap b = canvas(806, 222, kPaper);
    wxMemoryDC dc(b);
    dc.SetPen(wxPen(wxColour(0xB0, 0xB0, 0xB0)));
    dc.DrawLine(0, 0, 806, 0);
    dc.SetTextForeground(kInk);
    dc.SetFont(font(14, false));
    dc.DrawText("Brindlewick", 30, 40);
    return b;
}

wxBitmap drawNoticeLabel() {
    // The same 175 by 25 size that the bottom pane gives the label button.
    wxBitmap b = canvas(175, 25, kPaper);
    wxMemoryDC dc(b);
    dc.SetTextForeground(*wxBLACK);
    dc.SetFont(font(13, false));
    dc.DrawText("Do not show this again", 4, 5);
    return b;
}

}  // namespace

void DrawResourceImages() {
    std::map<int, wxBitmap>& images = store();
    // Once filled, the map is never drawn again.
    if (!images.empty()) return;
    images[kStartPictureId] = drawStartPicture();
    const struct {
        Symbol symbol;
        int normal, selected, disabled, hover;
    } buttons[] = {
        {Symbol::Open, 177, 176, 175, 174},
        {Symbol::Create, 189, 188, 187, 190},
        {Symbol::Batch, 185, 184, 183, 186},
        {Symbol::Merge, 181, 179, 178, 182},
    };
    // Each symbol gets four pictures under its own four numbers; the selected number takes the
    // pressed look.
    for (const auto& b : buttons) {
        images[b.normal] = drawButton(b.symbol, Look::Normal);
        images[b.selected] = drawButton(b.symbol, Look::Pressed);
        images[b.disabled] = drawButton(b.symbol, Look::Disabled);
        images[b.hover] = drawButton(b.symbol, Look::Hover);
    }
    // These are the numbers the notice window asks for; 196 is not filled and so yields the
    // invalid bitmap.
    images[193] = drawNoticeBottom();
    images[194] = drawNoticeText();
    images[195] = drawNoticeBackground();
    images[197] = drawNoticeOverlay();
    images[198] = drawNoticeLabel();
}

const wxBitmap& ResourceBitmap(int id) {
    DrawResourceImages();
    // Default-constructed, so IsOk() is false; the notice panes check IsOk() before drawing the
    // pictures they look up this way.
    static const wxBitmap none;
    const auto& images = store();
    const auto it = images.find(id);
    return it == images.end() ? none : it->second;
}

}  // namespace editor::ui
