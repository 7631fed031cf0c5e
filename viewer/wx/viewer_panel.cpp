#include "viewer/wx/viewer_panel.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/msgdlg.h>

#include "document/left_out.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace viewer {

namespace {

// A line of the engine's words shown on its own: a capital first letter and a full stop.
std::string sentence(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    if (text.empty() || text.back() != '.') text += '.';
    return text;
}

// A page is at most this many pixels a side on screen, whatever the zoom.
constexpr double kMaxExtent = 1000000;
// One arrow key or wheel line moves this many pixels.
constexpr int kLineStep = 40;
// The pointer moves this far (in pixels, across and down together) before a press is a drag.
constexpr int kDragThreshold = 4;
constexpr int kRenderPollMs = 25;
// The place of a page that cannot be loaded, in points.
constexpr double kStandInWidth = 612;
constexpr double kStandInHeight = 792;
const wxColour kBackground(0x80, 0x80, 0x80);

}  // namespace

platform::ResourceLimits ViewerPanel::defaultRenderLimits() {
    platform::ResourceLimits limits;
    limits.cpuSeconds = 20;
    limits.addressSpaceBytes = 1ull << 30;
    return limits;
}

ViewerPanel::ViewerPanel(wxWindow* parent, wxWindowID id)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize,
              wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE | wxVSCROLL | wxHSCROLL),
      limits_(defaultRenderLimits()),
      renderTimer_(this) {
    // The render program sits beside the program that shows the pages.
    renderProgram_ = platform::folderOf(platform::ownExecutablePath()) + "/folivant-render";
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    model_.setEventSink(this);
    Bind(wxEVT_PAINT, &ViewerPanel::onPaint, this);
    Bind(wxEVT_SIZE, &ViewerPanel::onSize, this);
    Bind(wxEVT_KEY_DOWN, &ViewerPanel::onKey, this);
    Bind(wxEVT_MOUSEWHEEL, &ViewerPanel::onWheel, this);
    Bind(wxEVT_LEFT_DOWN, &ViewerPanel::onLeftDown, this);
    Bind(wxEVT_MOTION, &ViewerPanel::onMotion, this);
    Bind(wxEVT_LEFT_UP, &ViewerPanel::onLeftUp, this);
    Bind(wxEVT_SCROLLWIN_TOP, &ViewerPanel::onScroll, this);
    Bind(wxEVT_SCROLLWIN_BOTTOM, &ViewerPanel::onScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEUP, &ViewerPanel::onScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEDOWN, &ViewerPanel::onScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEUP, &ViewerPanel::onScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEDOWN, &ViewerPanel::onScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBTRACK, &ViewerPanel::onScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &ViewerPanel::onScroll, this);
    Bind(wxEVT_TIMER, &ViewerPanel::onRenderTimer, this, renderTimer_.GetId());
}

void ViewerPanel::log(const std::string& line) {
    if (logSink_) return logSink_(line);
    std::fprintf(stderr, "%s: %s\n", platform::baseName(platform::ownExecutablePath()).c_str(), line.c_str());
}

ViewerPanel::~ViewerPanel() {
    renderTimer_.Stop();
    // The render program goes with the panel.
    dropJob();
    model_.setEventSink(nullptr);
}

PasswordPrompt& ViewerPanel::prompt() {
    if (prompt_) return *prompt_;
    if (!dialogPrompt_) dialogPrompt_ = std::make_unique<DialogPasswordPrompt>(this);
    return *dialogPrompt_;
}

void ViewerPanel::OpenFile(const std::string& path) {
    // The password goes with the document: the one open keeps its own until another opens. It
    // is in place before the open, whose page event starts the first drawing.
    const auto tryOpen = [&](const std::string& password) {
        const std::string kept = password_;
        password_ = password;
        model_.openFile(path, password);
        if (!model_.LastOpenSucceeded()) password_ = kept;
    };
    tryOpen("");
    bool again = false, gaveUp = false;
    while (!model_.LastOpenSucceeded() && model_.needsPassword()) {
        std::string typed;
        if (!prompt().askPassword(platform::baseName(path), again, &typed)) {
            gaveUp = true;
            break;
        }
        tryOpen(platform::toAnsiCodePage(typed));
        again = true;
    }
    updateScrollbars();
    syncRender();
    Refresh();
    // A user who gave up at the password question knows why nothing opened.
    if (model_.LastOpenSucceeded() || gaveUp) return;
    const std::string reason = model_.lastError();
    if (reporter_) {
        reporter_->openFailed(path, reason);
        return;
    }
    const wxString name = wxString::FromUTF8(platform::baseName(path));
    wxMessageBox("The file \"" + name + "\" cannot be opened.\n" + wxString::FromUTF8(reason),
                 wxTheApp->GetAppDisplayName(), wxOK | wxICON_ERROR, this);
}

