// corran stream FILE NUM [--raw] [--password PW]: the stream's decoded bytes (or its stored
// bytes, decrypted) on standard output.
#include <cstdio>

#include "base/buffer.h"
#include "command.h"
#include "pdf_open.h"

static int runStream(const std::vector<std::string>& args) {
    CorranPdfArgs a;
    std::string err;
    if (!corranParsePdfArgs(args, true, a, err)) return corranFail(err);
    if (a.positional.size() != 1) return corranFail("usage: corran stream FILE NUM [--raw] [--password PW]");
    int num = 0;
    if (!corranObjectNumber(a.positional[0], &num)) return corranFail("bad object number '" + a.positional[0] + "'");
    CorranPdf pdf;
    if (!pdf.open(a.path, a.password, false)) return corranFail(pdf.error());
    Gf_ObjectR obj;
    if (!corranLoadObject(pdf, num, obj, err)) return corranFail(err);
    Pdf_File* f = pdf.file();
    int gen = f->entry(num).gen;
    Gf_Buffer* data = nullptr;
    Gf_Error* e = a.raw ? f->loadRawStream(&data, num, gen, true) : f->loadStream(&data, num, gen);
    if (e) return corranFail(e->message);
    Gf_BufferRef hold(data);
    size_t n = static_cast<size_t>(data->wp - data->base);
    if (n && std::fwrite(data->base, 1, n, stdout) != n) return corranFail("cannot write standard output");
    return std::fflush(stdout) == 0 ? 0 : corranFail("cannot write standard output");
}

CORRAN_COMMAND(stream, "stream", "stream FILE NUM [--raw] [--password PW]", runStream);
