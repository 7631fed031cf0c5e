// Importing page ranges from other documents, rebuilding the page tree, joining outlines.
#include <gtest/gtest.h>

#include <set>

#include "document/document.h"
#include "file_fixture.h"
#include "objects/serialize.h"
#include "save_support.h"

using filetest::PdfBuilder;

namespace {

// Fixtures for these tests live in the "save/" subdirectory of the shared fixture folder, so
// callers pass only the bare file name.
std::string fixturePath(const char* name) { return testpaths::fixture(std::string("save/") + name); }

// Each test holds a Doc through a unique_ptr, so the struct never moves and the address of bytes
// handed to load stays where load was given it.
struct Doc {
    Pdf_Document doc;
    std::string bytes;  // kept alive for documents loaded from memory
};

// Load failures are reported through EXPECT, so the test goes on with whatever was loaded. The
// page tree is loaded only when the file itself loaded, which leaves pageRefs empty after a failed
// load.
std::unique_ptr<Doc> loadPath(const std::string& path, const char* password = "") {
    std::unique_ptr<Doc> d(new Doc());
    Gf_Error* e = d->doc.load(path.c_str(), -1, password);
    EXPECT_EQ(e, nullptr) << path << ": " << (e ? e->message : "");
    if (!e) {
        e = d->doc.loadPageTree();
        EXPECT_EQ(e, nullptr) << (e ? e->message : "");
    }
    return d;
}

// The bytes are copied into the Doc first and the document is loaded from that copy, so the
// caller's string can go away. No page tree is loaded here, so callers that need pageRefs call
// loadPageTree themselves.
std::unique_ptr<Doc> loadBytes(const std::string& bytes) {
    std::unique_ptr<Doc> d(new Doc());
    d->bytes = bytes;
    Gf_Error* e = d->doc.load(d->bytes.data(), static_cast<int>(d->bytes.size()), "");
    EXPECT_EQ(e, nullptr) << (e ? e->message : "");
    return d;
}

// Returns a fresh empty document, which most tests use as the import target.
std::unique_ptr<Doc> created() {
    std::unique_ptr<Doc> d(new Doc());
    Gf_Error* e = d->doc.create();
    EXPECT_EQ(e, nullptr);
    return d;
}

// The text each page of the page-reference list shows ("letter 3" for the page that draws
// "(letter 3) Tj").
std::vector<std::string> pageTexts(Pdf_Document& doc) {
    // The page list is collected again before it is walked, so the texts follow the current page
    // tree rather than a stale pageRefs.
    std::vector<std::string> out;
    Pdf_File* f = doc.file.get();
    EXPECT_EQ(doc.collectPageRefs(), nullptr);
    for (const auto& ref : doc.pageRefs.array().items) {
        Gf_ObjectR contents = f->resolve(ref).getItem("Contents");
        std::string data = savetest::loaded(f, contents.toObjNum());
        // Keeps the text between the first '(' and the first ')', or the whole stream when there
        // is no '('. For "BT (letter 1) Tj ET", open is 3 and close is 12, so substr(4, 8) gives
        // "letter 1".
        size_t open = data.find('('), close = data.find(')');
        out.push_back(open == std::string::npos ? data : data.substr(open + 1, close - open - 1));
    }
    return out;
}

// For example, letters({3, 4}) gives {"letter 3", "letter 4"}, the texts that pageTexts reports
// for those pages of letters.pdf.
std::vector<std::string> letters(std::initializer_list<int> numbers) {
    std::vector<std::string> out;
    for (int n : numbers) out.push_back("letter " + std::to_string(n));
    return out;
}

// Two passes: a call with a null buffer and size 0 returns the length needed. The second call
// prints into n + 1 bytes to leave room for the terminator, and the resize then drops it.
std::string textOf(const Gf_ObjectR& o) {
    int n = gf_SprintObject(nullptr, 0, o, true);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    gf_SprintObject(&s[0], n + 1, o, true);
    s.resize(static_cast<size_t>(n));
    return s;
}

}  // namespace