I4 ViewerPanel::PrintDocument(I4 a, I4 b, const std::string& c, I4 d, I4 e, I4 f, I4 g) {
    const I4 result = model_.PrintDocument(a, b, c, d, e, f, g);
    wxMessageBox(kPrintingUnavailable, wxTheApp->GetAppDisplayName(), wxOK | wxICON_INFORMATION, this);
    return result;
}

void ViewerPanel::SetRotation(I2 degrees) {
    model_.SetRotation(degrees);
    updateScrollbars();
    syncRender();
    Refresh();
}

void ViewerPanel::OnPageChanged() {
    scrollX_ = scrollY_ = 0;
    updateScrollbars();
    syncRender();
    Refresh();
    if (sink_) sink_->OnPageChanged();
}

void ViewerPanel::OnZoomChanged() {
    // The view keeps showing the same part of the page: the top of the page stays the top.
    const double fx = extent_.x > 0 ? static_cast<double>(scrollX_) / extent_.x : 0;
    const double fy = extent_.y > 0 ? static_cast<double>(scrollY_) / extent_.y : 0;
    const wxSize next = pageExtent();
    scrollX_ = static_cast<int>(std::lround(fx * next.x));
    scrollY_ = static_cast<int>(std::lround(fy * next.y));
    updateScrollbars();
    syncRender();
    Refresh();
    if (sink_) sink_->OnZoomChanged();
}

wxSize ViewerPanel::pageExtent() {
    double w = 0, h = 0;
    if (!model_.IsDocumentOpen()) return wxSize(0, 0);
    if (!model_.pageSize(model_.GetCurrentPage(), &w, &h)) {
        // A page that cannot be loaded has no size of its own: it takes a letter page's place,
        // in which it says why.
        w = kStandInWidth;
        h = kStandInHeight;
        if (model_.GetRotation() == 90 || model_.GetRotation() == 270) std::swap(w, h);
    }
    const double zoom = model_.GetZoom();
    // Rounded, not raised: a page fitted to the panel must not come out one pixel larger and
    // call for a scroll bar.
    return wxSize(static_cast<int>(std::min(std::round(w * zoom), kMaxExtent)),
                  static_cast<int>(std::min(std::round(h * zoom), kMaxExtent)));
}

void ViewerPanel::updateScrollbars() {
    extent_ = pageExtent();
    const wxSize client = GetClientSize();
    scrollX_ = std::clamp(scrollX_, 0, std::max(0, extent_.x - client.x));
    scrollY_ = std::clamp(scrollY_, 0, std::max(0, extent_.y - client.y));
    SetScrollbar(wxHORIZONTAL, scrollX_, std::max(1, client.x), std::max(0, extent_.x));
    SetScrollbar(wxVERTICAL, scrollY_, std::max(1, client.y), std::max(0, extent_.y));
    // A scroll bar that came or went changed the room for the page: fit modes follow it. Once
    // only: a fit that brings the bar back and forth must not go round for ever.
    if (GetClientSize() != viewport_ && !refitting_) {
        viewport_ = GetClientSize();
        refitting_ = true;
        model_.setViewportSize(viewport_.x, viewport_.y);
        refitting_ = false;
    }
}

void ViewerPanel::scrollTo(int x, int y) {
    scrollX_ = x;
    scrollY_ = y;
    updateScrollbars();
    Refresh();
}

void ViewerPanel::stepZoom(int direction) {
    // Without a document the zoom buttons are disabled; the keys and the wheel follow them.
    if (!model_.IsDocumentOpen()) return;
    const R4 zoom = model_.GetZoom();
    const R4 next = NextZoomLevel(zoom, direction);
    if (next != zoom) model_.SetZoom(next);
}

