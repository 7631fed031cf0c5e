// Rebuilding the table by scanning: the trailer it makes, the lengths it measures and the
// definitions it keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file/file.h"
#include "file_fixture.h"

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

    // Read through its (intact) table instead, the file's Length rules and cuts the data.
    OpenFile t(filetest::fixture("wrong-length.pdf"));
    ASSERT_FALSE(t.repaired);
    EXPECT_EQ(t.stream(4), kContent.substr(0, kContent.size() - 10));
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
        {"trailer after the stream", {"3 0 obj\n" + xrefStream + "\nstream\nabcd\nendstream\nendobj\n",
                                      "trailer\n<< /Size 4 >>\n"}, "x", 0},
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
