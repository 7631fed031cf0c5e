// Marking, the collection, and copying objects from one open file into another.
#include <gtest/gtest.h>

#include <regex>

#include "file/file_clean.h"
#include "file_fixture.h"
#include "objects/packobj.h"
#include "objects/serialize.h"
#include "save_support.h"

using filetest::OpenFile;
using filetest::PdfBuilder;

namespace {

// Measures first with a null buffer of size 0 to learn the length n, then writes into n + 1 bytes
// so the terminator has room, and trims back to n. The tests compare this compact text exactly,
// e.g. "22 3 R<</A" with no space before the dictionary.
std::string textOf(const Gf_ObjectR& o) {
    int n = gf_SprintObject(nullptr, 0, o, true);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    gf_SprintObject(&s[0], n + 1, o, true);
    s.resize(static_cast<size_t>(n));
    return s;
}

// Object text with references written "N G R" (the templates spell them "!N G").
Gf_ObjectR parse(const char* text) {
    // Only a pair of integers followed by " R" is rewritten, so "5 0 R" becomes "!5 0" while
    // "/Name 3 true" is left alone.
    std::string t = std::regex_replace(text, std::regex("(\\d+) (\\d+) R"), "!$1 $2");
    Gf_ObjectR o;
    Gf_Error* e = packobj(o, t.c_str());
    // EXPECT rather than ASSERT so the helper can still return; on failure the message shows the
    // text before rewriting and the returned handle stays empty.
    EXPECT_EQ(e, nullptr) << text;
    return o;
}

// A new file holding only entry 0, as a created document starts.
std::unique_ptr<Pdf_File> emptyFile() {
    std::unique_ptr<Pdf_File> f(new Pdf_File());
    f->resetXref();
    return f;
}

// Allocates a fresh row and stores obj in it. Only the number is returned; the tests refer to
// stored objects with generation 0 throughout.
int store(Pdf_File* f, const Gf_ObjectR& obj) {
    int num = 0, gen = 0;
    EXPECT_EQ(f->allocobj(&num, &gen), nullptr);
    EXPECT_EQ(f->updateObject(num, gen, obj), nullptr);
    return num;
}

// A chain of n dictionaries linked by Next, built back to front; returns the first number.
int chain(Pdf_File* f, int n) {
    // Each new dictionary points at the one stored before it, so the last one stored heads the
    // chain. With n = 3 in an empty file, objects 1, 2 and 3 are made, 3 → 2 → 1 and 3 is
    // returned; with n = 0 the result is 0.
    int next = 0;
    for (int i = 0; i < n; ++i) {
        Gf_ObjectR item = Gf_ObjectR::newDict(1);
        if (next) item.putItem("Next", Gf_ObjectR::newIndirect(next, 0));
        next = store(f, item);
    }
    return next;
}

// Follows trailer Root, then Pages, then Kids, resolving each step. It returns the Kids element
// unresolved, which is the reference itself, so callers can both edit the page through resolve and
// pass the reference as a copy root. Only the top-level Kids array is read.
Gf_ObjectR pageRef(Pdf_File* f, int i) {
    Gf_ObjectR root = f->resolve(f->getTrailer().getItem("Root"));
    Gf_ObjectR kids = f->resolve(f->resolve(root.getItem("Pages")).getItem("Kids"));
    return kids.getAt(static_cast<unsigned>(i));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Collection

TEST(GarbageCollect, LongChainsAreMarkedWithoutRecursion) {
    auto f = emptyFile();
    const int n = 50000;
    int first = chain(f.get(), n);
    int root = store(f.get(), parse("<</Type/Catalog>>"));
    // The edit is made on the catalog the file holds, which is what links the first chain to the
    // root.
    f->resolve(Gf_ObjectR::newIndirect(root, 0)).putItem("Outlines", Gf_ObjectR::newIndirect(first, 0));
    // Nothing refers to this second chain's head, so all n of its objects are unreachable.
    int orphan = chain(f.get(), n);
    Gf_ObjectR trailer = Gf_ObjectR::newDict();
    trailer.putItem("Root", Gf_ObjectR::newIndirect(root, 0));
    f->setTrailer(trailer);

    // 50000 links is deep enough that a marker recursing once per link would risk exhausting the
    // stack.
    ASSERT_EQ(f->garbageCollect(), nullptr);
    int kept = 0, deleted = 0;
    for (int i = 1; i < f->xrefCount(); ++i) {
        // Objects added in memory and kept show 'a'; collected rows show 'd'.
        if (f->entry(i).type == 'a') kept++;
        if (f->entry(i).type == 'd') deleted++;
    }
    // Kept are the n reached links plus the catalog; the trailer is not a numbered object.
    EXPECT_EQ(kept, n + 1);
    EXPECT_EQ(deleted, n);
    EXPECT_EQ(f->entry(orphan).type, 'd');
    // The collected row's generation is raised from 0 to 1.
    EXPECT_EQ(f->entry(orphan).gen, 1);
}

// A reference past the table names an object the file does not have: null. It keeps nothing
// alive and ends nothing; the save names it.
TEST(GarbageCollect, AReferencePastTheTableIsNull) {
    PdfBuilder b;
    // Object 90 is past the table the builder writes, and object 3 is reachable from nothing.
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /Far 90 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.add(3, "<< /Unreached true >>");
    OpenFile src(b.finish("/Root 1 0 R"));
    ASSERT_EQ(src.loadError, nullptr);
    ASSERT_EQ(src->garbageCollect(), nullptr);
    // Rows read from the file that survive stay 'n', unlike the 'a' of objects added in memory.
    EXPECT_EQ(src->entry(1).type, 'n');
    EXPECT_EQ(src->entry(2).type, 'n');
    EXPECT_EQ(src->entry(3).type, 'd');
    // A negative object number also comes back as nullptr from sweepRef.
    EXPECT_EQ(src->sweepRef(Gf_ObjectR::newIndirect(-4, 0)), nullptr);
}

TEST(GarbageCollect, AnObjectThatDoesNotLoadIsKeptButNothingBelowIt) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /Broken 3 0 R /Old 5 1 R >>");
    b.add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.add(3, "<< /Child 4 0 R >>");
    b.add(4, "<< /OnlyBelowTheBrokenOne true >>");
    b.add(5, "<< /GenerationZero true /Child 6 0 R >>");
    b.add(6, "<< /BelowFive true >>");
    // Object 3's row points at object 2.
    std::map<int, std::string> rows;
    char row[32];
    // A cross-reference row is 20 bytes: a ten-digit offset, a five-digit generation, the type
    // letter, then space and newline. Here it carries object 2's offset.
    std::snprintf(row, sizeof row, "%010zu 00000 n \n", b.offsetOf(2));
    rows[3] = row;
    OpenFile src(b.finish("/Root 1 0 R", rows), false);
    ASSERT_EQ(src.loadError, nullptr);
    // Without the scan that would find object 3 where it is, it does not load.
    src->findsLostObjects = false;
    ASSERT_EQ(src->garbageCollect(), nullptr);
    // Object 3 is referenced, so its number is kept, but its body cannot be read, so nothing it
    // names is marked and object 4 goes.
    EXPECT_EQ(src->entry(3).type, 'n');
    EXPECT_EQ(src->entry(4).type, 'd');
    // A reference whose generation is off still keeps the number alive, with what it reaches.
    EXPECT_EQ(src->entry(5).type, 'n');
    EXPECT_EQ(src->entry(6).type, 'n');
}

// Type 'o' rows are objects held inside an object stream; after loadObjStmObjects each must have
// its obj cached.
TEST(GarbageCollect, LoadObjStmObjectsCachesEveryHeldObject) {
    auto f = savetest::openPath(testpaths::fixture("save/objstm.pdf"));
    ASSERT_TRUE(f);
    ASSERT_EQ(f->loadObjStmObjects(), nullptr);
    int held = 0;
    for (int n = 0; n < f->xrefCount(); ++n) {
        if (f->entry(n).type != 'o') continue;
        held++;
        EXPECT_TRUE(f->entry(n).obj) << n;
    }
    // More than three such rows shows the fixture really exercises object streams.
    EXPECT_GT(held, 3);
}

// ---------------------------------------------------------------------------------------------
// Remapping

TEST(RemapObject, ReferencesFollowTheMapAndTheRestIsSharedOrNull) {
    Pdf_RemapTable map;
    map.add(5, 0, 20, 0);
    map.add(6, 2, 21, 0);
    map.add(7, 0, 22, 3, true);  // held in an object stream: any generation
    map.add(6, 0, 23, 0);        // a second row for 6, other generation
    map.add(6, 2, 99, 0);        // never reached: the first match wins
    Gf_ObjectR src = parse("[5 0 R 5 1 R 6 2 R 6 0 R 7 9 R <</A 5 0 R/B[6 2 R[8 0 R]]/C(s)/D 8 0 R>> /Name 3 true]");
    Gf_ObjectR out;
    ASSERT_EQ(pdf_RemapObject(&out, src, map), nullptr);
    // Traced: 5 0 → 20 0; 5 1 has no row → null; 6 2 → 21 0 by the first match; 6 0 → 23 0; 7 9 →
    // 22 3 through the any-generation row; 8 0 has no row → null, nested or not.
    EXPECT_EQ(textOf(out), "[20 0 R null 21 0 R 23 0 R 22 3 R<</A 20 0 R/B[21 0 R[null]]/C(s)/D null>>/Name 3 true]");
    // Unmatched references become the null object, not empty handles.
    EXPECT_TRUE(out.getAt(1).isNullObject());
    EXPECT_TRUE(out.getAt(5).getItem("D").isNullObject());
    // Containers are new, leaves are the source's own.
    EXPECT_NE(out.get(), src.get());
    EXPECT_NE(out.getAt(5).get(), src.getAt(5).get());
    EXPECT_EQ(out.getAt(5).getItem("C").get(), src.getAt(5).getItem("C").get());
    EXPECT_EQ(out.getAt(6).get(), src.getAt(6).get());
    // The copy never writes into the source, whose references are all still the old ones.
    EXPECT_EQ(textOf(src), "[5 0 R 5 1 R 6 2 R 6 0 R 7 9 R<</A 5 0 R/B[6 2 R[8 0 R]]/C(s)/D 8 0 R>>/Name 3 true]");

    // Plain rows of four ints: every generation compared.
    const int rows[] = {5, 0, 20, 0, 7, 0, 22, 3};
    ASSERT_EQ(pdf_RemapObject(&out, parse("[5 0 R 7 0 R 7 9 R]"), rows, 2), nullptr);
    // With no any-generation flag, 7 9 R misses the 7 0 row and becomes null.
    EXPECT_EQ(textOf(out), "[20 0 R 22 3 R null]");
    // A bare reference with no row yields the null object itself.
    ASSERT_EQ(pdf_RemapObject(&out, parse("9 0 R"), rows, 2), nullptr);
    EXPECT_TRUE(out.isNullObject());
}

TEST(RemapObject, DeepNestingIsCopiedWithoutRecursion) {
    Gf_ObjectR top = Gf_ObjectR::newArray(1);
    Gf_ObjectR at = top;
    // Builds top plus 100000 nested one-element arrays, with the reference 1 0 R in the innermost.
    for (int i = 0; i < 100000; ++i) {
        Gf_ObjectR inner = Gf_ObjectR::newArray(1);
        at.pushItem(inner);
        at = inner;
    }
    at.pushItem(Gf_ObjectR::newIndirect(1, 0));
    const int rows[] = {1, 0, 2, 0};
    Gf_ObjectR out;
    ASSERT_EQ(pdf_RemapObject(&out, top, rows, 1), nullptr);
    // 100001 steps reach the innermost item: one per nested array, then one into the reference.
    for (int i = 0; i <= 100000; ++i) out = out.getAt(0);
    EXPECT_EQ(out.toObjNum(), 2);
    // Take the source apart from the bottom up: a deep release would recurse as well.
    for (Gf_ObjectR* chainTop : {&top}) {
        std::vector<Gf_ObjectR> keep;
        Gf_ObjectR cur = *chainTop;
        // Collects every array level from the top down.
        while (cur.isType(GF_ARRAY) && cur.arraySize() > 0) {
            keep.push_back(cur);
            cur = cur.getAt(0);
        }
        // Clears from the innermost outward, so each level is released with an empty item list and
        // no release has to walk the whole depth.
        for (auto it = keep.rbegin(); it != keep.rend(); ++it) it->array().items.clear();
    }
}

// ---------------------------------------------------------------------------------------------
// Transplant

TEST(Transplant, CopiesWhatThePagesReachUnderNewNumbers) {
    auto src = savetest::openPath(testpaths::fixture("save/letters.pdf"));
    ASSERT_TRUE(src);
    Gf_ObjectR roots = Gf_ObjectR::newArray(2);
    for (int i : {0, 2}) {
        Gf_ObjectR ref = pageRef(src.get(), i);
        // Without Parent the page does not reach the Pages node, whose Kids would pull every page
        // into the copy.
        src->resolve(ref).deleteItem("Parent");
        roots.pushItem(ref);
    }
    auto dst = emptyFile();
    // The destination already holds a catalog, so copied objects must get numbers at or above
    // before.
    store(dst.get(), parse("<</Type/Catalog>>"));
    int before = dst->xrefCount();
    Gf_ObjectR copied;
    ASSERT_EQ(dst->transplant(src.get(), roots, &copied), nullptr);
    // Two pages, two contents, one shared font.
    EXPECT_EQ(dst->xrefCount() - before, 5);
    ASSERT_EQ(copied.arraySize(), 2);
    Gf_ObjectR p1 = dst->resolve(copied.getAt(0));
    Gf_ObjectR p3 = dst->resolve(copied.getAt(1));
    ASSERT_TRUE(p1.isType(GF_DICT));
    EXPECT_GE(copied.getAt(0).toObjNum(), before);
    EXPECT_EQ(textOf(p1.getItem("MediaBox")), "[0 0 200 300]");
    EXPECT_EQ(textOf(p3.getItem("MediaBox")), "[0 0 240 320]");
    Gf_ObjectR f1 = p1.getItem("Resources").getItem("Font").getItem("F1");
    Gf_ObjectR f3 = p3.getItem("Resources").getItem("Font").getItem("F1");
    // Both pages name one source font, and it is copied once, so both F1 references land on the
    // same new number.
    EXPECT_EQ(f1.toObjNum(), f3.toObjNum());
    EXPECT_GE(f1.toObjNum(), before);
    EXPECT_EQ(savetest::loaded(dst.get(), p3.getItem("Contents").toObjNum()), "BT /F1 12 Tf 20 20 Td (letter 3) Tj ET");
    // Copied objects enter the destination as in-memory additions, type 'a'.
    EXPECT_EQ(dst->entry(p3.getItem("Contents").toObjNum()).type, 'a');
    // The source keeps its own numbers.
    EXPECT_EQ(src->resolve(pageRef(src.get(), 2)).getItem("Contents").toObjNum(), 15);
}

TEST(Transplant, EncryptedStreamsArriveDecryptedWithTheirPlainLength) {
    // The fixture is encrypted and is opened with the user password "user".
    auto src = savetest::openPath(testpaths::fixture("save/aes.pdf"), "user");
    ASSERT_TRUE(src);
    Gf_ObjectR ref = pageRef(src.get(), 1);
    src->resolve(ref).deleteItem("Parent");
    Gf_ObjectR roots = Gf_ObjectR::newArray(1);
    roots.pushItem(ref);
    auto dst = emptyFile();
    int cat = store(dst.get(), parse("<</Type/Catalog>>"));
    Gf_ObjectR copied;
    ASSERT_EQ(dst->transplant(src.get(), roots, &copied), nullptr);
    Gf_ObjectR page = dst->resolve(copied.getAt(0));
    int contents = page.getItem("Contents").toObjNum();
    std::string raw = savetest::loaded(dst.get(), contents, false);
    // The copied stream's Length must equal the bytes the destination holds for it.
    EXPECT_EQ(dst->resolve(page.getItem("Contents")).getItem("Length").toInt(), static_cast<int>(raw.size()));
    EXPECT_EQ(savetest::loaded(dst.get(), contents), "BT /F1 12 Tf 20 20 Td (letter 2) Tj ET");

    // Saved as a plain file, it reads back and checks clean.
    Gf_ObjectR pages = parse("<</Type/Pages/Count 1>>");
    Gf_ObjectR kids = Gf_ObjectR::newArray(1);
    kids.pushItem(copied.getAt(0));
    pages.putItem("Kids", kids);
    int pn = store(dst.get(), pages);
    page.putItem("Parent", Gf_ObjectR::newIndirect(pn, 0));
    dst->resolve(Gf_ObjectR::newIndirect(cat, 0)).putItem("Pages", Gf_ObjectR::newIndirect(pn, 0));
    Gf_ObjectR trailer = Gf_ObjectR::newDict();
    trailer.putItem("Root", Gf_ObjectR::newIndirect(cat, 0));
    dst->setTrailer(trailer);
    ASSERT_EQ(dst->garbageCollect(), nullptr);
    std::string path = testpaths::tempDir() + "/copied.pdf";
    ASSERT_EQ(dst->save(path.c_str(), 0), nullptr);
    auto back = savetest::openPath(path);
    ASSERT_TRUE(back);
    // The saved copy carries no encryption.
    EXPECT_FALSE(back->crypt);
    EXPECT_EQ(savetest::loaded(back.get(), contents), "BT /F1 12 Tf 20 20 Td (letter 2) Tj ET");
    // The external check runs only when qpdf is installed; a nonzero exit fails the test with its
    // report.
    if (savetest::haveTool("qpdf")) {
        std::string report;
        EXPECT_EQ(savetest::run("qpdf --check '" + path + "' 2>&1", &report), 0) << report;
    }
}

TEST(Transplant, DanglingReferencesBecomeNullAndHeldObjectsMatchByNumber) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Free 4 0 R /WrongGen 5 3 R /Good 5 0 R >>");
    b.add(5, "<< /Five true >>");
    OpenFile src(b.finish("/Root 1 0 R"));
    ASSERT_EQ(src.loadError, nullptr);
    // Object 4 was never written, so its row is free.
    ASSERT_EQ(src->entry(4).type, 'f');
    Gf_ObjectR roots = Gf_ObjectR::newArray(1);
    roots.pushItem(Gf_ObjectR::newIndirect(3, 0));
    auto dst = emptyFile();
    Gf_ObjectR copied;
    ASSERT_EQ(dst->transplant(src.file.get(), roots, &copied), nullptr);
    Gf_ObjectR page = dst->resolve(copied.getAt(0));
    // A free target and a generation that does not match both copy as null, while 5 0 R copies
    // object 5.
    EXPECT_TRUE(page.getItem("Free").isNullObject());
    EXPECT_TRUE(page.getItem("WrongGen").isNullObject());
    EXPECT_TRUE(dst->resolve(page.getItem("Good")).getItem("Five").toBool());
    // Only the page and object 5 were copied.
    EXPECT_EQ(dst->xrefCount(), 3);

