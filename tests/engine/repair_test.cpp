// Rebuilding the table by scanning: the trailer it makes, the lengths it measures and the
// definitions it keeps.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/page.h"
#include "file/file.h"
#include "file_fixture.h"
#include "paths.h"
#include "warnings.h"

using filetest::OpenFile;
using filetest::PdfBuilder;

namespace {

const std::string kContent = "BT /F1 12 Tf 20 100 Td (Hello) Tj ET";

// Scans the bytes directly, without trying a table first.
struct Repaired : OpenFile {
    explicit Repaired(std::string data) : OpenFile("", false) {
        bytes = std::move(data);
        file.reset(new Pdf_File());
        Gf_StreamRef<Gf_Stream> in(new Gf_BufferInputStream(bytes.data(), static_cast<int>(bytes.size())));
        loadError = file->repairXref(in.get());
        if (loadError) loadMessage = loadError->message;
        repaired = true;
    }
};

TEST(Repair, RebuildsTheTrailer) {
    Repaired f(filetest::fixture("no-xref.pdf"));
    ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
    Gf_ObjectR t = f->getTrailer();
    EXPECT_EQ(gf_ToInt(t.getItem("Size")), 7);
    EXPECT_EQ(gf_ToObjNum(t.getItem("Root")), 1);
    EXPECT_EQ(gf_ToObjNum(t.getItem("Info")), 5);
    EXPECT_FALSE(t.getItem("Encrypt"));
    EXPECT_EQ(f->xrefCount(), 7);
    EXPECT_EQ(f->entry(0).type, 'f');
    EXPECT_EQ(f->entry(0).gen, 65535);
    EXPECT_EQ(f->entry(4).type, 'n');
    EXPECT_EQ(f.stream(4), kContent);
}

TEST(Repair, InfoNeedsProducerCreatorAndTitle) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog >>");
    b.add(2, "<< /Producer (p) /Creator (c) >>");
    Repaired f(b.withoutTable());
    ASSERT_EQ(f.loadError, nullptr);
    EXPECT_FALSE(f->getTrailer().getItem("Info"));

    // A trailer found in the file keeps its other entries (ID among them) and its Info.
    PdfBuilder c;
    c.add(1, "<< /Type /Catalog >>");
    c.add(2, "<< /Producer (p) /Creator (c) >>");
    c.raw("trailer\n<< /Info 2 0 R /ID [(a) (b)] /Size 99 >>\n");
    Repaired g(c.withoutTable());
    ASSERT_EQ(g.loadError, nullptr);
    EXPECT_EQ(gf_ToObjNum(g->getTrailer().getItem("Info")), 2);
    EXPECT_TRUE(g->getTrailer().getItem("ID").isType(GF_ARRAY));
    EXPECT_EQ(gf_ToInt(g->getTrailer().getItem("Size")), 3);
}

TEST(Repair, MeasuresWrongLengths) {
    Repaired f(filetest::fixture("wrong-length-notable.pdf"));
    ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
    Gf_ObjectR dict = f.object(4);
    EXPECT_EQ(gf_ToInt(dict.getItem("Length")), static_cast<int>(kContent.size()));
    EXPECT_EQ(f->entry(4).type, 'a');
    EXPECT_EQ(f.stream(4), kContent);
    // A right Length is left alone.
    EXPECT_EQ(f->entry(6).type, 'n');

    // Read through its (intact) table instead, the data runs to its endstream all the same.
    OpenFile t(filetest::fixture("wrong-length.pdf"));
    ASSERT_FALSE(t.repaired);
    EXPECT_EQ(t.stream(4), kContent);
}

TEST(Repair, LengthsOfEncryptedFilesAreLeftAlone) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog >>");
    b.add(2, "<< /Filter /Standard /V 1 /R 2 >>");
    b.addStream(3, "<< /Length 5 >>", kContent);
    Repaired f(b.withoutTable());
    ASSERT_EQ(f.loadError, nullptr);
    EXPECT_EQ(gf_ToObjNum(f->getTrailer().getItem("Encrypt")), 2);
    EXPECT_EQ(f->entry(3).type, 'n');
    EXPECT_EQ(gf_ToInt(f.object(3).getItem("Length")), 5);
}

