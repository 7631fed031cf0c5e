// corran objects FILE [--password PW]: one line "NUM GEN KIND" per object in use.
#include "command.h"
#include "pdf_open.h"

static int runObjects(const std::vector<std::string>& args) {
    CorranPdfArgs a;
    std::string err;
    if (!corranParsePdfArgs(args, false, a, err)) return corranFail(err);
    if (!a.positional.empty()) return corranFail("unexpected argument '" + a.positional[0] + "'");
    CorranPdf pdf;
    if (!pdf.open(a.path, a.password, false)) return corranFail(pdf.error());
    return corranListObjects(pdf);
}

CORRAN_COMMAND(objects, "objects", "objects FILE [--password PW]", runObjects);
