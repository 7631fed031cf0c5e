// The entry table as object cache: loading, resolving, range checks, and the edits that
// allocate, replace and delete objects with their free chain.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "file/file.h"
#include "file_fixture.h"
#include "resources/resource.h"
#include "warnings.h"

using filetest::OpenFile;
using filetest::PdfBuilder;

namespace {

// A table given as a type string ("fafaf": entry i has type s[i]), with the free chain linked
// in ascending order as a loaded file has it.
void makeTable(Pdf_File& f, const std::string& types) {
    f.resizeXrefEmpty(static_cast<int>(types.size()));
    for (size_t i = 0; i < types.size(); ++i) {
        Pdf_XrefEntry& e = f.editEntry(static_cast<int>(i));
        e.type = types[i] == '.' ? 0 : types[i];
        e.gen = i == 0 ? 65535 : 0;
        if (types[i] == 'a') e.obj = Gf_ObjectR::newInt(static_cast<int>(i));
    }
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i] == 'f') f.editEntry(static_cast<int>(i)).ofs = f.nextFree(static_cast<int>(i));
}

std::string types(const Pdf_File& f) {
    std::string s;
    for (int i = 0; i < f.xrefCount(); ++i) s += f.entry(i).type ? f.entry(i).type : '.';
    return s;
}

std::string message(Gf_Error* e) { return e ? e->message : "(no error)"; }

TEST(FileTable, AllocobjNeverReusesNumbers) {
    Pdf_File f;
    f.resetXref();
    int num = 0, gen = -1;
    ASSERT_EQ(f.allocobj(&num, &gen), nullptr);
    EXPECT_EQ(num, 1);  // the catalog of a new document
    EXPECT_EQ(gen, 0);
    ASSERT_EQ(f.updateObject(num, gen, Gf_ObjectR::newDict()), nullptr);
    ASSERT_EQ(f.allocobj(&num, &gen), nullptr);
    EXPECT_EQ(num, 2);
    ASSERT_EQ(f.allocobj(&num, &gen), nullptr);
    EXPECT_EQ(num, 3);
    // A deleted number stays deleted: the next allocation lengthens the table.
    ASSERT_EQ(f.deleteObject(2, 0), nullptr);
    ASSERT_EQ(f.allocobj(&num, &gen), nullptr);
    EXPECT_EQ(num, 4);
    EXPECT_EQ(types(f), "dadaa");
    // 0 links to 2, 2 ends the chain.
    EXPECT_EQ(f.entry(0).ofs, 2);
    EXPECT_EQ(f.entry(2).ofs, 0);
}

TEST(FileTable, DeleteLinksTheFreeChain) {
    Pdf_File f;
    makeTable(f, "faaaaa");
    ASSERT_EQ(f.deleteObject(4, 0), nullptr);
    EXPECT_EQ(f.entry(4).type, 'd');
    EXPECT_EQ(f.entry(4).ofs, 0);
    EXPECT_EQ(f.entry(4).gen, 1);
    EXPECT_FALSE(f.entry(4).obj);
    EXPECT_EQ(f.entry(0).type, 'd');
    EXPECT_EQ(f.entry(0).ofs, 4);

    // Deleting 2 puts it between 0 and 4.
    ASSERT_EQ(f.deleteObject(2, 0), nullptr);
    EXPECT_EQ(f.entry(0).ofs, 2);
    EXPECT_EQ(f.entry(2).ofs, 4);
    EXPECT_EQ(f.entry(4).ofs, 0);

    // Generation 65535 marks a number that is never used again; it does not wrap.
    f.editEntry(5).gen = 65535;
    ASSERT_EQ(f.deleteObject(5, 65535), nullptr);
    EXPECT_EQ(f.entry(5).gen, 65535);
}