TEST(ImportPages, RangesAreNormalisedAndWalkedInEitherDirection) {
    // Ranges are zero-based over the five pages of letters.pdf. The table expects -1 as last to
    // mean the final page, -1 as first (with a real last) to mean the first page, and both -1 to
    // import nothing. Out-of-range indices are clamped (99 to 4, -7 to 0), and a first above last
    // walks backwards.
    struct Case {
        int first, last;
        std::vector<std::string> pages;
    } cases[] = {
        {-1, -1, {}},
        {2, -1, letters({3, 4, 5})},
        {-1, 2, letters({1, 2, 3})},
        {0, 99, letters({1, 2, 3, 4, 5})},
        {4, 1, letters({5, 4, 3, 2})},
        {3, 3, letters({4})},
        {99, -1, letters({5})},
        {-7, 0, letters({1})},
    };
    // Each case loads its own source and target. Importing changes the source's pages, so sharing
    // them would let one case affect the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
        auto src = loadPath(fixturePath("letters.pdf"));
        auto dst = created();
        ASSERT_EQ(dst->doc.importPages(&src->doc, c.first, c.last), nullptr);
        EXPECT_EQ(pageTexts(dst->doc), c.pages);
    }
}

TEST(ImportPages, SameSourceTwiceIsCopiedTwiceAndSourcePagesLoseTheirTies) {
    // Page 3 carries the keys that tie it to its source file (Parent, B, PieceInfo, Metadata,
    // Tabs) plus a harmless Keep entry. Objects 5, 6 and 7 are reachable only through those keys.
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 100 100] >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /B [5 0 R] /PieceInfo << /X 1 >> /Metadata 6 0 R"
             " /Tabs /S /Resources << >> /Keep (me) >>");
    // The Length of 19 is the byte count of "BT (letter 1) Tj ET".
    b.addStream(4, "<< /Length 19 >>", "BT (letter 1) Tj ET");
    b.add(5, "<< /T 7 0 R >>");
    b.addStream(6, "<< /Type /Metadata /Length 3 >>", "xml");
    b.add(7, "<< /Type /Thread >>");
    auto src = loadBytes(b.finish("/Root 1 0 R"));
    auto dst = created();
    ASSERT_EQ(dst->doc.importPages(&src->doc, 0, 0), nullptr);
    // The same page is imported twice, and the check below expects two distinct objects in the
    // target rather than one shared copy.
    ASSERT_EQ(dst->doc.importPages(&src->doc, 0, 0), nullptr);
    ASSERT_EQ(dst->doc.pageRefs.arraySize(), 2);
    EXPECT_NE(dst->doc.pageRefs.getAt(0).toObjNum(), dst->doc.pageRefs.getAt(1).toObjNum());
    EXPECT_EQ(pageTexts(dst->doc), letters({1, 1}));

    Gf_ObjectR page;
    // The object is read again from the source file, so the checks see page 3 as the imports left
    // it.
    ASSERT_EQ(src->doc.file->loadObject(3, 0, page), nullptr);
    for (const char* key : {"Parent", "B", "PieceInfo", "Metadata", "Tabs"}) EXPECT_FALSE(page.getItem(key)) << key;
    // Keys outside the removed set stay on the source page.
    EXPECT_TRUE(page.getItem("Keep"));
    // What only those keys reached was not copied: page, content, and the MediaBox inherited.
    Gf_ObjectR copy = dst->doc.file->resolve(dst->doc.pageRefs.getAt(0));
    // The copy has no Parent, since no tree has been rebuilt yet. It gains the MediaBox held by
    // the source's Pages node, and nothing reached only through B or Metadata appears.
    EXPECT_EQ(textOf(copy), "<</Contents " + textOf(copy.getItem("Contents")) +
                                "/Keep(me)/MediaBox[0 0 100 100]/Resources<<>>/Type/Page>>");
}

