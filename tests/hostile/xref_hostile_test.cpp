// Damaged and hand-crafted files through the whole open path (table, repair, every object and
// every stream): each ends with an error or loads, without a sanitizer report and quickly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"
#include "file/file.h"
#include "paths.h"

namespace {

// Opens bytes as the document loader does and then touches everything the file holds.
// Returns a short description of the outcome, for messages.
std::string openAndWalk(const std::string& bytes) {
    Pdf_File f;
    Gf_StreamRef<Gf_Stream> in(new Gf_BufferInputStream(bytes.data(), static_cast<int>(bytes.size())));
    Gf_Error* e = f.loadXref(in.get());
    // This mirrors the document loader: if the table cannot be read and the input itself has not
    // failed, the table is rebuilt by repair; the file is refused only when both fail.
    if (e && !f.inputFailed()) e = f.repairXref(in.get());
    if (e) return std::string("refused: ") + e->message;
    int loaded = 0;
    // The walk starts at entry 0 and loads only entries of type n, o or a; an object that fails to
    // load is skipped and not counted.
    for (int n = 0; n < f.xrefCount(); ++n) {
        char t = f.entry(n).type;
        if (t != 'n' && t != 'o' && t != 'a') continue;
        Gf_ObjectR o;
        if (f.loadObject(n, f.entry(n).gen, o)) continue;
        ++loaded;
        if (f.isStream(n, f.entry(n).gen)) {
            Gf_Buffer* b = nullptr;
            // The decoded and the raw load both run, and each buffer is dropped only when its load
            // succeeded.
            if (!f.loadStream(&b, n, f.entry(n).gen)) gf_DropBuffer(b);
            if (!f.loadRawStream(&b, n, f.entry(n).gen, true)) gf_DropBuffer(b);
        }
    }
    // When the trailer is not a dictionary, an empty reference is resolved instead, so resolve
    // runs in every case.
    f.resolve(f.getTrailer().isType(GF_DICT) ? f.getTrailer().getItem("Root") : Gf_ObjectR());
    return "loaded " + std::to_string(loaded);
}

// A cross-reference stream section with rows of W [1 4 2] and the given dictionary entries.
std::string xrefStreamFile(const std::string& objects, const std::string& rows, const std::string& entries) {
    std::string f = "%PDF-1.5\n" + objects;
    size_t at = f.size();
    f += "99 0 obj\n<< /Type /XRef " + entries + " /Length " + std::to_string(rows.size()) + " >>\nstream\n" + rows +
         "\nendstream\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
    return f;
}

// Packs one row for W [1 4 2]: the type byte, f2 as four big-endian bytes, and f3 as two
// big-endian bytes; for example, row(1, 9, 0) gives 01 00 00 00 09 00 00.
std::string row(int type, uint32_t f2, int f3) {
    std::string r(1, static_cast<char>(type));
    for (int k = 3; k >= 0; --k) r += static_cast<char>((f2 >> (8 * k)) & 0xff);
    r += static_cast<char>((f3 >> 8) & 0xff);
    r += static_cast<char>(f3 & 0xff);
    return r;
}

TEST(XrefHostile, HandCraftedTables) {
    const std::string cat = "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    // The 9-byte header puts object 1 at offset 9; the 36-byte catalog then ends at 45, which is
    // where the classic tables start and what their startxref names.
    const size_t catAt = 9;
    struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"Size 2^31-1", "%PDF-1.4\n" + cat + "xref\n0 2\n0000000000 65535 f \n0000000009 00000 n \ntrailer\n<< /Size 2147483647 /Root 1 0 R >>\nstartxref\n45\n%%EOF\n"},
        {"row start far beyond Size", "%PDF-1.4\n" + cat + "xref\n2147483000 5\ntrailer\n<< /Size 2 /Root 1 0 R >>\nstartxref\n45\n%%EOF\n"},
        {"negative row count", "%PDF-1.4\n" + cat + "xref\n0 -5\ntrailer\n<< /Size 2 /Root 1 0 R >>\nstartxref\n45\n%%EOF\n"},
        {"huge row count", "%PDF-1.4\n" + cat + "xref\n0 99999999999\ntrailer\n<< /Size 2 /Root 1 0 R >>\nstartxref\n45\n%%EOF\n"},
        {"startxref huge", "%PDF-1.4\n" + cat + "startxref\n99999999999999999999\n%%EOF\n"},
        {"Prev to itself", "%PDF-1.4\n" + cat + "xref\n0 2\n0000000000 65535 f \n0000000009 00000 n \ntrailer\n<< /Size 2 /Root 1 0 R /Prev 45 >>\nstartxref\n45\n%%EOF\n"},
        {"Prev negative", "%PDF-1.4\n" + cat + "xref\n0 2\n0000000000 65535 f \n0000000009 00000 n \ntrailer\n<< /Size 2 /Root 1 0 R /Prev -45 >>\nstartxref\n45\n%%EOF\n"},
        {"XRefStm to itself", "%PDF-1.4\n" + cat + "xref\n0 2\n0000000000 65535 f \n0000000009 00000 n \ntrailer\n<< /Size 2 /Root 1 0 R /XRefStm 45 >>\nstartxref\n45\n%%EOF\n"},
        {"W wider than 8", xrefStreamFile(cat, row(1, catAt, 0), "/Size 2 /W [9 4 2] /Root 1 0 R")},
        {"W negative", xrefStreamFile(cat, row(1, catAt, 0), "/Size 2 /W [1 -4 2] /Root 1 0 R")},
        {"W all zero", xrefStreamFile(cat, "", "/Size 1000 /W [0 0 0] /Root 1 0 R")},
        {"Index beyond the limit", xrefStreamFile(cat, row(1, catAt, 0), "/Size 2 /W [1 4 2] /Index [2147483000 1000] /Root 1 0 R")},
        {"Index negative", xrefStreamFile(cat, row(1, catAt, 0), "/Size 2 /W [1 4 2] /Index [-5 2] /Root 1 0 R")},
        {"Index count negative", xrefStreamFile(cat, row(1, catAt, 0), "/Size 2 /W [1 4 2] /Index [0 -2] /Root 1 0 R")},
        {"offset above INT_MAX", xrefStreamFile(cat, row(0, 0, 65535) + row(1, 0xF0000000u, 0), "/Size 2 /W [1 4 2] /Root 1 0 R")},
        {"truncated rows", xrefStreamFile(cat, row(0, 0, 65535).substr(0, 4), "/Size 2 /W [1 4 2] /Root 1 0 R")},
        {"object stream inside itself", xrefStreamFile(cat, row(0, 0, 65535) + row(1, catAt, 0) + row(2, 2, 0), "/Size 3 /W [1 4 2] /Root 1 0 R")},
        {"object streams naming each other",
         xrefStreamFile(cat, row(0, 0, 65535) + row(1, catAt, 0) + row(2, 3, 0) + row(2, 2, 0), "/Size 4 /W [1 4 2] /Root 1 0 R")},
        {"Length naming the stream's own object stream",
         xrefStreamFile(cat + "2 0 obj\n<< /Type /ObjStm /N 1 /First 4 /Length 3 0 R >>\nstream\n3 0 5\nendstream\nendobj\n",
                        row(0, 0, 65535) + row(1, catAt, 0) + row(1, static_cast<uint32_t>(catAt + cat.size()), 0) + row(2, 2, 0),
                        "/Size 4 /W [1 4 2] /Root 1 0 R")},
        {"Length naming itself", "%PDF-1.4\n" + cat + "2 0 obj\n<< /Length 2 0 R >>\nstream\nabc\nendstream\nendobj\nxref\n0 3\n0000000000 65535 f \n0000000009 00000 n \n0000000045 00000 n \ntrailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n103\n%%EOF\n"},
        {"object numbers far beyond the file", "%PDF-1.4\n" + cat + "8000000 0 obj\n(x)\nendobj\n2147483647 0 obj\n(y)\nendobj\n"},
        {"stream keyword at the very end", "%PDF-1.4\n" + cat + "2 0 obj\n<< /Length 5 >>\nstream"},
        {"stream with negative Length", "%PDF-1.4\n" + cat + "2 0 obj\n<< /Length -100 >>\nstream\nabc\nendstream\nendobj\n"},
        {"only a header", "%PDF-1.4\n"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string outcome = openAndWalk(c.bytes);
        // The outcome is not checked: a case passes by returning at all, and SUCCEED attaches the
        // outcome text to the output.
        SUCCEED() << outcome;
    }
}

