// Damaged copies that other readers open (tests/fixtures/xref/make_damaged.py and shapes built
// here): a stream keyword run into its data, junk in the trailer, a Length that does not load,
// a reference to an object the scan could not find. What the scan, the stream reader and the
// save make of them, through the engine and through the corran driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli.h"
#include "document/document.h"
#include "document/left_out.h"
#include "file/file.h"
#include "file_fixture.h"
#include "paths.h"
#include "warnings.h"

using filetest::OpenFile;
using filetest::PdfBuilder;
using testcli::inked;

namespace {

const std::string kContent = "BT /F1 12 Tf 20 100 Td (Hello) Tj ET";
const std::string kRebuilt = "corran: warning: cross-reference damaged; table rebuilt by scanning\n";

std::string xref(const std::string& name) { return testpaths::fixture("xref/" + name); }

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// "stream" followed by a byte that is no line end: the data starts at that byte (after a line
// end when there is one), and the scan passes over it to endstream, so that a "(" in it cannot
// swallow the catalog after it. The object reader, through a table or after the scan, takes
// the same data.
TEST(DamagedCopies, StreamKeywordGluedToItsData) {
    struct Case {
        const char* label;
        std::string afterKeyword, data;
        int lengthOff;  // added to the true length: a wrong Length is measured at endstream
    };
    const Case cases[] = {
        {"regular byte", "", "\x96\x01(\x02\x03", 0},
        {"regular byte, wrong Length", "", "\x96\x01(\x02\x03", 7},
        {"delimiter", "", "(\x02\x03 no end", 0},
        {"delimiter, wrong Length", "", "<(\x02\x03", -2},
        {"LF", "\n", "(\x02\x03", 0},
        {"CR LF", "\r\n", "\x96(\x02\x03", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (bool withTable : {false, true}) {
            SCOPED_TRACE(withTable ? "table" : "scan");
            PdfBuilder b;
            b.add(2, "(two)");
            std::string length = std::to_string(static_cast<int>(c.data.size()) + c.lengthOff);
            b.add(3, "<< /Length " + length + " >>stream" + c.afterKeyword + c.data + "\nendstream");
            b.add(1, "<< /Type /Catalog /S 3 0 R >>");
            OpenFile f(withTable ? b.finish("/Root 1 0 R") : b.withoutTable());
            ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
            EXPECT_EQ(gf_ToObjNum(f->getTrailer().getItem("Root")), 1);
            EXPECT_STREQ(f.object(2).toStrBuf(), "two");
            if (withTable && c.lengthOff != 0) continue;  // a table's Length is the file's word
            EXPECT_EQ(f.stream(3), c.data);
        }
    }

    // The fixture: startxref broken, the glued stream just before the catalog.
    const std::string glued = xref("stream-glued.pdf");
    testcli::Result info = testcli::run("corran", {"info", glued});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_TRUE(holds(info.out, "pages: 1\n")) << info.out;
    EXPECT_EQ(info.err, kRebuilt);
    testcli::Result data = testcli::run("corran", {"stream", glued, "5", "--raw"});
    EXPECT_EQ(data.status, 0) << data.err;
    EXPECT_EQ(data.out, std::string("\x96\x01(\x02\x03\x04\x05\x06"));
}

// A trailer dictionary is read with the recovery of the objects' dictionaries: one junk byte
// keeps its Root, the only way to a catalog whose Type is damaged too.
TEST(DamagedCopies, JunkInTheTrailerKeepsItsRoot) {
    const std::string junk = xref("trailer-junk.pdf"), dir = testpaths::tempDir();
    testcli::Result info = testcli::run("corran", {"info", junk});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_TRUE(holds(info.out, "pages: 1\n")) << info.out;
    EXPECT_EQ(info.err, kRebuilt);
    testcli::Result saved = testcli::run("corran", {"resave", junk, dir + "/j.pdf"});
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_TRUE(holds(testcli::run("corran", {"info", dir + "/j.pdf"}).out, "pages: 1\n"));

    // Entries after the junk are kept, and so are those of an earlier trailer that this one lacks.
    PdfBuilder b;
    b.add(1, "<< /Tyxe /Catalog >>");
    b.add(2, "<< /Producer (p) >>");
    b.raw("trailer\n<< /ID [(a) (b)] >>\n");
    b.raw("trailer\n<< /Info 2 0 R \xc5 ] /Root 1 0 R /Size 3 >>\n");
    OpenFile f(b.withoutTable());
    ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
    EXPECT_EQ(gf_ToObjNum(f->getTrailer().getItem("Root")), 1);
    EXPECT_EQ(gf_ToObjNum(f->getTrailer().getItem("Info")), 2);
    EXPECT_TRUE(f->getTrailer().getItem("ID").isType(GF_ARRAY));
}

// An indirect Length that does not load, or names no number, is measured at endstream with a
// warning: the data is read, saved and drawn whole, and the saved file has it as a direct Length.
TEST(DamagedCopies, IndirectLengthThatDoesNotLoadIsMeasured) {
    struct Case {
        const char* label;
        std::string lengthObject;  // the body of object 6, "" for none (past the table)
        const char* cause;
    };
    const Case cases[] = {
        {"junk after the number", "36\nendobjw", "corrupt indirect object (6 0)"},
        {"not a number", "(36)", "it is not a number"},
        {"past the table", "", "object number out of range: 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PdfBuilder b;
        b.add(1, "<< /Type /Catalog >>");
        b.add(2, "<< /Length 6 0 R >>\r\nstream\r\n" + kContent + "\r\nendstream");
        b.add(3, "(three)");
        if (!c.lengthObject.empty()) {
            b.add(5, "(five)");
            b.add(6, c.lengthObject);
        }
        OpenFile f(b.finish("/Root 1 0 R"));
        ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
        testwarn::Captured warnings;
        EXPECT_EQ(f.stream(2), kContent);
        EXPECT_TRUE(warnings.has("object 2 0: Length 6 0 R cannot be used")) << warnings.joined();
        EXPECT_TRUE(warnings.has(c.cause)) << warnings.joined();
        EXPECT_TRUE(warnings.has("(36 bytes)")) << warnings.joined();
        EXPECT_EQ(gf_ToInt(f.object(2).getItem("Length")), 36);
        // Measured once: the next read takes the Length found.
        EXPECT_EQ(f.stream(2), kContent);
        EXPECT_EQ(warnings.all().size(), 1u) << warnings.joined();
    }

    // The fixture through the driver. resave still reaches the damaged object 6 itself, which
    // it writes as null and names (exit 3); the rewritten page no longer refers to it.
    const std::string file = xref("length-unloadable.pdf"), dir = testpaths::tempDir();
    const std::string warned = "corran: warning: object 4 0: Length 6 0 R cannot be used";
    for (const char* command : {"resave", "rewrite"}) {
        SCOPED_TRACE(command);
        const bool rewrite = std::string(command) == "rewrite";
        const std::string out = dir + "/" + command + ".pdf";
        testcli::Result r = testcli::run("corran", {command, file, out});
        EXPECT_EQ(r.status, rewrite ? 0 : 3) << r.err;
        EXPECT_TRUE(holds(r.err, warned)) << r.err;
        EXPECT_EQ(r.out, rewrite ? "page 1: rewritten\n" : "");
        if (!rewrite) {
            EXPECT_TRUE(holds(r.err, "corran: " + out + ": written with objects that cannot be loaded stored as null: 6\n"))
                << r.err;
        }
        testcli::Result content = testcli::run("corran", {"content", out, "1"});
        EXPECT_EQ(content.status, 0) << content.err;
        EXPECT_TRUE(holds(content.out, "size=12 Tm=1,0,0,1,20,100 fill=gray(0) stroke=gray(0) : 72 101 108 108 111"))
            << content.out;
    }
    testcli::Result resaved = testcli::run("corran", {"stream", dir + "/resave.pdf", "4"});
    EXPECT_EQ(resaved.out, kContent);
    testcli::Result drawn = testcli::run("corran", {"render", file, "1", dir + "/p.ppm", "--dpi", "72"});
    EXPECT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_TRUE(holds(drawn.err, warned)) << drawn.err;
    EXPECT_GT(inked(testpaths::readFile(dir + "/p.ppm")), 0);
}

// A reference to an object the file does not have is the null object. After a repair scan
// that found objects up to 6, the page's font 7 0 R (its header damaged) keeps its number: the
// save writes it as a free entry, names it and exits 3, and a new object never takes 7.
TEST(DamagedCopies, ReferenceToALostObjectIsSavedAsNull) {
    const std::string file = xref("ref-above-scan.pdf"), dir = testpaths::tempDir();
    {
        Pdf_Document doc;
        ASSERT_EQ(doc.load(file.c_str(), -1, ""), nullptr) << gf_GetError()->message;
        ASSERT_TRUE(doc.file->rebuiltByScan);
        EXPECT_EQ(doc.file->xrefCount(), 8);
        EXPECT_EQ(doc.file->entry(7).type, 'f');
        EXPECT_EQ(gf_ToInt(doc.file->getTrailer().getItem("Size")), 8);
        int num = 0, gen = 0;
        ASSERT_EQ(doc.file->allocobj(&num, &gen), nullptr);
        EXPECT_EQ(num, 8);
        doc.close();
    }
    const std::string named = "corran: warning: object 7 0 is not in the file; references to it are written as null\n";
    for (const char* command : {"resave", "rewrite"}) {
        SCOPED_TRACE(command);
        const std::string out = dir + "/" + command + ".pdf";
        testcli::Result r = testcli::run("corran", {command, file, out});
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_TRUE(holds(r.err, named)) << r.err;
        EXPECT_TRUE(holds(r.err, "corran: " + out + ": written with objects that cannot be loaded stored as null: 7\n"))
            << r.err;
        testcli::Result info = testcli::run("corran", {"info", out});
        EXPECT_EQ(info.status, 0) << info.err;
        EXPECT_EQ(info.err, "");
        EXPECT_TRUE(holds(info.out, "pages: 1\n")) << info.out;
        OpenFile saved(testpaths::readFile(out), false);
        ASSERT_EQ(saved.loadError, nullptr) << saved.loadMessage;
        EXPECT_EQ(gf_ToInt(saved->getTrailer().getItem("Size")), 8);
        EXPECT_EQ(saved->entry(7).type, 'f');
    }

    // Through a table that is read, a reference past it names nothing the file held: written as
    // it is, with no word. Once the table is lost and rebuilt by scanning, the same references
    // may be what the damage took: named, and the rest of the file saved.
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /Extra 9 0 R /Far 5000000 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.add(3, "(three)");
    const std::string bytes = b.finish("/Root 1 0 R");
    const std::string lost = bytes.substr(0, bytes.rfind("startxref\n")) + "startxref\n7\n%%EOF\n";
    for (const std::string* pdf : {&bytes, &lost}) {
        const bool sound = pdf == &bytes;
        SCOPED_TRACE(sound ? "table read" : "table rebuilt");
        Pdf_Document doc;
        ASSERT_EQ(doc.load(pdf->data(), static_cast<int>(pdf->size()), ""), nullptr) << gf_GetError()->message;
        ASSERT_EQ(doc.file->rebuiltByScan, !sound);
        testwarn::Captured warnings;
        ASSERT_EQ(doc.save((dir + "/past.pdf").c_str(), 0), nullptr) << gf_GetError()->message;
        if (sound) {
            EXPECT_TRUE(doc.file->savedAsNull().empty());
            EXPECT_FALSE(warnings.has("null")) << warnings.joined();
            EXPECT_EQ(pdf_FormatLeftOut(pdf_SaveLeftOut(doc, "past.pdf")), "");
        } else {
            EXPECT_EQ(doc.file->savedAsNull(), (std::vector<int>{9, 5000000}));
            EXPECT_TRUE(warnings.has("object 9 0 is not in the file")) << warnings.joined();
            // The programs name them in the save's list, under the name they give the file.
            EXPECT_EQ(pdf_FormatLeftOut(pdf_SaveLeftOut(doc, "past.pdf")),
                      std::string(kPdfNullObjectsHead) +
                          "\npast.pdf: object 9 0: not in the file\npast.pdf: object 5000000 0: not in the file");
        }
        doc.close();
        OpenFile past(testpaths::readFile(dir + "/past.pdf"), false);
        ASSERT_EQ(past.loadError, nullptr) << past.loadMessage;
        EXPECT_EQ(gf_ToObjNum(past.object(1).getItem("Extra")), 9);
    }
}