TEST(FileTable, UpdatingAFreeEntryTakesItOutOfTheChain) {
    Pdf_File f;
    makeTable(f, "fafaf");
    ASSERT_EQ(f.entry(0).ofs, 2);
    ASSERT_EQ(f.entry(2).ofs, 4);
    ASSERT_EQ(f.updateObject(2, 0, Gf_ObjectR::newInt(7)), nullptr);
    EXPECT_EQ(f.entry(2).type, 'a');
    EXPECT_EQ(f.entry(0).type, 'd');
    EXPECT_EQ(f.entry(0).ofs, 4);
    EXPECT_EQ(f.prevFree(4), 0);
    EXPECT_EQ(f.nextFree(0), 4);
    Gf_ObjectR o;
    ASSERT_EQ(f.loadObject(2, 0, o), nullptr);
    EXPECT_EQ(gf_ToInt(o), 7);

    // Entries changed behind the file's back are seen by the next search.
    f.editEntry(3).type = 'f';
    EXPECT_EQ(f.nextFree(0), 3);
    EXPECT_EQ(f.prevFree(4), 3);
}

TEST(FileTable, NumbersOutsideTheTableAreRangeErrors) {
    Pdf_File f;
    makeTable(f, "faa");
    Gf_ObjectR o;
    Gf_InputStream* s = nullptr;
    const int n = f.xrefCount();
    // The error record is shared: each message is read right after its call.
    struct Case {
        const char* what;
        std::function<Gf_Error*()> call;
        const char* message;
    };
    const Case cases[] = {
        {"load -1", [&] { return f.loadObject(-1, 0, o); }, "RangeCheck: object number out of range: -1"},
        {"load size", [&] { return f.loadObject(n, 0, o); }, "RangeCheck: object number out of range: 3"},
        {"load INT_MIN", [&] { return f.loadObject(INT32_MIN, 0, o); },
         "RangeCheck: object number out of range: -2147483648"},
        {"cache -1", [&] { return f.cacheObject(-1, 0); }, "RangeCheck: object number out of range: -1"},
        {"update -1", [&] { return f.updateObject(-1, 0, Gf_ObjectR::newNull()); },
         "RangeCheck: Object number out of range: -1"},
        {"update size", [&] { return f.updateObject(n, 0, Gf_ObjectR::newNull()); },
         "RangeCheck: Object number out of range: 3"},
        {"delete -1", [&] { return f.deleteObject(-1, 0); }, "RangeCheck: object number out of range: -1"},
        {"delete size", [&] { return f.deleteObject(n, 0); }, "RangeCheck: object number out of range: 3"},
        {"updatestm -1", [&] { return f.updateStream(-1, 0, nullptr); }, "RangeCheck: object number out of range: -1"},
        {"open -1", [&] { return f.openInputStream(&s, -1, 0); }, "RangeCheck: object id out of range"},
        {"open size", [&] { return f.openInputStream(&s, n, 0); }, "RangeCheck: object id out of range"},
        {"open raw size", [&] { return f.openRawInputStream(&s, n, 0, true); }, "RangeCheck: object id out of range"},
        {"reference -1 0 R", [&] { return f.loadIndirect(Gf_ObjectR::newIndirect(-1, 0), o); },
         "RangeCheck: object number out of range: -1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(message(c.call()), c.message);
    }
    EXPECT_EQ(s, nullptr);
    EXPECT_FALSE(f.isStream(-1, 0));
    EXPECT_FALSE(f.isStream(n, 0));
}

TEST(FileTable, ResolvingFreeMissingAndPresentObjects) {
    Pdf_File f;
    makeTable(f, "fa.");
    // Object 0 is free: it loads as the null object.
    Gf_ObjectR o;
    ASSERT_EQ(f.loadObject(0, 0, o), nullptr);
    EXPECT_TRUE(o.isNullObject());
    // A blank entry has no object.
    EXPECT_EQ(message(f.loadObject(2, 0, o)), "Error: No object found");
    EXPECT_FALSE(f.resolve(Gf_ObjectR::newIndirect(2, 0)));
    EXPECT_FALSE(f.resolve(Gf_ObjectR::newIndirect(-1, 0)));
    EXPECT_FALSE(f.resolve(Gf_ObjectR()));
    EXPECT_EQ(gf_ToInt(f.resolve(Gf_ObjectR::newIndirect(1, 0))), 1);
    Gf_ObjectR direct = Gf_ObjectR::newName("N");
    EXPECT_EQ(f.resolve(direct), direct);

    Gf_ObjectR h = Gf_ObjectR::newIndirect(1, 0);
    ASSERT_EQ(f.resolveInPlace(h), nullptr);
    EXPECT_EQ(gf_ToInt(h), 1);
    Gf_ObjectR missing = Gf_ObjectR::newIndirect(2, 0);
    EXPECT_NE(f.resolveInPlace(missing), nullptr);
    EXPECT_TRUE(missing.isType(GF_INDIRECT));
}

TEST(FileTable, WrongObjectAtAnOffsetIsNotCached) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog >>");
    b.add(2, "(two)");
    b.add(3, "(three)");
    // Row 2 points at object 3; row 3 points past the end of the file.
    char row2[32], row3[32];
    std::snprintf(row2, sizeof row2, "%010zu 00000 n \n", b.offsetOf(3));
    std::snprintf(row3, sizeof row3, "%010d 00000 n \n", 999999);
    OpenFile f(b.finish("/Root 1 0 R", {{2, row2}, {3, row3}}), false);
    ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
    // The rows alone, as the document loader reads them while it tests the table: the scan
    // would find both objects where they are (below).
    f->findsLostObjects = false;
    Gf_ObjectR o;
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(message(f->loadObject(2, 0, o)), "Syntax Error: found wrong object");
        EXPECT_FALSE(o);
        EXPECT_FALSE(f->entry(2).obj);
    }
    // A bad offset fails that object only.
    EXPECT_EQ(message(f->loadObject(3, 0, o)), "Syntax Error: object offset out of range (3 0 R)");
    ASSERT_EQ(f->loadObject(1, 0, o), nullptr);
    EXPECT_EQ(filetest::name(o, "Type"), "Catalog");
    // The generation is compared when the object is parsed.
    Pdf_File& file = *f.file;
    file.editEntry(2).ofs = static_cast<int>(b.offsetOf(2));
    EXPECT_EQ(message(file.loadObject(2, 5, o)), "Syntax Error: found wrong object");
    ASSERT_EQ(file.loadObject(2, 0, o), nullptr);
    EXPECT_STREQ(o.toStrBuf(), "two");
}

