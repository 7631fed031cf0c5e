// corran rewrite IN OUT [--password PW]: reads every page's content, writes the content of each
// page whose content reads whole anew from its display tree, and saves OUT. Prints "page N:
// rewritten" or "page N: kept: MESSAGE" for each page: a page is kept as it is when its content
// stops with an error or leaves a piece out (an operator, an XObject, a shading), which writing
// would lose. Marked content other than optional content is not kept by a rewritten page:
// "corran: warning: page N: marked content dropped (KINDS)" says which kinds went. The pages are
// those the page tree holds, however many its Count claims. Exits 0 when the save succeeded (3
// when objects that cannot be loaded were written as null, or pages that the tree lists but that
// cannot be loaded were left out; both are named).
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "command.h"
#include "content/displaytree.h"
#include "document/document.h"
#include "document/page.h"
#include "document/pagetree.h"
#include "pdf_open.h"

namespace {

// Rewrites page index (from 0): reads its content, stores it anew and lets its tree go, so that
// no more than one page's tree is held at a time and the save finds no page left to write.
// Returns "", or why the page is kept as it is. The first failure to store a page's new content
// goes to storeError: it fails the run, as it would have failed the save.
std::string rewritePage(Pdf_Document& doc, int index, std::string& storeError) {
    Pdf_Page* page = doc.getTreePage(index);
    if (!page) {
        const Gf_Error* e = gf_GetError();
        return e && e->message[0] ? e->message : "page cannot be found";
    }
    if (Gf_Error* e = page->loadContents()) return e->message;
    if (page->tree && page->tree->droppedMarks) {
        const std::string text = "page " + std::to_string(index + 1) + ": marked content dropped (" +
                                 gf_DroppedMarkNames(page->tree->droppedMarks) + ")";
        corranPrintWarning(text.c_str());
    }
    if (Gf_Error* e = page->saveContents())
        if (storeError.empty()) storeError = e->message;
    // Stored or not, the page is not written again: a failure has ended the run already.
    page->modified = false;
    page->releaseContents();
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
    // The numbers that hold a page: a Count that claims more than the tree lists adds none, and
    // a page that cannot be loaded is for the save to name.
    std::vector<int> numbers;
    // Why each page that cannot be loaded cannot, as the input says it: new content streams
    // may take the numbers of objects the input lacks, and a save would find those instead.
    std::map<int, std::string> lost;
    if (count > 0 && doc.pageTree)
        if (Gf_Error* e = doc.pageTree->forEachPage(
                [&numbers](int n, const Gf_ObjectR&) -> Gf_Error* {
                    numbers.push_back(n);
                    return nullptr;
                },
                [&lost](const Pdf_LostPage& page) { lost.emplace(page.number, page.why); }))
            return corranFail(a.path + ": " + e->message);
    std::string storeError;
    corranKeepFreedMemory();
    for (int i : numbers) {
        const std::string kept = rewritePage(doc, i, storeError);
        if (kept.empty()) std::printf("page %d: rewritten\n", i + 1);
        else std::printf("page %d: kept: %s\n", i + 1, kept.c_str());
    }
    if (std::fflush(stdout) != 0) return corranFail("cannot write standard output");
    if (!storeError.empty()) return corranFail(a.positional[0] + ": " + storeError);
    // What fails before writing is the input's (its page tree, an object stream); what fails in
    // writing is the output's.
    if (Gf_Error* e = doc.prepareSave()) return corranFail(a.path + ": " + e->message);
    if (Gf_Error* e = doc.file->save(a.positional[0].c_str(), 0)) return corranFail(a.positional[0] + ": " + e->message);
    std::vector<Pdf_LostPage> dropped = doc.droppedPages();
    for (Pdf_LostPage& page : dropped) {
        auto found = lost.find(page.number);
        if (found != lost.end()) page.why = found->second;
    }
    int status = corranDroppedPagesStatus(dropped, 0, a.path);
    status = std::max(status, corranSaveStatus(doc.file.get(), a.positional[0]));
    status = std::max(status, corranUnsureStreamsStatus(doc.file->savedWithUnsureEnd(), a.positional[0]));
    doc.close();
    return status;
}

}  // namespace

CORRAN_COMMAND(rewrite, "rewrite", "rewrite IN OUT [--password PW]", runRewrite);
