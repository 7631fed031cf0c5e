// corran show FILE NUM [--password PW]: the object in the tight form of saved files.
#include <cstdio>
#include <vector>

#include "command.h"
#include "filters/filters.h"
#include "objects/lexer.h"
#include "objects/parser.h"
#include "objects/serialize.h"
#include "pdf_open.h"

static int runShow(const std::vector<std::string>& args) {
    CorranPdfArgs a;
    std::string err;
    if (!corranParsePdfArgs(args, false, a, err)) return corranFail(err);
    if (a.positional.size() != 1) return corranFail("usage: corran show FILE NUM [--password PW]");
    int num = 0;
    if (!corranObjectNumber(a.positional[0], &num)) return corranFail("bad object number '" + a.positional[0] + "'");
    CorranPdf pdf;
    if (!pdf.open(a.path, a.password, false)) return corranFail(pdf.error());
    Gf_ObjectR obj;
    if (!corranLoadObject(pdf, num, obj, err)) return corranFail(err);
    int n = gf_SprintObject(nullptr, 0, obj, true);
    std::vector<char> text(static_cast<size_t>(n) + 1);
    gf_SprintObject(text.data(), n + 1, obj, true);
    std::fwrite(text.data(), 1, static_cast<size_t>(n), stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? 0 : corranFail("cannot write standard output");
}

CORRAN_COMMAND(show, "show", "show FILE NUM [--password PW]", runShow);
