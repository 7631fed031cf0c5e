/*
 * Connects the main frame, the document and the viewer control: command ids become control calls,
 * availability tests and check marks, and opening, saving and exiting go through one save prompt.
 * OnInitialUpdate comes first; it registers the view with the app and opens the document's path if
 * it has one. The view keeps its own copies of zoom, rotation, theme, annotation and left-pane
 * state and the current path. Zoom and page changes always end by reading the control back and
 * rewriting the toolbar boxes through PageBoxText and ZoomBoxText.
 */
#include "core/view.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>

#include "core/app.h"
#include "core/app_strings.h"
#include "core/commands.h"
#include "core/document.h"
#include "core/launchers.h"
#include "core/main_frame.h"

namespace editor {

namespace {

// Zoom factors from largest to smallest; ZoomStep moves to the neighbouring entry. Zooming in
// never goes past 64 nor below 0.0625, while zooming out can reach the last entry, 0.01.
constexpr double kZoomTable[20] = {64, 32, 24, 16, 12, 8, 6, 4, 3, 2, 1.5, 1.25, 1, 0.75, 0.5, 0.25, 0.125, 0.0833, 0.0625, 0.01};

// Zoom in above this factor is stored but not handed to the control.
constexpr double kZoomInApplyLimit = 32;

// The tool each tool command sets.
int toolOf(int id) {
    // ID_TOOL_NOTE and ID_INSERT_NOTE set the same tool. -1 marks an id that is not a tool
    // command, so callers test for >= 0.
    switch (id) {
    case ID_TOOL_HAND: return viewer::kToolHand;
    case ID_TOOL_ZOOM_IN: return viewer::kToolZoomIn;
    case ID_TOOL_ZOOM_OUT: return viewer::kToolZoomOut;
    case ID_TOOL_SNAPSHOT: return viewer::kToolSnapshot;
    case ID_TOOL_COPY_TEXT: return viewer::kToolCopyText;
    case ID_TOOL_NOTE: return viewer::kToolNote;
    case ID_INSERT_NOTE: return viewer::kToolNote;
    case ID_TOOL_HIGHLIGHT: return viewer::kToolHighlight;
    case ID_TOOL_UNDERLINE: return viewer::kToolUnderline;
    case ID_TOOL_STRIKE: return viewer::kToolStrikeOut;
    case ID_TOOL_INK: return viewer::kToolInk;
    case ID_TOOL_FORM_TEXT: return viewer::kToolFormText;
    case ID_TOOL_SELECT_FORM_FIELD: return viewer::kToolSelectFormField;
    case ID_TOOL_FORM_CHECKBOX: return viewer::kToolFormCheckBox;
    case ID_TOOL_FORM_SIGNATURE: return viewer::kToolFormSignature;
    case ID_TOOL_FORM_COMBOBOX: return viewer::kToolFormComboBox;
    case ID_TOOL_SIGN_PAD: return viewer::kToolSignaturePad;
    case ID_TOOL_EPINCODE: return viewer::kToolEPincode1;
    case ID_TOOL_EPINCODE_ALT: return viewer::kToolEPincode2;
    case ID_TOOL_SIGN: return viewer::kToolSign;
    case ID_TOOL_COPY_SHIELD: return viewer::kToolCopyShield;
    case ID_TOOL_BARCODE: return viewer::kToolBarcode;
    default: return -1;
    }
}

// The tool number each check mark compares with. Four differ from what the command sets
// (copy text, ink, the second e-pincode and config): kept as the program always showed them.
int checkedToolOf(int id) {
    switch (id) {
    case ID_TOOL_HAND: return 0;
    case ID_TOOL_ZOOM_IN: return 1;
    case ID_TOOL_ZOOM_OUT: return 2;
    case ID_TOOL_SNAPSHOT: return 4;
    case ID_TOOL_COPY_TEXT: return 16;
    case ID_TOOL_STAMP: return 12;
    case ID_TOOL_NOTE: return 6;
    case ID_TOOL_HIGHLIGHT: return 7;
    case ID_TOOL_UNDERLINE: return 8;
    case ID_TOOL_STRIKE: return 9;
    case ID_TOOL_FORM_TEXT: return 20;
    case ID_TOOL_SELECT_FORM_FIELD: return 29;
    case ID_TOOL_FORM_CHECKBOX: return 21;
    case ID_TOOL_FORM_SIGNATURE: return 23;
    case ID_TOOL_FORM_COMBOBOX: return 22;
    case ID_TOOL_SIGN_PAD: return 24;
    case ID_TOOL_EPINCODE: return 25;
    case ID_TOOL_EPINCODE_ALT: return 28;
    case ID_TOOL_SIGN: return 31;
    case ID_TOOL_COPY_SHIELD: return 32;
    case ID_TOOL_BARCODE: return 27;
    case ID_CONFIG: return 27;
    default: return -1;
    }
}

// The layout each layout command's check mark compares with control_.GetLayout(); -1 for other
// ids.
int checkedLayoutOf(int id) {
    switch (id) {
    case ID_LAYOUT_SINGLE: return viewer::kLayoutSinglePage;
    case ID_LAYOUT_CONTINUOUS: return viewer::kLayoutContinuous;
    case ID_LAYOUT_DOUBLE: return viewer::kLayoutDoublePage;
    case ID_LAYOUT_DOUBLE_CONTINUOUS: return viewer::kLayoutDoubleContinuous;
    case ID_LAYOUT_EBOOK: return viewer::kLayoutEBook;
    case ID_LAYOUT_EBOOK_REVERT: return viewer::kLayoutEBookReversed;
    case ID_LAYOUT_COMPARE: return viewer::kLayoutCompare;
    default: return -1;
    }
}

// The theme_ value each theme command's check mark compares with; it is the first argument
// OnCommand passes to setTheme, not the number handed to the shell.
int checkedThemeOf(int id) {
    switch (id) {
    case ID_THEME_WHIDBEY: return 0;
    case ID_THEME_OFFICE_XP: return 1;
    case ID_THEME_WIN_XP: return 2;
    case ID_THEME_OFFICE_2003: return 3;
    default: return -1;
    }
}

}  // namespace

// Zoom in takes the entry above the step that holds factor, e.g. 1.1 lies in [1, 1.25) and gives
// 1.25. Zoom out takes the entry below, e.g. 1 lies in (0.75, 1] and gives 0.75. A factor that
// matches no step keeps its own value before the clamps.
double ZoomStep(double factor, bool larger) {
    double result = factor;
    if (larger) {
        for (int i = 1; i < 20; ++i) {
            if (kZoomTable[i] <= factor && factor < kZoomTable[i - 1]) {
                result = kZoomTable[i - 1];
                break;
            }
        }
        // A factor above 64 matches no step and comes back as 64; zooming in from 0.01 or less
        // gives 0.0625.
        if (result > kZoomTable[0]) result = kZoomTable[0];
        if (result < 0.0625) result = 0.0625;
    } else {
        for (int i = 1; i < 20; ++i) {
            if (kZoomTable[i] < factor && factor <= kZoomTable[i - 1]) {
                result = kZoomTable[i];
                break;
            }
        }
        // Zooming out from 0.01 or below stays at 0.01.
        if (result < kZoomTable[19]) result = kZoomTable[19];
    }
    return result;
}

// currentPage is zero-based, e.g. (0, 5) gives "1 of 5". Widening to long long keeps the +1 from
// overflowing. With no pages the box is empty.
std::string PageBoxText(int currentPage, int pageCount) {
    if (pageCount <= 0) return std::string();
    return std::to_string(static_cast<long long>(currentPage) + 1) + " of " + std::to_string(pageCount);
}

// The factor is written as a percent with two decimals, e.g. 0.5 gives "50.00 %".
std::string ZoomBoxText(double zoom) {
    char buffer[64];
    const double percent = zoom * 100;
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, percent, std::chars_format::fixed, 2);
    // A factor too large to write (or not a number) is shown as nothing rather than garbage.
    if (r.ec != std::errc() || !std::isfinite(percent)) return std::string();
    std::string text(buffer, r.ptr);
    // "%4.2f": at least four characters, padded on the left.
    while (text.size() < 4) text.insert(text.begin(), ' ');
    return text + " %";
}

