// The viewer control as the main program sees it: the methods and properties it calls by
// dispatch identifier, and the two events it receives. Every implementation (the recording
// fake, the headless model, the on-screen panel) takes the same identifiers and types.
#pragma once

#include <cstdint>
#include <string>

namespace viewer {

// The control's class identifier; the program's form names its control by it.
extern const char* const kOstrelClsid;  // "{D4208276-31A2-4ADF-A857-D2919199624D}"

// Automation types as the control's dispatch interface declares them. Text (BSTR) is UTF-8.
using I4 = std::int32_t;
using UI4 = std::uint32_t;
using I2 = std::int16_t;
using R4 = float;

namespace dispid {
// Methods.
constexpr int OpenFile = 0x01;
constexpr int GoFirstPage = 0x13;
constexpr int GoLastPage = 0x14;
constexpr int GoPreviousPage = 0x15;
constexpr int GoNextPage = 0x16;
constexpr int SaveFile = 0x30;
constexpr int SaveFileAs = 0x31;
constexpr int PrintDocument = 0x32;
constexpr int Find = 0x36;
constexpr int IsDocumentOpen = 0x38;
constexpr int GoBack = 0x39;
constexpr int GoForward = 0x3a;
constexpr int SetStampFolder = 0x3f;
constexpr int PrepareStamp = 0x40;
constexpr int ShowProperties = 0x43;
constexpr int GetVersions = 0x45;
constexpr int ShowAnnotations = 0x46;
constexpr int ShowLeftPane = 0x4f;
constexpr int SetSecurity = 0x6e;
constexpr int ShowConfig = 0x74;
constexpr int SetPagePart = 0x93;
constexpr int Proofread = 0xa9;
constexpr int GetDocumentFlag = 0xab;
// Properties.
constexpr int ZoomMode = 0x08;
constexpr int Zoom = 0x0c;
constexpr int Tool = 0x0d;
constexpr int CurrentPage = 0x17;
constexpr int PageCount = 0x18;
constexpr int Rotation = 0x20;
constexpr int Layout = 0x27;
constexpr int Modified = 0x72;
constexpr int InkState = 0x76;
// Events.
constexpr int PageChangedEvent = 1;
constexpr int ZoomChangedEvent = 2;
}  // namespace dispid

// Zoom modes, tools and layouts the program sets.
enum ZoomMode : I4 { kZoomFitPage = 0, kZoomFitWidth = 1 };
enum Tool : I4 {
    kToolHand = 0, kToolZoomIn = 1, kToolZoomOut = 2, kToolCopyText = 3, kToolSnapshot = 4,
    kToolNote = 6, kToolHighlight = 7, kToolUnderline = 8, kToolStrikeOut = 9, kToolInk = 11,
    kToolStamp = 12, kToolFormText = 20, kToolFormCheckBox = 21, kToolFormComboBox = 22,
    kToolFormSignature = 23, kToolSignaturePad = 24, kToolEPincode1 = 25, kToolEPincode2 = 26,
    kToolBarcode = 27, kToolSelectFormField = 29, kToolSign = 31, kToolCopyShield = 32,
};
enum Layout : I4 {
    kLayoutSinglePage = 0, kLayoutContinuous = 1, kLayoutDoubleContinuous = 2, kLayoutDoublePage = 3,
    kLayoutEBook = 4, kLayoutEBookReversed = 5, kLayoutCompare = 6,
};

// The two events; both come without parameters, on the thread that made the call.
class OstrelEvents {
public:
    virtual ~OstrelEvents() = default;
    virtual void OnPageChanged() = 0;  // the current page or the page count changed
    virtual void OnZoomChanged() = 0;  // the zoom factor changed
};

class OstrelControl {
public:
    virtual ~OstrelControl() = default;

    // Where events go; null stops them. The sink must outlive the control or be reset first.
    virtual void setEventSink(OstrelEvents* sink) = 0;

