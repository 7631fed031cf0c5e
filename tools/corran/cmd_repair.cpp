// corran repair FILE [--password PW]: rebuilds the table by scanning, then lists the objects as "objects" does.
#include "command.h"
#include "pdf_open.h"

static int runRepair(const std::vector<std::string>& args) {
    CorranPdfArgs a;
    std::string err;
    if (!corranParsePdfArgs(args, false, a, err)) return corranFail(err);
    if (!a.positional.empty()) return corranFail("unexpected argument '" + a.positional[0] + "'");
    CorranPdf pdf;
    if (!pdf.open(a.path, a.password, true)) return corranFail(pdf.error());
    return corranListObjects(pdf);
}

CORRAN_COMMAND(repair, "repair", "repair FILE [--password PW]", runRepair);