CWendmereView::CWendmereView(WendmereApp& app, CMainFrame& frame, CWendmereDoc& document, COstrel& control,
                             Prompts& prompts, const platform::Registry& registry)
    : app_(app), frame_(frame), document_(document), control_(control), prompts_(prompts), registry_(registry) {}

// The notice timer starts only when the document has no path. The returned outcome tells the
// caller whether that file opened, failed or was cancelled at the save prompt.
CWendmereView::OpenOutcome CWendmereView::OnInitialUpdate() {
    app_.setView(this);
    control_.SetStampFolder(
        platform::ReadRegString(registry_, kProductKey, "StampFolder", "", platform::RegRoot::LocalMachine));
    control_.GetVersions(&controlVersion_, &libraryVersion_);
    OpenOutcome outcome = OpenOutcome::Opened;
    if (document_.path().empty()) {
        frame_.shell().startTimer(kNoticeTimer, kNoticeDelayMs);
    } else {
        outcome = OpenDocumentFile(document_.path());
    }
    annotations_ = 1;
    leftPane_ = 1;
    control_.ShowAnnotations(1);
    return outcome;
}

// Returns true when the caller may go on and discard or replace the document. The modified flag is
// copied from the control into the frame first, so the frame's flag is current. After Yes the
// frame's save request runs; true comes back only if the control no longer reports changes, so a
// save that did not happen stops the caller.
bool CWendmereView::SavePrompt(bool onlyWithDocument) {
    if (onlyWithDocument && !control_.IsDocumentOpen()) return true;
    OnQueryModified();
    if (frame_.modifiedFlag() != 1) return true;
    switch (prompts_.askYesNoCancel(kStrDoYouWantToSave)) {
    case Prompts::Answer::No: return true;
    case Prompts::Answer::Cancel: return false;
    case Prompts::Answer::Yes: break;
    }
    frame_.OnSaveRequest();
    return control_.GetModified() == 0;
}

