// The viewer control on screen: a panel that keeps its state in the headless model and draws
// the current page with poppler-cpp at the model's zoom and rotation. Events of the model reach
// the panel first (to redraw) and then the sink the program set.
#pragma once

#include <memory>
#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/panel.h>

#include "viewer/viewer_model.h"

namespace poppler {
class document;
}

namespace viewer {

// Where the panel tells the user about a file it could not open.
class OpenFailureReporter {
public:
    virtual ~OpenFailureReporter() = default;
    virtual void openFailed(const std::string& path, const std::string& reason) = 0;
};

class ViewerPanel : public wxPanel, public OstrelControl, private OstrelEvents {
public:
    ViewerPanel(wxWindow* parent, wxWindowID id);
    ~ViewerPanel() override;

    ViewerModel& model() { return model_; }
    // What the panel shows, drawn into a bitmap of its size.
    wxBitmap snapshot();
    // Null restores the default: a message box naming the file and the engine's reason.
    void setOpenFailureReporter(OpenFailureReporter* reporter) { reporter_ = reporter; }

    void setEventSink(OstrelEvents* sink) override { sink_ = sink; }
    void OpenFile(const std::string& path) override;
    void GoFirstPage() override { model_.GoFirstPage(); }
    void GoLastPage() override { model_.GoLastPage(); }
    void GoPreviousPage() override { model_.GoPreviousPage(); }
    void GoNextPage() override { model_.GoNextPage(); }
    void SaveFile() override { model_.SaveFile(); }
    void SaveFileAs(const std::string& path) override { model_.SaveFileAs(path); }
    I4 PrintDocument(I4 a, I4 b, const std::string& c, I4 d, I4 e, I4 f, I4 g) override {
        return model_.PrintDocument(a, b, c, d, e, f, g);
    }
    void Find() override { model_.Find(); }
    I4 IsDocumentOpen() override { return model_.IsDocumentOpen(); }
    void GoBack() override { model_.GoBack(); }
    void GoForward() override { model_.GoForward(); }
    void SetStampFolder(const std::string& folder) override { model_.SetStampFolder(folder); }
    void PrepareStamp() override { model_.PrepareStamp(); }
    void ShowProperties() override { model_.ShowProperties(); }
    void GetVersions(std::string* c, std::string* l) override { model_.GetVersions(c, l); }
    void ShowAnnotations(I4 show) override { model_.ShowAnnotations(show); }
    void ShowLeftPane(I4 show) override { model_.ShowLeftPane(show); }
    I4 SetSecurity(I4 value) override { return model_.SetSecurity(value); }
    I4 ShowConfig() override { return model_.ShowConfig(); }
    void SetPagePart(I4 part) override { model_.SetPagePart(part); }
    void Proofread() override { model_.Proofread(); }
    UI4 GetDocumentFlag() override { return model_.GetDocumentFlag(); }
    void SetZoomMode(I4 mode) override { model_.SetZoomMode(mode); }
    R4 GetZoom() override { return model_.GetZoom(); }
    void SetZoom(R4 zoom) override { model_.SetZoom(zoom); }
    I4 GetTool() override { return model_.GetTool(); }
    void SetTool(I4 tool) override { model_.SetTool(tool); }
    I4 GetCurrentPage() override { return model_.GetCurrentPage(); }
    void SetCurrentPage(I4 page) override { model_.SetCurrentPage(page); }
    I4 GetPageCount() override { return model_.GetPageCount(); }
    I2 GetRotation() override { return model_.GetRotation(); }
    void SetRotation(I2 degrees) override;
    I4 GetLayout() override { return model_.GetLayout(); }
    void SetLayout(I4 layout) override { model_.SetLayout(layout); }
    I4 GetModified() override { return model_.GetModified(); }
    I4 GetInkState() override { return model_.GetInkState(); }

private:
    void OnPageChanged() override;
    void OnZoomChanged() override;
    void onPaint(wxPaintEvent& event);
    void paintOn(wxDC& dc, const wxSize& client);
    void onSize(wxSizeEvent& event);
    void onKey(wxKeyEvent& event);
    // The current page as a bitmap at the current zoom; invalid when nothing can be drawn.
    const wxBitmap& pageBitmap();

    ViewerModel model_;
    OstrelEvents* sink_ = nullptr;
    OpenFailureReporter* reporter_ = nullptr;
    std::unique_ptr<poppler::document> pdf_;
    wxBitmap cached_;
    int cachedPage_ = -1;
    R4 cachedZoom_ = 0;
    I2 cachedRotation_ = -1;
};

}  // namespace viewer
