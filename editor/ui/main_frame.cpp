#include "ui/main_frame.h"

#include <wx/filename.h>
#include <wx/sizer.h>

#include "core/app_strings.h"

namespace editor::ui {

// The control's events keep the window title in step with the page.
class MainFrame::Events : public viewer::OstrelEvents {
public:
    explicit Events(MainFrame& frame) : frame_(frame) {}
    void OnPageChanged() override { frame_.updateTitle(); }
    void OnZoomChanged() override {}

private:
    MainFrame& frame_;
};

MainFrame::MainFrame(WendmereApp& app)
    : wxFrame(nullptr, wxID_ANY, kAppTitle, wxDefaultPosition, wxSize(1000, 760)), app_(app) {
    panel_ = new viewer::ViewerPanel(this, 1001);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(panel_, 1, wxEXPAND);
    SetSizer(sizer);
    control_.attach(panel_);
    events_ = std::make_unique<Events>(*this);
    panel_->setEventSink(events_.get());
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::onClose, this);
}

MainFrame::~MainFrame() { panel_->setEventSink(nullptr); }

void MainFrame::updateTitle() {
    wxString title = kAppTitle;
    if (panel_->IsDocumentOpen()) {
        title = wxFileName(wxString::FromUTF8(panel_->model().path())).GetFullName() + " - " + title;
    }
    SetTitle(title);
}

void MainFrame::onClose(wxCloseEvent& event) {
    if (event.CanVeto() && !app_.ConfirmClose(control_)) {
        event.Veto();
        return;
    }
    if (!placementSaved_) {
        placementSaved_ = true;
        WindowState state = IsIconized() ? WindowState::Minimised
                            : IsMaximized() ? WindowState::Maximised
                                            : WindowState::Normal;
        const wxRect r = GetRect();
        app_.SaveWindowPlacement(state, WindowRect{r.x, r.y, r.x + r.width, r.y + r.height});
    }
    Destroy();
}

}  // namespace editor::ui