// In inherit.pdf the three pages take MediaBox, CropBox, Rotate and Resources from different
// ancestors. The want table gives what each copy must hold once those attributes are written onto
// the page itself.
TEST(ImportPages, InheritedAttributesComeAlongFromTheNearestAncestor) {
    auto src = loadPath(fixturePath("inherit.pdf"));
    auto dst = created();
    ASSERT_EQ(dst->doc.importPages(&src->doc, 0, -1), nullptr);
    ASSERT_EQ(dst->doc.pageRefs.arraySize(), 3);
    Pdf_File* f = dst->doc.file.get();
    struct Want {
        const char* mediaBox;
        const char* cropBox;
        int rotate;
    } want[] = {{"[0 0 300 400]", nullptr, 90}, {"[0 0 300 400]", "[10 10 250 350]", 90}, {"[0 0 500 600]", "[10 10 250 350]", 0}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Gf_ObjectR page = f->resolve(dst->doc.pageRefs.getAt(static_cast<unsigned>(i)));
        EXPECT_EQ(textOf(page.getItem("MediaBox")), want[i].mediaBox);
        if (want[i].cropBox) EXPECT_EQ(textOf(page.getItem("CropBox")), want[i].cropBox);
        else EXPECT_FALSE(page.getItem("CropBox"));
        EXPECT_EQ(page.getItem("Rotate").toInt(), want[i].rotate);
        // Resources and Font may each be references, so every level is resolved before F1 is
        // looked up.
        Gf_ObjectR font = f->resolve(f->resolve(page.getItem("Resources")).getItem("Font")).getItem("F1");
        EXPECT_EQ(filetest::name(f->resolve(font), "BaseFont"), "Helvetica");
    }
    EXPECT_EQ(pageTexts(dst->doc), (std::vector<std::string>{"inherit 1", "inherit 2", "inherit 3"}));
}

TEST(ImportPages, APageThatCannotBeFoundFailsBeforeAnythingChanges) {
    // Kids names object 9, which the file never defines, so the third page of the range cannot be
    // found.
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 9 0 R] /Count 3 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /Tabs /R >>");
    b.add(4, "<< /Type /Page /Parent 2 0 R >>");
    auto src = loadBytes(b.finish("/Root 1 0 R"));
    auto dst = created();
    int before = dst->doc.file->xrefCount();
    // The import fails on the third page. The checks below show the first two pages were not
    // stripped or copied, so the pages are looked up before anything is changed.
    Gf_Error* e = dst->doc.importPages(&src->doc, 0, 2);
    ASSERT_NE(e, nullptr);
    // rfind(prefix, 0) == 0 is a starts-with test on the message.
    EXPECT_EQ(std::string(e->message).rfind("Syntax Error", 0), 0u) << e->message;
    Gf_ObjectR page;
    ASSERT_EQ(src->doc.file->loadObject(3, 0, page), nullptr);
    EXPECT_TRUE(page.getItem("Parent"));
    EXPECT_TRUE(page.getItem("Tabs"));
    EXPECT_EQ(dst->doc.file->xrefCount(), before);
    EXPECT_EQ(dst->doc.pageRefs.arraySize(), 0);
}

TEST(RebuildPageTree, OneFlatPagesNodeAndACatalogWithoutMetadata) {
    auto src = loadPath(fixturePath("inherit.pdf"));
    auto dst = created();
    // The catalog is given a Metadata entry so the test can check that rebuilding drops it.
    dst->doc.root.putItem("Metadata", Gf_ObjectR::newIndirect(1, 0));
    ASSERT_EQ(dst->doc.importPages(&src->doc, 0, -1), nullptr);
    ASSERT_EQ(dst->doc.rebuildPageTree(), nullptr);
    // Imports and rebuilds take turns, as a merge does. 3 pages and then 1 more give a Count of 4.
    ASSERT_EQ(dst->doc.importPages(&src->doc, 1, 1), nullptr);
    ASSERT_EQ(dst->doc.rebuildPageTree(), nullptr);
    Pdf_File* f = dst->doc.file.get();
    Gf_ObjectR catalog = f->resolve(f->getTrailer().getItem("Root"));
    EXPECT_FALSE(catalog.getItem("Metadata"));
    Gf_ObjectR pagesRef = catalog.getItem("Pages");
    Gf_ObjectR pages = f->resolve(pagesRef);
    EXPECT_EQ(pages.getItem("Count").toInt(), 4);
    // Comparing raw pointers shows Kids is the very array held in pageRefs, not a copy of it.
    EXPECT_EQ(pages.getItem("Kids").get(), dst->doc.pageRefs.get());
    for (const auto& ref : dst->doc.pageRefs.array().items)
        EXPECT_EQ(f->resolve(ref).getItem("Parent").toObjNum(), pagesRef.toObjNum());

    // Saved, the earlier Pages node is gone and the file reads back with four pages.
    std::string path = testpaths::tempDir() + "/rebuilt.pdf";
    ASSERT_EQ(dst->doc.save(path.c_str(), 0), nullptr);
    std::string bytes = testpaths::readFile(path);
    // Looking for a second "/Type/Pages" from first + 1 must fail, so only one Pages node survives
    // the save.
    size_t first = bytes.find("/Type/Pages");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(bytes.find("/Type/Pages", first + 1), std::string::npos);
    auto back = loadPath(path);
    EXPECT_EQ(back->doc.getPageCount(), 4);
    EXPECT_EQ(pageTexts(back->doc), (std::vector<std::string>{"inherit 1", "inherit 2", "inherit 3", "inherit 2"}));
}

