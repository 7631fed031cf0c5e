#include "viewer/viewer_model.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <fstream>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "base/version.h"
#include "document/docutil.h"
#include "document/document.h"
#include "document/left_out.h"
#include "document/page.h"
#include "document/pagetree.h"
#include "objects/object.h"

namespace viewer {

namespace {

// History beyond this many steps is forgotten from the oldest end.
constexpr std::size_t kMaxHistory = 256;

// The engine's text for a password that does not open the file (an empty one included).
constexpr const char* kWrongPassword = "Wrong password.";

constexpr R4 kZoomLadder[] = {0.0625f, 0.125f, 0.25f, 1.0f / 3, 0.5f, 2.0f / 3, 0.75f, 1.0f,  1.25f, 1.5f, 2.0f,
                              3.0f,    4.0f,   6.0f,  8.0f,     12.0f, 16.0f,    24.0f, 32.0f, 48.0f, 64.0f};

// The first bytes that may come before a PDF file's header; the engine looks no further.
constexpr std::size_t kHeaderWindow = 1024;

// The first line for a file whose page tree holds no page that can be loaded.
constexpr const char* kNoPageLoads = "The file is damaged: none of its pages can be read.";

// Whether the tree below root holds a page dictionary that loads. The first one found ends the
// search, so that a sound file costs the way down its first kids: neither the pages' numbers nor
// the nodes' Counts matter to whether there is one, and a search by number would read every kid
// of each node on its way to learn where its pages start.
bool holdsAPage(Pdf_File* file, const Gf_ObjectR& root) {
    struct Level {
        Gf_ObjectR kids;
        int next = 0;
    };
    std::unordered_set<const Gf_Object*> seen{root.get()};
    std::vector<Level> path{{file->resolve(pdfdoc::dictGet(root, "Kids")), 0}};
    while (!path.empty()) {
        Level& top = path.back();
        if (top.next >= pdfdoc::arraySize(top.kids)) {
            path.pop_back();
            continue;
        }
        const Gf_ObjectR kid = file->resolve(pdfdoc::arrayGet(top.kids, top.next++));
        // A node met again leads back up, or is walked already.
        if (!kid.isType(GF_DICT) || !seen.insert(kid.get()).second) continue;
        if (pdf_IsPageKid(file, kid)) return true;
        const Gf_ObjectR below = file->resolve(pdfdoc::dictGet(kid, "Kids"));
        if (below.isType(GF_ARRAY) && path.size() < static_cast<std::size_t>(Pdf_PageTree::kMaxDepth))
            path.push_back({below, 0});
    }
    return false;
}

// "" when the document's tree holds a page that can be had; otherwise the engine's line for the
// file: the first page it lists that cannot be had, or why the walk found none. Only a file with
// no page found is walked by the engine, for its reasons.
std::string whyNoPageLoads(Pdf_Document& doc, int count) {
    if (!doc.pageTree || holdsAPage(doc.file.get(), doc.pageTree->pagesRoot)) return std::string();
    bool held = false;
    int lostAt = -1;
    std::string lostWhy;
    Gf_Error* e = doc.pageTree->forEachPage(
        [&held](int, const Gf_ObjectR&) -> Gf_Error* {
            held = true;
            // Any record ends the walk; this one is not an error.
            return gf_GetError();
        },
        [&](const Pdf_LostPage& page) {
            if (lostAt >= 0) return;
            lostAt = page.number;
            lostWhy = page.why;
        });
    if (held) return std::string();
    if (lostAt >= 0) return pdf_LostPageText(lostAt + 1, lostAt + 1, lostWhy);
    if (e) return e->message;
    return pdf_ShortTreeText(Pdf_ShortTree{0, count, 0});
}

// What a user is told first when the engine refused the file at path, in words about the file
// rather than about the engine's insides; "" when the engine's own message says it best.
std::string plainOpenFailure(const std::string& path, const std::string& function, const std::string& message) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string();
    char head[kHeaderWindow];
    in.read(head, sizeof head);
    const std::string start(head, static_cast<std::size_t>(in.gcount()));
    if (start.empty() && in.eof()) return "The file is empty.";
    if (start.find("%PDF-") == std::string::npos) return "The file is not a PDF file.";
    // The standard handler's revision 5 and 6 (V 5) encrypt with AES-256.
    if (function == "Pdf_Crypt::createDecryptor" && message == "unsupported encryption algorithm: 5")
        return "The file is encrypted with AES-256, which this version cannot open.";
    // The engine's syntax errors are about what it read: a catalog it cannot find, a table it
    // cannot rebuild, a page tree that holds nothing.
    if (message.compare(0, 12, "Syntax Error") == 0) return "The file is damaged and cannot be read.";
    return std::string();
}

// Runs step, a reading of the document's pages that fills why when it fails; an object of a type
// the engine does not expect fails it too.
template <typename Step>
bool readingPages(std::string* why, Step step) {
    try {
        return step();
    } catch (...) {
        *why = "the page has an object of an unexpected type";
        return false;
    }
}

}  // namespace