// Deterministic pseudo-random damage: truncations and byte changes in the structural parts.
TEST(XrefHostile, MutatedFixtures) {
    const char* names[] = {"classic.pdf", "xrefstm.pdf", "hybrid.pdf", "objstm-dup.pdf", "qpdf-objstm.pdf",
                           "qpdf-linear.pdf", "incremental.pdf"};
    uint32_t seed = 12345;
    // A fixed-seed linear congruential generator, so every run damages the files the same way;
    // each call returns 24 bits of the state.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xffffff;
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::string original = testpaths::readFile(testpaths::fixture(std::string("xref/") + name));
        // Truncated at every 37th byte.
        for (size_t cut = 0; cut < original.size(); cut += 37) openAndWalk(original.substr(0, cut));
        // Bytes changed, mostly near the end where the tables are.
        for (int round = 0; round < 400; ++round) {
            std::string damaged = original;
            int changes = 1 + static_cast<int>(next() % 4);
            for (int k = 0; k < changes; ++k) {
                size_t span = std::min<size_t>(damaged.size(), 400);
                // An odd draw picks a position among the last 400 bytes (or the whole file if it
                // is shorter): size-1-(next % span) runs from size-span to size-1.
                size_t at = next() % 2 ? damaged.size() - 1 - next() % span : next() % damaged.size();
                static const char alphabet[] = "0123456789 \n\r/<>[]()RnfobjxrefstartxreftrailerendstreamW-";
                // sizeof alphabet - 1 leaves out the terminating NUL, so only the listed
                // structural characters are written.
                damaged[at] = alphabet[next() % (sizeof alphabet - 1)];
            }
            // As with the crafted cases, the result is ignored; only a crash, a sanitizer report
            // or a long run would fail the test.
            openAndWalk(damaged);
        }
    }
}

}  // namespace