ViewerPanel::Key ViewerPanel::wantedKey() {
    Key key;
    key.document = model_.documentSerial();
    key.page = model_.GetCurrentPage();
    key.zoom = model_.GetZoom();
    key.rotation = model_.GetRotation();
    return key;
}

void ViewerPanel::stopRender() {
    renderTimer_.Stop();
    // Killing the program ends the job's thread at once, so this does not keep the window.
    dropJob();
}

void ViewerPanel::dropJob() {
    job_.reset();
    if (!copyFile_.empty()) {
        std::remove(copyFile_.c_str());
        copyFile_.clear();
    }
}

void ViewerPanel::syncRender() {
    if (!model_.IsDocumentOpen()) {
        stopRender();
        state_ = PageState::None;
        return;
    }
    const Key key = wantedKey();
    if (picture_.IsOk() && pictureKey_ == key) {
        stopRender();
        state_ = PageState::Drawn;
        return;
    }
    if (failedKey_ == key) {
        stopRender();
        state_ = PageState::Abandoned;
        return;
    }
    // A page the engine cannot load is said so at once: no drawer could show it as this page.
    ViewerModel::DrawerPage where;
    std::string why;
    if (!model_.drawerPage(key.page, &where, &why)) {
        stopRender();
        failedKey_ = key;
        pageMessage_ = sentence(pdf_LostPageText(key.page + 1, key.page + 1, why));
        state_ = PageState::Abandoned;
        return;
    }
    state_ = PageState::Rendering;
    if (job_ && jobKey_ == key) return;
    // The program starts at the next tick, for the page then wanted: a view shown only for a
    // moment (an open before its fit, a resize in progress) is not worth one.
    dropJob();
    if (!renderTimer_.IsRunning()) renderTimer_.Start(kRenderPollMs);
}

void ViewerPanel::startRender(const Key& key) {
    ViewerModel::DrawerPage where;
    std::string why;
    if (!model_.drawerPage(key.page, &where, &why)) {
        syncRender();
        return;
    }
    startJob(key, model_.path(), password_, where);
}

void ViewerPanel::startJob(const Key& key, const std::string& file, const std::string& password,
                           const ViewerModel::DrawerPage& where) {
    RenderRequest request;
    request.program = renderProgram_;
    request.file = file;
    request.password = password;
    // By its object: the drawer may number the kids of a damaged tree otherwise.
    request.pageNum = where.num;
    request.pageGen = where.gen;
    request.zoom = key.zoom;
    request.rotation = key.rotation;
    request.limits = limits_;
    jobKey_ = key;
    job_ = std::make_unique<PageRenderJob>(std::move(request));
}

bool ViewerPanel::startFromCopy(const Key& key, std::string* why) {
    if (!copies_.create("folivant-view-")) {
        *why = std::string("no temporary folder can be made: ") + std::strerror(errno);
        return false;
    }
    const std::string file = copies_.path() + "/page.pdf";
    ViewerModel::DrawerPage where;
    if (!model_.writePageAlone(key.page, file, &where, why)) {
        std::remove(file.c_str());
        return false;
    }
    startJob(key, file, "", where);
    copyFile_ = file;
    return true;
}

