// Streams whose data holds bytes that look like the file's own structure: an attached PDF with
// its headers and endobj, a text that names the keywords, a content stream that shows a header
// in a string. None of them ends the data while an endstream ends it, and none of the objects
// inside is taken for one of the file's. A damaged keyword after a short Length costs nothing of
// the data; the inputs that once cost minutes or gigabytes stay cheap.
// tests/fixtures/xref/make_stream_ends.py makes the files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli.h"
#include "file_fixture.h"
#include "paths.h"
#include "save_support.h"

using filetest::OpenFile;
using testcli::inked;

namespace {

std::string xref(const std::string& name) { return testpaths::fixture("xref/" + name); }
bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string text(const std::string& pdf) {
    std::string out;
    if (savetest::run("pdftotext " + testcli::quote(pdf) + " - 2>&1", &out) != 0) return "pdftotext failed: " + out;
    return out;
}

const std::string kNote =
    "Notes on the format.\nEvery object ends with the keyword endobj, and every stream\n"
    "with endstream; this text only names them.\n";

}  // namespace

// An attached PDF (its objects in plain text) under a Length 5 bytes short or long, and a text
// that names endobj and endstream under a Length 5 bytes long or none: the attachment is read
// whole, saved whole, and the objects inside it are not the file's (the repair scan too).
TEST(StreamEndEvidence, AttachmentsAreReadWhole) {
    const std::string pdf = testcli::run("corran", {"stream", xref("attached-pdf.pdf"), "4"}).out;
    ASSERT_GT(pdf.size(), 200u);
    ASSERT_EQ(pdf.substr(0, 8), "%PDF-1.7");
    const struct {
        const char* file;
        const std::string& data;
        const char* warned;  // "" for none
    } cases[] = {
        {"attached-pdf.pdf", pdf, ""},
        {"attached-pdf-short.pdf", pdf, "the data is taken up to its endstream"},
        {"attached-pdf-long.pdf", pdf, "the data is taken up to its endstream"},
        {"attached-note-long.pdf", kNote, "the data is taken up to its endstream"},
        {"attached-note-no-length.pdf", kNote, "object 4 0: no Length; the data is taken up to its endstream"},
    };
    const std::string dir = testpaths::tempDir();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = xref(c.file);
        testcli::Result read = testcli::run("corran", {"stream", file, "4"});
        EXPECT_EQ(read.status, 0) << read.err;
        EXPECT_EQ(read.out, c.data);
        EXPECT_TRUE(std::string(c.warned).empty() ? read.err.empty() : holds(read.err, c.warned)) << read.err;

        for (const char* listing : {"objects", "repair"}) {
            testcli::Result listed = testcli::run("corran", {listing, file});
            EXPECT_EQ(listed.status, 0) << listing << ": " << listed.err;
            EXPECT_EQ(testcli::firstWords(listed.out), "1 2 3 4 5 6 7 ") << listing;
        }

        const std::string out = dir + "/saved.pdf";
        testcli::Result saved = testcli::run("corran", {"resave", file, out});
        EXPECT_EQ(saved.status, 0) << saved.err;
        EXPECT_EQ(testcli::run("corran", {"stream", out, "4"}).out, c.data);
        if (savetest::haveTool("qpdf")) {
            std::string shown;
            EXPECT_EQ(savetest::run("qpdf --show-object=4 --filtered-stream-data " + testcli::quote(out), &shown), 0);
            EXPECT_EQ(shown, c.data);
        }
    }
}

// A damaged file (its startxref wrong) whose page content, under /Length 6 0 R, shows
// "(Listing:    12 0 obj)" on its first line: the repair reads the content whole, draws both
// lines, and finds no object 12 in the string.
TEST(StreamEndEvidence, AHeaderInAContentStringIsData) {
    const std::string file = xref("listing-damaged.pdf");
    const std::string listing =
        "BT /F1 12 Tf 20 100 Td (Listing:    12 0 obj) Tj ET\nBT /F1 12 Tf 20 60 Td (more) Tj ET";
    testcli::Result read = testcli::run("corran", {"stream", file, "4"});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, listing);

    testcli::Result repaired = testcli::run("corran", {"repair", file});
    EXPECT_EQ(repaired.status, 0) << repaired.err;
    EXPECT_EQ(testcli::firstWords(repaired.out), "1 2 3 4 5 6 ");

    const std::string dir = testpaths::tempDir();
    testcli::Result drawn = testcli::run("corran", {"render", file, "1", dir + "/p.ppm", "--dpi", "72"});
    EXPECT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_EQ(drawn.err, "corran: warning: cross-reference damaged; table rebuilt by scanning\n");
    const std::string out = dir + "/saved.pdf";
    testcli::Result saved = testcli::run("corran", {"resave", file, out});
    EXPECT_EQ(saved.status, 0) << saved.err;
    if (savetest::haveTool("pdftotext")) {
        const std::string words = text(out);
        for (const char* shown : {"Listing:", "12 0 obj", "more"}) EXPECT_TRUE(holds(words, shown)) << words;
    }
}