// After a rebuild, page 3 keeps the CropBox it inherited alongside its own MediaBox, and page 1
// keeps its inherited Resources.
TEST(RebuildPageTree, LoadedPagesKeepWhatTheyInheritedAndADirectRootGetsACatalog) {
    // A loaded document rebuilt as it stands (as Create PDF does).
    auto doc = loadPath(fixturePath("inherit.pdf"));
    ASSERT_EQ(doc->doc.rebuildPageTree(), nullptr);
    Pdf_File* f = doc->doc.file.get();
    Gf_ObjectR page3 = f->resolve(doc->doc.pageRefs.getAt(2));
    EXPECT_EQ(textOf(page3.getItem("CropBox")), "[10 10 250 350]");
    EXPECT_EQ(textOf(page3.getItem("MediaBox")), "[0 0 500 600]");
    EXPECT_TRUE(f->resolve(doc->doc.pageRefs.getAt(0)).getItem("Resources"));

    // The trailer's Root is not a reference: a new catalog object takes its place.
    auto direct = created();
    auto src = loadPath(fixturePath("letters.pdf"));
    ASSERT_EQ(direct->doc.importPages(&src->doc, 0, 1), nullptr);
    // The trailer's Root is replaced with the catalog dictionary itself instead of a reference.
    direct->doc.file->getTrailer().putItem("Root", direct->doc.root);
    int before = direct->doc.file->xrefCount();
    ASSERT_EQ(direct->doc.rebuildPageTree(), nullptr);
    Gf_ObjectR rootRef = direct->doc.file->getTrailer().getItem("Root");
    ASSERT_TRUE(rootRef.isType(GF_INDIRECT));
    // The new catalog's number is at least the count taken before the rebuild, so it is a newly
    // allocated object.
    EXPECT_GE(rootRef.toObjNum(), before);
    Gf_ObjectR catalog = direct->doc.file->resolve(rootRef);
    EXPECT_EQ(filetest::name(catalog, "Type"), "Catalog");
    EXPECT_TRUE(catalog.getItem("Pages").isType(GF_INDIRECT));
}

TEST(RebuildPageTree, AnEntryThatIsNoPageFailsBeforeAnythingChanges) {
    auto src = loadPath(fixturePath("letters.pdf"));
    auto dst = created();
    ASSERT_EQ(dst->doc.importPages(&src->doc, 0, 1), nullptr);
    // The first imported page is held so the test can check afterwards that no Parent was written
    // to it.
    Gf_ObjectR keep = dst->doc.file->resolve(dst->doc.pageRefs.getAt(0));
    ASSERT_FALSE(keep.getItem("Parent"));
    // A number (not a reference), then a reference to a number object.
    int n = 0, g = 0;
    // Objects are stored in two steps: allocobj reserves a number and generation, and updateObject
    // puts the value there.
    ASSERT_EQ(dst->doc.file->allocobj(&n, &g), nullptr);
    ASSERT_EQ(dst->doc.file->updateObject(n, g, Gf_ObjectR::newInt(3)), nullptr);
    // Each bad entry is pushed, the rebuild must fail without writing a Parent or allocating an
    // object, and pop_back then restores the list for the next entry.
    for (Gf_ObjectR bad : {Gf_ObjectR::newInt(7), Gf_ObjectR::newIndirect(n, g)}) {
        dst->doc.pageRefs.pushItem(bad);
        int count = dst->doc.file->xrefCount();
        Gf_Error* e = dst->doc.rebuildPageTree();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(std::string(e->message).rfind("Syntax Error", 0), 0u) << e->message;
        EXPECT_FALSE(keep.getItem("Parent"));
        EXPECT_EQ(dst->doc.file->xrefCount(), count);
        dst->doc.pageRefs.array().items.pop_back();
    }
}

