// corran resave IN OUT [--password PW]: opens IN and saves it as a complete new file OUT.
#include "command.h"
#include "pdf_open.h"

static int runResave(const std::vector<std::string>& args) {
    CorranPdfArgs a;
    std::string err;
    if (!corranParsePdfArgs(args, false, a, err)) return corranFail(err);
    if (a.positional.size() != 1) return corranFail("usage: corran resave IN OUT [--password PW]");
    CorranPdf pdf;
    if (!pdf.open(a.path, a.password, false)) return corranFail(pdf.error());
    Pdf_File* f = pdf.file();
    Gf_Error* e = f->loadObjStmObjects();
    if (!e) e = f->garbageCollect();
    if (!e) e = f->save(a.positional[0].c_str(), 0);
    if (e) return corranFail(e->message);
    return 0;
}

CORRAN_COMMAND(resave, "resave", "resave IN OUT [--password PW]", runResave);
