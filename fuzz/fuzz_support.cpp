/*
 * Shared helpers for the fuzz targets: an in-memory file built around the input's objects, a
 * folder for each process, a line splitter and a text-to-object parser. MiniFile finds the first
 * "num gen obj" header in the input, puts a header and a catalog object 1 in front and an end
 * marker behind, rebuilds the table by scanning, and then resolves that first object.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "base/stream.h"
#include "objects/lexer.h"
#include "objects/parser.h"

namespace fuzzsupport {

namespace {

// The number of the first "num gen obj" header in text, 0 when there is none.
int firstObjectNumber(const std::string& text, int* gen) {
    size_t i = 0;
    const size_t n = text.size();
    auto skipSpace = [&] {
        while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    };
    // Reads at most 9 digits, so the value always fits an int; "12 0 obj" yields num 12 and gen 0.
    // Returns false when no digit stands at i.
    auto number = [&](long* v) {
        size_t start = i;
        *v = 0;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i])) && i - start < 9) *v = *v * 10 + (text[i++] - '0');
        return i > start;
    };
    skipSpace();
    long num = 0, g = 0;
    if (!number(&num)) return 0;
    skipSpace();
    if (!number(&g)) return 0;
    skipSpace();
    if (text.compare(i, 3, "obj") != 0) return 0;
    *gen = static_cast<int>(g);
    return static_cast<int>(num);
}

}  // namespace

MiniFile::MiniFile(const uint8_t* data, size_t size) {
    static const char kHead[] = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    std::string body(reinterpret_cast<const char*>(data), size);
    int gen = 0;
    int num = firstObjectNumber(body, &gen);
    // bytes is a member, and the input stream below reads straight from its buffer.
    bytes = kHead + body + "\n%%EOF\n";
    Gf_StreamRef<Gf_Stream> in(new Gf_BufferInputStream(bytes.data(), static_cast<int>(bytes.size())));
    // A nonzero result from repairXref counts as failure and leaves loaded false.
    if (file->repairXref(in.get(), false)) return;
    loaded = true;
    // num is 0 when the input does not start with an object header, so rootRef and root stay null
    // handles.
    if (num <= 0 || !file->inRange(num)) return;
    rootRef = Gf_ObjectR::newIndirect(num, gen);
    Gf_ObjectR out;
    if (!file->loadObject(num, gen, out)) root = out;
}

const std::string& runFolder() {
    static const std::string folder = [] {
        std::string base = std::filesystem::temp_directory_path().string() + "/folivant-fuzz-XXXXXX";
        if (!mkdtemp(base.data())) std::abort();
        // A function given to atexit cannot capture anything, so the path is kept in a static that
        // the lambda can reach.
        static std::string removeAtExit;
        removeAtExit = base;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removeAtExit, ignored);
        });
        return base;
    }();
    return folder;
}

void splitFirstLine(const uint8_t* data, size_t size, size_t limit, std::string* line, std::string* rest) {
    size_t end = 0;
    while (end < size && end < limit && data[end] != '\n') ++end;
    line->assign(reinterpret_cast<const char*>(data), end);
    // With no newline within limit, the rest starts right after the line and no byte is dropped:
    // limit 1 on "ab\ncd" gives "a" and "b\ncd".
    size_t from = end < size && data[end] == '\n' ? end + 1 : end;
    rest->assign(reinterpret_cast<const char*>(data) + from, size - from);
}

Gf_ObjectR parseObjectText(const std::string& text) {
    Gf_StreamRef<Gf_Stream> in(new Gf_BufferInputStream(text.data(), static_cast<int>(text.size())));
    // One buffer for every run: allocating it afresh each time costs more than the parse.
    static std::unique_ptr<char[]> tokens(new char[Pdf_File::kTokenSize]);
    Gf_ObjectR out;
    // A nonzero parser result yields a null handle, and any partial object is dropped.
    if (pdf_ParseStreamObject(out, in.get(), tokens.get(), Pdf_File::kTokenSize)) return Gf_ObjectR();
    return out;
}

}  // namespace fuzzsupport