TEST(RelinkOutline, TwoOutlinesBecomeOneChain) {
    auto d = created();
    Pdf_File* f = d->doc.file.get();
    // Stores a value as a new object and returns a reference to it.
    auto store = [&](const Gf_ObjectR& o) {
        int num = 0, gen = 0;
        EXPECT_EQ(f->allocobj(&num, &gen), nullptr);
        EXPECT_EQ(f->updateObject(num, gen, o), nullptr);
        return Gf_ObjectR::newIndirect(num, gen);
    };
    // Two outlines: items a1 a2 a3 and b1 b2.
    auto outline = [&](int items, int count) {
        std::vector<Gf_ObjectR> refs;
        for (int i = 0; i < items; ++i) refs.push_back(store(Gf_ObjectR::newDict(2)));
        for (int i = 0; i < items; ++i) {
            Gf_ObjectR item = f->resolve(refs[static_cast<size_t>(i)]);
            if (i + 1 < items) item.putItem("Next", refs[static_cast<size_t>(i) + 1]);
            if (i > 0) item.putItem("Prev", refs[static_cast<size_t>(i) - 1]);
        }
        Gf_ObjectR o = Gf_ObjectR::newDict(4);
        o.putItem("First", refs.front());
        o.putItem("Last", refs.back());
        o.putItem("Count", Gf_ObjectR::newInt(count));
        return std::make_pair(o, refs);
    };
    auto a = outline(3, 3), b = outline(2, 2);
    Gf_ObjectR roots = Gf_ObjectR::newArray(2);
    // The first outline is pushed as a direct dictionary and the second as a reference, so both
    // forms are accepted.
    roots.pushItem(a.first);
    roots.pushItem(store(b.first));
    int num = -1, gen = -1;
    // The number and generation of the new joined outline come back through num and gen.
    ASSERT_EQ(relinkOutline(f, roots, &num, &gen), nullptr);
    Gf_ObjectR joined = f->resolve(Gf_ObjectR::newIndirect(num, gen));
    EXPECT_EQ(filetest::name(joined, "Type"), "Outlines");
    EXPECT_EQ(joined.getItem("First").toObjNum(), a.second.front().toObjNum());
    EXPECT_EQ(joined.getItem("Last").toObjNum(), b.second.back().toObjNum());
    // Count adds the parts: 3 items plus 2 items makes 5.
    EXPECT_EQ(joined.getItem("Count").toInt(), 5);
    // Walking Next from the first item meets all five, each with the new Parent.
    std::vector<int> walked;
    // The walk ends at the last item, whose Next is absent and so is not a reference.
    for (Gf_ObjectR at = joined.getItem("First"); at.isType(GF_INDIRECT); at = f->resolve(at).getItem("Next")) {
        walked.push_back(at.toObjNum());
        EXPECT_EQ(f->resolve(at).getItem("Parent").toObjNum(), num);
    }
    EXPECT_EQ(walked.size(), 5u);
    // The join links the chains: the first item of b now points back to the last item of a.
    EXPECT_EQ(f->resolve(b.second.front()).getItem("Prev").toObjNum(), a.second.back().toObjNum());

    // Nothing to join: nothing written.
    int untouched = 77;
    // A null object and an empty array are both "nothing to join". Neither fails, and the 77 in
    // the outputs shows nothing was written to them.
    EXPECT_EQ(relinkOutline(f, Gf_ObjectR(), &untouched, &untouched), nullptr);
    EXPECT_EQ(relinkOutline(f, Gf_ObjectR::newArray(1), &untouched, &untouched), nullptr);
    EXPECT_EQ(untouched, 77);

    // A root with no First entry is an error, and the error records the function that raised it.
    Gf_ObjectR noFirst = Gf_ObjectR::newArray(1);
    noFirst.pushItem(Gf_ObjectR::newDict(1));
    Gf_Error* e = relinkOutline(f, noFirst, &num, &gen);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->message, "Syntax Error: : there's no First in outline");
    EXPECT_STREQ(e->function, "relinkOutline");
}