R4 NextZoomLevel(R4 zoom, int direction) {
    if (!std::isfinite(zoom) || zoom <= 0 || direction == 0) return zoom;
    // A factor within a hair of a step counts as that step, so a fit factor of 0.99999 does not
    // step to 1.
    if (direction > 0) {
        for (R4 step : kZoomLadder)
            if (step > zoom * 1.001f) return step;
    } else {
        for (auto it = std::rbegin(kZoomLadder); it != std::rend(kZoomLadder); ++it)
            if (*it < zoom * 0.999f) return *it;
    }
    return zoom;
}

ViewerModel::ViewerModel() = default;

ViewerModel::~ViewerModel() { closeDocument(); }

void ViewerModel::closeDocument() {
    if (doc_) {
        try {
            doc_->close();
        } catch (...) {
        }
        doc_.reset();
    }
    path_.clear();
    password_.clear();
    // What the last save left out was about the document that goes.
    saveLeftOut_.clear();
    pageCount_ = 0;
    page_ = 0;
    back_.clear();
    forward_.clear();
    modified_ = false;
}

void ViewerModel::notifyPage(I4 oldPage, I4 oldCount, bool documentChanged) {
    if (sink_ && (documentChanged || oldPage != page_ || oldCount != pageCount_)) sink_->OnPageChanged();
}

void ViewerModel::OpenFile(const std::string& path) { openFile(path, ""); }

void ViewerModel::openFile(const std::string& path, const std::string& password) {
    given(dispid::OpenFile);
    lastError_.clear();
    needsPassword_ = false;
    lastOpenSucceeded_ = false;

    // The new file is read beside the open one, which stays until the new one has opened: a
    // refused file or a password not given leaves the view as it was.
    auto doc = std::make_unique<Pdf_Document>();
    int count = -1;
    std::string failedIn;
    bool plainGiven = false;
    try {
        if (path.empty()) {
            lastError_ = "No file name given.";
        } else if (Gf_Error* e = doc->load(path.c_str(), -1, password.c_str())) {
            lastError_ = e->message;
            failedIn = e->function;
            needsPassword_ = lastError_ == kWrongPassword;
        } else {
            count = doc->getPageCount();
            if (count < 0) lastError_ = gf_GetError()->message;
        }
        if (count > 0 && !doc->isXfa) {
            // The tree is read as far as the first page it holds: every other page is looked
            // up when it is shown, so that a large file opens at once.
            const std::string why = whyNoPageLoads(*doc, count);
            if (!why.empty()) {
                lastError_ = std::string(kNoPageLoads) + "\n" + why;
                plainGiven = true;
                count = -1;
            }
        }
    } catch (const std::exception& e) {
        lastError_ = e.what();
        count = -1;
    } catch (const Gf_ObjectR::TypeInvalid&) {
        lastError_ = "The document has an object of an unexpected type.";
        count = -1;
    }
    if (count < 0) {
        if (lastError_.empty()) lastError_ = "The document cannot be opened.";
        if (!path.empty() && !needsPassword_ && !plainGiven) {
            // The engine's words stay, on the line after the plain ones.
            const std::string plain = plainOpenFailure(path, failedIn, lastError_);
            if (!plain.empty()) lastError_ = plain + "\n" + lastError_;
        }
        try {
            doc->close();
        } catch (...) {
        }
        return;
    }
    const I4 oldPage = page_, oldCount = pageCount_;
    closeDocument();
    doc_ = std::move(doc);
    path_ = path;
    password_ = password;
    pageCount_ = count;
    page_ = 0;
    // A rotation chosen for the file before is no business of this one.
    rotation_ = 0;
    ++serial_;
    lastOpenSucceeded_ = true;
    if (zoomMode_ >= 0) refit();
    notifyPage(oldPage, oldCount, true);
}

