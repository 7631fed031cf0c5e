// corran rewrite IN OUT [--password PW]: reads every page's content, marks each page whose
// content reads whole as modified, and saves OUT, so that every such page's content is written
// anew from its display tree. Prints "page N: rewritten" or "page N: kept: MESSAGE" for each
// page: a page is kept as it is when its content stops with an error or leaves a piece out (an
// operator, an XObject, a shading), which writing would lose. Marked content other than optional
// content is not kept by a rewritten page: "corran: warning: page N: marked content dropped
// (KINDS)" says which kinds went. Exits 0 when the save succeeded (3 when objects that cannot be
// loaded were written as null).
#include <cstdio>
#include <string>

#include "command.h"
#include "content/displaytree.h"
#include "document/document.h"
#include "document/page.h"
#include "pdf_open.h"

namespace {

// Takes up page index (from 0) for rewriting: marks it modified and returns "", or returns why
// it is kept as it is.
std::string takeUpPage(Pdf_Document& doc, int index) {
    Pdf_Page* page = doc.getTreePage(index);
    if (!page) {
        const Gf_Error* e = gf_GetError();
        return e && e->message[0] ? e->message : "page cannot be found";
    }
    if (Gf_Error* e = page->loadContents()) return e->message;
    page->modified = true;
    if (page->tree && page->tree->droppedMarks) {
        const std::string text = "page " + std::to_string(index + 1) + ": marked content dropped (" +
                                 gf_DroppedMarkNames(page->tree->droppedMarks) + ")";
        corranPrintWarning(text.c_str());
    }
    return std::string();
}

int runRewrite(const std::vector<std::string>& args) {
    CorranPdfArgs a;
    std::string err;
    if (!corranParsePdfArgs(args, false, a, err)) return corranFail(err);
    if (a.positional.size() != 1) return corranFail("usage: corran rewrite IN OUT [--password PW]");
    Pdf_Document doc;
    if (Gf_Error* e = doc.load(a.path.c_str(), -1, a.password.c_str())) return corranFail(a.path + ": " + e->message);
    // The pages the file holds: an XFA form's own page is drawn from the form, not stored.
    const int count = doc.getTreePageCount();
    if (count < 0) return corranFail(a.path + ": " + gf_GetError()->message);
    // Each page's new content is written as soon as it is read and its tree let go, so that no
    // more than one page's tree is held at a time; the save then finds no page left to write.
    // A page whose new content cannot be stored fails the save, as it would have there.
    std::string storeError;
    corranKeepFreedMemory();
    for (int i = 0; i < count; ++i) {
        const std::string kept = takeUpPage(doc, i);
        if (kept.empty()) {
            Pdf_Page* page = doc.getTreePage(i);
            if (storeError.empty())
                if (Gf_Error* e = page->saveContents()) storeError = e->message;
            page->releaseContents();
            std::printf("page %d: rewritten\n", i + 1);
        } else {
            std::printf("page %d: kept: %s\n", i + 1, kept.c_str());
        }
    }
    if (std::fflush(stdout) != 0) return corranFail("cannot write standard output");
    if (!storeError.empty()) return corranFail(a.positional[0] + ": " + storeError);
    if (Gf_Error* e = doc.save(a.positional[0].c_str(), 0)) return corranFail(a.positional[0] + ": " + e->message);
    int status = corranSaveStatus(doc.file.get(), a.positional[0]);
    doc.close();
    return status;
}

}  // namespace

CORRAN_COMMAND(rewrite, "rewrite", "rewrite IN OUT [--password PW]", runRewrite);