    // ---- methods ----
    virtual void OpenFile(const std::string& path) = 0;
    virtual void GoFirstPage() = 0;
    virtual void GoLastPage() = 0;
    virtual void GoPreviousPage() = 0;
    virtual void GoNextPage() = 0;
    virtual void SaveFile() = 0;
    virtual void SaveFileAs(const std::string& path) = 0;
    virtual I4 PrintDocument(I4 a, I4 b, const std::string& c, I4 d, I4 e, I4 f, I4 g) = 0;
    virtual void Find() = 0;
    virtual I4 IsDocumentOpen() = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void SetStampFolder(const std::string& folder) = 0;
    virtual void PrepareStamp() = 0;
    virtual void ShowProperties() = 0;
    virtual void GetVersions(std::string* controlVersion, std::string* libraryVersion) = 0;
    virtual void ShowAnnotations(I4 show) = 0;
    virtual void ShowLeftPane(I4 show) = 0;
    virtual I4 SetSecurity(I4 value) = 0;
    virtual I4 ShowConfig() = 0;
    virtual void SetPagePart(I4 part) = 0;
    virtual void Proofread() = 0;
    virtual UI4 GetDocumentFlag() = 0;

    // ---- properties ----
    virtual void SetZoomMode(I4 mode) = 0;
    virtual R4 GetZoom() = 0;
    virtual void SetZoom(R4 zoom) = 0;
    virtual I4 GetTool() = 0;
    virtual void SetTool(I4 tool) = 0;
    virtual I4 GetCurrentPage() = 0;
    virtual void SetCurrentPage(I4 page) = 0;
    virtual I4 GetPageCount() = 0;
    virtual I2 GetRotation() = 0;
    virtual void SetRotation(I2 degrees) = 0;
    virtual I4 GetLayout() = 0;
    virtual void SetLayout(I4 layout) = 0;
    virtual I4 GetModified() = 0;
    virtual I4 GetInkState() = 0;

    // ---- the stand-in's own answers (no dispatch identifiers of their own) ----
    // Whether the control carries out the dispatch call dispid. For the Tool and Layout puts the
    // answer is for that value; other calls ignore it. The program shows a command that reaches
    // only calls the control does not carry out as not available.
    virtual bool CarriesOut(int dispid, I4 value) = 0;
    // Whether the last OpenFile opened its file. A failed open keeps the document that was open
    // before, so IsDocumentOpen alone does not tell.
    virtual bool LastOpenSucceeded() = 0;
    // What the last successful save wrote without: the pages it left out and the objects it wrote
    // as null, listed as the merge window lists them; "" when the file holds the whole document.
    virtual std::string LastSaveLeftOut() = 0;
};

// A control that does nothing: every method and property returns 0 (and GetVersions leaves
// its texts as they are). It stands where no control is attached.
class NullControl final : public OstrelControl {
public:
    void setEventSink(OstrelEvents*) override {}
    void OpenFile(const std::string&) override {}
    void GoFirstPage() override {}
    void GoLastPage() override {}
    void GoPreviousPage() override {}
    void GoNextPage() override {}
    void SaveFile() override {}
    void SaveFileAs(const std::string&) override {}
    I4 PrintDocument(I4, I4, const std::string&, I4, I4, I4, I4) override { return 0; }
    void Find() override {}
    I4 IsDocumentOpen() override { return 0; }
    void GoBack() override {}
    void GoForward() override {}
    void SetStampFolder(const std::string&) override {}
    void PrepareStamp() override {}
    void ShowProperties() override {}
    void GetVersions(std::string*, std::string*) override {}
    void ShowAnnotations(I4) override {}
    void ShowLeftPane(I4) override {}
    I4 SetSecurity(I4) override { return 0; }
    I4 ShowConfig() override { return 0; }
    void SetPagePart(I4) override {}
    void Proofread() override {}
    UI4 GetDocumentFlag() override { return 0; }
    void SetZoomMode(I4) override {}
    R4 GetZoom() override { return 0; }
    void SetZoom(R4) override {}
    I4 GetTool() override { return 0; }
    void SetTool(I4) override {}
    I4 GetCurrentPage() override { return 0; }
    void SetCurrentPage(I4) override {}
    I4 GetPageCount() override { return 0; }
    I2 GetRotation() override { return 0; }
    void SetRotation(I2) override {}
    I4 GetLayout() override { return 0; }
    void SetLayout(I4) override {}
    I4 GetModified() override { return 0; }
    I4 GetInkState() override { return 0; }
    bool CarriesOut(int, I4) override { return false; }
    bool LastOpenSucceeded() override { return false; }
    std::string LastSaveLeftOut() override { return std::string(); }
};

}  // namespace viewer