TEST(Repair, LaterDefinitionWinsWithItsOwnStream) {
    // Object 3 first with a wrong Length, then again with a right one and other data: the
    // later definition is kept whole, and no length is corrected from the earlier one.
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog >>");
    b.addStream(3, "<< /Length 3 >>", "first version of the data");
    b.addStream(3, "<< /Length 6 >>", "second");
    Repaired f(b.withoutTable());
    ASSERT_EQ(f.loadError, nullptr);
    EXPECT_EQ(f->entry(3).type, 'n');
    EXPECT_EQ(f.stream(3), "second");

    // And the other way round: the later definition's wrong Length is the one measured.
    PdfBuilder c;
    c.add(1, "<< /Type /Catalog >>");
    c.addStream(3, "<< /Length 6 >>", "first!");
    c.addStream(3, "<< /Length 2 >>", "the later data");
    Repaired g(c.withoutTable());
    ASSERT_EQ(g.loadError, nullptr);
    EXPECT_EQ(g.stream(3), "the later data");
}

TEST(Repair, SkipsNumbersOutsideTheTable) {
    PdfBuilder b;
    b.add(1, "<< /Type /Pages >>");
    b.raw("-5 0 obj\n<< /Type /Catalog >>\nendobj\n");
    b.raw("0 0 obj\n<< /Type /Catalog >>\nendobj\n");
    b.raw("99999999 0 obj\n<< /Type /Catalog >>\nendobj\n");
    b.raw("7 70000 obj\n<< /Type /Catalog >>\nendobj\n");
    b.add(2, "<< /Type /Catalog /Pages 1 0 R >>");
    Repaired f(b.withoutTable());
    ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
    EXPECT_EQ(f->xrefCount(), 3);
    EXPECT_EQ(gf_ToObjNum(f->getTrailer().getItem("Root")), 2);
}

TEST(Repair, FailsWithoutACatalog) {
    Repaired f(filetest::fixture("no-catalog.pdf"));
    EXPECT_EQ(f.loadMessage, "Syntax Error: could not find catalog");
    Repaired empty("");
    EXPECT_EQ(empty.loadMessage, "Syntax Error: could not find catalog");
}

TEST(Repair, EndstreamFoundAcrossBlocks) {
    // A stream far longer than one search block, its Length wrong, "endstream" straddling the
    // block boundary wherever it falls.
    for (size_t size : {65536 - 4, 65536 + 3, 200000}) {
        SCOPED_TRACE(size);
        std::string data(size, 'x');
        for (size_t i = 0; i < size; i += 97) data[i] = 'e';  // near misses
        PdfBuilder b;
        b.add(1, "<< /Type /Catalog >>");
        b.addStream(2, "<< /Length 10 >>", data);
        b.add(3, "(after)");
        Repaired f(b.withoutTable());
        ASSERT_EQ(f.loadError, nullptr);
        EXPECT_EQ(gf_ToInt(f.object(2).getItem("Length")), static_cast<int>(size));
        EXPECT_TRUE(f.stream(2) == data);
        EXPECT_STREQ(f.object(3).toStrBuf(), "after");
    }
    // Without endstream the data runs to the end of the file.
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog >>");
    b.raw("2 0 obj\n<< /Length 1 >>\nstream\ntruncated data");
    Repaired f(b.withoutTable().substr(0, b.tell()));
    ASSERT_EQ(f.loadError, nullptr);
    EXPECT_EQ(f.stream(2), "truncated data");
}

