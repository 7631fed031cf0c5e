// Outlines, article threads and optional-content properties.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/ocgproperty.h"
#include "document/outline.h"
#include "document/threads.h"
#include "document_helpers.h"
#include "file/file.h"
#include "paths.h"

using doctest::leaf;
using doctest::MemDoc;
using doctest::message;

namespace {

// A one-page document whose catalog carries the given entries, with extra objects from 10 on.
minipdf::Builder docWith(const std::string& catalogEntries) {
    // The Builder is returned unbuilt so each test can add its outline or thread objects before
    // build.
    minipdf::Builder b;
    b.obj(1, "<< /Type /Catalog /Pages 2 0 R " + catalogEntries + " >>");
    b.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.obj(3, leaf(2, "/MediaBox [0 0 10 10]"));
    b.trailer("/Root 1 0 R");
    return b;
}

// The outline as text: "title" per item, children in parentheses.
std::string shape(const Pdf_OutlineItem* item) {
    std::string out;
    // Siblings are joined by spaces, and each item's children are rendered recursively inside
    // parentheses after its title.
    for (; item; item = item->next) {
        if (!out.empty()) out += " ";
        out += item->titleUtf8();
        if (item->first) out += " (" + shape(item->first) + ")";
    }
    return out;
}

}  // namespace

TEST(OutlineTest, ItemsTitlesChildrenAndOrder) {
    minipdf::Builder b = docWith("/Outlines 10 0 R");
    b.obj(10, "<< /Type /Outlines /First 11 0 R /Last 13 0 R /Count 4 >>");
    b.obj(11, "<< /Title (One) /Parent 10 0 R /Next 12 0 R /First 14 0 R /Last 15 0 R >>");
    b.obj(12, "<< /Parent 10 0 R /Prev 11 0 R /Next 13 0 R >>");  // no Title
    b.obj(13, "<< /Title <FEFF0054006800720065006500200439> /Parent 10 0 R /Prev 12 0 R >>");
    b.obj(14, "<< /Title 16 0 R /Parent 11 0 R /Next 15 0 R >>");
    b.obj(15, "<< /Title (One.b) /Parent 11 0 R /Prev 14 0 R >>");
    b.obj(16, "(One.a)");
    MemDoc m;
    ASSERT_EQ(m.load(b.build()), nullptr);
    ASSERT_EQ(m.doc.loadOutlines(), nullptr) << message(gf_GetError());
    ASSERT_NE(m.doc.outline->root, nullptr);
    // Item 12 has no Title and shows as "<unknown>". Item 14's Title is an indirect string and is
    // resolved. Item 13's UTF-16BE title with a byte-order mark comes out as UTF-8, where the last
    // character becomes D0 B9.
    EXPECT_EQ(shape(m.doc.outline->root), "One (One.a One.b) <unknown> Three \xD0\xB9");
    EXPECT_EQ(m.doc.outline->root->objNum, 11);
    EXPECT_EQ(m.doc.outline->root->next->objNum, 12);
    // Loading again replaces the tree.
    ASSERT_EQ(m.doc.loadOutlines(), nullptr);
    EXPECT_EQ(shape(m.doc.outline->root), "One (One.a One.b) <unknown> Three \xD0\xB9");
}

TEST(OutlineTest, NoOutlineIsAnEmptyTree) {
    // These cover a catalog with no Outlines entry, an Outlines dictionary with no First, and an
    // Outlines entry that is an integer. All three load without error and give an empty tree.
    for (const std::string& entries : {std::string(""), std::string("/Outlines 10 0 R"), std::string("/Outlines 5")}) {
        SCOPED_TRACE(entries);
        minipdf::Builder b = docWith(entries);
        b.obj(10, "<< /Type /Outlines /Count 0 >>");
        MemDoc m;
        ASSERT_EQ(m.load(b.build()), nullptr);
        ASSERT_EQ(m.doc.loadOutlines(), nullptr);
        EXPECT_EQ(m.doc.outline->root, nullptr);
    }
}