// Every newly opened file starts in fit-width, the hand tool and single-page layout, whatever the
// previous file used.
void CWendmereView::afterOpen() {
    control_.SetZoomMode(viewer::kZoomFitWidth);
    control_.SetTool(viewer::kToolHand);
    control_.SetLayout(viewer::kLayoutSinglePage);
    frame_.OnDocumentOpened(control_.GetDocumentFlag() != 0);
}

// Both a declined save prompt and a closed dialog mark the app as cancelled; only a completed open
// clears that mark.
void CWendmereView::OnFileOpen() {
    if (!SavePrompt(true)) {
        app_.SetCancelled(true);
        return;
    }
    FileDialogSpec spec;
    spec.defaultExt = "pdf";
    spec.filter = "All supported files|*.pdf;*.tif;|PDF Files (*.pdf)|*.pdf||";
    std::string path;
    if (!prompts_.chooseOpenPath(spec, &path)) {
        app_.SetCancelled(true);
        return;
    }
    // The page box is refreshed only after a successful open, and only then are the recent-files
    // list, path and title updated.
    control_.OpenFile(path);
    // A file the control refused leaves the document before open: nothing here changes.
    if (!control_.IsDocumentOpen() || !control_.LastOpenSucceeded()) return;
    OnPageChanged();
    app_.recentFiles().add(path);
    path_ = path;
    // The full path, so that a new-document command opens this very file again.
    document_.setPath(path);
    document_.SetTitle(FileNameOf(path));
    afterOpen();
    app_.SetCancelled(false);
}

// Unlike OnFileOpen, this sets neither the recent files nor the title. OnPageChanged runs before
// the success check, so the page box reflects whatever the control shows even after a failed open.
CWendmereView::OpenOutcome CWendmereView::OpenDocumentFile(const std::string& path) {
    if (!control_.isAttached()) return OpenOutcome::Failed;
    if (!SavePrompt(true)) return OpenOutcome::Cancelled;
    control_.OpenFile(path);
    OnPageChanged();
    if (!control_.IsDocumentOpen() || !control_.LastOpenSucceeded()) return OpenOutcome::Failed;
    path_ = path;
    document_.setPath(path);
    afterOpen();
    return OpenOutcome::Opened;
}

