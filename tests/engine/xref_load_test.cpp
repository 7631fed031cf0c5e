// Cross-reference loading over the generated fixtures (tests/fixtures/xref/make_fixtures.py)
// and small files built here.
#include <gtest/gtest.h>

#include <string>

#include "file/file.h"
#include "file_fixture.h"

using filetest::OpenFile;
using filetest::PdfBuilder;

namespace {

const std::string kBase = "1 dict;2 dict;3 dict;4 stream;5 dict;6 stream;";

// How each fixture opens: through its table, or only through the repair scan (with the
// message that sent it there), and the objects it then holds.
struct Case {
    const char* file;
    bool repaired;
    const char* loadMessage;  // prefix of the table's failure, when repaired
    std::string objects;
};

TEST(XrefLoad, FixturesOpenWithTheObjectsOfTheOriginal) {
    const Case cases[] = {
        {"classic.pdf", false, "", kBase},
        {"incremental.pdf", false, "", kBase},
        {"junk-header.pdf", false, "", kBase},
        {"header-row.pdf", false, "", kBase},
        {"indirect-length.pdf", false, "", kBase + "7 number;"},
        {"wrong-length.pdf", false, "", kBase},
        {"xrefstm.pdf", false, "", kBase + "7 stream;8 stream;"},
        {"xrefstm-index.pdf", false, "", kBase + "7 stream;8 stream;"},
        {"xrefstm-raw.pdf", false, "", kBase + "7 stream;8 stream;"},
        {"w-zero.pdf", false, "", kBase + "7 stream;"},
        {"hybrid.pdf", false, "", kBase + "7 stream;8 stream;"},
        // The trailer and its stream both name the same Prev section: read once, no loop.
        {"hybrid-prev-twice.pdf", false, "", kBase + "7 stream;8 stream;"},
        // The classic rows give 5 as free, the section's own stream puts it in use.
        {"hybrid-free-row.pdf", false, "", kBase + "7 stream;8 stream;"},
        {"objstm-dup.pdf", false, "", kBase + "7 stream;8 stream;"},
        {"rows-beyond-size.pdf", false, "", kBase},
        {"qpdf-objstm.pdf", false, "", ""},
        {"qpdf-linear.pdf", false, "", ""},
        // The version rule: the table of a 1.1 file is never read.
        {"pdf11.pdf", false, "", kBase},
        {"rows19.pdf", true, "Syntax Error", kBase},
        {"prev-loop.pdf", true, "Syntax Error: loop in cross-reference sections", kBase},
        // The stream's Prev leads back to the section still being read; object 5 lives only in
        // the object stream, which the scan reads through the cross-reference stream's rows.
        {"hybrid-stream-loop.pdf", true, "Syntax Error: loop in cross-reference sections", kBase + "7 stream;8 stream;"},
        {"size-huge.pdf", true, "Syntax Error: trailer Size out of range", kBase},
        {"no-xref.pdf", true, "Syntax Error: could not find startxref", kBase},
        {"wrong-length-notable.pdf", true, "Syntax Error: could not find startxref", kBase},
        {"duplicates.pdf", true, "Syntax Error: could not find startxref", kBase},
        {"negative-number.pdf", true, "Syntax Error: could not find startxref", kBase},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        OpenFile f(filetest::fixture(c.file));
        ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
        EXPECT_EQ(f.repaired, c.repaired);
        if (c.repaired) {
            EXPECT_EQ(f.loadMessage.rfind(c.loadMessage, 0), 0u) << f.loadMessage;
            EXPECT_TRUE(f->rebuiltByScan);
        }
        std::string got = filetest::listing(f);
        if (!c.objects.empty()) {
            EXPECT_EQ(got, c.objects);
        }
        EXPECT_EQ(got.find("error"), std::string::npos) << got;
        // Every file is the same document: its page tree and contents are intact.
        Gf_ObjectR root = f->resolve(f->getTrailer().getItem("Root"));
        ASSERT_TRUE(root.isType(GF_DICT));
        EXPECT_EQ(filetest::name(root, "Type"), "Catalog");
    }
}

TEST(XrefLoad, NewestDefinitionWins) {
    struct {
        const char* file;
        int num;
        const char* key;
        std::string expected;
    } cases[] = {
        // The incremental update's page has the larger MediaBox.
        {"incremental.pdf", 3, "MediaBox", "300"},
        // The stream section named by XRefStm is read before the Prev section.
        {"hybrid.pdf", 5, "Title", "Hybrid"},
        {"hybrid-prev-twice.pdf", 5, "Title", "Twice"},
        {"hybrid-free-row.pdf", 5, "Title", "FreeRow"},
        // An object stream listing an object twice gives the second.
        {"objstm-dup.pdf", 5, "Title", "second"},
        {"duplicates.pdf", 3, "MediaBox", "300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        OpenFile f(filetest::fixture(c.file));
        ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
        Gf_ObjectR o = f.object(c.num);
        if (std::string(c.key) == "MediaBox")
            EXPECT_EQ(std::to_string(gf_ToInt(o.getItem("MediaBox").getAt(2))), c.expected);
        else
            EXPECT_EQ(filetest::text(o, c.key), c.expected);
    }
}

TEST(XrefLoad, VersionTableSizeAndRowsBeyondSize) {
    OpenFile classic(filetest::fixture("classic.pdf"));
    EXPECT_DOUBLE_EQ(classic->version, 1.4);
    // Size 7 gives 8 entries.
    EXPECT_EQ(classic->xrefCount(), 8);
    EXPECT_EQ(classic->entry(0).type, 'f');
    EXPECT_EQ(classic->entry(7).type, 0);

    OpenFile junk(filetest::fixture("junk-header.pdf"));
    EXPECT_DOUBLE_EQ(junk->version, 1.4);
    EXPECT_FALSE(classic->rebuiltByScan);
    OpenFile old(filetest::fixture("pdf11.pdf"));
    EXPECT_DOUBLE_EQ(old->version, 1.1);
    EXPECT_TRUE(old->rebuiltByScan);

    // Size 3 but rows for 0 to 6: the table grows to hold them.
    OpenFile beyond(filetest::fixture("rows-beyond-size.pdf"));
    ASSERT_EQ(beyond.loadError, nullptr);
    EXPECT_FALSE(beyond.repaired);
    EXPECT_EQ(beyond->xrefCount(), 7);
    EXPECT_EQ(beyond->entry(6).type, 'n');
}

TEST(XrefLoad, StreamSectionRows) {
    // Without Index: rows 0 to Size - 1. Objects 1, 2, 3 and 5 sit in object stream 7.
    OpenFile plain(filetest::fixture("xrefstm.pdf"));
    ASSERT_EQ(plain.loadError, nullptr);
    EXPECT_EQ(plain->xrefCount(), 10);
    for (int n : {1, 2, 3, 5}) {
        EXPECT_EQ(plain->entry(n).type, 'o');
        EXPECT_EQ(plain->entry(n).ofs, 7);
    }
    EXPECT_EQ(plain->entry(0).type, 'f');
    EXPECT_EQ(plain->entry(0).gen, 65535);
    EXPECT_EQ(plain->entry(9).type, 0);

    // The cross-reference stream is an ordinary object; its data is never decrypted.
    EXPECT_EQ(plain->entry(8).type, 'n');
    EXPECT_TRUE(plain->entry(8).plain);
    EXPECT_EQ(filetest::name(plain.object(8), "Type"), "XRef");

    // W [0 4 0]: every row is in use, generation 0.
    OpenFile wzero(filetest::fixture("w-zero.pdf"));
    ASSERT_EQ(wzero.loadError, nullptr);
    EXPECT_FALSE(wzero.repaired);
    for (int n = 1; n <= 7; ++n) {
        EXPECT_EQ(wzero->entry(n).type, 'n');
        EXPECT_EQ(wzero->entry(n).gen, 0);
    }
    EXPECT_EQ(wzero->entry(0).type, 0);

    // Loading an object from an object stream marks the stream's own entry.
    EXPECT_EQ(plain->entry(7).mark, 0);
    plain.object(2);
    EXPECT_EQ(plain->entry(7).mark, 1);
}

TEST(XrefLoad, IndexSelectsRows) {
    // Index [3 2 10 1]: rows for objects 3, 4 and 10, nothing else.
    PdfBuilder b("%PDF-1.5\n");
    b.add(1, "<< /Type /Catalog >>");
    b.add(3, "(three)");
    b.add(4, "(four)");
    b.add(10, "(ten)");
    size_t xs = b.tell();
    std::string rows;
    auto row = [&rows](int type, size_t ofs) {
        rows += static_cast<char>(type);
        for (int k = 3; k >= 0; --k) rows += static_cast<char>((ofs >> (8 * k)) & 0xff);
        rows += std::string(2, '\0');
    };
    row(1, b.offsetOf(3));
    row(1, b.offsetOf(4));
    row(1, b.offsetOf(10));
    b.addStream(11, "<< /Type /XRef /Size 12 /W [1 4 2] /Index [3 2 10 1] /Root 1 0 R /Length " +
                        std::to_string(rows.size()) + " >>",
                rows);
    b.raw("startxref\n" + std::to_string(xs) + "\n%%EOF\n");
    OpenFile f(b.withoutTable());
    ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
    EXPECT_FALSE(f.repaired);
    std::string types;
    for (int n = 0; n < f->xrefCount(); ++n) types += f->entry(n).type ? f->entry(n).type : '.';
    EXPECT_EQ(types, "...nn.....nn.");  // 11, the stream itself, is defined by its header
    Gf_ObjectR ten = f.object(10);
    EXPECT_EQ(std::string(ten.toStrBuf()), "ten");
}

TEST(XrefLoad, FailuresThatEndTheOpenOrSendItToRepair) {
    struct {
        const char* what;
        std::string bytes;
        const char* message;  // prefix of loadXref's result
    } cases[] = {
        // Worded as an input failure, but the data is at fault: the open path repairs it.
        {"startxref at a line that is not exactly xref", filetest::fixture("startxref-not-xref.pdf"),
         "ioerror: Missing pdfFile"},
        {"no version marker", "hello\n" + filetest::fixture("classic.pdf").substr(10),
         "Syntax Error: corrupt version marker"},
        {"startxref past the end", "%PDF-1.4\n1 0 obj<<>>endobj\nstartxref\n999999\n%%EOF\n",
         "Syntax Error: offset out of range"},
        {"startxref negative", "%PDF-1.4\n1 0 obj<<>>endobj\nstartxref\n-20\n%%EOF\n",
         "Syntax Error: offset out of range"},
        {"startxref at neither xref nor an object", "%PDF-1.4\nhello\nstartxref\n9\n%%EOF\n",
         "Syntax Error: could not find pdfFile"},
        {"trailer without Size", "%PDF-1.4\nxref\n0 1\n0000000000 65535 f \ntrailer\n<< >>\nstartxref\n9\n%%EOF\n",
         "Syntax Error: trailer missing Size entry"},
        {"negative Size", "%PDF-1.4\nxref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size -3 >>\nstartxref\n9\n%%EOF\n",
         "Syntax Error: trailer Size out of range"},
        // The trailer pass already refuses a header without a count.
        {"a header exactly 0", "%PDF-1.4\nxref\n0\n0000000000 65535 f \ntrailer\n<< /Size 1 >>\nstartxref\n9\n%%EOF\n",
         "you must repair : error"},
        {"truncated rows", "%PDF-1.4\nxref\n0 3\n0000000000 65535 f \ntrailer\n<< /Size 3 >>\nstartxref\n9\n%%EOF\n",
         "Syntax Error"},
        {"missing trailer", "%PDF-1.4\nxref\n0 1\n0000000000 65535 f \n<< /Size 1 >>\nstartxref\n9\n%%EOF\n",
         "Syntax Error: expected trailer"},
        {"offset above INT_MAX",
         "%PDF-1.4\nxref\n0 2\n0000000000 65535 f \n4294967295 00000 n \ntrailer\n<< /Size 2 >>\nstartxref\n9\n%%EOF\n",
         "RangeCheck: offset out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenFile f(c.bytes, false);
        ASSERT_NE(f.loadError, nullptr);
        EXPECT_EQ(f.loadMessage.rfind(c.message, 0), 0u) << f.loadMessage;
    }
}

TEST(XrefLoad, BrokenSectionHeaderWarnsAndReadsTheRow) {
    std::string warned;
    static std::string* sink;
    sink = &warned;
    Gf_WarnSink old = gf_SetWarnSink([](const char* t) { *sink += t; });
    OpenFile f(filetest::fixture("header-row.pdf"), false);
    gf_SetWarnSink(old);
    ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
    EXPECT_NE(warned.find("Syntax Error: broken pdfFile section"), std::string::npos);
    EXPECT_EQ(f->entry(0).type, 'f');
    EXPECT_EQ(f->entry(6).type, 'n');
}

TEST(XrefLoad, ObjectStreamChecks) {
    // Object stream 5 holds 2 and 3; the cases damage its header or its pairs.
    struct {
        const char* what;
        std::string pairs;  // the pair text; objects follow at First
        std::string dictExtra;
        const char* message;  // loading object 2
    } cases[] = {
        {"intact", "2 0 3 6 ", "", nullptr},
        {"lists itself", "2 0 5 6 ", "", "Syntax Error: object stream 5 lists itself"},
        {"N beyond the data", "2 0 3 6 ", "/N 100000", "Syntax Error: corrupt object stream"},
        {"First beyond the data", "2 0 3 6 ", "/First 5000", "Syntax Error: corrupt object stream"},
        {"negative N", "2 0 3 6 ", "/N -1", "Syntax Error: corrupt object stream"},
        {"a pair that is not numbers", "2 0 x 6 ", "", "Syntax Error: corrupt object stream"},
        {"object not listed", "4 0 3 6 ", "", "RangeCheck: Object not found in the stream."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string data = c.pairs + "(two) (three)";
        std::string dict = "<< /Type /ObjStm " + (c.dictExtra.find("/N") == 0 ? c.dictExtra : "/N 2") + " " +
                           (c.dictExtra.find("/First") == 0 ? c.dictExtra : "/First " + std::to_string(c.pairs.size())) +
                           " /Length " + std::to_string(data.size()) + " >>";
        PdfBuilder b("%PDF-1.5\n");
        b.add(1, "<< /Type /Catalog >>");
        b.addStream(5, dict, data);
        size_t xs = b.tell();
        std::string rows;
        auto row = [&rows](int type, size_t f2, int f3) {
            rows += static_cast<char>(type);
            for (int k = 3; k >= 0; --k) rows += static_cast<char>((f2 >> (8 * k)) & 0xff);
            rows += static_cast<char>(f3);
        };
        row(0, 0, 255);
        row(1, b.offsetOf(1), 0);
        row(2, 5, 0);
        row(2, 5, 1);
        row(0, 0, 0);
        row(1, b.offsetOf(5), 0);
        row(1, xs, 0);
        b.addStream(6, "<< /Type /XRef /Size 7 /W [1 4 1] /Root 1 0 R /Length " + std::to_string(rows.size()) + " >>",
                    rows);
        b.raw("startxref\n" + std::to_string(xs) + "\n%%EOF\n");
        OpenFile f(b.withoutTable(), false);
        ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
        Gf_ObjectR two;
        Gf_Error* e = f->loadObject(2, 0, two);
        if (!c.message) {
            ASSERT_EQ(e, nullptr) << e->message;
            EXPECT_STREQ(two.toStrBuf(), "two");
            Gf_ObjectR three;
            ASSERT_EQ(f->loadObject(3, 0, three), nullptr);
            EXPECT_STREQ(three.toStrBuf(), "three");
        } else {
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(std::string(e->message).rfind(c.message, 0), 0u) << e->message;
            EXPECT_FALSE(two);
        }
    }
}

TEST(XrefLoad, ObjectsOfTwoObjectStreamsInTurn) {
    // Loading alternately from two object streams keeps only the latest decoded, and every
    // object still comes out right.
    PdfBuilder b("%PDF-1.5\n");
    b.add(1, "<< /Type /Catalog >>");
    std::string rows;
    auto row = [&rows](int type, size_t f2, int f3) {
        rows += static_cast<char>(type);
        for (int k = 3; k >= 0; --k) rows += static_cast<char>((f2 >> (8 * k)) & 0xff);
        rows += static_cast<char>(f3);
    };
    std::string a = "10 0 11 5 (a10) (a11)", c = "20 0 21 5 (b20) (b21)";
    b.addStream(2, "<< /Type /ObjStm /N 2 /First 10 /Length " + std::to_string(a.size()) + " >>", a);
    b.addStream(3, "<< /Type /ObjStm /N 2 /First 10 /Length " + std::to_string(c.size()) + " >>", c);
    size_t xs = b.tell();
    row(0, 0, 255);
    row(1, b.offsetOf(1), 0);
    row(1, b.offsetOf(2), 0);
    row(1, b.offsetOf(3), 0);
    row(1, xs, 0);
    for (int n = 5; n < 10; ++n) row(0, 0, 0);
    row(2, 2, 0);
    row(2, 2, 1);
    for (int n = 12; n < 20; ++n) row(0, 0, 0);
    row(2, 3, 0);
    row(2, 3, 1);
    b.addStream(4, "<< /Type /XRef /Size 22 /W [1 4 1] /Root 1 0 R /Length " + std::to_string(rows.size()) + " >>",
                rows);
    b.raw("startxref\n" + std::to_string(xs) + "\n%%EOF\n");
    OpenFile f(b.withoutTable(), false);
    ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
    for (int n : {10, 20, 11, 21}) {
        Gf_ObjectR o;
        ASSERT_EQ(f->loadObject(n, 0, o), nullptr);
        EXPECT_EQ(std::string(o.toStrBuf()), std::string(n < 20 ? "a" : "b") + std::to_string(n));
    }
}

}  // namespace