void ViewerModel::goTo(I4 page, bool recordHistory) {
    if (!doc_ || page < 0 || page >= pageCount_ || page == page_) return;
    if (recordHistory) {
        back_.push_back(page_);
        if (back_.size() > kMaxHistory) back_.erase(back_.begin());
        forward_.clear();
    }
    const I4 oldPage = page_;
    page_ = page;
    // Pages of other sizes need another factor to fit.
    if (zoomMode_ >= 0) refit();
    notifyPage(oldPage, pageCount_, false);
}

void ViewerModel::GoFirstPage() {
    given(dispid::GoFirstPage);
    goTo(0, true);
}
void ViewerModel::GoLastPage() {
    given(dispid::GoLastPage);
    goTo(pageCount_ - 1, true);
}
void ViewerModel::GoPreviousPage() {
    given(dispid::GoPreviousPage);
    goTo(page_ - 1, true);
}
void ViewerModel::GoNextPage() {
    given(dispid::GoNextPage);
    goTo(page_ + 1, true);
}
void ViewerModel::SetCurrentPage(I4 page) {
    given(dispid::CurrentPage);
    goTo(page, true);
}

void ViewerModel::GoBack() {
    given(dispid::GoBack);
    // Entries left over from pages that no longer exist are skipped.
    while (!back_.empty()) {
        const I4 target = back_.back();
        back_.pop_back();
        if (target < 0 || target >= pageCount_ || target == page_) continue;
        forward_.push_back(page_);
        goTo(target, false);
        return;
    }
}

void ViewerModel::GoForward() {
    given(dispid::GoForward);
    while (!forward_.empty()) {
        const I4 target = forward_.back();
        forward_.pop_back();
        if (target < 0 || target >= pageCount_ || target == page_) continue;
        back_.push_back(page_);
        goTo(target, false);
        return;
    }
}

bool ViewerModel::save(const std::string& path) {
    lastError_.clear();
    saveLeftOut_.clear();
    if (!doc_) {
        lastError_ = "No document is open.";
        return false;
    }
    if (path.empty()) {
        lastError_ = "No file name given.";
        return false;
    }
    try {
        if (Gf_Error* e = doc_->save(path.c_str(), 0)) {
            lastError_ = e->message;
            return false;
        }
        // Named by the file they were read from: its page numbers are the ones the user saw.
        saveLeftOut_ = pdf_FormatLeftOut(pdf_SaveLeftOut(*doc_, path_));
    } catch (const std::exception& e) {
        lastError_ = e.what();
        return false;
    } catch (const Gf_ObjectR::TypeInvalid&) {
        lastError_ = "The document has an object of an unexpected type.";
        return false;
    }
    modified_ = false;
    // The file holds less than the document shown: the view goes over to what it holds, so
    // that the page box never counts a page that was not written.
    if (!saveLeftOut_.empty()) reloadSaved(path, doc_->droppedPages());
    return true;
}

void ViewerModel::reloadSaved(const std::string& path, const std::vector<Pdf_LostPage>& leftOut) {
    // The page shown keeps its place among the pages that were written: it moves up by the
    // pages left out before it.
    long long before = 0;
    for (const Pdf_LostPage& lost : leftOut)
        if (lost.number < page_) before += std::min<long long>(lost.lastNumber(), page_ - 1) - lost.number + 1;
    auto doc = std::make_unique<Pdf_Document>();
    int count = -1;
    std::string why;
    try {
        if (Gf_Error* e = doc->load(path.c_str(), -1, password_.c_str())) {
            why = e->message;
        } else {
            count = doc->getPageCount();
            if (count < 0) why = gf_GetError()->message;
        }
    } catch (const std::exception& e) {
        why = e.what();
        count = -1;
    } catch (const Gf_ObjectR::TypeInvalid&) {
        why = "an object of an unexpected type";
        count = -1;
    }
    if (count < 0) {
        try {
            doc->close();
        } catch (...) {
        }
        saveLeftOut_ += "\n\nThe saved file cannot be read back (" + why + "): the window still shows the document as it was read.";
        return;
    }
    const I4 page = static_cast<I4>(std::max<long long>(0, std::min<long long>(page_ - before, count - 1)));
    const I4 oldPage = page_, oldCount = pageCount_;
    try {
        doc_->close();
    } catch (...) {
    }
    doc_ = std::move(doc);
    path_ = path;
    pageCount_ = count;
    page_ = page;
    back_.clear();
    forward_.clear();
    ++serial_;
    if (zoomMode_ >= 0) refit();
    notifyPage(oldPage, oldCount, true);
}