void CWendmereView::OnFileSave() {
    // Nothing is saved when guarded() returns false.
    if (!guarded()) return;
    control_.SaveFile();
    ReportSaveLeftOut(control_, prompts_, document_.path());
    document_.SetTitle(FileNameOf(document_.path()));
}

// Returns false when guarded() refuses or the dialog gives no path; the path and title stay
// unchanged then.
bool CWendmereView::OnFileSaveAs() {
    if (!guarded()) return false;
    std::string path;
    if (!SaveThroughDialog(control_, prompts_, &path)) return false;
    // The document is the file written from now on: Save writes there, New opens it again.
    path_ = path;
    document_.setPath(path);
    document_.SetTitle(FileNameOf(path));
    return true;
}

// Passing false prompts even when no document is open, so exit always checks the control's
// modified state.
void CWendmereView::OnAppExit() {
    if (!SavePrompt(false)) return;
    frame_.shell().closeWindow();
}

void CWendmereView::OnHelpUserGuide() { editor::OnHelpUserGuide(app_.shellOpener(), prompts_); }

// A step to 64 is kept in zoom_ but not handed to the control; the box then keeps its old text,
// and the next zoom out goes from 64 to 32.
void CWendmereView::OnZoomIn() {
    zoom_ = ZoomStep(zoom_, true);
    if (zoom_ > kZoomInApplyLimit) return;
    control_.SetZoom(static_cast<viewer::R4>(zoom_));
    OnZoomChanged();
}

void CWendmereView::OnZoomOut() {
    zoom_ = ZoomStep(zoom_, false);
    control_.SetZoom(static_cast<viewer::R4>(zoom_));
    OnZoomChanged();
}

void CWendmereView::setTool(int tool) {
    if (guarded()) control_.SetTool(tool);
}

// Continuous, double continuous, e-book and compare layouts pass true and switch to fit-page
// first; the zoom box is then refreshed from the control.
void CWendmereView::setLayout(int layout, bool fitPageFirst) {
    if (!control_.isAttached()) return;
    if (fitPageFirst) control_.SetZoomMode(viewer::kZoomFitPage);
    control_.SetLayout(layout);
    OnZoomChanged();
}

void CWendmereView::setTheme(int index, int kitTheme) {
    theme_ = index;
    frame_.shell().applyTheme(kitTheme);
}

// Every id this view answers to, whether or not the control can carry it out now; OnCommand uses
// this to consume a known command that is unavailable.
bool CWendmereView::HasCommand(int id) const {
    if (toolOf(id) >= 0 || checkedLayoutOf(id) >= 0 || checkedThemeOf(id) >= 0) return true;
    switch (id) {
    case ID_FILE_OPEN: case ID_FILE_SAVE: case ID_FILE_SAVE_AS: case ID_FILE_PRINT: case ID_APP_EXIT:
    case ID_FILE_PROPERTIES: case ID_ENCRYPT_PDF: case ID_FIND:
    case ID_FIRST_PAGE: case ID_PREVIOUS_PAGE: case ID_NEXT_PAGE: case ID_LAST_PAGE: case ID_GO_BACK:
    case ID_GO_FORWARD: case ID_ROTATE_CW: case ID_ROTATE_CCW:
    case ID_ZOOM_IN: case ID_ZOOM_OUT: case ID_ZOOM_ACTUAL: case ID_ZOOM_FIT_PAGE: case ID_ZOOM_FIT_WIDTH:
    case ID_TOOL_STAMP: case ID_CONFIG: case ID_PROOFREAD:
    case ID_PAGE_PART_FRONT: case ID_PAGE_PART_WHOLE: case ID_PAGE_PART_BACK:
    case ID_VIEW_ANNOTATION: case ID_VIEW_LEFT_PANE: case ID_HELP_USER_GUIDE:
    case ID_PAGE_EDIT: case ID_ZOOM_EDIT:
        return true;
    default:
        return false;
    }
}