TEST(RebuildPageTree, OutlineRootsAreJoinedIntoTheCatalog) {
    auto src = loadPath(fixturePath("letters.pdf"));
    auto d = created();
    // One page is imported so the rebuild has a page tree to write the catalog for.
    ASSERT_EQ(d->doc.importPages(&src->doc, 0, 0), nullptr);
    Pdf_File* f = d->doc.file.get();
    int num = 0, gen = 0;
    ASSERT_EQ(f->allocobj(&num, &gen), nullptr);
    ASSERT_EQ(f->updateObject(num, gen, Gf_ObjectR::newDict(1)), nullptr);
    Gf_ObjectR outline = Gf_ObjectR::newDict(3);
    outline.putItem("First", Gf_ObjectR::newIndirect(num, gen));
    outline.putItem("Last", Gf_ObjectR::newIndirect(num, gen));
    outline.putItem("Count", Gf_ObjectR::newInt(1));
    // The outline is only queued in outlineRoots; rebuildPageTree joins it into the catalog's
    // Outlines entry.
    d->doc.outlineRoots.pushItem(outline);
    ASSERT_EQ(d->doc.rebuildPageTree(), nullptr);
    Gf_ObjectR catalog = f->resolve(f->getTrailer().getItem("Root"));
    Gf_ObjectR joined = f->resolve(catalog.getItem("Outlines"));
    EXPECT_EQ(joined.getItem("First").toObjNum(), num);
    EXPECT_EQ(joined.getItem("Count").toInt(), 1);
}

TEST(ImportPages, EncryptedSourcesMergeIntoAPlainFile) {
    // Both sources open with the user password. Pages 1..2 of one and 4 to the end of the other
    // give letters 2, 3 and 5.
    auto aes = loadPath(fixturePath("aes.pdf"), "user");
    auto rc4 = loadPath(fixturePath("rc4.pdf"), "user");
    auto dst = created();
    ASSERT_EQ(dst->doc.importPages(&aes->doc, 1, 2), nullptr);
    ASSERT_EQ(dst->doc.rebuildPageTree(), nullptr);
    ASSERT_EQ(dst->doc.importPages(&rc4->doc, 4, -1), nullptr);
    ASSERT_EQ(dst->doc.rebuildPageTree(), nullptr);
    // The sources are closed before saving, so the saved file must be written entirely from what
    // the target holds.
    aes->doc.close();
    rc4->doc.close();
    std::string path = testpaths::tempDir() + "/merged.pdf";
    ASSERT_EQ(dst->doc.save(path.c_str(), 0), nullptr);
    auto back = loadPath(path);
    // The merged output is expected to be unencrypted, with no crypt set on the reloaded file.
    EXPECT_FALSE(back->doc.file->crypt);
    EXPECT_EQ(pageTexts(back->doc), letters({2, 3, 5}));
    // The structural check runs only where the qpdf tool is installed, and its output is shown if
    // the check fails.
    if (savetest::haveTool("qpdf")) {
        std::string report;
        EXPECT_EQ(savetest::run("qpdf --check '" + path + "' 2>&1", &report), 0) << report;
    }
}