bool ViewerModel::writePageAlone(int page, const std::string& path, DrawerPage* out, std::string* why) {
    if (!doc_ || page < 0 || page >= pageCount_ || doc_->isXfa) {
        *why = "there is no such page";
        return false;
    }
    if (encrypted()) {
        *why = "the file is encrypted";
        return false;
    }
    auto failed = [&](Gf_Error* e) {
        *why = e && e->message[0] ? e->message : "the page cannot be written";
        return false;
    };
    return readingPages(why, [&] {
        // A document of its own: the one shown keeps its state whatever the copy reads.
        Pdf_Document source;
        Pdf_Document copy;
        if (Gf_Error* e = source.load(path_.c_str(), -1, "")) return failed(e);
        if (Gf_Error* e = copy.create()) return failed(e);
        if (Gf_Error* e = copy.importPages(&source, page, page)) return failed(e);
        if (Gf_Error* e = copy.rebuildPageTree()) return failed(e);
        if (Gf_Error* e = copy.save(path.c_str(), 0)) return failed(e);
        // The page as the new file lists it, read back as the drawer will read it.
        Pdf_Document written;
        if (Gf_Error* e = written.load(path.c_str(), -1, "")) return failed(e);
        if (written.getPageCount() != 1) return failed(gf_GetError());
        const Gf_ObjectR ref = written.pageTree ? written.pageTree->getPageRef(0) : Gf_ObjectR();
        if (!ref || !ref.isType(GF_INDIRECT)) {
            *why = "the page cannot be written";
            return false;
        }
        out->num = ref.toObjNum();
        out->gen = ref.toGenNum();
        return true;
    });
}

bool ViewerModel::encrypted() {
    int permissions = 0;
    return doc_ && doc_->getPermissions(&permissions);
}

bool ViewerModel::drawerPage(int page, DrawerPage* out, std::string* why) {
    if (!doc_ || page < 0 || page >= pageCount_) {
        *why = "there is no such page";
        return false;
    }
    return readingPages(why, [&] {
        // An XFA document's one page is its form; the drawer shows the first page of its tree.
        const int number = doc_->isXfa ? 0 : page;
        const Gf_ObjectR ref = doc_->pageTree ? doc_->pageTree->getPageRef(number) : Gf_ObjectR();
        if (!ref) {
            *why = whyNotFound(number);
            return false;
        }
        // Only an object of its own can be named to the drawer.
        if (!ref.isType(GF_INDIRECT)) {
            *why = "the page is written inside the page tree, not as an object of its own, so the page drawer cannot find it";
            return false;
        }
        Pdf_Page* p = doc_->getPage(page);
        double w = 0, h = 0;
        if (!p || p->getPageSize(&w, &h) || !(w > 0) || !(h > 0)) {
            const Gf_Error* e = gf_GetError();
            *why = e && e->message[0] ? e->message : "the page has no usable size";
            return false;
        }
        out->num = ref.toObjNum();
        out->gen = ref.toGenNum();
        return true;
    });
}

std::string ViewerModel::whyNotFound(int number) {
    std::string why = doc_->pageTree->whyLost(number);
    // Past the pages the tree holds, where its Count claims more.
    if (why.empty()) why = "the page tree holds no page " + std::to_string(static_cast<long long>(number) + 1);
    return why;
}

void ViewerModel::SaveFile() {
    given(dispid::SaveFile);
    // An unchanged document is already on disk as it is; a full save would still rewrite every
    // byte of the file, and a signed file would lose its valid signature.
    if (doc_ && !modified_) {
        lastError_.clear();
        // Nothing was written, so nothing was left out: an earlier save's report is not this one's.
        saveLeftOut_.clear();
        return;
    }
    save(path_);
}

void ViewerModel::SaveFileAs(const std::string& path) {
    given(dispid::SaveFileAs);
    if (save(path)) path_ = path;
}

I4 ViewerModel::PrintDocument(I4, I4, const std::string&, I4, I4, I4, I4) {
    given(dispid::PrintDocument);
    lastError_ = kPrintingUnavailable;
    return 0;
}

void ViewerModel::GetVersions(std::string* controlVersion, std::string* libraryVersion) {
    if (controlVersion) *controlVersion = kControlVersion;
    if (libraryVersion) *libraryVersion = gf_EngineVersion();
}