TEST(Repair, FreeChainLinksTheGapsUpwards) {
    PdfBuilder b;
    b.add(2, "<< /Type /Catalog >>");
    b.add(5, "(five)");
    Repaired f(b.withoutTable());
    ASSERT_EQ(f.loadError, nullptr);
    std::string types;
    for (int n = 0; n < f->xrefCount(); ++n) types += f->entry(n).type;
    EXPECT_EQ(types, "ffnffn");
    EXPECT_EQ(f->entry(0).ofs, 1);
    EXPECT_EQ(f->entry(1).ofs, 3);
    EXPECT_EQ(f->entry(3).ofs, 4);
    EXPECT_EQ(f->entry(4).ofs, 0);
    EXPECT_EQ(f->entry(0).gen, 65535);
    EXPECT_EQ(f->entry(1).gen, 1);
}

}  // namespace

// The trailer comes from the last trailer or cross-reference stream dictionary in file order;
// a file identifier seen earlier stays when the later one has none, and the scan's own finds
// (the catalog here) win over what those dictionaries name.
TEST(Repair, TrailerFromTheLastTrailerOrStreamDictionary) {
    const std::string xrefStream = "<< /Type /XRef /Size 9 /W [1 2 1] /Root 9 0 R /Info 2 0 R /ID [(x) (y)] /Length 4 >>";
    struct Case {
        const char* name;
        std::vector<std::string> tail;  // after the catalog (1) and an info without Title (2)
        std::string id;                 // first string of ID, "" for none
        int info;
    };
    const std::vector<Case> cases = {
        {"later trailer lacks ID", {"trailer\n<< /ID [(a) (b)] >>\n", "trailer\n<< /Size 3 >>\n"}, "a", 0},
        {"later trailer has its own", {"trailer\n<< /ID [(a) (b)] >>\n", "trailer\n<< /ID [(c) (d)] >>\n"}, "c", 0},
        {"stream dictionary only", {"3 0 obj\n" + xrefStream + "\nstream\nabcd\nendstream\nendobj\n"}, "x", 2},
        // A later trailer without Info keeps the one found before (a linearized file's main
        // section names neither Root nor Info).
        {"trailer after the stream", {"3 0 obj\n" + xrefStream + "\nstream\nabcd\nendstream\nendobj\n",
                                      "trailer\n<< /Size 4 >>\n"}, "x", 2},
        {"no identifier anywhere", {"trailer\n<< /Size 3 >>\n"}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        b.add(1, "<< /Type /Catalog >>");
        b.add(2, "<< /Producer (p) /Creator (c) >>");
        for (const std::string& piece : c.tail) b.raw(piece);
        Repaired f(b.withoutTable());
        ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
        Gf_ObjectR t = f->getTrailer();
        Gf_ObjectR id = t.getItem("ID");
        EXPECT_EQ(id ? std::string(id.getAt(0).toStrBuf()) : std::string(), c.id);
        EXPECT_EQ(gf_ToObjNum(t.getItem("Root")), 1);
        EXPECT_EQ(gf_ToObjNum(t.getItem("Info")), c.info);
        EXPECT_FALSE(t.getItem("W"));  // only trailer entries come from a stream dictionary
        if (f->xrefCount() > 3) {
            EXPECT_TRUE(f->entry(3).plain);  // cross-reference streams are never encrypted
        }
    }
}

// A malformed dictionary keeps the entries read before the fault, and the scan goes on: the
// objects after it are found, a damaged catalog among them.
TEST(Repair, MalformedDictionaryDoesNotEndTheScan) {
    PdfBuilder b;
    b.add(1, "<</A 1 /B [1 R] /Q 0 > >>");
    b.add(2, "<< /Type /Catalog /Pages 3 0 R /Bad [4 R] /Lang (en) >>");
    b.add(3, "(after)");
    Repaired f(b.withoutTable());
    ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
    EXPECT_EQ(gf_ToObjNum(f->getTrailer().getItem("Root")), 2);
    EXPECT_EQ(f->entry(1).type, 'n');
    EXPECT_STREQ(f.object(3).toStrBuf(), "after");
}

TEST(Repair, LostEndstreamDoesNotSwallowTheObjectsAfterIt) {
    // The stream's Length is wrong and its endstream is missing; the catalog follows it.
    PdfBuilder b;
    b.raw("1 0 obj\n<< /Length 68 >>\nstream\nBT /F0 36 Tf (Hello) Tj ET\n\nendobj\n");
    b.add(2, "<< /Type /Catalog /Pages 3 0 R >>");
    b.add(3, "(after)");
    Repaired f(b.withoutTable());
    ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
    EXPECT_EQ(f.stream(1), "BT /F0 36 Tf (Hello) Tj ET\n");
    EXPECT_EQ(gf_ToObjNum(f->getTrailer().getItem("Root")), 2);
    EXPECT_STREQ(f.object(3).toStrBuf(), "after");
}

// Objects that only object streams hold: the rows of the cross-reference streams name them,
// and so do the object streams themselves when the cross-reference stream is what the damage
// hit. Both become type-2 entries, and a catalog among them is the file's Root.
TEST(Repair, ObjectsInObjectStreams) {
    std::string whole = filetest::fixture("xrefstm.pdf");  // 1-3 and 5 in object stream 7
    size_t sx = whole.rfind("startxref\n");
    ASSERT_NE(sx, std::string::npos);
    std::string lostStartxref = whole.substr(0, sx) + "startxref\n999\n%%EOF\n";
    // The cross-reference stream's data made unreadable as well: only the object stream's own
    // list is left.
    std::string lostRows = lostStartxref;
    size_t data = lostRows.find("stream\n", lostRows.find("/Type /XRef")) + 7;
    lostRows.replace(data, 8, "garbage!");
    for (const std::string& bytes : {lostStartxref, lostRows}) {
        SCOPED_TRACE(&bytes == &lostRows ? "rows lost" : "startxref lost");
        OpenFile f(bytes);
        ASSERT_TRUE(f.repaired);
        ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
        for (int n : {1, 2, 3, 5}) {
            EXPECT_EQ(f->entry(n).type, 'o') << n;
            EXPECT_EQ(f->entry(n).ofs, 7) << n;
        }
        EXPECT_EQ(gf_ToObjNum(f->getTrailer().getItem("Root")), 1);
        EXPECT_EQ(filetest::text(f.object(5), "Title"), "Stream");
        EXPECT_EQ(filetest::listing(f), "1 dict;2 dict;3 dict;4 stream;5 dict;6 stream;7 stream;8 stream;");
    }
}

// A later plain definition of a number held in an object stream wins, and so does a later
// object stream over a plain definition before it.
TEST(Repair, LastDefinitionWinsAcrossObjectStreams) {
    PdfBuilder b("%PDF-1.5\n");
    b.add(1, "<< /Type /Catalog /V (plain, before) >>");
    b.add(2, "(plain, before)");
    std::string list = "1 0 2 41 ";
    std::string objects = "<< /Type /Catalog /V (held) >>           (held)";
    b.addStream(7, "<< /Type /ObjStm /N 2 /First " + std::to_string(list.size()) + " /Length " +
                       std::to_string(list.size() + objects.size()) + " >>",
                list + objects);
    b.add(2, "(plain, after)");
    OpenFile f(b.withoutTable());
    ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
    EXPECT_EQ(f->entry(1).type, 'o');
    EXPECT_EQ(filetest::text(f.object(1), "V"), "held");
    EXPECT_EQ(f->entry(2).type, 'n');
    EXPECT_STREQ(f.object(2).toStrBuf(), "plain, after");
}

// Damage that used to cost objects the scan could see: a digit of a header turned into another
// byte, stream data after a header the scan could not read, and a dictionary directly followed
// by the next object.
TEST(Repair, DamagedHeadersAndStrayStreamData) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "(pages)");
    b.raw("1\xfd 0 obj\n(not one)\nendobj\n");  // "1x 0 obj": no header of object 1
    // A header the scan cannot read ("<<" lost), then binary data that opens a string.
    b.raw("5 0 obj\n\x14</Length 6 0 R>>\nstream\n((((\nendstream\nendobj\n");
    b.add(3, "(three)");
    b.raw("4 0 obj\n<< /K 4 >>\n6 0 obj\n(six)\nendobj\n");
    b.raw("7 0 obj\nendobjR\n8 0 obj\n(eight)\nendobj\n");  // a junk value, then the next header
    Repaired f(b.withoutTable());
    ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
    EXPECT_EQ(filetest::name(f.object(1), "Type"), "Catalog");
    EXPECT_STREQ(f.object(3).toStrBuf(), "three");
    EXPECT_EQ(gf_ToInt(f.object(4).getItem("K")), 4);
    EXPECT_STREQ(f.object(6).toStrBuf(), "six");
    EXPECT_STREQ(f.object(8).toStrBuf(), "eight");
}