// Tools and layouts ask the control about the specific value; other commands ask about their
// dispatch id with 0. Ids not listed, such as themes, exit and help, are always available.
bool CWendmereView::CommandAvailable(int id) {
    namespace d = viewer::dispid;
    if (const int tool = toolOf(id); tool >= 0) return control_.CarriesOut(d::Tool, tool);
    if (const int layout = checkedLayoutOf(id); layout >= 0) return control_.CarriesOut(d::Layout, layout);
    const auto carries = [&](int dispid) { return control_.CarriesOut(dispid, 0); };
    switch (id) {
    case ID_FILE_OPEN: return carries(d::OpenFile);
    case ID_FILE_SAVE: return carries(d::SaveFile);
    case ID_FILE_SAVE_AS: return carries(d::SaveFileAs);
    case ID_FILE_PRINT: return carries(d::PrintDocument);
    case ID_FILE_PROPERTIES: return carries(d::ShowProperties);
    case ID_ENCRYPT_PDF: return carries(d::SetSecurity);
    case ID_FIND: return carries(d::Find);
    case ID_FIRST_PAGE: return carries(d::GoFirstPage);
    case ID_PREVIOUS_PAGE: return carries(d::GoPreviousPage);
    case ID_NEXT_PAGE: return carries(d::GoNextPage);
    case ID_LAST_PAGE: return carries(d::GoLastPage);
    case ID_GO_BACK: return carries(d::GoBack);
    case ID_GO_FORWARD: return carries(d::GoForward);
    case ID_ROTATE_CW: case ID_ROTATE_CCW: return carries(d::Rotation);
    case ID_ZOOM_IN: case ID_ZOOM_OUT: case ID_ZOOM_ACTUAL: return carries(d::Zoom);
    case ID_ZOOM_FIT_PAGE: case ID_ZOOM_FIT_WIDTH: return carries(d::ZoomMode);
    // The stamp is a tool: preparing it is no use without it.
    case ID_TOOL_STAMP: return control_.CarriesOut(d::Tool, viewer::kToolStamp);
    case ID_CONFIG: return carries(d::ShowConfig);
    case ID_PROOFREAD: return carries(d::Proofread);
    case ID_PAGE_PART_FRONT: case ID_PAGE_PART_WHOLE: case ID_PAGE_PART_BACK: return carries(d::SetPagePart);
    case ID_VIEW_ANNOTATION: return carries(d::ShowAnnotations);
    case ID_VIEW_LEFT_PANE: return carries(d::ShowLeftPane);
    default: return true;
    }
}

// These commands need an attached control with an open document; every other id is ready.
bool CWendmereView::CommandReady(int id) {
    switch (id) {
    case ID_FILE_SAVE: case ID_FILE_SAVE_AS: case ID_ROTATE_CW: case ID_ROTATE_CCW:
    case ID_ZOOM_IN: case ID_ZOOM_OUT: case ID_ZOOM_ACTUAL: case ID_ZOOM_FIT_PAGE: case ID_ZOOM_FIT_WIDTH:
    case ID_FIRST_PAGE: case ID_PREVIOUS_PAGE: case ID_NEXT_PAGE: case ID_LAST_PAGE: case ID_GO_BACK:
    case ID_GO_FORWARD: case ID_TOOL_HAND: case ID_TOOL_ZOOM_IN: case ID_TOOL_ZOOM_OUT:
        return control_.isAttached() && control_.IsDocumentOpen() != 0;
    default: return true;
    }
}