TEST(OutlineTest, DestinationsAndLinks) {
    minipdf::Builder b = docWith("/Outlines 10 0 R");
    b.obj(10, "<< /First 11 0 R >>");
    b.obj(11, "<< /Title (dest) /Dest 20 0 R /Next 12 0 R >>");
    b.obj(12, "<< /Title (goto) /A << /S /GoTo /D [3 0 R /Fit] >> /Next 13 0 R >>");
    b.obj(13, "<< /Title (uri) /A 21 0 R /Next 14 0 R >>");
    b.obj(14, "<< /Title (gotor) /A << /S /GoToR /F (other.pdf) /D [0 /Fit] >> /Next 15 0 R >>");
    b.obj(15, "<< /Title (launch) /A << /S /Launch /F (x) >> /Next 16 0 R >>");
    b.obj(16, "<< /Title (broken action) /A 99 0 R >>");
    b.obj(20, "[3 0 R /XYZ 0 792 0]");
    b.obj(21, "<< /S /URI /URI (http://example.invalid/) >>");
    MemDoc m;
    ASSERT_EQ(m.load(b.build()), nullptr);
    ASSERT_EQ(m.doc.loadOutlines(), nullptr) << message(gf_GetError());
    std::vector<const Pdf_OutlineItem*> items;
    for (const Pdf_OutlineItem* i = m.doc.outline->root; i; i = i->next) items.push_back(i);
    ASSERT_EQ(items.size(), 6u);

    ASSERT_NE(items[0]->dest, nullptr);
    // The Dest reference 20 0 R is followed to its array, not kept as an indirect object.
    EXPECT_TRUE(items[0]->dest->dest.isType(GF_ARRAY));  // resolved
    EXPECT_EQ(items[0]->dest->file, m.doc.file.get());
    EXPECT_EQ(items[0]->link, nullptr);

    // In order these are GoTo, URI through a reference, GoToR, Launch, and an action reference to
    // the absent object 99. The last two both give kOther, so a broken action does not fail the
    // load.
    const int kinds[] = {Pdf_OutlineLink::kGoTo, Pdf_OutlineLink::kURI, Pdf_OutlineLink::kGoToR,
                         Pdf_OutlineLink::kOther, Pdf_OutlineLink::kOther};
    for (size_t i = 1; i < items.size(); ++i) {
        SCOPED_TRACE(items[i]->titleUtf8());
        ASSERT_NE(items[i]->link, nullptr);
        EXPECT_EQ(items[i]->link->kind, kinds[i - 1]);
        EXPECT_EQ(items[i]->dest, nullptr);
        // Only GoTo links carry a resolved destination.
        EXPECT_EQ(items[i]->link->dest != nullptr, kinds[i - 1] == Pdf_OutlineLink::kGoTo);
    }
    EXPECT_TRUE(items[1]->link->dest->dest.isType(GF_ARRAY));
}

TEST(OutlineTest, DestinationThatDoesNotLoadEndsTheLoad) {
    minipdf::Builder b = docWith("/Outlines 10 0 R");
    b.obj(10, "<< /First 11 0 R >>");
    b.obj(11, "<< /Title (a) /Next 12 0 R >>");
    b.obj(12, "<< /Title (b) /Dest 99 0 R >>");
    MemDoc m;
    ASSERT_EQ(m.load(b.build()), nullptr);
    // Unlike a broken action, a Dest to an absent object fails the whole load. Item a, which was
    // already read, is dropped too, and the root stays null.
    EXPECT_NE(m.doc.loadOutlines(), nullptr);
    EXPECT_EQ(m.doc.outline->root, nullptr);
}

