// The program's wrapper of the viewer control: every call goes to the attached control with its
// arguments unchanged. Nothing is checked or caught here; callers that need an open document
// ask IsDocumentOpen first. Through an unattached wrapper every call does nothing and returns 0,
// in every build: a window torn down before its control must not take the program with it.
#pragma once

#include <string>

#include "viewer/ostrel_control.h"

namespace editor {

class COstrel {
public:
    using I4 = viewer::I4;
    using UI4 = viewer::UI4;
    using I2 = viewer::I2;
    using R4 = viewer::R4;

    COstrel() = default;
    explicit COstrel(viewer::OstrelControl* control) : control_(control) {}
    // Binds the wrapper to a control (the form's data exchange does this in the program).
    void attach(viewer::OstrelControl* control) { control_ = control; }
    viewer::OstrelControl* control() const { return control_; }
    bool isAttached() const { return control_ != nullptr; }
    static const char* GetClsid() { return viewer::kOstrelClsid; }
    void OpenFile(const std::string& path) { ctl().OpenFile(path); }
    void GoFirstPage() { ctl().GoFirstPage(); }
    void GoLastPage() { ctl().GoLastPage(); }
    void GoPreviousPage() { ctl().GoPreviousPage(); }
    void GoNextPage() { ctl().GoNextPage(); }
    void SaveFile() { ctl().SaveFile(); }
    void SaveFileAs(const std::string& path) { ctl().SaveFileAs(path); }
    I4 PrintDocument(I4 a, I4 b, const std::string& c, I4 d, I4 e, I4 f, I4 g) { return ctl().PrintDocument(a, b, c, d, e, f, g); }
    void Find() { ctl().Find(); }
    I4 IsDocumentOpen() { return ctl().IsDocumentOpen(); }
    void GoBack() { ctl().GoBack(); }
    void GoForward() { ctl().GoForward(); }
    void SetStampFolder(const std::string& folder) { ctl().SetStampFolder(folder); }
    void PrepareStamp() { ctl().PrepareStamp(); }
    void ShowProperties() { ctl().ShowProperties(); }
    void GetVersions(std::string* controlVersion, std::string* libraryVersion) { ctl().GetVersions(controlVersion, libraryVersion); }
    void ShowAnnotations(I4 show) { ctl().ShowAnnotations(show); }
    void ShowLeftPane(I4 show) { ctl().ShowLeftPane(show); }
    I4 SetSecurity(I4 value) { return ctl().SetSecurity(value); }
    I4 ShowConfig() { return ctl().ShowConfig(); }
    void SetPagePart(I4 part) { ctl().SetPagePart(part); }
    void Proofread() { ctl().Proofread(); }
    UI4 GetDocumentFlag() { return ctl().GetDocumentFlag(); }
    void SetZoomMode(I4 mode) { ctl().SetZoomMode(mode); }
    R4 GetZoom() { return ctl().GetZoom(); }
    void SetZoom(R4 zoom) { ctl().SetZoom(zoom); }
    I4 GetTool() { return ctl().GetTool(); }
    void SetTool(I4 tool) { ctl().SetTool(tool); }
    I4 GetCurrentPage() { return ctl().GetCurrentPage(); }
    void SetCurrentPage(I4 page) { ctl().SetCurrentPage(page); }
    I4 GetPageCount() { return ctl().GetPageCount(); }
    I2 GetRotation() { return ctl().GetRotation(); }
    void SetRotation(I2 degrees) { ctl().SetRotation(degrees); }
    I4 GetLayout() { return ctl().GetLayout(); }
    void SetLayout(I4 layout) { ctl().SetLayout(layout); }
    I4 GetModified() { return ctl().GetModified(); }
    I4 GetInkState() { return ctl().GetInkState(); }
    bool CarriesOut(int dispid, I4 value) { return ctl().CarriesOut(dispid, value); }
    bool LastOpenSucceeded() { return ctl().LastOpenSucceeded(); }
    std::string LastSaveLeftOut() { return ctl().LastSaveLeftOut(); }

private:
    viewer::OstrelControl& ctl() const {
        static viewer::NullControl none;
        return control_ ? *control_ : none;
    }
    viewer::OstrelControl* control_ = nullptr;
};

}  // namespace editor