void ViewerPanel::onRenderTimer(wxTimerEvent&) {
    if (!job_) {
        if (state_ == PageState::Rendering && model_.IsDocumentOpen()) startRender(wantedKey());
        else renderTimer_.Stop();
        return;
    }
    if (!job_->finished()) return;
    renderTimer_.Stop();
    const RenderResult& result = job_->result();
    const bool fromCopy = !copyFile_.empty();
    if (result.drawn) {
        wxImage image(result.width, result.height, false);
        std::copy(result.rgb.begin(), result.rgb.end(), image.GetData());
        picture_ = wxBitmap(image);
        pictureKey_ = jobKey_;
    } else if (result.notListed && !fromCopy) {
        // The drawer's own reading of the file leaves this page out (it took a node without
        // kids for a page, say, and stopped at the Count): it draws the page from a file that
        // holds it alone, written by our engine.
        const Key key = jobKey_;
        const std::string reason = result.reason;
        dropJob();
        std::string why;
        if (startFromCopy(key, &why)) {
            renderTimer_.Start(kRenderPollMs);
            return;
        }
        failedKey_ = key;
        const std::string page = std::to_string(key.page + 1);
        log(model_.path() + ": page " + page + " could not be shown: " + reason +
            "; the page alone cannot be written for it: " + why);
        // The drawer's reading and the copy it would need are no business of the user's: an
        // encrypted file's page is never written out in the clear, and its other pages show.
        pageMessage_ = model_.encrypted()
                           ? "Page " + page + " of this encrypted file cannot be shown.\nThe file's other pages can be."
                           : "Page " + page + " could not be shown: " + reason +
                                 "; the page alone cannot be written for it: " + why + ".";
    } else {
        failedKey_ = jobKey_;
        pageMessage_ = "Page " + std::to_string(jobKey_.page + 1) + " could not be shown: " + result.reason + ".";
    }
    dropJob();
    syncRender();
    Refresh();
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
    dc.SetBackground(wxBrush(kBackground));
    dc.Clear();
    if (!model_.IsDocumentOpen()) return;
    const wxSize extent = pageExtent();
    if (extent.x <= 0 || extent.y <= 0) return;
    // A page smaller than the panel sits in its middle.
    const int x = (extent.x < client.x ? (client.x - extent.x) / 2 : 0) - scrollX_;
    const int y = (extent.y < client.y ? (client.y - extent.y) / 2 : 0) - scrollY_;
    if (picture_.IsOk() && pictureKey_ == wantedKey()) {
        if (picture_.GetWidth() == extent.x && picture_.GetHeight() == extent.y) {
            dc.DrawBitmap(picture_, x, y);
        } else {
            // Drawn at a lower resolution than shown (a very large zoom): stretched to the page.
            const double sx = static_cast<double>(extent.x) / picture_.GetWidth();
            const double sy = static_cast<double>(extent.y) / picture_.GetHeight();
            dc.SetUserScale(sx, sy);
            dc.DrawBitmap(picture_, static_cast<wxCoord>(x / sx), static_cast<wxCoord>(y / sy));
            dc.SetUserScale(1, 1);
        }
        return;
    }
    // The page's place, white, with what is happening to it.
    dc.SetPen(*wxLIGHT_GREY_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(x, y, extent.x, extent.y);
    const wxString text = wxString::FromUTF8(state_ == PageState::Abandoned
                                                 ? pageMessage_
                                                 : "Drawing page " + std::to_string(model_.GetCurrentPage() + 1) + "\u2026");
    dc.SetTextForeground(state_ == PageState::Abandoned ? wxColour(0x80, 0, 0) : *wxLIGHT_GREY);
    const wxSize textSize = dc.GetMultiLineTextExtent(text);
    // In the visible part of the page, so it is seen whatever the scroll position.
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + extent.x, client.x), bottom = std::min(y + extent.y, client.y);
    dc.DrawText(text, left + std::max(4, (right - left - textSize.x) / 2), top + std::max(4, (bottom - top - textSize.y) / 2));
}

void ViewerPanel::onSize(wxSizeEvent& event) {
    updateScrollbars();
    Refresh();
    event.Skip();
}

void ViewerPanel::onKey(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    const wxChar ch = event.GetUnicodeKey();
    if (event.ControlDown()) {
        if (ch == '+' || ch == '=' || code == WXK_NUMPAD_ADD) return stepZoom(1);
        if (ch == '-' || code == WXK_NUMPAD_SUBTRACT) return stepZoom(-1);
        event.Skip();
        return;
    }
    switch (code) {
    case WXK_PAGEDOWN: case WXK_NUMPAD_PAGEDOWN: model_.GoNextPage(); break;
    case WXK_PAGEUP: case WXK_NUMPAD_PAGEUP: model_.GoPreviousPage(); break;
    case WXK_HOME: case WXK_NUMPAD_HOME: model_.GoFirstPage(); break;
    case WXK_END: case WXK_NUMPAD_END: model_.GoLastPage(); break;
    case WXK_DOWN: case WXK_NUMPAD_DOWN: scrollVertically(kLineStep); break;
    case WXK_UP: case WXK_NUMPAD_UP: scrollVertically(-kLineStep); break;
    case WXK_RIGHT: case WXK_NUMPAD_RIGHT: scrollTo(scrollX_ + kLineStep, scrollY_); break;
    case WXK_LEFT: case WXK_NUMPAD_LEFT: scrollTo(scrollX_ - kLineStep, scrollY_); break;
    default: event.Skip();
    }
}

