// corran object [--loose]: reads PDF object text on standard input and prints it back in the
// tight form on one line (or the loose, indented form).
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/stream.h"
#include "command.h"
#include "objects/lexer.h"
#include "objects/parser.h"
#include "objects/serialize.h"

namespace {

const int kTokenSize = 65536;

bool readStdin(std::string& data) {
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) data.append(chunk, n);
    return !std::ferror(stdin);
}

// One object as it stands in a file: a reference "n g R", or any value that an object stream
// can hold.
Gf_Error* parseObject(Gf_ObjectR& out, Gf_Stream* s, char* buf) {
    int len = 0;
    if (pdf_Lex(s, buf, kTokenSize, &len) == PDF_TOK_INT) {
        int num = gf_Atoi(buf);
        if (pdf_Lex(s, buf, kTokenSize, &len) == PDF_TOK_INT) {
            int gen = gf_Atoi(buf);
            if (pdf_Lex(s, buf, kTokenSize, &len) == PDF_TOK_R) {
                out = Gf_ObjectR::newIndirect(num, gen);
                return nullptr;
            }
        }
    }
    s->seek(0, 0);
    return pdf_ParseStreamObject(out, s, buf, kTokenSize);
}

int runObject(const std::vector<std::string>& args) {
    bool tight = true;
    for (const std::string& a : args) {
        if (a == "--loose") tight = false;
        else return corranFail("unknown option '" + a + "'");
    }
    std::string data;
    if (!readStdin(data)) return corranFail("cannot read standard input");
    if (data.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return corranFail("input too large");
    std::vector<char> buf(kTokenSize);
    Gf_StreamRef<> in(new Gf_BufferInputStream(data.data(), static_cast<int>(data.size())));

    Gf_ObjectR obj;
    if (Gf_Error* e = parseObject(obj, in.get(), buf.data())) return corranFail(e->message);
    int len = 0;
    if (pdf_Lex(in.get(), buf.data(), kTokenSize, &len) != PDF_TOK_EOF)
        return corranFail("unexpected text after the object at offset " + std::to_string(in->tell()));

    int n = gf_SprintObject(nullptr, 0, obj, tight);
    std::vector<char> text(static_cast<size_t>(n) + 1);
    gf_SprintObject(text.data(), n + 1, obj, tight);
    std::fwrite(text.data(), 1, static_cast<size_t>(n), stdout);
    if (tight || n == 0 || text[static_cast<size_t>(n) - 1] != '\n') std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? 0 : corranFail("cannot write standard output");
}

}  // namespace

CORRAN_COMMAND(object, "object", "object [--loose] < object.txt", runObject);