// Rows that do not lead to their object (an offset holding another object or lying outside the
// file, a type letter no table writes) while the object itself is intact: the object is taken
// where the scan finds its header, once, and the row is mended so that a save writes it there.
// A row whose generation is not the one the header and the references use takes theirs.
TEST(FileTable, ObjectsTheirRowsMissAreFoundByTheScan) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog >>");
    b.add(2, "(two)");
    b.add(3, "(three)");
    b.add(4, "(four)");
    b.add(5, "(five)");
    char row2[32], row3[32], row4[32], row5[32];
    std::snprintf(row2, sizeof row2, "%010zu 00000 n \n", b.offsetOf(1));
    std::snprintf(row3, sizeof row3, "%010d 00000 n \n", 999999);
    std::snprintf(row4, sizeof row4, "%010zu 00000 j \n", b.offsetOf(4));
    std::snprintf(row5, sizeof row5, "%010zu 30000 n \n", b.offsetOf(5));
    testwarn::Captured warnings;
    OpenFile f(b.finish("/Root 1 0 R", {{2, row2}, {3, row3}, {4, row4}, {5, row5}}), false);
    ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
    struct Case {
        int num;
        const char* text;
    };
    for (const Case& c : {Case{2, "two"}, Case{3, "three"}, Case{4, "four"}, Case{5, "five"}}) {
        SCOPED_TRACE(c.num);
        Gf_ObjectR o;
        ASSERT_EQ(f->loadObject(c.num, 0, o), nullptr);
        EXPECT_STREQ(o.toStrBuf(), c.text);
        EXPECT_EQ(f->entry(c.num).type, 'n');
        EXPECT_EQ(static_cast<size_t>(f->entry(c.num).ofs), b.offsetOf(c.num));
        EXPECT_EQ(f->entry(c.num).gen, 0);
    }
    EXPECT_EQ(f->foundByScan(), 3);
    EXPECT_EQ(warnings.all().size(), 1u) << warnings.joined();
    EXPECT_TRUE(warnings.has("objects its rows do not lead to are found by scanning"));
    // A generation that no header has is not found: the reference names another object.
    Gf_ObjectR o;
    f->editEntry(2).obj = Gf_ObjectR();
    f->editEntry(2).ofs = static_cast<int>(b.offsetOf(1));
    EXPECT_EQ(message(f->loadObject(2, 7, o)), "Syntax Error: found wrong object");
}

