// The viewer control on screen: a panel that keeps its state in the headless model and shows the
// current page at the model's zoom and rotation, with scroll bars when the page is larger than
// the panel. Pages are drawn by the render program in a process of its own (PageRenderJob), so
// the window never waits for a page: a placeholder shows while it is drawn, and a short message
// when it had to be given up. Events of the model reach the panel first and then the sink the
// program set. The wheel and the arrow keys go on to the next page at a page's edge; the hand
// tool drags the page, the zoom tools zoom with a click.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "platform/files.h"
#include "platform/process.h"
#include "viewer/viewer_model.h"
#include "viewer/wx/page_render_job.h"
#include "viewer/wx/password_dialog.h"

namespace viewer {

// Where the panel tells the user about a file it could not open.
class OpenFailureReporter {
public:
    virtual ~OpenFailureReporter() = default;
    virtual void openFailed(const std::string& path, const std::string& reason) = 0;
};

class ViewerPanel : public wxPanel, public OstrelControl, private OstrelEvents {
public:
    // What the render program may use for one page unless the program sets otherwise.
    static platform::ResourceLimits defaultRenderLimits();
    enum class PageState { None, Rendering, Drawn, Abandoned };

    ViewerPanel(wxWindow* parent, wxWindowID id);
    ~ViewerPanel() override;

    ViewerModel& model() { return model_; }
    // What the panel shows, drawn into a bitmap of its size.
    wxBitmap snapshot();
    // Null restores the default: a message box naming the file and the engine's reason.
    void setOpenFailureReporter(OpenFailureReporter* reporter) { reporter_ = reporter; }
    // Where the technical reasons behind what a page says go, a line at a time; empty restores
    // the default, the program's standard error after its name.
    void setLogSink(std::function<void(const std::string&)> sink) { logSink_ = std::move(sink); }

    // ---- the stand-in's own surface ----
    // Who asks for a document's password; null gives the built-in dialog back. The prompt must
    // outlive the panel or be reset first.
    void setPasswordPrompt(PasswordPrompt* prompt) { prompt_ = prompt; }
    void setRenderLimits(const platform::ResourceLimits& limits) { limits_ = limits; }
    void setRenderProgram(const std::string& program) { renderProgram_ = program; }
    const std::string& renderProgram() const { return renderProgram_; }
    PageState pageState() const { return state_; }
    // The text shown for a page that was given up.
    const std::string& pageMessage() const { return pageMessage_; }
    // The render program drawing the current page, -1 when none runs.
    pid_t renderChildPid() const { return job_ ? job_->childPid() : -1; }
    // The current page's size in pixels at the current zoom, and where the visible part of
    // the panel begins in it.
    wxSize pageExtent();
    wxPoint viewOrigin() const { return wxPoint(scrollX_, scrollY_); }
    // Moves the view within the page; positions beyond the ends are brought back to them.
    void scrollTo(int x, int y);
    // One step of the zoom ladder up (direction > 0) or down, as the keyboard and wheel do;
    // nothing without a document.
    void stepZoom(int direction);

    // ---- the control's interface ----
    void setEventSink(OstrelEvents* sink) override { sink_ = sink; }
    // Asks for a password as long as the file needs one and the user gives one. Until the
    // new file has opened the one before stays open and shown; giving up keeps it too.
    void OpenFile(const std::string& path) override;
    void GoFirstPage() override { model_.GoFirstPage(); }
    void GoLastPage() override { model_.GoLastPage(); }
    void GoPreviousPage() override { model_.GoPreviousPage(); }
    void GoNextPage() override { model_.GoNextPage(); }
    void SaveFile() override { model_.SaveFile(); }
    void SaveFileAs(const std::string& path) override { model_.SaveFileAs(path); }
    // Says that printing is not available.
    I4 PrintDocument(I4 a, I4 b, const std::string& c, I4 d, I4 e, I4 f, I4 g) override;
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
    bool CarriesOut(int dispid, I4 value) override { return model_.CarriesOut(dispid, value); }
    bool LastOpenSucceeded() override { return model_.LastOpenSucceeded(); }
    std::string LastSaveLeftOut() override { return model_.LastSaveLeftOut(); }

private:
    // What a picture was drawn for.
    struct Key {
        std::uint64_t document = 0;
        int page = -1;
        R4 zoom = 0;
        I2 rotation = -1;
        bool operator==(const Key& o) const {
            return document == o.document && page == o.page && zoom == o.zoom && rotation == o.rotation;
        }
    };

    void OnPageChanged() override;
    void OnZoomChanged() override;
    Key wantedKey();
    // Starts drawing the page the model shows unless it is drawn, given up or being drawn.
    void syncRender();
    void startRender(const Key& key);
    // Starts the drawer on page where of file, for key.
    void startJob(const Key& key, const std::string& file, const std::string& password,
                  const ViewerModel::DrawerPage& where);
    // Starts the drawer on a file that holds the page of key alone, written by our engine: the
    // drawer's own reading of the file left that page out. False, with why, when no such file
    // can be written.
    bool startFromCopy(const Key& key, std::string* why);
    // Ends the running drawer, if any, and removes the copy it was drawing.
    void dropJob();
    void stopRender();
    void onRenderTimer(wxTimerEvent& event);
    void updateScrollbars();
    void onPaint(wxPaintEvent& event);
    void paintOn(wxDC& dc, const wxSize& client);
    void onSize(wxSizeEvent& event);
    void onKey(wxKeyEvent& event);
    void onWheel(wxMouseEvent& event);
    // Moves the view down (pixels > 0) or up; a step that starts at the page's edge turns the
    // page instead: down from the bottom to the top of the next page, up from the top to the
    // bottom of the one before.
    void scrollVertically(int pixels);
    void onLeftDown(wxMouseEvent& event);
    void onMotion(wxMouseEvent& event);
    void onLeftUp(wxMouseEvent& event);
    void onScroll(wxScrollWinEvent& event);
    PasswordPrompt& prompt();
    void log(const std::string& line);

    ViewerModel model_;
    std::function<void(const std::string&)> logSink_;
    OstrelEvents* sink_ = nullptr;
    OpenFailureReporter* reporter_ = nullptr;
    PasswordPrompt* prompt_ = nullptr;
    std::unique_ptr<DialogPasswordPrompt> dialogPrompt_;
    std::string password_;  // in the engine's code page
    std::string renderProgram_;
    platform::ResourceLimits limits_;

    std::unique_ptr<PageRenderJob> job_;
    Key jobKey_;
    // The private folder of the pages written alone for the drawer, and the one it draws now.
    platform::PrivateFolder copies_;
    std::string copyFile_;
    wxTimer renderTimer_;
    wxBitmap picture_;
    Key pictureKey_;
    Key failedKey_;
    PageState state_ = PageState::None;
    std::string pageMessage_;

    int scrollX_ = 0;
    int scrollY_ = 0;
    wxSize extent_;          // the page extent the scroll position belongs to
    wxSize viewport_;        // the room for the page the model was last told of
    bool refitting_ = false;
    int wheelRotation_ = 0;  // wheel turns not yet worth a zoom step
    // A press of the left button: where it was, where the view then began, and whether the
    // pointer has moved far enough since to count as a drag rather than a click.
    bool pressed_ = false;
    bool dragged_ = false;
    wxPoint pressAt_;
    wxPoint pressOrigin_;
};

}  // namespace viewer
