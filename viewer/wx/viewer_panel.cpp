#include "viewer/wx/viewer_panel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/msgdlg.h>

namespace viewer {

namespace {

// Larger pictures are drawn at a lower resolution so one page never takes unbounded memory.
constexpr double kMaxBitmapSide = 4096;

poppler::rotation_enum popplerRotation(int degrees) {
    switch (degrees) {
    case 90: return poppler::rotate_90;
    case 180: return poppler::rotate_180;
    case 270: return poppler::rotate_270;
    default: return poppler::rotate_0;
    }
}

wxImage toWxImage(const poppler::image& picture) {
    const int w = picture.width(), h = picture.height();
    wxImage out(w, h, false);
    unsigned char* rgb = out.GetData();
    const char* data = picture.const_data();
    const int stride = picture.bytes_per_row();
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = reinterpret_cast<const unsigned char*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            // ARGB32 pixels are native-order 32-bit words, whatever the machine's byte order.
            std::uint32_t pixel;
            std::memcpy(&pixel, row + 4 * x, 4);
            unsigned char* o = rgb + 3 * (static_cast<std::ptrdiff_t>(y) * w + x);
            o[0] = (pixel >> 16) & 0xff;
            o[1] = (pixel >> 8) & 0xff;
            o[2] = pixel & 0xff;
        }
    }
    return out;
}

}  // namespace

ViewerPanel::ViewerPanel(wxWindow* parent, wxWindowID id)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    model_.setEventSink(this);
    Bind(wxEVT_PAINT, &ViewerPanel::onPaint, this);
    Bind(wxEVT_SIZE, &ViewerPanel::onSize, this);
    Bind(wxEVT_KEY_DOWN, &ViewerPanel::onKey, this);
}

ViewerPanel::~ViewerPanel() { model_.setEventSink(nullptr); }

void ViewerPanel::OpenFile(const std::string& path) {
    pdf_.reset();
    cachedPage_ = -1;
    // The poppler copy is opened first so that the redraw the model's event asks for finds it.
    std::unique_ptr<poppler::document> pdf(poppler::document::load_from_file(path));
    if (pdf && !pdf->is_locked()) pdf_ = std::move(pdf);
    model_.OpenFile(path);
    Refresh();
    if (model_.IsDocumentOpen()) return;
    pdf_.reset();
    const std::string reason = model_.lastError();
    if (reporter_) {
        reporter_->openFailed(path, reason);
        return;
    }
    const std::size_t slash = path.rfind('/');
    const wxString name = wxString::FromUTF8(slash == std::string::npos ? path : path.substr(slash + 1));
    wxMessageBox("The file \"" + name + "\" cannot be opened.\n" + wxString::FromUTF8(reason),
                 wxTheApp->GetAppDisplayName(), wxOK | wxICON_ERROR, this);
}

void ViewerPanel::SetRotation(I2 degrees) {
    model_.SetRotation(degrees);
    Refresh();
}

void ViewerPanel::OnPageChanged() {
    Refresh();
    if (sink_) sink_->OnPageChanged();
}

void ViewerPanel::OnZoomChanged() {
    Refresh();
    if (sink_) sink_->OnZoomChanged();
}

const wxBitmap& ViewerPanel::pageBitmap() {
    const int page = model_.GetCurrentPage();
    const R4 zoom = model_.GetZoom();
    const I2 rotation = model_.GetRotation();
    if (cached_.IsOk() && page == cachedPage_ && zoom == cachedZoom_ && rotation == cachedRotation_) return cached_;
    cached_ = wxBitmap();
    cachedPage_ = page;
    cachedZoom_ = zoom;
    cachedRotation_ = rotation;
    if (!pdf_ || page < 0 || page >= pdf_->pages()) return cached_;
    std::unique_ptr<poppler::page> p(pdf_->create_page(page));
    if (!p) return cached_;
    double w = 0, h = 0;
    if (!model_.pageSize(page, &w, &h)) return cached_;
    double dpi = 72.0 * zoom;
    const double side = std::max(w, h) * zoom;
    if (side > kMaxBitmapSide) dpi *= kMaxBitmapSide / side;
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_image_format(poppler::image::format_argb32);
    poppler::image picture = renderer.render_page(p.get(), dpi, dpi, -1, -1, -1, -1, popplerRotation(rotation));
    if (!picture.is_valid() || picture.format() != poppler::image::format_argb32) return cached_;
    cached_ = wxBitmap(toWxImage(picture));
    return cached_;
}

void ViewerPanel::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    paintOn(dc, GetClientSize());
}

wxBitmap ViewerPanel::snapshot() {
    const wxSize client = GetClientSize();
    wxBitmap picture(std::max(1, client.x), std::max(1, client.y), 24);
    wxMemoryDC dc(picture);
    paintOn(dc, client);
    dc.SelectObject(wxNullBitmap);
    return picture;
}

void ViewerPanel::paintOn(wxDC& dc, const wxSize& client) {
    dc.SetBackground(wxBrush(wxColour(0x80, 0x80, 0x80)));
    dc.Clear();
    if (!model_.IsDocumentOpen()) return;
    const wxBitmap& bitmap = pageBitmap();
    if (bitmap.IsOk()) {
        const int x = std::max(0, (client.x - bitmap.GetWidth()) / 2);
        const int y = std::max(0, (client.y - bitmap.GetHeight()) / 2);
        dc.DrawBitmap(bitmap, x, y);
        return;
    }
    // A page poppler cannot draw still shows where it is.
    double w = 0, h = 0;
    if (!model_.pageSize(model_.GetCurrentPage(), &w, &h)) return;
    const int pw = static_cast<int>(std::min(w * model_.GetZoom(), kMaxBitmapSide));
    const int ph = static_cast<int>(std::min(h * model_.GetZoom(), kMaxBitmapSide));
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(std::max(0, (client.x - pw) / 2), std::max(0, (client.y - ph) / 2), pw, ph);
}

void ViewerPanel::onSize(wxSizeEvent& event) {
    const wxSize size = event.GetSize();
    model_.setViewportSize(size.x, size.y);
    Refresh();
    event.Skip();
}

void ViewerPanel::onKey(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
    case WXK_PAGEDOWN: case WXK_RIGHT: case WXK_DOWN: model_.GoNextPage(); break;
    case WXK_PAGEUP: case WXK_LEFT: case WXK_UP: model_.GoPreviousPage(); break;
    case WXK_HOME: model_.GoFirstPage(); break;
    case WXK_END: model_.GoLastPage(); break;
    default: event.Skip();
    }
}

}  // namespace viewer