// Source after source imported and rebuilt (as a merge does): the Pages node of the first rebuild
// is kept and only the pages added since are visited, so the merged file has one node and no free
// rows left by discarded ones. A list that is no longer the node's Kids gets a new node.
TEST(RebuildPageTree, RepeatedRebuildsKeepOneNode) {
    auto src = loadPath(fixturePath("letters.pdf"));
    auto dst = created();
    Pdf_File* f = dst->doc.file.get();
    Gf_ObjectR nodeRef;
    int expected = 0;
    // Round r imports pages r..r+1, so the rounds add (1,2), (2,3), (3,4) and (4,5), and the page
    // count grows by 2 each time.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        int before = f->xrefCount();
        ASSERT_EQ(dst->doc.importPages(&src->doc, round, round + 1), nullptr);
        // Objects created by the import alone, so the next check can tell whether the rebuild
        // allocated anything.
        int imported = f->xrefCount() - before;
        ASSERT_EQ(dst->doc.rebuildPageTree(), nullptr);
        // Only the first rebuild allocates a node.
        EXPECT_EQ(f->xrefCount(), before + imported + (round == 0 ? 1 : 0));
        expected += 2;
        Gf_ObjectR ref = f->resolve(f->getTrailer().getItem("Root")).getItem("Pages");
        if (round == 0) nodeRef = ref;
        // Every round must report the node created in round 0.
        EXPECT_EQ(ref.toObjNum(), nodeRef.toObjNum());
        Gf_ObjectR node = f->resolve(ref);
        EXPECT_EQ(node.getItem("Count").toInt(), expected);
        for (const auto& page : dst->doc.pageRefs.array().items)
            EXPECT_EQ(f->resolve(page).getItem("Parent").toObjNum(), nodeRef.toObjNum());
    }
    EXPECT_EQ(pageTexts(dst->doc), letters({1, 2, 2, 3, 3, 4, 4, 5}));

    // Saved, the table has no free row but entry 0.
    std::string path = testpaths::tempDir() + "/merged.pdf";
    ASSERT_EQ(dst->doc.save(path.c_str(), 0), nullptr);
    std::string bytes = testpaths::readFile(path);
    size_t xref = bytes.rfind("\nxref\n");
    ASSERT_NE(xref, std::string::npos);
    size_t firstFree = bytes.find(" f \n", xref);
    // Entry 0 is "0000000000 65535 f \n". Its " f \n" starts 16 bytes in (10 digits, a space, 5
    // digits), so the first free row found must be entry 0.
    EXPECT_EQ(firstFree, bytes.find("0000000000 65535 f \n", xref) + 16);
    // No second free row may follow it.
    EXPECT_EQ(bytes.find(" f \n", firstFree + 1), std::string::npos);
    auto back = loadPath(path);
    EXPECT_EQ(back->doc.getPageCount(), 8);
    ASSERT_EQ(back->doc.collectPageRefs(), nullptr);
    EXPECT_EQ(pageTexts(back->doc), letters({1, 2, 2, 3, 3, 4, 4, 5}));

    // A loaded document's list is another array: its rebuild starts a node of its own, and a
    // second rebuild with nothing added keeps it.
    int count = back->doc.file->xrefCount();
    ASSERT_EQ(back->doc.rebuildPageTree(), nullptr);
    EXPECT_EQ(back->doc.file->xrefCount(), count + 1);
    ASSERT_EQ(back->doc.rebuildPageTree(), nullptr);
    EXPECT_EQ(back->doc.file->xrefCount(), count + 1);
}

