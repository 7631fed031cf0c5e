// A viewer control for tests: every call is recorded with its dispatch identifier and its
// arguments, property puts are kept so that gets return them, and the answers of the query
// methods are set by the test. It fires events only when the test asks.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "viewer/ostrel_control.h"

namespace viewer {

class RecordingControl : public OstrelControl {
public:
    struct Call {
        int dispid = 0;
        std::string text;  // "Name" or "Name(arg, arg)"; text arguments are quoted
    };

    // The answers the control gives.
    I4 documentOpen = 0;
    I4 modified = 0;
    I4 inkState = 0;
    UI4 documentFlag = 0;
    I4 pageCount = 0;
    I4 currentPage = 0;
    R4 zoom = 1.0f;
    I4 tool = 0;
    I2 rotation = 0;
    I4 layout = 0;
    I4 printResult = 0;
    I4 securityResult = 0;
    I4 configResult = 0;
    std::string controlVersion = "1.0.0.0";
    std::string libraryVersion = "1.0.0.0";
    // The calls the control does not carry out (every other one it does): dispatch identifier
    // and, for the Tool and Layout puts, the value; kAnyValue stands for every value.
    static constexpr I4 kAnyValue = INT32_MIN;
    std::vector<std::pair<int, I4>> notCarriedOut;
    // An open that fails while the document opened before stays open.
    bool refuseOpen = false;
    // What LastSaveLeftOut answers.
    std::string saveLeftOut;

    const std::vector<Call>& calls() const { return calls_; }
    // The calls' texts only, in order.
    std::vector<std::string> texts() const;
    void clear() { calls_.clear(); }

    void firePageChanged();
    void fireZoomChanged();

    void setEventSink(OstrelEvents* sink) override { sink_ = sink; }
    void OpenFile(const std::string& path) override;
    void GoFirstPage() override;
    void GoLastPage() override;
    void GoPreviousPage() override;
    void GoNextPage() override;
    void SaveFile() override;
    void SaveFileAs(const std::string& path) override;
    I4 PrintDocument(I4 a, I4 b, const std::string& c, I4 d, I4 e, I4 f, I4 g) override;
    void Find() override;
    I4 IsDocumentOpen() override;
    void GoBack() override;
    void GoForward() override;
    void SetStampFolder(const std::string& folder) override;
    void PrepareStamp() override;
    void ShowProperties() override;
    void GetVersions(std::string* controlVersion, std::string* libraryVersion) override;
    void ShowAnnotations(I4 show) override;
    void ShowLeftPane(I4 show) override;
    I4 SetSecurity(I4 value) override;
    I4 ShowConfig() override;
    void SetPagePart(I4 part) override;
    void Proofread() override;
    UI4 GetDocumentFlag() override;
    void SetZoomMode(I4 mode) override;
    R4 GetZoom() override;
    void SetZoom(R4 zoom) override;
    I4 GetTool() override;
    void SetTool(I4 tool) override;
    I4 GetCurrentPage() override;
    void SetCurrentPage(I4 page) override;
    I4 GetPageCount() override;
    I2 GetRotation() override;
    void SetRotation(I2 degrees) override;
    I4 GetLayout() override;
    void SetLayout(I4 layout) override;
    I4 GetModified() override;
    I4 GetInkState() override;
    // Neither is a dispatch call: they are not recorded.
    bool CarriesOut(int dispid, I4 value) override;
    bool LastOpenSucceeded() override { return documentOpen != 0 && !refuseOpen; }
    std::string LastSaveLeftOut() override { return saveLeftOut; }

private:
    void record(int dispid, std::string text) { calls_.push_back({dispid, std::move(text)}); }
    std::vector<Call> calls_;
    OstrelEvents* sink_ = nullptr;
};

}  // namespace viewer