    // An object of an object stream has no generation of its own: references to it match by
    // number.
    auto held = savetest::openPath(testpaths::fixture("save/objstm.pdf"));
    ASSERT_TRUE(held);
    Gf_ObjectR ref = pageRef(held.get(), 4);
    ASSERT_EQ(held->entry(ref.toObjNum()).type, 'o');
    held->resolve(ref).deleteItem("Parent");
    Gf_ObjectR heldRoots = Gf_ObjectR::newArray(1);
    // The root's generation 3 matches no row, yet the copy succeeds because the row is of type
    // 'o'.
    heldRoots.pushItem(Gf_ObjectR::newIndirect(ref.toObjNum(), 3));
    auto dst2 = emptyFile();
    ASSERT_EQ(dst2->transplant(held.get(), heldRoots, &copied), nullptr);
    Gf_ObjectR p = dst2->resolve(copied.getAt(0));
    ASSERT_TRUE(p.isType(GF_DICT));
    EXPECT_EQ(textOf(p.getItem("MediaBox")), "[0 0 280 340]");
    EXPECT_TRUE(dst2->resolve(p.getItem("Resources").getItem("Font").getItem("F1")).isType(GF_DICT));
}

TEST(Transplant, AReferencePastTheSourceTableIsCopiedAsNull) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Far 700 0 R /Near 1 0 R >>");
    OpenFile src(b.finish("/Root 1 0 R"));
    ASSERT_EQ(src.loadError, nullptr);
    Gf_ObjectR roots = Gf_ObjectR::newArray(1);
    roots.pushItem(Gf_ObjectR::newIndirect(3, 0));
    auto dst = emptyFile();
    Gf_ObjectR copied;
    ASSERT_EQ(dst->transplant(src.file.get(), roots, &copied), nullptr);
    Gf_ObjectR page = dst->resolve(copied.getAt(0));
    ASSERT_TRUE(page.isType(GF_DICT));
    // Object 700 is past the source table, so Far is not copied as a reference.
    EXPECT_FALSE(page.getItem("Far").isType(GF_INDIRECT));
    // Near reaches the catalog, which is copied and resolves to a dictionary in the destination.
    EXPECT_TRUE(dst->resolve(page.getItem("Near")).isType(GF_DICT));
}
