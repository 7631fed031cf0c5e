#include "ui/wx_host.h"

#include <wx/app.h>
#include <wx/display.h>

#include <functional>

namespace editor::ui {

namespace {
constexpr long long kMaxSide = 100000;

// The screen areas of the displays, the primary one first.
std::vector<WindowRect> displayAreas() {
    std::vector<WindowRect> out;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        const wxDisplay display(i);
        const wxRect g = display.GetGeometry();
        const WindowRect r{g.x, g.y, g.x + g.width, g.y + g.height};
        if (display.IsPrimary()) out.insert(out.begin(), r);
        else out.push_back(r);
    }
    return out;
}

}  // namespace

bool WxHost::processShellCommand(const CommandLineInfo& info) {
    frame_ = new MainFrame(app_, registry_, prompts_);
    frame_->Show();
    // A guide the desktop's opener fails on is told from the thread that sees it end.
    app_.platformShellOpener().setPoster([](std::function<void()> work) {
        if (wxTheApp) wxTheApp->CallAfter(std::move(work));
    });
    CreatePdfServices services = app_.createPdfServices();
    services.window = &createPdfWindow_;
    app_.setCreatePdfServices(services);
    if (info.shellCommand != CommandLineInfo::ShellCommand::FileOpen) {
        frame_->core().OnFileNew();
        return true;
    }
    // A file that cannot be read ends start-up after its message; one the viewer refuses leaves
    // an empty window with the viewer's message.
    if (frame_->core().OpenDocumentFile(info.fileName) == CMainFrame::OpenResult::Unreadable) {
        frame_->Destroy();
        frame_ = nullptr;
        return false;
    }
    return true;
}

void WxHost::loadBarState(const std::string& section) {
    if (frame_) frame_->loadBarState(section);
}

void WxHost::acceptDroppedFiles() {
    if (frame_) frame_->acceptDroppedFiles();
}

void WxHost::placeMainWindow(const PlacementDecision& stored) {
    if (!frame_) return;
    const PlacementDecision decision = FitToDisplays(stored, displayAreas());
    if (decision.maximised) {
        frame_->Maximize(true);
        return;
    }
    const WindowRect& r = decision.rect;
    // Stored numbers can be anything: the size is worked out wide and kept within reason.
    const long long width = static_cast<long long>(r.right) - r.left;
    const long long height = static_cast<long long>(r.bottom) - r.top;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        frame_->Maximize(true);
        return;
    }
    frame_->Maximize(false);
    frame_->SetSize(r.left, r.top, static_cast<int>(width), static_cast<int>(height));
    frame_->Raise();
}

}  // namespace editor::ui
