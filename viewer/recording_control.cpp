/*
 * Implements RecordingControl, a fake viewer control. Each call appends an entry with its dispatch
 * identifier and a text form of the call. Getters answer from stored member values, and the
 * property setters overwrite them. The texts can be read back in call order, the two events can be
 * fired into the sink, and CarriesOut answers from a list of refused calls.
 */
#include "viewer/recording_control.h"

#include <charconv>

namespace viewer {

namespace {

// Widening to long long lets one helper print I2, I4 and the ints alike; -3 prints as "-3".
std::string num(long long value) { return std::to_string(value); }

std::string real(float value) {
    char buffer[32];
    // to_chars writes the shortest text that reads back as the same float, so 1.5f becomes "1.5"
    // rather than std::to_string's "1.500000".
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The text is wrapped as it stands: a.pdf becomes "a.pdf" with the quotes.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

// Only the texts are copied, in the order the calls were made.
std::vector<std::string> RecordingControl::texts() const {
    std::vector<std::string> out;
    for (const Call& call : calls_) out.push_back(call.text);
    return out;
}

// With no sink set, a fired event is dropped.
void RecordingControl::firePageChanged() {
    if (sink_) sink_->OnPageChanged();
}
void RecordingControl::fireZoomChanged() {
    if (sink_) sink_->OnZoomChanged();
}

// OpenFile only records the call; documentOpen, pageCount and currentPage stay as they were set.
void RecordingControl::OpenFile(const std::string& path) { record(dispid::OpenFile, "OpenFile(" + quoted(path) + ")"); }
void RecordingControl::GoFirstPage() { record(dispid::GoFirstPage, "GoFirstPage"); }
void RecordingControl::GoLastPage() { record(dispid::GoLastPage, "GoLastPage"); }
void RecordingControl::GoPreviousPage() { record(dispid::GoPreviousPage, "GoPreviousPage"); }
void RecordingControl::GoNextPage() { record(dispid::GoNextPage, "GoNextPage"); }
void RecordingControl::SaveFile() { record(dispid::SaveFile, "SaveFile"); }
void RecordingControl::SaveFileAs(const std::string& path) {
    record(dispid::SaveFileAs, "SaveFileAs(" + quoted(path) + ")");
}
I4 RecordingControl::PrintDocument(I4 a, I4 b, const std::string& c, I4 d, I4 e, I4 f, I4 g) {
    // PrintDocument(1, 2, "x", 0, 0, 0, 0) records exactly that text, with ", " between the
    // arguments.
    record(dispid::PrintDocument, "PrintDocument(" + num(a) + ", " + num(b) + ", " + quoted(c) + ", " + num(d) +
                                      ", " + num(e) + ", " + num(f) + ", " + num(g) + ")");
    return printResult;
}
void RecordingControl::Find() { record(dispid::Find, "Find"); }
I4 RecordingControl::IsDocumentOpen() {
    record(dispid::IsDocumentOpen, "IsDocumentOpen");
    return documentOpen;
}
void RecordingControl::GoBack() { record(dispid::GoBack, "GoBack"); }
void RecordingControl::GoForward() { record(dispid::GoForward, "GoForward"); }
void RecordingControl::SetStampFolder(const std::string& folder) {
    record(dispid::SetStampFolder, "SetStampFolder(" + quoted(folder) + ")");
}
void RecordingControl::PrepareStamp() { record(dispid::PrepareStamp, "PrepareStamp"); }
void RecordingControl::ShowProperties() { record(dispid::ShowProperties, "ShowProperties"); }
// The call is recorded even when both pointers are null; a null pointer only skips its copy.
void RecordingControl::GetVersions(std::string* control, std::string* library) {
    record(dispid::GetVersions, "GetVersions");
    if (control) *control = controlVersion;
    if (library) *library = libraryVersion;
}
void RecordingControl::ShowAnnotations(I4 show) { record(dispid::ShowAnnotations, "ShowAnnotations(" + num(show) + ")"); }
void RecordingControl::ShowLeftPane(I4 show) { record(dispid::ShowLeftPane, "ShowLeftPane(" + num(show) + ")"); }
I4 RecordingControl::SetSecurity(I4 value) {
    record(dispid::SetSecurity, "SetSecurity(" + num(value) + ")");
    return securityResult;
}
I4 RecordingControl::ShowConfig() {
    record(dispid::ShowConfig, "ShowConfig");
    return configResult;
}
void RecordingControl::SetPagePart(I4 part) { record(dispid::SetPagePart, "SetPagePart(" + num(part) + ")"); }
void RecordingControl::Proofread() { record(dispid::Proofread, "Proofread"); }
UI4 RecordingControl::GetDocumentFlag() {
    record(dispid::GetDocumentFlag, "GetDocumentFlag");
    return documentFlag;
}
// SetZoomMode is recorded under the ZoomMode id but changes no stored value, so GetZoom is
// unaffected.
void RecordingControl::SetZoomMode(I4 mode) { record(dispid::ZoomMode, "SetZoomMode(" + num(mode) + ")"); }
R4 RecordingControl::GetZoom() {
    record(dispid::Zoom, "GetZoom");
    return zoom;
}
// Get and set share the Zoom id, so only the text tells them apart. The stored value makes a later
// GetZoom return what was set.
void RecordingControl::SetZoom(R4 value) {
    record(dispid::Zoom, "SetZoom(" + real(value) + ")");
    zoom = value;
}
I4 RecordingControl::GetTool() {
    record(dispid::Tool, "GetTool");
    return tool;
}
void RecordingControl::SetTool(I4 value) {
    record(dispid::Tool, "SetTool(" + num(value) + ")");
    tool = value;
}
I4 RecordingControl::GetCurrentPage() {
    record(dispid::CurrentPage, "GetCurrentPage");
    return currentPage;
}
void RecordingControl::SetCurrentPage(I4 page) {
    record(dispid::CurrentPage, "SetCurrentPage(" + num(page) + ")");
    currentPage = page;
}
// There is no page-count setter call; GetPageCount answers only what pageCount holds.
I4 RecordingControl::GetPageCount() {
    record(dispid::PageCount, "GetPageCount");
    return pageCount;
}
I2 RecordingControl::GetRotation() {
    record(dispid::Rotation, "GetRotation");
    return rotation;
}
void RecordingControl::SetRotation(I2 degrees) {
    record(dispid::Rotation, "SetRotation(" + num(degrees) + ")");
    rotation = degrees;
}
I4 RecordingControl::GetLayout() {
    record(dispid::Layout, "GetLayout");
    return layout;
}
void RecordingControl::SetLayout(I4 value) {
    record(dispid::Layout, "SetLayout(" + num(value) + ")");
    layout = value;
}
I4 RecordingControl::GetModified() {
    record(dispid::Modified, "GetModified");
    return modified;
}
I4 RecordingControl::GetInkState() {
    record(dispid::InkState, "GetInkState");
    return inkState;
}

// The check itself is not recorded. Given an entry {Tool, kToolInk}, CarriesOut(Tool, 11) is false
// and CarriesOut(Tool, 0) is true. An entry {SaveFile, 5} refuses SaveFile for any value, because
// the value counts only for Tool and Layout.
bool RecordingControl::CarriesOut(int id, I4 value) {
    const bool withValue = id == dispid::Tool || id == dispid::Layout;
    for (const auto& [refused, refusedValue] : notCarriedOut)
        if (refused == id && (!withValue || refusedValue == kAnyValue || refusedValue == value)) return false;
    return true;
}

}  // namespace viewer
