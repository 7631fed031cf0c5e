// corran stream FILE NUM [--raw] [--password PW]: the stream's decoded bytes (or its stored
// bytes, decrypted) on standard output.
#include <cstdio>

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
    // Written as it is decoded: the data is never held whole. What was written before a decode
    // error stays written; the error still ends the command.
    static char outBuffer[1 << 16];
    std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
    bool writeFailed = false;
    Gf_Error* e = f->copyStream(num, gen, a.raw, [&writeFailed](const unsigned char* data, size_t n) {
        writeFailed = std::fwrite(data, 1, n, stdout) != n;
        return !writeFailed;
    });
    bool flushed = std::fflush(stdout) == 0;
    if (writeFailed || (!e && !flushed)) return corranFail("cannot write standard output");
    if (e) return corranFail(e->message);
    return 0;
}

CORRAN_COMMAND(stream, "stream", "stream FILE NUM [--raw] [--password PW]", runStream);
