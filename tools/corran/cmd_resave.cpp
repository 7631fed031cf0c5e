// corran resave IN OUT [--password PW]: opens IN as a document and saves it as a complete new
// file OUT. Nothing is printed on success; objects that cannot be loaded are written as null
// and named, pages that the page tree lists but that cannot be loaded are left out and named,
// both with exit status 3.
#include <algorithm>

#include "command.h"
#include "document/document.h"
#include "pdf_open.h"

static int runResave(const std::vector<std::string>& args) {
    CorranPdfArgs a;
    std::string err;
    if (!corranParsePdfArgs(args, false, a, err)) return corranFail(err);
    if (a.positional.size() != 1) return corranFail("usage: corran resave IN OUT [--password PW]");
    Pdf_Document doc;
    if (Gf_Error* e = doc.load(a.path.c_str(), -1, a.password.c_str())) return corranFail(a.path + ": " + e->message);
    // What fails before writing is the input's (its page tree, an object stream); what fails in
    // writing is the output's.
    if (Gf_Error* e = doc.prepareSave()) return corranFail(a.path + ": " + e->message);
    if (Gf_Error* e = doc.file->save(a.positional[0].c_str(), 0)) return corranFail(a.positional[0] + ": " + e->message);
    int status = corranDroppedPagesStatus(doc.droppedPages(), 0, a.path);
    status = std::max(status, corranSaveStatus(doc.file.get(), a.positional[0]));
    status = std::max(status, corranUnsureStreamsStatus(doc.file->savedWithUnsureEnd(), a.positional[0]));
    doc.close();
    return status;
}

CORRAN_COMMAND(resave, "resave", "resave IN OUT [--password PW]", runResave);