// Where the table gives an object no usable place, the scan finds what the file holds: a row
// that leads into the middle of another object (no header there), a row whose type byte
// was damaged from 2 to 1 for an object that an update moved into an object stream (the stream's
// newer definition wins over the older one of its own), and a number that no section of the
// table gives a row. One the file does not hold either fails without naming another object.
TEST(FileTable, TheScanFindsWhatTheFileHoldsWhereRowsGiveNoPlace) {
    struct Case {
        const char* fixture;
        int num;
        const char* key;    // of the object found, with the value below
        const char* value;  // a name, or the text a content stream starts with
        char type;          // of the entry afterwards
    };
    const Case cases[] = {
        {"content-row-inside.pdf", 6, nullptr, "BT /F1 18 Tf 20 100 Td (Page 1)", 'n'},
        {"objstm-update-row-type.pdf", 5, "BaseFont", "Courier", 'o'},
        {"no-row.pdf", 3, "BaseFont", "Helvetica", 'n'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        testwarn::Captured warnings;
        OpenFile f(filetest::fixture(c.fixture), false);
        ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
        Gf_ObjectR o;
        ASSERT_EQ(f->loadObject(c.num, 0, o), nullptr) << message(gf_GetError());
        EXPECT_EQ(f->entry(c.num).type, c.type);
        if (c.key) {
            Gf_ObjectR font = o.getItem("Font").isType(GF_DICT) ? o.getItem("Font").getItem("F1") : o;
            EXPECT_EQ(filetest::name(font, c.key), c.value);
        } else {
            Gf_BufferRef data;
            ASSERT_EQ(f->loadStream(data.out(), c.num, 0), nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->base), data->wp - data->base).rfind(c.value, 0), 0u);
        }
        EXPECT_EQ(f->foundByScan(), 1);
        EXPECT_TRUE(warnings.has("objects its rows do not lead to are found by scanning")) << warnings.joined();
    }
    OpenFile missing(filetest::fixture("no-row-missing.pdf"), false);
    ASSERT_EQ(missing.loadError, nullptr) << missing.loadMessage;
    Gf_ObjectR o;
    EXPECT_EQ(message(missing->loadObject(3, 0, o)), "Error: No object found");
    // A row into the middle of another object where the scan finds nothing either: no object
    // header there, and no object named for it.
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.add(4, "(four)");
    char row3[32];
    std::snprintf(row3, sizeof row3, "%010zu 00000 n \n", b.offsetOf(1) + 12);
    OpenFile inside(b.finish("/Root 1 0 R", {{3, row3}}), false);
    ASSERT_EQ(inside.loadError, nullptr) << inside.loadMessage;
    EXPECT_EQ(message(inside->loadObject(3, 0, o)),
              "Syntax Error: no object header at the offset the table gives (3 0 R)");
}