// A page's content, a Type 3 glyph and an image whose Lengths are 10 bytes short and whose keyword
// reads "endstreax", nothing after their last operator or sample: each is read up to its damaged
// keyword, the page draws all of it and its save keeps all of it. When no keyword stands before
// the endobj, what the 10 bytes are cannot be told: they are kept, and the save names the stream.
TEST(StreamEndEvidence, AShortLengthBeforeADamagedKeywordLosesNothing) {
    const std::string file = xref("keyword-damaged-short.pdf");
    OpenFile f(testpaths::readFile(file));
    ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
    EXPECT_TRUE(holds(f.stream(4), "(a) Tj ET"));
    EXPECT_EQ(f.stream(7), "1000 0 d0\n0 0 m 750 0 l 750 750 l 0 750 l f");
    EXPECT_EQ(f.stream(8).size(), 16u);

    const std::string dir = testpaths::tempDir();
    testcli::Result drawn = testcli::run("corran", {"render", file, "1", dir + "/p.ppm", "--dpi", "72"});
    EXPECT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_TRUE(holds(drawn.err, "object 4 0: Length 98 does not end at endstream; the data is taken up to its "
                                 "damaged endstream keyword endstreax (108 bytes)"))
        << drawn.err;
    const std::string out = dir + "/saved.pdf";
    testcli::Result saved = testcli::run("corran", {"resave", file, out});
    EXPECT_EQ(saved.status, 0) << saved.err;
    OpenFile again(testpaths::readFile(out));
    ASSERT_EQ(again.loadError, nullptr) << again.loadMessage;
    EXPECT_EQ(again.stream(4), f.stream(4));
    EXPECT_EQ(again.stream(8).size(), 16u);
    if (savetest::haveTool("pdftotext")) {
        const std::string words = text(out);
        EXPECT_TRUE(holds(words, "Kept in full")) << words;
        EXPECT_TRUE(holds(words, "a")) << words;
    }

    const std::string missing = xref("keyword-missing-short.pdf");
    testcli::Result told = testcli::run("corran", {"resave", missing, out});
    EXPECT_EQ(told.status, 3) << told.err;
    EXPECT_TRUE(holds(told.err, "where the data ends cannot be told")) << told.err;
    EXPECT_TRUE(holds(told.err, "corran: " + out + ": written with streams whose end cannot be told: 4\n")) << told.err;
    EXPECT_TRUE(holds(testcli::run("corran", {"stream", out, "4"}).out, "(a) Tj ET"));
}

// Rows 0-11 of an intact table; the page names /F2 12 0 R, which the file does not have; an
// attached PDF under /Length 8 0 R holds its own 12 0 obj, a Courier font. It is no font of the
// page's, whether the table is read or the file is repaired (its startxref wrong): through a sound
// table the reference reads as null without a word; after a repair the save names it.
TEST(StreamEndEvidence, ObjectsInsideAStreamAreNotTheFiles) {
    const std::string dir = testpaths::tempDir();
    for (const char* name : {"attached-font.pdf", "attached-font-damaged.pdf"}) {
        SCOPED_TRACE(name);
        const std::string file = xref(name);
        testcli::Result info = testcli::run("corran", {"info", file});
        EXPECT_EQ(info.status, 0) << info.err;
        EXPECT_TRUE(holds(info.out, "pages: 1")) << info.out;
        testcli::Result fonts = testcli::run("corran", {"fonts", file});
        EXPECT_TRUE(holds(fonts.out, "Helvetica")) << fonts.out;
        EXPECT_FALSE(holds(fonts.out, "Courier")) << fonts.out;
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"resave", file, dir + "/out.pdf"}, {"merge", dir + "/out.pdf", file}}) {
            SCOPED_TRACE(args[0]);
            testcli::Result saved = testcli::run("corran", args);
            EXPECT_EQ(saved.status, std::string(name) == "attached-font.pdf" ? 0 : 3) << saved.err;
            EXPECT_FALSE(holds(testcli::run("corran", {"fonts", dir + "/out.pdf"}).out, "Courier"));
            if (savetest::haveTool("pdftotext")) {
                EXPECT_TRUE(holds(text(dir + "/out.pdf"), "Kept in full"));
            }
        }
    }
}