// Next and First entries that lead back to an item already loaded end that chain: the load
// finishes with the items met once each.
TEST(OutlineTest, CyclesEndTheirChain) {
    minipdf::Builder b = docWith("/Outlines 10 0 R");
    b.obj(10, "<< /First 11 0 R >>");
    b.obj(11, "<< /Title (a) /Next 12 0 R /First 13 0 R >>");
    b.obj(12, "<< /Title (b) /Next 11 0 R >>");
    // Item 12's Next returns to 11, and item 13's First returns to 11 while its Next points to
    // itself. Each of these chains stops at the repeated item.
    b.obj(13, "<< /Title (a1) /First 11 0 R /Next 13 0 R >>");
    MemDoc m;
    ASSERT_EQ(m.load(b.build()), nullptr);
    ASSERT_EQ(m.doc.loadOutlines(), nullptr);
    EXPECT_EQ(shape(m.doc.outline->root), "a (a1) b");
}

TEST(ThreadsTest, FirstBeadOfEachThread) {
    // The array mixes a full thread, one with no F, one whose bead lacks R, the integer 7 and a
    // thread with a direct bead.
    minipdf::Builder b = docWith("/Threads [10 0 R 11 0 R 12 0 R 7 13 0 R]");
    // Three beads in a ring: only the first is read.
    b.obj(10, "<< /Type /Thread /F 20 0 R /I << /Title (t) >> >>");
    b.obj(20, "<< /Type /Bead /T 10 0 R /N 21 0 R /V 22 0 R /P 3 0 R /R [10 20 30.5 40] >>");
    b.obj(21, "<< /Type /Bead /T 10 0 R /N 22 0 R /V 20 0 R /P 3 0 R /R [1 1 2 2] >>");
    b.obj(22, "<< /Type /Bead /T 10 0 R /N 20 0 R /V 21 0 R /P 3 0 R /R [3 3 4 4] >>");
    b.obj(11, "<< /Type /Thread >>");                            // no F
    b.obj(12, "<< /Type /Thread /F 23 0 R >>");                  // bead without R
    b.obj(23, "<< /Type /Bead /T 12 0 R /P 3 0 R >>");
    b.obj(13, "<< /Type /Thread /F << /R 24 0 R /P 3 0 R >> >>");  // direct bead, R by reference
    b.obj(24, "[0 0 5 6]");
    MemDoc m;
    ASSERT_EQ(m.load(b.build()), nullptr) << message(gf_GetError());
    const Pdf_Threads& t = *m.doc.threads;
    // The count covers every array element, the integer included, so 5 rather than 4.
    ASSERT_EQ(t.count, 5);
    ASSERT_EQ(t.threads.size(), 5u);
    // Only threads 10 and 13 get a bead. The thread whose bead lacks R gets none, and the ring of
    // three beads still yields only one.
    const int beads[] = {1, 0, 0, 0, 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(t.threads[static_cast<size_t>(i)].beadCount, beads[i]) << i;
    const Pdf_Bead& first = t.threads[0].beads.at(0);
    EXPECT_EQ(first.x0, 10);
    EXPECT_EQ(first.y0, 20);
    EXPECT_EQ(first.x1, 30.5);
    EXPECT_EQ(first.y1, 40);
    EXPECT_EQ(gf_ToObjNum(first.page), 3);
    // A bead's R given by reference is resolved, so its y1 is the fourth number in object 24.
    EXPECT_EQ(t.threads[4].beads.at(0).y1, 6);
    EXPECT_FALSE(t.threads[3].dict);  // the element 7 is no thread
}

TEST(ThreadsTest, NoThreads) {
    // The cases are no Threads entry, an integer, and an empty array. In each, the threads record
    // exists with a count of zero.
    for (const std::string& entries : {std::string(""), std::string("/Threads 5"), std::string("/Threads []")}) {
        MemDoc m;
        ASSERT_EQ(m.load(docWith(entries).build()), nullptr);
        ASSERT_TRUE(m.doc.threads);
        EXPECT_EQ(m.doc.threads->count, 0);
    }
}

TEST(OcgPropertyTest, ReadsTheDefaultConfiguration) {
    minipdf::Builder b = docWith("/OCProperties 10 0 R");
    b.obj(10, "<< /OCGs [11 0 R] /D 12 0 R >>");
    b.obj(11, "<< /Type /OCG /Name (Layer) >>");
    b.obj(12, "<< /Order [11 0 R] /ListMode /VisiblePages /AS [<< /Event /View >>] >>");
    MemDoc m;
    ASSERT_EQ(m.load(b.build()), nullptr);
    const Pdf_OcgProperty& o = *m.doc.ocg;
    EXPECT_EQ(o.doc, &m.doc);
    EXPECT_EQ(o.file, m.doc.file.get());
    // D stays an indirect reference as read from the dictionary, while the other entries hold
    // their direct arrays and names.
    EXPECT_TRUE(o.D.isType(GF_INDIRECT));
    EXPECT_TRUE(o.OCGs.isType(GF_ARRAY));
    EXPECT_TRUE(o.Order.isType(GF_ARRAY));
    EXPECT_TRUE(o.ListMode.isType(GF_NAME));
    EXPECT_TRUE(o.AS.isType(GF_ARRAY));
}

// The document load ignores these failures; the record keeps what it read before them.
TEST(OcgPropertyTest, FailuresName) {
    struct Case {
        const char* name;
        std::string catalogEntries;
        const char* error;
        bool hasD;
    };
    const std::vector<Case> cases = {
        {"none", "", "OCProperties not found.", false},
        {"not a dictionary", "/OCProperties [1]", "OCProperties Dict not found.", false},
        {"no D", "/OCProperties << /OCGs [] >>", "OCProperties' D entry not found.", false},
        {"no OCGs", "/OCProperties << /D << >> >>", "OCProperties' OCGs entry not found.", true},
        {"D not a dictionary", "/OCProperties << /D 7 /OCGs [] >>", "OCProperties' D Dict not found.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemDoc m;
        ASSERT_EQ(m.load(docWith(c.catalogEntries).build()), nullptr);
        // The record is loaded directly because the document load hides these errors.
        Pdf_OcgProperty ocg(&m.doc);
        Gf_Error* e = ocg.load(m.doc.file.get());
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->message, c.error);
        EXPECT_STREQ(e->function, "Pdf_OcgProperty::load");
        // D is kept once found, even when a later check fails, as in the case where it is the
        // integer 7.
        EXPECT_EQ(static_cast<bool>(ocg.D), c.hasD);
    }
    // Root problems.
    minipdf::Builder b;
    b.obj(1, "[]").trailer("/Root 1 0 R");
    MemDoc m;
    // A Root that is an array makes the document load fail, so the Root checks below use a bare
    // Pdf_File with a hand-set trailer.
    EXPECT_NE(m.load(b.build()), nullptr);  // the document refuses it
    Pdf_File file;
    file.setTrailer(Gf_ObjectR::newDict());
    Pdf_OcgProperty ocg(nullptr);
    EXPECT_STREQ(ocg.load(&file)->message, "Root not found.");
    Gf_ObjectR trailer = Gf_ObjectR::newDict();
    trailer.putItem("Root", Gf_ObjectR::newInt(3));
    file.setTrailer(trailer);
    // A Root that is an integer rather than a reference is reported as a missing catalog.
    EXPECT_STREQ(ocg.load(&file)->message, "Catalog not found.");
}

TEST(OutlineTest, FixtureOutline) {
    Pdf_Document doc;
    // The fixture is loaded with "user" as its third argument. The titles read from it are
    // expected as UTF-8, with é as C3 A9.
    ASSERT_EQ(doc.load(testpaths::fixture("document/rc4-128.pdf").c_str(), -1, "user"), nullptr);
    ASSERT_EQ(doc.loadOutlines(), nullptr);
    EXPECT_EQ(shape(doc.outline->root), "First chapter Second \xC3\xA9");
    ASSERT_NE(doc.outline->root->next->link, nullptr);
    EXPECT_EQ(doc.outline->root->next->link->kind, Pdf_OutlineLink::kURI);
}