// The files the repair must open for the document: qpdf's object streams with a damaged
// startxref, linearized or not, and encrypted (the objects are decrypted with the password).
TEST(Repair, DocumentsWhoseObjectsAreAllInObjectStreams) {
    for (const char* name : {"objstm-999.pdf", "objstm-linear-999.pdf", "objstm-linear-aes-999.pdf"}) {
        SCOPED_TRACE(name);
        Pdf_Document doc;
        testwarn::Captured warnings;
        ASSERT_EQ(doc.load(testpaths::fixture(std::string("xref/") + name).c_str(), -1, ""), nullptr)
            << gf_GetError()->message;
        EXPECT_TRUE(warnings.has("table rebuilt by scanning"));
        EXPECT_EQ(doc.getPageCount(), 3);
        char buf[64];
        ASSERT_EQ(doc.getInfo("Title", buf, sizeof buf), nullptr);
        EXPECT_STREQ(buf, "Three");
        Pdf_Page* third = doc.getPage(2);
        ASSERT_NE(third, nullptr);
        ASSERT_EQ(third->loadContents(), nullptr);
        doc.close();
    }
}

// A cross-reference stream whose filter fails reports "ioerror", but the fault is in the
// file's data, not in reading it: the open repairs it like any other damaged table.
TEST(Repair, FilterFailureOfTheTableIsRepaired) {
    PdfBuilder b("%PDF-1.5\n");
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    for (int n = 4; n <= 9; ++n) b.add(n, "(object " + std::to_string(n) + ")");
    size_t x = b.tell();
    b.addStream(10, "<< /Type /XRef /Size 11 /W [1 2 1] /Root 1 0 R /Filter /ASCII85Decode /Length 6 >>", "!!v~>");
    b.raw("startxref\n" + std::to_string(x) + "\n%%EOF\n");
    OpenFile strict(b.withoutTable(), false);
    EXPECT_EQ(strict.loadMessage.rfind("ioerror: bad data in A85Dec", 0), 0u) << strict.loadMessage;
    EXPECT_FALSE(strict->inputFailed());
    OpenFile f(b.withoutTable());
    ASSERT_TRUE(f.repaired);
    ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
    EXPECT_EQ(filetest::listing(f),
              "1 dict;2 dict;3 dict;4 other;5 other;6 other;7 other;8 other;9 other;10 stream;");
}

// A table that reads but sends the catalog (or the Pages root) to the wrong place: the
// document is opened through the repair scan instead of failing.
TEST(Repair, TableThatMissesTheCatalogOrPagesIsRebuilt) {
    for (int wrong : {1, 2}) {
        SCOPED_TRACE(wrong);
        PdfBuilder b;
        b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
        b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
        size_t four = b.add(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
        char row[32];
        std::snprintf(row, sizeof row, "%010zu 00000 n \n", four);
        std::string bytes = b.finish("/Root 1 0 R", {{wrong, row}});
        Pdf_Document doc;
        testwarn::Captured warnings;
        ASSERT_EQ(doc.load(bytes.data(), static_cast<int>(bytes.size()), ""), nullptr) << gf_GetError()->message;
        EXPECT_TRUE(warnings.has("table rebuilt by scanning")) << warnings.joined();
        EXPECT_EQ(doc.getPageCount(), 2);
        doc.close();
    }
}