// A row that leads to another object while the object's own header is damaged: the scan does not
// find it either, and the row's failure stands (DamagedObjectDoesNotStopTheNext: a header that
// the row does lead to but that does not parse is never looked for elsewhere).
TEST(FileTable, TheScanDoesNotStandInForADamagedObject) {
    OpenFile f(filetest::fixture("content-row-lost.pdf"), false);
    ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
    Gf_ObjectR o;
    EXPECT_EQ(message(f->loadObject(9, 0, o)), "Syntax Error: found wrong object");
    EXPECT_FALSE(f->entry(9).obj);
    EXPECT_EQ(f->foundByScan(), 0);
}

TEST(FileTable, DamagedObjectDoesNotStopTheNext) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog >>");
    b.add(2, "(two)");
    b.add(3, "[1 2 3]");
    size_t junk = b.tell();
    b.raw("2 0 junk\n");
    char row2[32];
    std::snprintf(row2, sizeof row2, "%010zu 00000 n \n", junk);
    OpenFile f(b.finish("/Root 1 0 R", {{2, row2}}), false);
    ASSERT_EQ(f.loadError, nullptr);
    Gf_ObjectR o;
    EXPECT_NE(f->loadObject(2, 0, o), nullptr);
    ASSERT_EQ(f->loadObject(3, 0, o), nullptr);
    EXPECT_EQ(o.arraySize(), 3);
}

class CountingResource : public Pdf_Resource {
public:
    explicit CountingResource(int* alive) : alive_(alive) { ++*alive_; }
    ~CountingResource() override { --*alive_; }

private:
    int* alive_;
};

TEST(FileTable, UpdateDropsTheResourceCachedForTheObject) {
    Pdf_File f;
    makeTable(f, "faa");
    int alive = 0;
    f.resources->storeByRef(Gf_ObjectR::newIndirect(1, 0), Pdf_ResourceR(new CountingResource(&alive)));
    f.resources->storeByRef(Gf_ObjectR::newIndirect(2, 0), Pdf_ResourceR(new CountingResource(&alive)));
    ASSERT_EQ(alive, 2);
    ASSERT_EQ(f.updateObject(Gf_ObjectR::newIndirect(1, 0), Gf_ObjectR::newInt(9)), nullptr);
    EXPECT_EQ(alive, 1);
    EXPECT_FALSE(f.resources->findByRef(Gf_ObjectR::newIndirect(1, 0)));
    EXPECT_TRUE(f.resources->findByRef(Gf_ObjectR::newIndirect(2, 0)));
}

TEST(FileTable, EditedStreamDataIsPlainAndDeletedWithTheObject) {
    Pdf_File f;
    makeTable(f, "faa");
    ASSERT_EQ(f.updateStreamData(2, 0, "hello", 5), nullptr);
    EXPECT_TRUE(f.entry(2).plain);
    ASSERT_NE(f.entry(2).stmbuf, nullptr);
    EXPECT_EQ(f.entry(2).stmbuf->wp - f.entry(2).stmbuf->base, 5);
    EXPECT_TRUE(f.entry(2).stmbuf->eof);
    ASSERT_EQ(f.updateObject(2, 0, Gf_ObjectR::newDict()), nullptr);
    f.entry(2).obj.putItem("Length", Gf_ObjectR::newInt(5));
    EXPECT_TRUE(f.isStream(2, 0));
    Gf_Buffer* b = nullptr;
    ASSERT_EQ(f.loadStream(&b, 2, 0), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b->base), static_cast<size_t>(b->wp - b->base)), "hello");
    gf_DropBuffer(b);
    ASSERT_EQ(f.deleteObject(2, 0), nullptr);
    EXPECT_EQ(f.entry(2).stmbuf, nullptr);
    EXPECT_FALSE(f.entry(2).plain);
}

}  // namespace
