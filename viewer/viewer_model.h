// The headless viewer control: documents are opened, counted, measured and saved through our
// engine, and the view state (page, zoom, layout, rotation, tool, history) is kept here. Events
// go out synchronously, and only when the page, the page count or the zoom really changed.
// A failed open keeps the document that was open, as it was; each file opens at its own
// rotation. The model says which dispatch calls it carries out and counts those it was given.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "viewer/ostrel_control.h"

class Pdf_Document;
struct Pdf_LostPage;

namespace viewer {

// What the stand-in says when asked to print: it has no printer to hand pages to.
inline constexpr const char* kPrintingUnavailable = "Printing is not available.";

// The next zoom factor up (direction > 0) or down from zoom on the viewer's ladder of steps
// (1/16 to 64); zoom itself when there is no further step that way.
R4 NextZoomLevel(R4 zoom, int direction);

class ViewerModel : public OstrelControl {
public:
    static constexpr const char* kControlVersion = "1.0.0.1";
    // Zoom factors outside this range are brought to its nearest end.
    static constexpr R4 kMinZoom = 0.01f;
    static constexpr R4 kMaxZoom = 64.0f;

    ViewerModel();
    ~ViewerModel() override;

    // ---- the stand-in's own surface (not part of the dispatch interface) ----
    const std::string& path() const { return path_; }
    // The text of the last failure (open, save, print); empty after a success. A file refused
    // for being empty, not a PDF file or encrypted in a way not read here is said so on the
    // first line, with the engine's message on the second.
    const std::string& lastError() const { return lastError_; }
    // Opens path with password as OpenFile does (a failure keeps the document that was open).
    void openFile(const std::string& path, const std::string& password);
    // The last open failed because the file needs a password, or another one.
    bool needsPassword() const { return needsPassword_; }
    // The size of page index in points as shown: the page's own rotation and the view's
    // rotation applied. False outside the document or when the page cannot be read.
    bool pageSize(int index, double* width, double* height);
    // How the page drawer finds page (from 0): by its object, as the page tree lists it. Other
    // readers number the kids of a damaged tree each their own way; the object is the page the
    // engine means, whatever number another reader would give it.
    struct DrawerPage {
        int num = 0;
        int gen = 0;
    };
    // False, with why (the engine's words), for a page that cannot be loaded or found.
    bool drawerPage(int page, DrawerPage* out, std::string* why);
    // Writes page (from 0) alone into a new file at path, read afresh from the file by our
    // engine, for a drawer whose own reading of the file does not list that page (a node
    // without kids taken for a page, a Count that stops it short); out is the page in the new
    // file. False, with why, when it cannot be written; never for an encrypted file, whose page
    // would be written out in the clear.
    bool writePageAlone(int page, const std::string& path, DrawerPage* out, std::string* why);
    // Whether the open document is encrypted.
    bool encrypted();
    // The area the pages are shown in, in pixels at 100 %; fit modes follow it.
    void setViewportSize(int width, int height);
    // The edit hook: what an annotation or form edit would do to the modified state.
    void setModified(bool modified) { modified_ = modified; }
    I4 zoomMode() const { return zoomMode_; }
    bool annotationsShown() const { return annotations_; }
    bool leftPaneShown() const { return leftPane_; }
    I4 pagePart() const { return pagePart_; }
    const std::string& stampFolder() const { return stampFolder_; }
    // Changes with every document opened, so that what was drawn for one is never shown for
    // the next.
    std::uint64_t documentSerial() const { return serial_; }
    // How many calls that the model carries out it was given, and the last one's identifier:
    // a command that reached the viewer leaves its trace here.
    std::uint64_t callsCarriedOut() const { return callsCarriedOut_; }
    int lastCallCarriedOut() const { return lastCallCarriedOut_; }