// Returns true when the id was handled here, including known commands that the control cannot
// carry out; false for ids this view does not know.
bool CWendmereView::OnCommand(int id) {
    // A key can still send a command that the bars show disabled.
    if (!CommandAvailable(id)) return HasCommand(id);
    if (const int tool = toolOf(id); tool >= 0) {
        setTool(tool);
        return true;
    }
    switch (id) {
    case ID_FILE_OPEN: OnFileOpen(); return true;
    case ID_FILE_SAVE: OnFileSave(); return true;
    case ID_FILE_SAVE_AS: OnFileSaveAs(); return true;
    case ID_FILE_PRINT: control_.PrintDocument(0, 0, "", 0, 0, 0, 0); return true;
    case ID_APP_EXIT: OnAppExit(); return true;
    case ID_FILE_PROPERTIES: control_.ShowProperties(); return true;
    case ID_ENCRYPT_PDF:
        if (guarded()) control_.SetSecurity(1);
        return true;
    case ID_FIND: control_.Find(); return true;
    case ID_FIRST_PAGE: control_.GoFirstPage(); return true;
    case ID_PREVIOUS_PAGE: control_.GoPreviousPage(); return true;
    case ID_NEXT_PAGE: control_.GoNextPage(); return true;
    case ID_LAST_PAGE: control_.GoLastPage(); return true;
    case ID_GO_BACK: control_.GoBack(); return true;
    case ID_GO_FORWARD: control_.GoForward(); return true;
    // Rotation steps through 0, 90, 180, 270: 270 wraps to 0 clockwise, and 0 wraps to 270
    // anticlockwise.
    case ID_ROTATE_CW: {
        const viewer::I2 r = control_.GetRotation();
        rotation_ = r == 270 ? 0 : static_cast<viewer::I2>(r + 90);
        control_.SetRotation(rotation_);
        return true;
    }
    case ID_ROTATE_CCW: {
        const viewer::I2 r = control_.GetRotation();
        rotation_ = r == 0 ? 270 : static_cast<viewer::I2>(r - 90);
        control_.SetRotation(rotation_);
        return true;
    }
    case ID_ZOOM_IN: OnZoomIn(); return true;
    case ID_ZOOM_OUT: OnZoomOut(); return true;
    case ID_ZOOM_ACTUAL:
        control_.SetZoom(1.0f);
        OnZoomChanged();
        return true;
    case ID_ZOOM_FIT_PAGE: control_.SetZoomMode(viewer::kZoomFitPage); return true;
    case ID_ZOOM_FIT_WIDTH: control_.SetZoomMode(viewer::kZoomFitWidth); return true;
    case ID_TOOL_STAMP:
        if (guarded()) {
            control_.PrepareStamp();
            control_.SetTool(viewer::kToolStamp);
        }
        return true;
    case ID_CONFIG:
        if (guarded()) control_.ShowConfig();
        return true;
    case ID_PROOFREAD:
        if (guarded()) control_.Proofread();
        return true;
    case ID_PAGE_PART_FRONT: control_.SetPagePart(-1); return true;
    case ID_PAGE_PART_WHOLE: control_.SetPagePart(0); return true;
    case ID_PAGE_PART_BACK: control_.SetPagePart(1); return true;
    case ID_LAYOUT_SINGLE: setLayout(viewer::kLayoutSinglePage, false); return true;
    case ID_LAYOUT_CONTINUOUS: setLayout(viewer::kLayoutContinuous, true); return true;
    case ID_LAYOUT_DOUBLE: setLayout(viewer::kLayoutDoublePage, false); return true;
    case ID_LAYOUT_DOUBLE_CONTINUOUS: setLayout(viewer::kLayoutDoubleContinuous, true); return true;
    case ID_LAYOUT_EBOOK: setLayout(viewer::kLayoutEBook, true); return true;
    case ID_LAYOUT_EBOOK_REVERT: setLayout(viewer::kLayoutEBookReversed, true); return true;
    case ID_LAYOUT_COMPARE: setLayout(viewer::kLayoutCompare, true); return true;
    case ID_VIEW_ANNOTATION:
        if (guarded()) {
            annotations_ = annotations_ ? 0 : 1;
            control_.ShowAnnotations(annotations_);
        }
        return true;
    case ID_VIEW_LEFT_PANE:
        leftPane_ = leftPane_ ? 0 : 1;
        control_.ShowLeftPane(leftPane_);
        return true;
    case ID_HELP_USER_GUIDE: OnHelpUserGuide(); return true;
    case ID_THEME_OFFICE_XP: setTheme(1, 1); return true;
    // The theme_ index and the shell's theme number differ, e.g. Office 2003 is check index 3 but
    // shell theme 2.
    case ID_THEME_OFFICE_2003: setTheme(3, 2); return true;
    case ID_THEME_WIN_XP: setTheme(2, 3); return true;
    case ID_THEME_WHIDBEY: setTheme(0, 4); return true;
    // The boxes act on Enter (PageNavEdit, ZoomEdit); their commands only keep them enabled.
    case ID_PAGE_EDIT: case ID_ZOOM_EDIT: return true;
    default: return false;
    }
}