I4 ViewerModel::SetSecurity(I4 value) {
    given(dispid::SetSecurity);
    security_ = value;
    return 0;
}

bool ViewerModel::pageSize(int index, double* width, double* height) {
    if (!doc_ || index < 0 || index >= pageCount_) return false;
    try {
        Pdf_Page* page = doc_->getPage(index);
        if (!page) return false;
        double w = 0, h = 0;
        if (page->getPageSize(&w, &h) || !(w > 0) || !(h > 0)) return false;
        // The file's /Rotate can be any number; it is reduced before it is added to.
        const long long turn = ((static_cast<long long>(page->getRotate()) % 360 + rotation_) % 360 + 360) % 360;
        if (turn == 90 || turn == 270) std::swap(w, h);
        *width = w;
        *height = h;
        return true;
    } catch (...) {
        return false;
    }
}

void ViewerModel::setViewportSize(int width, int height) {
    viewWidth_ = std::max(1, width);
    viewHeight_ = std::max(1, height);
    if (zoomMode_ >= 0) refit();
}

void ViewerModel::changeZoom(R4 zoom) {
    if (!std::isfinite(zoom) || zoom <= 0) return;
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (zoom == zoom_) return;
    zoom_ = zoom;
    if (sink_) sink_->OnZoomChanged();
}

void ViewerModel::refit() {
    double w = 0, h = 0;
    if (!pageSize(page_, &w, &h)) return;
    // Points are shown as pixels at 100 %.
    double fit = viewWidth_ / w;
    if (zoomMode_ == kZoomFitPage) fit = std::min(fit, viewHeight_ / h);
    changeZoom(static_cast<R4>(fit));
}

void ViewerModel::SetZoomMode(I4 mode) {
    given(dispid::ZoomMode);
    if (mode != kZoomFitPage && mode != kZoomFitWidth) return;
    zoomMode_ = mode;
    refit();
}

void ViewerModel::SetZoom(R4 zoom) {
    given(dispid::Zoom);
    if (!std::isfinite(zoom) || zoom <= 0) return;
    zoomMode_ = -1;
    changeZoom(zoom);
}

void ViewerModel::SetTool(I4 tool) {
    given(dispid::Tool, tool);
    if (tool >= 0) tool_ = tool;
}

void ViewerModel::SetRotation(I2 degrees) {
    given(dispid::Rotation);
    if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270) return;
    rotation_ = degrees;
    if (zoomMode_ >= 0) refit();
}

void ViewerModel::SetLayout(I4 layout) {
    given(dispid::Layout, layout);
    if (layout >= kLayoutSinglePage && layout <= kLayoutCompare) layout_ = layout;
}

bool ViewerModel::CarriesOut(int id, I4 value) {
    switch (id) {
    // The hand moves the page, the zoom tools zoom where they are clicked (the panel does the
    // pointer's part). Copying, annotations, forms and signatures are not made here.
    case dispid::Tool: return value == kToolHand || value == kToolZoomIn || value == kToolZoomOut;
    // Pages are shown one at a time.
    case dispid::Layout: return value == kLayoutSinglePage;
    // No search, property sheet, security settings, stamps, configuration, page parts,
    // proofreading, annotation display or side panel: the calls are taken and do nothing.
    case dispid::Find: case dispid::SetStampFolder: case dispid::PrepareStamp: case dispid::ShowProperties:
    case dispid::ShowAnnotations: case dispid::ShowLeftPane: case dispid::SetSecurity: case dispid::ShowConfig:
    case dispid::SetPagePart: case dispid::Proofread:
        return false;
    // Printing is answered: the user is told it is not available.
    case dispid::OpenFile: case dispid::GoFirstPage: case dispid::GoLastPage: case dispid::GoPreviousPage:
    case dispid::GoNextPage: case dispid::SaveFile: case dispid::SaveFileAs: case dispid::PrintDocument:
    case dispid::IsDocumentOpen: case dispid::GoBack: case dispid::GoForward: case dispid::GetVersions:
    case dispid::GetDocumentFlag: case dispid::ZoomMode: case dispid::Zoom: case dispid::CurrentPage:
    case dispid::PageCount: case dispid::Rotation: case dispid::Modified: case dispid::InkState:
        return true;
    default: return false;
    }
}

void ViewerModel::given(int id, I4 value) {
    if (!CarriesOut(id, value)) return;
    ++callsCarriedOut_;
    lastCallCarriedOut_ = id;
}

}  // namespace viewer
