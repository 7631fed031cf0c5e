// Where a stream's data ends: at its endstream, whatever its Length says, as far as the object
// goes (its endobj, or the next object's header). The reader, the save, the scan for objects
// whose rows miss them and the repair scan all end it there; tests/fixtures/xref/make_damaged.py
// makes the files. Streams whose data holds headers and endobj: stream_end_evidence_test.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cli.h"
#include "file/file.h"
#include "file_fixture.h"
#include "paths.h"
#include "save_support.h"
#include "warnings.h"

using filetest::OpenFile;
using filetest::PdfBuilder;
using testcli::inked;

namespace {

const std::string kKept = "BT /F1 24 Tf 20 100 Td (Kept in full) Tj ET";  // 43 bytes

std::string xref(const std::string& name) { return testpaths::fixture("xref/" + name); }

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// Through an intact table, a stream whose Length does not lead to endstream (after any white
// space) is read up to its endstream, once, with one warning naming the object, the Length and
// the bytes taken; the measure replaces the Length. Without an endstream before the object ends,
// the data runs up to the object's end, less its damaged keyword: a Length that ends short of
// that is not taken for the data's end.
TEST(StreamEnd, DataRunsToItsEndstreamWhateverItsLengthSays) {
    struct Case {
        const char* label;
        std::string dict;     // object 2's dictionary
        std::string between;  // what lies between the data and the keyword
        std::string keyword;  // the keyword after the data; "" for none, and no endobj either
        std::string warning;  // "" for none
        std::string data;     // what is read
    };
    const Case cases[] = {
        {"right, LF", "<< /Length 43 >>", "\n", "endstream", "", kKept},
        {"right, CR LF", "<< /Length 43 >>", "\r\n", "endstream", "", kKept},
        {"right, no white space", "<< /Length 43 >>", "", "endstream", "", kKept},
        {"right, blank lines", "<< /Length 43 >>", "\n\n \r\n\n", "endstream", "", kKept},
        {"right, NUL TAB FF", "<< /Length 43 >>", std::string("\0\t\f\n", 4), "endstream", "", kKept},
        {"right, indirect", "<< /Length 9 0 R >>", "\n", "endstream", "", kKept},
        {"no Length", "<< >>", "\n", "endstream",
         "object 2 0: no Length; the data is taken up to its endstream (43 bytes)", kKept},
        {"a name", "<< /Length /X >>", "\n", "endstream",
         "object 2 0: Length /X is not a number; the data is taken up to its endstream (43 bytes)", kKept},
        {"12 short", "<< /Length 31 >>", "\n", "endstream",
         "object 2 0: Length 31 does not end at endstream; the data is taken up to its endstream (43 bytes)", kKept},
        {"negative", "<< /Length -43 >>", "\n", "endstream",
         "object 2 0: Length -43 is negative; the data is taken up to its endstream (43 bytes)", kKept},
        {"40 long, into the next object", "<< /Length 83 >>", "\n", "endstream",
         "object 2 0: Length 83 does not end at endstream; the data is taken up to its endstream (43 bytes)", kKept},
        {"indirect, short", "<< /Length 8 0 R >>", "\n", "endstream",
         "object 2 0: Length 8 0 R (31) does not end at endstream; the data is taken up to its endstream (43 bytes)",
         kKept},
        {"right, keyword damaged", "<< /Length 43 >>", "\n", "endstrXam",
         "object 2 0: Length 43 does not end at endstream; the data is taken as its Length gives: no endstream comes "
         "before the object ends (43 bytes)",
         kKept},
        {"short, keyword damaged", "<< /Length 31 >>", "\n", "endstrXam",
         "object 2 0: Length 31 does not end at endstream; the data is taken up to its damaged endstream keyword "
         "endstrXam (43 bytes)",
         kKept},
        {"no Length, keyword damaged", "<< >>", "\n", "endstrXam",
         "object 2 0: no Length; the data is taken up to its damaged endstream keyword endstrXam (43 bytes)", kKept},
        {"long, keyword damaged", "<< /Length 83 >>", "\n", "endstrXam",
         "object 2 0: Length 83 does not end at endstream; the data is taken up to its damaged endstream keyword "
         "endstrXam (43 bytes)",
         kKept},
        {"no Length, no keyword, no endobj", "<< >>", "\r\n", "",
         "object 2 0: no Length; the data is taken up to the next object (43 bytes)", kKept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PdfBuilder b;
        b.add(1, "<< /Type /Catalog >>");
        const std::string body = c.dict + "\nstream\n" + kKept + c.between + c.keyword;
        std::map<int, std::string> rows;
        if (c.keyword.empty()) {
            char row[32];
            std::snprintf(row, sizeof row, "%010zu 00000 n \n", b.tell());
            rows[2] = row;
            b.raw("2 0 obj\n" + body);
        } else {
            b.add(2, body);
        }
        // Object 3 follows straight after: a Length 40 too long ends inside it.
        b.add(3, "(three)");
        b.add(8, "31");
        b.add(9, "43");
        OpenFile f(b.finish("/Root 1 0 R", rows));
        ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
        ASSERT_FALSE(f.repaired);
        testwarn::Captured warnings;
        EXPECT_EQ(f.stream(2), c.data);
        if (c.warning.empty()) {
            EXPECT_TRUE(warnings.all().empty()) << warnings.joined();
        } else {
            ASSERT_EQ(warnings.all().size(), 1u) << warnings.joined();
            EXPECT_EQ(warnings.all()[0], c.warning);
            // The measure replaced the Length: the next read takes it without a word.
            EXPECT_EQ(gf_ToInt(f.object(2).getItem("Length")), static_cast<int>(c.data.size()));
        }
        EXPECT_EQ(f.stream(2, true), c.data);
        EXPECT_EQ(warnings.all().size(), c.warning.empty() ? 0u : 1u) << warnings.joined();
        EXPECT_STREQ(f.object(3).toStrBuf(), "three");
    }
}

// The search for the end, on a file without a table: an endstream near where the Length points;
// else the last endstream before the object ends (an endobj followed by a header or the end of the
// file, or a header that starts a line); without one, the object's end, less a damaged keyword, or
// else the first header after any byte. Keywords and headers that straddle the blocks read are
// found, and the line end before them is not data.
TEST(StreamEnd, SearchWeighsWhatFollowsTheData) {
    using K = Pdf_StreamEndKind;
    struct Case {
        const char* label;
        std::string data;
        int64_t length;  // -1: none
        int64_t endstream, bound;
        K kind;
        int64_t dataEnd;  // -1: the end of the file
        bool unsure;
    };
    const std::string big(65536 - 4, 'a');
    const int64_t bigSize = static_cast<int64_t>(big.size());
    const Case cases[] = {
        {"endstream after LF", "data\nendstream\nendobj", -1, 5, -1, K::Endstream, 4, false},
        {"endstream after CR LF", "data\r\nendstream", -1, 6, -1, K::Endstream, 4, false},
        {"endstream glued", "dataendstream", -1, 4, -1, K::Endstream, 4, false},
        {"endobj and a header first", "data\r\nendobj\n3 0 obj\n1\nendobj\nendstream", -1, -1, 6, K::Endobj, 4, false},
        {"a header starting a line", "data\n12 0 obj\n(x)\nendobj", -1, -1, 5, K::NextObject, 4, false},
        {"a header after blank lines", "data\n\n  12 0 obj", -1, -1, 8, K::NextObject, 8, false},
        {"a header at the start", "7 0 obj", -1, -1, 0, K::NextObject, 0, false},
        {"a header in a string", "BT (Listing:    12 0 obj) Tj ET\nendstream", -1, 32, -1, K::Endstream, 31, false},
        {"a header glued to a name", "/a1 0 obj\nendstream", -1, 10, -1, K::Endstream, 9, false},
        {"a header glued, nothing else", "0 0 m 1 1 l S]6 0 obj", -1, -1, 14, K::NextObject, 14, false},
        {"objx is no header", "1 0 objx\nendstream", -1, 9, -1, K::Endstream, 8, false},
        {"a real generation is no header", "1 0.5 obj\nendstream", -1, 10, -1, K::Endstream, 9, false},
        {"endobj in a text", "it ends with endobj, so\nendstream\nendobj\n", -1, 24, -1, K::Endstream, 23, false},
        {"endstream in a text", "a endstream b\nendstream\nendobj\n9 0 obj", -1, 14, -1, K::Endstream, 13, false},
        {"the endstream near the Length", "a endstream b c d e\nendstream", 18, 20, -1, K::Endstream, 19, false},
        {"no endstream near the Length past the object's end", "abc\nendstrXam\nendobj\n3 0 obj<<>>stream\nx\nendstream",
         3, -1, 14, K::KeywordLength, 3, false},
        {"a damaged keyword", "data\nendstreax\nendobj", -1, -1, 15, K::Keyword, 4, false},
        {"a damaged keyword, a short Length", "data more\nendstreax\nendobj", 4, -1, 20, K::Keyword, 9, false},
        {"no keyword, a short Length", "data more\nendobj", 4, -1, 10, K::Endobj, 9, true},
        {"a damaged keyword glued to the data", "dataends?ream\nendobj", 4, -1, 14, K::KeywordLength, 4, false},
        {"no keyword, a right Length", "data\n\nendobj", 4, -1, 6, K::KeywordLength, 4, false},
        {"the cross-reference section", "0 0 m S\nxref\n0 1\n0000000000 65535 f \n", -1, -1, 8, K::Section, 7, false},
        {"nothing", "data data", -1, -1, -1, K::EndOfFile, -1, false},
        {"endstream across two blocks", big + "endstream", -1, bigSize, -1, K::Endstream, bigSize, false},
        {"header across two blocks", big + "\n12 0 obj", -1, -1, bigSize + 1, K::NextObject, bigSize, false},
        {"endobj past a block", big + big + "\nendobj", -1, -1, 2 * bigSize + 1, K::Endobj, 2 * bigSize, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string head = "%PDF-1.4\nstream\n";
        OpenFile f(head + c.data, false);
        Pdf_StreamEnd end;
        ASSERT_EQ(f->findStreamEnd(static_cast<int64_t>(head.size()), &end, c.length), nullptr);
        const int64_t at = static_cast<int64_t>(head.size());
        EXPECT_EQ(end.endstream, c.endstream < 0 ? -1 : at + c.endstream);
        EXPECT_EQ(end.bound, c.bound < 0 ? -1 : at + c.bound);
        EXPECT_EQ(static_cast<int>(end.kind), static_cast<int>(c.kind));
        EXPECT_EQ(end.dataEnd, c.dataEnd < 0 ? f->fileLength : at + c.dataEnd);
        EXPECT_EQ(end.unsure, c.unsure);
    }
}

// The fixtures through the driver: the page draws its text, and the save writes the data whole
// under its measured Length, as qpdf finds it. Flate data cut short by its Length draws whole
// too. A right Length before a damaged keyword reads as before, with a warning.
TEST(StreamEnd, PagesDrawAndSaveWhole) {
    const std::string dir = testpaths::tempDir();
    const struct {
        const char* file;
        const char* warned;
    } cases[] = {
        {"length-missing.pdf", "object 4 0: no Length; the data is taken up to its endstream (43 bytes)"},
        {"length-name.pdf", "object 4 0: Length /X is not a number;"},
        {"length-short.pdf", "object 4 0: Length 31 does not end at endstream;"},
        {"length-negative.pdf", "object 4 0: Length -43 is negative;"},
        {"length-long.pdf", "object 4 0: Length 83 does not end at endstream;"},
        {"length-short-flate.pdf", "object 4 0: Length 39 does not end at endstream; the data is taken up to its "
                                   "endstream (51 bytes)"},
        {"length-right-keyword-damaged.pdf", "object 4 0: Length 43 does not end at endstream; the data is taken as its Length gives"},
        {"length-short-aes.pdf", "object 4 0: Length 52 does not end at endstream; the data is taken up to its "
                                 "endstream (64 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = xref(c.file);
        const std::string warned = std::string("corran: warning: ") + c.warned;
        testcli::Result drawn = testcli::run("corran", {"render", file, "1", dir + "/p.ppm", "--dpi", "72"});
        EXPECT_EQ(drawn.status, 0) << drawn.err;
        EXPECT_TRUE(holds(drawn.err, warned)) << drawn.err;
        EXPECT_GT(inked(testpaths::readFile(dir + "/p.ppm")), 0);

        testcli::Result content = testcli::run("corran", {"stream", file, "4"});
        EXPECT_EQ(content.status, 0) << content.err;
        EXPECT_EQ(content.out, kKept);

        const std::string out = dir + "/saved.pdf";
        testcli::Result saved = testcli::run("corran", {"resave", file, out});
        EXPECT_EQ(saved.status, 0) << saved.err;
        EXPECT_TRUE(holds(saved.err, warned)) << saved.err;
        testcli::Result again = testcli::run("corran", {"stream", out, "4"});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.out, kKept);
        EXPECT_EQ(again.err, "");
        if (savetest::haveTool("qpdf")) {
            std::string report;
            EXPECT_EQ(savetest::run("qpdf --check " + testcli::quote(out) + " 2>&1", &report), 0) << report;
            EXPECT_FALSE(holds(report, "WARNING")) << report;
        }

        // A merge copies the data whole as well.
        const std::string merged = dir + "/merged.pdf";
        testcli::Result merge = testcli::run("corran", {"merge", merged, file});
        EXPECT_EQ(merge.status, 0) << merge.err;
        if (savetest::haveTool("pdftotext")) {
            std::string text;
            EXPECT_EQ(savetest::run("pdftotext " + testcli::quote(merged) + " - 2>&1", &text), 0) << text;
            EXPECT_EQ(text, "Kept in full\n\n\f") << text;
        }
    }
}

// An object stream and the cross-reference stream itself with Lengths 5 bytes short: the file
// opens through its table, each stream read up to its endstream, with a warning for each.
TEST(StreamEnd, ObjectAndCrossReferenceStreamsToo) {
    testwarn::Captured warnings;
    OpenFile f(filetest::fixture("xrefstm-length-short.pdf"));
    ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
    EXPECT_FALSE(f.repaired);
    EXPECT_TRUE(warnings.has("object 8 0: Length")) << warnings.joined();
    EXPECT_EQ(filetest::listing(f), "1 dict;2 dict;3 dict;4 stream;5 dict;6 stream;7 stream;8 stream;");
    EXPECT_EQ(filetest::text(f.object(5), "Title"), "Stream");
    EXPECT_TRUE(warnings.has("object 7 0: Length")) << warnings.joined();
}

// A stream whose endstream is damaged and whose Length is indirect ends at its endobj when no
// endstream comes before the next object's header: the scan for an object whose row misses it
// (row 7 points past the end of the file), and the repair scan, find the objects after it. An
// uncompressed PDF attached further on (its data skipped by its right Length) cannot stand in
// for the file's own object 7.
TEST(StreamEnd, ScansFindTheObjectsAfterAStreamThatLostItsEndstream) {
    const std::string dir = testpaths::tempDir();
    for (const char* name : {"endstream-lost.pdf", "endstream-lost-attached.pdf"}) {
        SCOPED_TRACE(name);
        const bool attached = std::string(name) == "endstream-lost-attached.pdf";
        const std::string file = xref(name);
        const std::string all = attached ? "1 2 3 4 5 6 7 8 9 " : "1 2 3 4 5 6 7 8 ";

        testcli::Result repaired = testcli::run("corran", {"repair", file});
        EXPECT_EQ(repaired.status, 0) << repaired.err;
        EXPECT_EQ(testcli::firstWords(repaired.out), all) << repaired.out;

        testcli::Result listed = testcli::run("corran", {"objects", file});
        EXPECT_EQ(listed.status, 0) << listed.err;
        EXPECT_EQ(testcli::firstWords(listed.out), all) << listed.out;
        EXPECT_TRUE(holds(listed.err, "objects its rows do not lead to are found by scanning")) << listed.err;

        for (bool whole : {false, true}) {
            SCOPED_TRACE(whole ? "repair" : "table");
            OpenFile f(testpaths::readFile(file));
            ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
            if (whole) {
                ASSERT_EQ(f->repairXref(f->stream, false), nullptr);
            }
            EXPECT_EQ(filetest::name(f.object(7), "BaseFont"), "Helvetica");
            EXPECT_EQ(f.stream(8), "BT /F1 24 Tf 20 100 Td (Page two) Tj ET");
            // Its Length, right, is kept; the data ends before its damaged keyword either way.
            EXPECT_EQ(f.stream(5), "BT /F1 24 Tf 20 100 Td (Page one) Tj ET");
        }

        const std::string out = dir + "/saved.pdf";
        testcli::Result saved = testcli::run("corran", {"resave", file, out});
        EXPECT_EQ(saved.status, 0) << saved.err;
        testcli::Result font = testcli::run("corran", {"show", out, "7"});
        EXPECT_TRUE(holds(font.out, "/BaseFont/Helvetica")) << font.out;
        for (const char* page : {"1", "2"}) {
            testcli::Result drawn = testcli::run("corran", {"render", out, page, dir + "/p.ppm", "--dpi", "72"});
            EXPECT_EQ(drawn.status, 0) << drawn.err;
            EXPECT_GT(inked(testpaths::readFile(dir + "/p.ppm")), 0);
        }
    }
}