void ViewerPanel::onWheel(wxMouseEvent& event) {
    const int delta = event.GetWheelDelta() > 0 ? event.GetWheelDelta() : 120;
    if (event.ControlDown()) {
        // Fine-grained wheels send small turns: they add up to a step.
        wheelRotation_ += event.GetWheelRotation();
        const int steps = wheelRotation_ / delta;
        wheelRotation_ -= steps * delta;
        for (int i = 0; i < std::abs(steps); ++i) stepZoom(steps > 0 ? 1 : -1);
        return;
    }
    const int lines = event.GetWheelRotation() * std::max(1, event.GetLinesPerAction()) / delta;
    if (event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL || event.ShiftDown())
        scrollTo(scrollX_ + lines * kLineStep, scrollY_);
    else if (lines != 0)
        scrollVertically(-lines * kLineStep);
}

void ViewerPanel::scrollVertically(int pixels) {
    const int bottom = std::max(0, extent_.y - GetClientSize().y);
    if (pixels > 0 && scrollY_ >= bottom) {
        // The page event puts the view at the new page's top.
        if (model_.GetCurrentPage() + 1 < model_.GetPageCount()) model_.GoNextPage();
        return;
    }
    if (pixels < 0 && scrollY_ <= 0) {
        if (model_.GetCurrentPage() <= 0) return;
        model_.GoPreviousPage();
        scrollTo(scrollX_, std::numeric_limits<int>::max());
        return;
    }
    scrollTo(scrollX_, scrollY_ + pixels);
}

void ViewerPanel::onLeftDown(wxMouseEvent& event) {
    SetFocus();
    pressed_ = true;
    dragged_ = false;
    pressAt_ = event.GetPosition();
    pressOrigin_ = viewOrigin();
    event.Skip();
}

void ViewerPanel::onMotion(wxMouseEvent& event) {
    event.Skip();
    if (!pressed_ || !event.LeftIsDown()) return;
    const wxPoint moved = event.GetPosition() - pressAt_;
    // A hand that shakes a little while clicking does not drag.
    if (!dragged_ && std::abs(moved.x) + std::abs(moved.y) < kDragThreshold) return;
    dragged_ = true;
    if (model_.GetTool() == kToolHand) scrollTo(pressOrigin_.x - moved.x, pressOrigin_.y - moved.y);
}

void ViewerPanel::onLeftUp(wxMouseEvent& event) {
    event.Skip();
    const bool click = pressed_ && !dragged_;
    pressed_ = false;
    if (!click || !model_.IsDocumentOpen()) return;
    if (model_.GetTool() == kToolZoomIn) stepZoom(1);
    else if (model_.GetTool() == kToolZoomOut) stepZoom(-1);
}

void ViewerPanel::onScroll(wxScrollWinEvent& event) {
    const bool vertical = event.GetOrientation() == wxVERTICAL;
    const wxSize client = GetClientSize();
    int pos = vertical ? scrollY_ : scrollX_;
    const int page = std::max(kLineStep, (vertical ? client.y : client.x) * 9 / 10);
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_SCROLLWIN_TOP) pos = 0;
    else if (type == wxEVT_SCROLLWIN_BOTTOM) pos = vertical ? extent_.y : extent_.x;
    else if (type == wxEVT_SCROLLWIN_LINEUP) pos -= kLineStep;
    else if (type == wxEVT_SCROLLWIN_LINEDOWN) pos += kLineStep;
    else if (type == wxEVT_SCROLLWIN_PAGEUP) pos -= page;
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN) pos += page;
    else pos = event.GetPosition();
    if (vertical) scrollTo(scrollX_, pos);
    else scrollTo(pos, scrollY_);
}

}  // namespace viewer