// Returns false, leaving *state untouched, for ids with no check mark here; otherwise enabled is
// always true. checkedToolOf is tested first, so an id it maps is checked by tool number alone.
bool CWendmereView::UpdateCommandUI(int id, CommandState* state) {
    CommandState s;
    s.enabled = true;
    if (const int tool = checkedToolOf(id); tool >= 0) {
        const int current = control_.GetTool();
        s.checked = current == tool;
    } else if (id == ID_TOOL_INK) {
        const int current = control_.GetTool();
        s.checked = current == 13 && control_.GetInkState() == 0;
    } else if (const int layout = checkedLayoutOf(id); layout >= 0) {
        s.checked = control_.GetLayout() == layout;
    } else if (const int theme = checkedThemeOf(id); theme >= 0) {
        s.checked = theme_ == theme;
    } else if (id == ID_VIEW_ANNOTATION) {
        s.checked = annotations_ != 0;
    } else if (id == ID_VIEW_LEFT_PANE) {
        s.checked = leftPane_ != 0;
    } else if (id == ID_PAGE_EDIT || id == ID_ZOOM_EDIT) {
        s.checked = false;
    } else {
        return false;
    }
    *state = s;
    return true;
}

// page is one-based from the box, e.g. 5 becomes index 4 and 0 becomes -1. The clamp keeps a long
// that does not fit the control's 32-bit index within range. Without a document path nothing is
// set, but the box is still rewritten.
long CWendmereView::OnGoToPage(long page) {
    if (!document_.path().empty()) {
        const long long index = static_cast<long long>(page) - 1;
        control_.SetCurrentPage(static_cast<viewer::I4>(std::clamp<long long>(index, INT32_MIN, INT32_MAX)));
    }
    // A page past the last one is not taken: the box shows the page that is shown.
    OnPageChanged();
    return 1;
}

// Any nonzero percent is passed on without ZoomStep's limits, e.g. 150 becomes 1.5; OnZoomChanged
// then stores the factor the control actually took.
long CWendmereView::OnSetZoomPercent(long percent) {
    if (!document_.path().empty()) {
        zoom_ = static_cast<double>(percent) / 100;
        control_.SetZoom(static_cast<viewer::R4>(zoom_));
        OnZoomChanged();
    }
    return 1;
}

long CWendmereView::OnSaveRequest() {
    OnFileSaveAs();
    return 1;
}

long CWendmereView::OnQueryModified() {
    frame_.setModifiedFlag(control_.GetModified());
    return 1;
}

// The box is first fitted to the widest text it can show, the last page, e.g. "12 of 12" for 12
// pages, then set to the current page; with no pages it is cleared and not refitted.
void CWendmereView::OnPageChanged() {
    currentPage_ = control_.GetCurrentPage();
    const int count = control_.GetPageCount();
    if (count > 0) frame_.shell().fitPageBox(PageBoxText(count - 1, count));
    frame_.shell().setPageBoxText(PageBoxText(currentPage_, count));
}

// zoom_ is overwritten with the control's value, so later ZoomStep calls start from what the
// control shows, including zoom set by fit modes.
void CWendmereView::OnZoomChanged() {
    zoom_ = control_.GetZoom();
    frame_.shell().setZoomBoxText(ZoomBoxText(zoom_));
}

}  // namespace editor