// The groups that imported pages use join the target's optional content with the state their
// source's default configuration gave them; a target whose configuration hides every group
// unless named gets the shown ones named. Groups are listed once per object of the target: a
// group two pages use once, a group imported again once more (its own copy).
TEST(ImportPages, LayersOfImportedPagesKeepTheirState) {
    PdfBuilder s;
    // The source lists group 5 twice, hides 5 and 7 by default, and has an Order. Page 3 uses
    // groups 5 and 6, page 4 uses only 5, and group 7 is used by no page.
    s.add(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R 7 0 R 5 0 R] "
             "/D << /OFF [5 0 R 7 0 R] /Order [5 0 R] >> >> >>");
    s.add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 100 100] >>");
    s.add(3, "<< /Type /Page /Parent 2 0 R /Resources << /Properties << /A 5 0 R /B 6 0 R >> >> >>");
    s.add(4, "<< /Type /Page /Parent 2 0 R /Resources << /Properties << /A 5 0 R >> >> >>");
    s.add(5, "<< /Type /OCG /Name (off) >>");
    s.add(6, "<< /Type /OCG /Name (on) >>");
    s.add(7, "<< /Type /OCG /Name (unused) >>");
    auto src = loadBytes(s.finish("/Root 1 0 R"));

    PdfBuilder t;
    // The target's default configuration hides every group except those named in ON, and only its
    // own group 5 is named there.
    t.add(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties 4 0 R >>");
    t.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 100 100] >>");
    t.add(3, "<< /Type /Page /Parent 2 0 R /Resources << /Properties << /T 5 0 R >> >> >>");
    t.add(4, "<< /OCGs [5 0 R] /D 6 0 R >>");
    t.add(5, "<< /Type /OCG /Name (target) >>");
    t.add(6, "<< /BaseState /OFF /ON [5 0 R] >>");
    auto dst = loadBytes(t.finish("/Root 1 0 R"));
    ASSERT_EQ(dst->doc.loadPageTree(), nullptr);
    ASSERT_EQ(dst->doc.importPages(&src->doc, 0, -1), nullptr);
    // Page 2 is imported a second time, and its group gets its own copy, which accounts for the
    // second "(off)" expected below.
    ASSERT_EQ(dst->doc.importPages(&src->doc, 1, 1), nullptr);
    ASSERT_EQ(dst->doc.rebuildPageTree(), nullptr);
    std::string path = testpaths::tempDir() + "/layers.pdf";
    ASSERT_EQ(dst->doc.save(path.c_str(), 0), nullptr);

    auto back = loadPath(path);
    Pdf_File* f = back->doc.file.get();
    Gf_ObjectR props = f->resolve(f->resolve(f->getTrailer().getItem("Root")).getItem("OCProperties"));
    // Returns the Name of each group in a list, and fails the test if one object appears twice.
    auto names = [&f](const Gf_ObjectR& list) {
        std::vector<std::string> out;
        std::set<int> objects;
        for (const auto& ref : f->resolve(list).array().items) {
            EXPECT_TRUE(objects.insert(ref.toObjNum()).second) << "listed twice: " << ref.toObjNum();
            out.push_back(textOf(f->resolve(ref).getItem("Name")));
        }
        return out;
    };
    // The unused group is absent; the target's group comes first, then the imported ones in order.
    EXPECT_EQ(names(props.getItem("OCGs")), (std::vector<std::string>{"(target)", "(off)", "(on)", "(off)"}));
    Gf_ObjectR config = f->resolve(props.getItem("D"));
    EXPECT_EQ(textOf(config.getItem("BaseState")), "/OFF");
    // With BaseState OFF, the visible imported group "on" is named in ON, and the hidden ones stay
    // hidden with no OFF list needed.
    EXPECT_EQ(names(config.getItem("ON")), (std::vector<std::string>{"(target)", "(on)"}));
    EXPECT_FALSE(config.getItem("OFF"));
    EXPECT_FALSE(config.getItem("Order"));

    // Into a new document: one configuration whose OFF names the hidden groups.
    auto merged = created();
    ASSERT_EQ(merged->doc.importPages(&src->doc, 0, -1), nullptr);
    ASSERT_EQ(merged->doc.rebuildPageTree(), nullptr);
    Pdf_File* m = merged->doc.file.get();
    props = m->resolve(m->resolve(m->getTrailer().getItem("Root")).getItem("OCProperties"));
    // names captured f by reference, so pointing f at the new file makes the lambda resolve in it.
    f = m;
    EXPECT_EQ(names(props.getItem("OCGs")), (std::vector<std::string>{"(off)", "(on)"}));
    config = m->resolve(props.getItem("D"));
    // A new document's configuration holds only OFF, naming the groups the source hid.
    EXPECT_EQ(config.dictSize(), 1);
    EXPECT_EQ(names(config.getItem("OFF")), (std::vector<std::string>{"(off)"}));
}