// A stream without a Length, then two objects the table has no rows for, each a stream of its own,
// then the font with its row: every one of them is found and every page keeps its text.
TEST(StreamEndEvidence, ObjectsWithoutRowsAfterAWrongLengthAreFound) {
    const std::string file = xref("rowless-after-wrong-length.pdf");
    testcli::Result listed = testcli::run("corran", {"repair", file});
    EXPECT_EQ(testcli::firstWords(listed.out), "1 2 3 4 5 6 7 9 10 ");
    OpenFile f(testpaths::readFile(file));
    ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
    EXPECT_EQ(f.stream(4), "BT /F1 24 Tf 20 100 Td (Page one) Tj ET");
    const std::string out = testpaths::tempDir() + "/saved.pdf";
    testcli::Result saved = testcli::run("corran", {"resave", file, out});
    EXPECT_EQ(saved.status, 0) << saved.err;
    if (savetest::haveTool("pdftotext")) {
        EXPECT_EQ(text(out), "Page one\n\n\fPage two\n\n\fPage three\n\n\f");
    }
}

// A Flate content stream with its right Length whose keyword is written "stream  \r\n": the data
// begins after the line end, with no word about its Length.
TEST(StreamEndEvidence, SpacesAfterTheStreamKeyword) {
    const std::string file = xref("stream-keyword-padded.pdf");
    const std::string dir = testpaths::tempDir();
    testcli::Result drawn = testcli::run("corran", {"render", file, "1", dir + "/p.ppm", "--dpi", "72"});
    EXPECT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_EQ(drawn.err, "");
    EXPECT_GT(inked(testpaths::readFile(dir + "/p.ppm")), 0);
    EXPECT_EQ(testcli::run("corran", {"stream", file, "4"}).out, "BT /F1 24 Tf 20 100 Td (Kept in full) Tj ET");
    const std::string out = dir + "/saved.pdf";
    testcli::Result saved = testcli::run("corran", {"resave", file, out});
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.err, "");
    if (savetest::haveTool("pdftotext")) {
        EXPECT_EQ(text(out), "Kept in full\n\n\f");
    }
    // The repair scan reads it the same way.
    OpenFile f(testpaths::readFile(file));
    ASSERT_EQ(f->repairXref(f->stream, false), nullptr);
    EXPECT_EQ(f.stream(4), "BT /F1 24 Tf 20 100 Td (Kept in full) Tj ET");
}

// The hostile shapes the open target's replay also runs: streams without Length, endstream or
// endobj glued to the next header; the keyword stream over and over with nothing to end it;
// cross-reference streams of a million rows each. A save stays within a small multiple of its
// input, whatever it can make of it.
TEST(StreamEndEvidence, HostileShapesStaySmall) {
    const std::string dir = testpaths::tempDir();
    for (const char* name : {"streams-without-ends-glued", "streams-without-ends", "stream-keywords-only",
                             "xref-streams-of-a-million-rows"}) {
        SCOPED_TRACE(name);
        const std::string file = testpaths::fixture(std::string("fuzz/open/") + name);
        const std::string out = dir + "/saved.pdf";
        std::remove(out.c_str());
        testcli::Result saved = testcli::run("corran", {"resave", file, out});
        EXPECT_TRUE(saved.status == 0 || saved.status == 1 || saved.status == 3) << saved.err;
        if (saved.status == 1) continue;
        const size_t in = testpaths::readFile(file).size();
        EXPECT_LT(testpaths::readFile(out).size(), 2 * in + 4096);
    }
    // The rows of the cross-reference streams name each object once, however many streams repeat
    // them: what the repair holds does not grow with the number of streams.
    std::string log;
    savetest::run("LIBCORRAN_LOG=x " + testcli::quote(testpaths::bin("corran")) + " info " +
                      testcli::quote(testpaths::fixture("fuzz/open/xref-streams-of-a-million-rows")) + " 2>&1",
                  &log);
    const size_t at = log.find("objects in object streams ");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_LE(std::stol(log.substr(at + 26)), 65536) << log.substr(at, 60);
    // Each form's data ends where the next object's row begins.
    OpenFile f(testpaths::readFile(testpaths::fixture("fuzz/open/streams-without-ends-glued")));
    ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
    EXPECT_EQ(f.stream(5), "0 0 m 1 1 l S]");
    EXPECT_EQ(f.stream(804), "0 0 m 1 1 l S]");
}