    // ---- the control's interface ----
    void setEventSink(OstrelEvents* sink) override { sink_ = sink; }
    void OpenFile(const std::string& path) override;
    void GoFirstPage() override;
    void GoLastPage() override;
    void GoPreviousPage() override;
    void GoNextPage() override;
    void SaveFile() override;
    void SaveFileAs(const std::string& path) override;
    I4 PrintDocument(I4 a, I4 b, const std::string& c, I4 d, I4 e, I4 f, I4 g) override;
    void Find() override { given(dispid::Find); }
    I4 IsDocumentOpen() override { return doc_ ? 1 : 0; }
    void GoBack() override;
    void GoForward() override;
    void SetStampFolder(const std::string& folder) override {
        given(dispid::SetStampFolder);
        stampFolder_ = folder;
    }
    void PrepareStamp() override { given(dispid::PrepareStamp); }
    void ShowProperties() override { given(dispid::ShowProperties); }
    void GetVersions(std::string* controlVersion, std::string* libraryVersion) override;
    void ShowAnnotations(I4 show) override {
        given(dispid::ShowAnnotations);
        annotations_ = show != 0;
    }
    void ShowLeftPane(I4 show) override {
        given(dispid::ShowLeftPane);
        leftPane_ = show != 0;
    }
    I4 SetSecurity(I4 value) override;
    I4 ShowConfig() override {
        given(dispid::ShowConfig);
        return 0;
    }
    void SetPagePart(I4 part) override {
        given(dispid::SetPagePart);
        pagePart_ = part;
    }
    void Proofread() override { given(dispid::Proofread); }
    UI4 GetDocumentFlag() override { return 0; }
    void SetZoomMode(I4 mode) override;
    R4 GetZoom() override { return zoom_; }
    void SetZoom(R4 zoom) override;
    I4 GetTool() override { return tool_; }
    void SetTool(I4 tool) override;
    I4 GetCurrentPage() override { return page_; }
    void SetCurrentPage(I4 page) override;
    I4 GetPageCount() override { return pageCount_; }
    I2 GetRotation() override { return rotation_; }
    void SetRotation(I2 degrees) override;
    I4 GetLayout() override { return layout_; }
    void SetLayout(I4 layout) override;
    I4 GetModified() override { return doc_ && modified_ ? 1 : 0; }
    I4 GetInkState() override { return 0; }
    bool CarriesOut(int dispid, I4 value) override;
    bool LastOpenSucceeded() override { return lastOpenSucceeded_; }
    std::string LastSaveLeftOut() override { return saveLeftOut_; }

private:
    // Counts a call the model carries out.
    void given(int dispid, I4 value = 0);
    // Reads the file just saved at path in place of the document, so that the view shows what
    // the file holds; the page shown stays shown when it was written. leftOut are the pages the
    // save left out, by the numbers the document gave them.
    void reloadSaved(const std::string& path, const std::vector<Pdf_LostPage>& leftOut);
    void closeDocument();
    // Why the document's page tree gives no page number (from 0), in the engine's words.
    std::string whyNotFound(int number);
    // Moves to page (already checked); history records where the view came from.
    void goTo(I4 page, bool recordHistory);
    void changeZoom(R4 zoom);
    void refit();
    bool save(const std::string& path);
    void notifyPage(I4 oldPage, I4 oldCount, bool documentChanged);

    OstrelEvents* sink_ = nullptr;
    std::unique_ptr<Pdf_Document> doc_;
    std::string path_;
    std::string password_;  // the open document's, in the engine's code page
    std::string saveLeftOut_;
    std::string lastError_;
    bool needsPassword_ = false;
    bool lastOpenSucceeded_ = false;
    std::uint64_t serial_ = 0;
    std::uint64_t callsCarriedOut_ = 0;
    int lastCallCarriedOut_ = 0;
    I4 pageCount_ = 0;
    I4 page_ = 0;
    std::vector<I4> back_;
    std::vector<I4> forward_;
    R4 zoom_ = 1.0f;
    I4 zoomMode_ = -1;  // -1: a zoom factor that was set, not a fit mode
    I4 tool_ = kToolHand;
    I4 layout_ = kLayoutSinglePage;
    I2 rotation_ = 0;
    bool modified_ = false;
    bool annotations_ = true;
    bool leftPane_ = false;
    I4 pagePart_ = 0;
    I4 security_ = 0;
    std::string stampFolder_;
    int viewWidth_ = 800;
    int viewHeight_ = 600;
};

}  // namespace viewer
