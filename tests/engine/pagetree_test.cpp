// Page lookup by number through the Pages tree.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/pagetree.h"
#include "document_helpers.h"
#include "file/file.h"
#include "minipdf.h"
#include "warnings.h"

using doctest::leaf;
using doctest::MemDoc;
using doctest::message;
using doctest::withPages;

namespace {

// Node 3 over pages 5 and 6 and page 4, under a root with the given Kids and Count.
minipdf::Builder nodeOfTwoAndAPage(const std::string& kids, const std::string& count) {
    return withPages(kids, count)
        .obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 >>")
        .obj(4, leaf(2))
        .obj(5, leaf(3))
        .obj(6, leaf(3));
}

// The object numbers of the pages the walk visits, by page number up to the tree's count; 0 for a
// number it does not visit.
std::vector<int> walkedNumbers(Pdf_PageTree& tree) {
    std::vector<int> out(static_cast<size_t>(tree.count), 0);
    tree.forEachPage([&](int n, const Gf_ObjectR& ref) {
        out.at(static_cast<size_t>(n)) = gf_ToObjNum(ref);
        return static_cast<Gf_Error*>(nullptr);
    });
    return out;
}

// "NUMBER: WHY", or "FIRST-LAST: WHY" for a range.
std::string lostText(const Pdf_LostPage& p) {
    std::string where = std::to_string(p.number);
    if (p.lastNumber() != p.number) where += "-" + std::to_string(p.lastNumber());
    return where + ": " + p.why;
}

// The object numbers that page numbers 0..n-1 resolve to; 0 for a page not found.
std::vector<int> pageNumbers(Pdf_PageTree& tree, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(gf_ToObjNum(tree.getPageRef(i)));
    return out;
}

struct TreeCase {
    const char* name;
    std::string pdf;
    int count;
    std::vector<int> pages;
};

std::vector<TreeCase> treeCases() {
    std::vector<TreeCase> cases;
    cases.push_back({"flat", withPages("3 0 R 4 0 R 5 0 R", "3").obj(3, leaf(2)).obj(4, leaf(2)).obj(5, leaf(2)).build(),
                     3, {3, 4, 5}});
    // A page, then a node of two pages: the node's Count steps over its pages.
    cases.push_back({"page then node",
                     withPages("3 0 R 4 0 R", "3")
                         .obj(3, leaf(2))
                         .obj(4, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 >>")
                         .obj(5, leaf(4))
                         .obj(6, leaf(4))
                         .build(),
                     3, {3, 5, 6}});
    // Three levels with nodes of different sizes, and a real Count.
    cases.push_back({"three levels",
                     withPages("3 0 R 4 0 R", "5.0")
                         .obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 3 >>")
                         .obj(4, "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 8 0 R] /Count 2 >>")
                         .obj(5, "<< /Type /Pages /Parent 3 0 R /Kids [9 0 R 10 0 R] /Count 2 >>")
                         .obj(6, leaf(3))
                         .obj(7, leaf(4))
                         .obj(8, leaf(4))
                         .obj(9, leaf(5))
                         .obj(10, leaf(5))
                         .build(),
                     5, {9, 10, 6, 7, 8}});
    // Kids that are no dictionaries hold no pages and are stepped over.
    cases.push_back({"broken kids skipped",
                     withPages("null 7 3 0 R [1 2] 4 0 R 99 0 R", "2").obj(3, leaf(2)).obj(4, leaf(2)).build(), 2, {3, 4}});
    // A Kids entry that is no array: nothing can be found.
    {
        minipdf::Builder b;
        b.obj(1, "<< /Type /Catalog /Pages 2 0 R >>").obj(2, "<< /Type /Pages /Kids 5 /Count 2 >>").obj(3, leaf(2));
        cases.push_back({"kids not an array", b.trailer("/Root 1 0 R").build(), 2, {0, 0}});
    }
    // A node whose Count is short of its pages: the pages past it are not under it.
    cases.push_back({"node that undercounts",
                     withPages("3 0 R 4 0 R", "4")
                         .obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 1 >>")
                         .obj(4, leaf(2))
                         .obj(5, leaf(3))
                         .obj(6, leaf(3))
                         .build(),
                     4, {5, 4, 0, 0}});
    // Kids taken by index (Count equals their number), one of them a node.
    cases.push_back({"node among kids taken by index",
                     withPages("3 0 R 4 0 R", "2")
                         .obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 1 >>")
                         .obj(4, leaf(2))
                         .obj(5, leaf(3))
                         .build(),
                     2, {5, 4}});
    // The root among its own kids holds nothing; the page after it is past the Count.
    cases.push_back({"root in its own kids", withPages("2 0 R 3 0 R", "3").obj(3, leaf(2)).build(), 3, {0, 0, 0}});
    // The Count of the root is a reference.
    cases.push_back({"count by reference", withPages("3 0 R", "4 0 R").obj(3, leaf(2)).obj(4, "1").build(), 1, {3}});
    return cases;
}

}  // namespace

TEST(PageTreeTest, FindsPagesByNumber) {
    for (const TreeCase& c : treeCases()) {
        SCOPED_TRACE(c.name);
        MemDoc m;
        ASSERT_EQ(m.load(c.pdf), nullptr) << message(gf_GetError());
        Pdf_PageTree tree;
        ASSERT_EQ(tree.load(m.doc.file.get()), nullptr);
        EXPECT_EQ(tree.count, c.count);
        EXPECT_EQ(pageNumbers(tree, c.count), c.pages);
        // Walking the tree visits the same pages under the same numbers.
        Pdf_PageTree walked;
        ASSERT_EQ(walked.load(m.doc.file.get()), nullptr);
        EXPECT_EQ(walkedNumbers(walked), c.pages);
        // Past the end and before the start: null handles, not errors.
        EXPECT_FALSE(tree.getPageRef(c.count));
        EXPECT_FALSE(tree.getPageDict(c.count));
        EXPECT_FALSE(tree.getPageRef(-1));
        for (int i = 0; i < c.count; ++i) {
            if (c.pages[static_cast<size_t>(i)]) {
                EXPECT_TRUE(tree.getPageDict(i).isType(GF_DICT)) << "page " << i;
            }
        }
    }
}

// A node whose Count equals its number of kids has its page picked by index: the kids before it
// are never loaded.
TEST(PageTreeTest, CountEqualToKidsPicksWithoutLoadingSiblings) {
    MemDoc m;
    ASSERT_EQ(m.load(withPages("3 0 R 4 0 R 5 0 R", "3").obj(3, leaf(2)).obj(4, leaf(2)).obj(5, leaf(2)).build()),
              nullptr);
    Pdf_File* f = m.doc.file.get();
    Pdf_PageTree tree;
    ASSERT_EQ(tree.load(f), nullptr);
    Gf_ObjectR ref = tree.getPageRef(2);
    ASSERT_TRUE(ref.isType(GF_INDIRECT));
    EXPECT_EQ(ref.toObjNum(), 5);
    EXPECT_FALSE(f->entry(3).obj);
    EXPECT_FALSE(f->entry(4).obj);
    EXPECT_TRUE(f->entry(5).obj);
}

// A root Count that is no page count gives way to the pages the tree holds, with a warning
// that names it; the file keeps its Count, so that another tree over it counts the same way.
// Without pages, or without a Pages root, the error says what is wrong.
TEST(PageTreeTest, LoadCountsThePagesOfAnUnusableCount) {
    const std::vector<std::string> counts = {"0", "-2", "/Three", "(3)", "null"};
    for (const std::string& count : counts) {
        SCOPED_TRACE(count);
        MemDoc m;
        ASSERT_EQ(m.load(withPages("3 0 R 4 0 R", count).obj(3, leaf(2)).obj(4, leaf(2)).build()), nullptr);
        Pdf_PageTree tree;
        testwarn::Captured warned;
        ASSERT_EQ(tree.load(m.doc.file.get()), nullptr);
        EXPECT_EQ(tree.count, 2);
        const std::string bad = count == "null" ? "has no Count" : "has Count " + count + ", which is not a page count";
        EXPECT_EQ(warned.all(),
                  std::vector<std::string>{"the Pages root 2 0 R " + bad + "; counting the 2 pages its tree holds"});
        EXPECT_TRUE(tree.counted());
        EXPECT_NE(gf_ToInt(tree.pagesRoot.getItem("Count")), 2);
        EXPECT_EQ(tree.getPageRef(1).toObjNum(), 4);
    }
    struct Failing {
        std::string file, message;
    };
    minipdf::Builder noPages;
    noPages.obj(1, "<< /Type /Catalog >>").trailer("/Root 1 0 R");
    const Failing failing[] = {
        {withPages("", "0").build(), "Syntax Error: the Pages root 2 0 R holds no pages (Count 0)"},
        {withPages("3 0 R", "0").obj(3, "<< /Type /Pages /Kids [] /Count 0 >>").build(),
         "Syntax Error: the Pages root 2 0 R holds no pages (Count 0)"},
        {noPages.build(), "Syntax Error: the catalog has no Pages entry"},
        {minipdf::Builder().obj(1, "<< /Type /Catalog /Pages 2 0 R >>").obj(2, "[1 2]").trailer("/Root 1 0 R").build(),
         "Syntax Error: the Pages root 2 0 R is not a dictionary"},
    };
    for (const Failing& f : failing) {
        SCOPED_TRACE(f.message);
        MemDoc m;
        ASSERT_EQ(m.load(f.file), nullptr);
        Pdf_PageTree tree;
        Gf_Error* e = tree.load(m.doc.file.get());
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->message, f.message.c_str());
        EXPECT_STREQ(e->function, "Pdf_PageTree::load");
        EXPECT_EQ(tree.count, 0);
    }
    // A root that does not load gives its own error once, after the name of the root.
    MemDoc m;
    ASSERT_EQ(m.load(minipdf::Builder().obj(1, "<< /Type /Catalog /Pages 9 0 R >>").trailer("/Root 1 0 R").build()),
              nullptr);
    Pdf_PageTree tree;
    Gf_Error* e = tree.load(m.doc.file.get());
    ASSERT_NE(e, nullptr);
    const std::string text = e->message;
    EXPECT_EQ(text.rfind("Syntax Error: the Pages root 9 0 R ", 0), 0u) << text;
    EXPECT_EQ(text.find("the Pages root", text.find("the Pages root") + 1), std::string::npos) << text;
}

// The walk names each place where the tree lists a page it cannot give: a kid that does not
// load, a kid that is not a page, a node whose Count does not cover its kids. The pages around
// them keep their numbers.
TEST(PageTreeTest, WalkNamesThePagesItCannotGive) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<int> found;
        std::vector<std::string> lost;  // "NUMBER: WHY"
    };
    const Case cases[] = {
        {"by index", withPages("3 0 R 4 0 R 6 0 R 5 0 R", "4").obj(3, leaf(2)).obj(4, "<< /Type /Pages /Count 0 >>")
                         .obj(5, leaf(2)).obj(7, "null").build(),
         {0, 3}, {"1: object 4 0 is not a page", "2: object 6 0 is missing"}},
        // The kid that is no dictionary keeps its place, one page: what the Count claims beyond
        // its kids is not put before the pages that load. The node without a Count holds its page.
        {"by Count", withPages("3 0 R 4 0 R 5 0 R 6 0 R", "9").obj(3, leaf(2)).obj(4, "7")
                         .obj(5, "<< /Type /Pages /Kids [7 0 R] >>").obj(6, leaf(2)).obj(7, leaf(5)).build(),
         {0, 2, 3}, {"1: object 4 0 is not a dictionary"}},
        {"empty node", withPages("3 0 R 4 0 R", "2").obj(3, leaf(2)).obj(4, "<< /Type /Pages /Kids [] /Count 0 >>").build(),
         {0}, {"1: object 4 0 is not a page"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemDoc m;
        ASSERT_EQ(m.load(c.file), nullptr);
        Pdf_PageTree tree;
        ASSERT_EQ(tree.load(m.doc.file.get()), nullptr);
        std::vector<int> found;
        std::vector<std::string> lost;
        ASSERT_EQ(tree.forEachPage(
                      [&found](int n, const Gf_ObjectR&) -> Gf_Error* {
                          found.push_back(n);
                          return nullptr;
                      },
                      [&lost](const Pdf_LostPage& p) { lost.push_back(lostText(p)); }),
                  nullptr);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(lost, c.lost);
    }
}

// Where a Count cannot be used the pages are counted from the kids, and a count never takes a
// child's claim: a node without a Count under a sound root, a root without one over a node that
// claims more than it holds. Each kid that does not load keeps its place among its siblings and is
// named with its own reason; the last one stands for what its parent's Count leaves when no page
// that loads comes after it. A loop is named by the node reached again. The search and the walk
// agree on every number.
TEST(PageTreeTest, CountsWhatTheTreeHoldsWhereCountsFail) {
    struct Case {
        const char* name;
        std::string file;
        int count;
        bool counted;
        std::vector<int> pages;         // the object each number finds, 0 for none
        std::vector<std::string> lost;  // as the walk names them
    };
    const Case cases[] = {
        {"nodes without a Count under a sound root",
         withPages("3 0 R 4 0 R", "3").obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] >>")
             .obj(4, "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R] /Count null >>")
             .obj(5, leaf(3)).obj(6, leaf(3)).obj(7, leaf(4)).build(),
         3, false, {5, 6, 7}, {}},
        {"nodes without a Count taken by index",
         withPages("3 0 R 4 0 R", "2").obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] >>")
             .obj(4, "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R] >>").obj(5, leaf(3)).obj(6, leaf(4)).build(),
         2, false, {5, 6}, {}},
        {"sound one-page nodes taken by index",
         withPages("3 0 R 4 0 R", "2").obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 1 >>")
             .obj(4, "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R] /Count 1 >>").obj(5, leaf(3)).obj(6, leaf(4)).build(),
         2, false, {5, 6}, {}},
        {"a child's claim under a root without a Count",
         withPages("3 0 R 4 0 R", "0").obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 1000000 >>")
             .obj(4, leaf(2)).obj(5, leaf(3)).build(),
         2, true, {5, 4}, {}},
        {"a loop under a root with a Count",
         withPages("6 0 R 3 0 R", "2").obj(3, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>")
             .obj(4, "<< /Type /Pages /Kids [5 0 R] /Count 1 >>").obj(5, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
             .obj(6, leaf(2)).build(),
         2, false, {6, 0}, {"1: object 3 0 is reached again below itself (a loop)"}},
        {"a loop to the root while counting",
         withPages("3 0 R 5 0 R", "null").obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 2 0 R] >>")
             .obj(4, leaf(3)).obj(5, leaf(2)).build(),
         3, true, {4, 0, 5}, {"1: object 2 0 is reached again below itself (a loop)"}},
        {"a node that does not load",
         withPages("3 0 R 4 0 R", "4").obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 >>")
             .obj(5, leaf(3)).obj(6, leaf(3)).build(),
         4, false, {5, 6, 0, 0}, {"2-3: object 4 0 is missing"}},
        {"lost siblings in their places, the last one after every page",
         withPages("3 0 R 8 0 R 4 0 R 9 0 R", "6").obj(3, "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 >>")
             .obj(4, leaf(2)).obj(5, leaf(3)).obj(6, leaf(3)).obj(9, "(text)").build(),
         6, false, {5, 6, 0, 4, 0, 0}, {"2: object 8 0 is missing", "4-5: object 9 0 is not a dictionary"}},
        {"lost kids between pages, a Count that claims more",
         withPages("8 0 R 3 0 R 9 0 R 4 0 R", "6").obj(3, leaf(2)).obj(4, leaf(2)).obj(9, "null").build(),
         6, false, {0, 3, 0, 4, 0, 0}, {"0: object 8 0 is missing", "2: object 9 0 is missing"}},
        // Room for one lost kid only: the pages that load stay under the Count, and the kid left
        // without a page is named with the one that has it.
        {"lost kids between pages, a Count that claims less",
         withPages("8 0 R 3 0 R 9 0 R 4 0 R", "3").obj(3, leaf(2)).obj(4, leaf(2)).obj(9, "null").build(),
         3, false, {0, 3, 4}, {"0: object 8 0 is missing; object 9 0 is missing"}},
        {"lost kids after the one with room, named with it",
         withPages("3 0 R 8 0 R 4 0 R 9 0 R 10 0 R", "3").obj(3, leaf(2)).obj(4, leaf(2)).obj(8, "null")
             .obj(9, "null").obj(10, "null").build(),
         3, false, {3, 0, 4}, {"1: object 8 0 is missing; object 9 0 is missing; object 10 0 is missing"}},
        // One kid lost under a usable Count holds all that the Count leaves after its siblings,
        // wherever it lies, so that the pages after it keep the numbers the Count gives them.
        {"a lost node before the last page",
         withPages("3 0 R 4 0 R 8 0 R 5 0 R", "5").obj(3, leaf(2)).obj(4, leaf(2)).obj(5, leaf(2)).obj(8, "null")
             .build(),
         5, false, {3, 4, 0, 0, 5}, {"2-3: object 8 0 is missing"}},
        {"a lost node first, under a node",
         withPages("6 0 R 5 0 R", "6").obj(5, leaf(2))
             .obj(6, "<< /Type /Pages /Parent 2 0 R /Kids [8 0 R 3 0 R 4 0 R] /Count 5 >>")
             .obj(3, leaf(6)).obj(4, leaf(6)).obj(8, "null").build(),
         6, false, {0, 0, 0, 3, 4, 5}, {"0-2: object 8 0 is missing"}},
        // A kid read as something that is neither page nor node was no node: one page.
        {"a kid that is no dictionary before the last page",
         withPages("3 0 R 4 0 R 8 0 R 5 0 R", "5").obj(3, leaf(2)).obj(4, leaf(2)).obj(5, leaf(2)).obj(8, "[1 2]")
             .build(),
         5, false, {3, 4, 0, 5, 0}, {"2: object 8 0 is not a dictionary"}},
        {"a lost kid the Count leaves no room for",
         withPages("3 0 R 8 0 R 4 0 R", "2").obj(3, leaf(2)).obj(4, leaf(2)).build(), 2, false, {3, 4}, {}},
        {"lost kids while counting, in their places",
         withPages("8 0 R 3 0 R 9 0 R 4 0 R", "0").obj(3, leaf(2)).obj(4, leaf(2)).obj(9, "null").build(),
         4, true, {0, 3, 0, 4}, {"0: object 8 0 is missing", "2: object 9 0 is missing"}},
        {"lost kids while counting",
         withPages("3 0 R 8 0 R 4 0 R", "/None").obj(3, leaf(2)).obj(4, leaf(2)).build(),
         3, true, {3, 0, 4}, {"1: object 8 0: RangeCheck: object number out of range: 8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemDoc m;
        ASSERT_EQ(m.load(c.file), nullptr) << message(gf_GetError());
        Pdf_PageTree tree;
        testwarn::Captured warned;
        ASSERT_EQ(tree.load(m.doc.file.get()), nullptr) << message(gf_GetError());
        EXPECT_EQ(tree.count, c.count);
        EXPECT_EQ(tree.counted(), c.counted);
        EXPECT_EQ(pageNumbers(tree, c.count), c.pages);
        Pdf_PageTree walked;
        ASSERT_EQ(walked.load(m.doc.file.get()), nullptr);
        std::vector<int> found(static_cast<size_t>(c.count), 0);
        std::vector<std::string> lost;
        ASSERT_EQ(walked.forEachPage(
                      [&found](int n, const Gf_ObjectR& ref) -> Gf_Error* {
                          found.at(static_cast<size_t>(n)) = gf_ToObjNum(ref);
                          return nullptr;
                      },
                      [&lost](const Pdf_LostPage& p) { lost.push_back(lostText(p)); }),
                  nullptr);
        EXPECT_EQ(found, c.pages);
        EXPECT_EQ(lost, c.lost);
    }
}

// A kid whose Type says neither Page nor Pages is a page when it has no Kids array, as other
// readers take it, with a warning that names it once however often it is found; with Kids it is a
// node. A node without Kids stays a node, empty. The search, by index and by Count, and the walk
// agree.
TEST(PageTreeTest, KidsWithoutAPageTypeArePagesUnlessTheyHaveKids) {
    const std::string untyped = "<< /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 9 0 R >>";
    const struct {
        const char* name;
        std::string file;
        int count;
        std::vector<int> pages;
        std::vector<std::string> warnings;
    } cases[] = {
        {"no Type, by index",
         withPages("3 0 R 4 0 R 5 0 R", "3").obj(3, leaf(2)).obj(4, untyped).obj(5, leaf(2)).build(),
         3, {3, 4, 5}, {"object 4 0 has no Type and no Kids: read as a page"}},
        {"a damaged Type, by Count",
         withPages("3 0 R 6 0 R", "3").obj(3, "<< /Type /Pag /Parent 2 0 R >>")
             .obj(6, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 >>")
             .obj(4, "<< /Type (Page) /Parent 6 0 R >>").obj(5, leaf(6)).build(),
         3, {3, 4, 5},
         {"object 3 0 has Type /Pag and no Kids: read as a page",
          "object 4 0 has Type (Page) and no Kids: read as a page"}},
        {"every page without a Type",
         withPages("3 0 R 4 0 R", "2").obj(3, untyped).obj(4, "<< /Type null /Parent 2 0 R >>").build(), 2, {3, 4},
         {"object 3 0 has no Type and no Kids: read as a page", "object 4 0 has no Type and no Kids: read as a page"}},
        {"no Type, with Kids: a node",
         withPages("3 0 R 5 0 R", "3").obj(3, "<< /Parent 2 0 R /Kids [4 0 R 6 0 R] /Count 2 >>")
             .obj(4, leaf(3)).obj(5, leaf(2)).obj(6, leaf(3)).build(),
         3, {4, 6, 5}, {}},
        {"a node without Kids is empty",
         withPages("3 0 R 4 0 R 5 0 R", "2").obj(3, leaf(2)).obj(4, "<< /Type /Pages /Count 0 >>").obj(5, leaf(2))
             .build(),
         2, {3, 5}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemDoc m;
        ASSERT_EQ(m.load(c.file), nullptr) << message(gf_GetError());
        testwarn::Captured warned;
        Pdf_PageTree tree;
        ASSERT_EQ(tree.load(m.doc.file.get()), nullptr);
        EXPECT_EQ(tree.count, c.count);
        EXPECT_EQ(pageNumbers(tree, c.count), c.pages);
        EXPECT_EQ(walkedNumbers(tree), c.pages);
        EXPECT_EQ(warned.all(), c.warnings);
        Pdf_PageTree walked;
        ASSERT_EQ(walked.load(m.doc.file.get()), nullptr);
        EXPECT_EQ(walkedNumbers(walked), c.pages);
        for (int i = 0; i < c.count; ++i) EXPECT_TRUE(tree.getPageDict(i).isType(GF_DICT)) << i;
    }
}

// Count is the file's claim: it sizes nothing, lookups keep only the pages found, and the walk
// over the tree visits the pages it holds rather than the numbers the Count gives.
TEST(PageTreeTest, OverstatedCountSizesNothing) {
    MemDoc m;
    ASSERT_EQ(m.load(withPages("3 0 R 4 0 R", "2000000000").obj(3, leaf(2)).obj(4, leaf(2)).build()), nullptr);
    Pdf_PageTree tree;
    ASSERT_EQ(tree.load(m.doc.file.get()), nullptr);
    EXPECT_EQ(tree.count, 2000000000);
    EXPECT_TRUE(tree.pageRefs.empty());
    EXPECT_FALSE(tree.getPageRef(2));
    EXPECT_FALSE(tree.getPageRef(1999999999));
    EXPECT_TRUE(tree.pageRefs.empty());
    std::string walked;
    ASSERT_EQ(tree.forEachPage([&](int n, const Gf_ObjectR& ref) {
        walked += std::to_string(n) + ":" + std::to_string(gf_ToObjNum(ref)) + " ";
        return static_cast<Gf_Error*>(nullptr);
    }),
              nullptr);
    EXPECT_EQ(walked, "0:3 1:4 ");
    EXPECT_EQ(tree.pageRefs.size(), 2u);
    EXPECT_EQ(gf_ToObjNum(tree.getPageRef(1)), 4);
}

// A node that two Kids arrays name is walked once; the search still finds its pages under both.
TEST(PageTreeTest, SharedNodeIsWalkedOnce) {
    MemDoc m;
    ASSERT_EQ(m.load(nodeOfTwoAndAPage("3 0 R 3 0 R 4 0 R", "5").build()),
              nullptr);
    Pdf_PageTree tree;
    ASSERT_EQ(tree.load(m.doc.file.get()), nullptr);
    EXPECT_EQ(walkedNumbers(tree), std::vector<int>({5, 6, 0, 0, 4}));
    EXPECT_EQ(pageNumbers(tree, 5), std::vector<int>({5, 6, 5, 6, 4}));
}

// Kids that lead back to a node on the way down: the search ends with an error, not a loop.
TEST(PageTreeTest, CyclesEndTheSearch) {
    struct Case {
        const char* name;
        std::string pdf;
    };
    const std::vector<Case> cases = {
        {"root in its own kids", withPages("2 0 R", "2").build()},
        {"grandchild names the root",
         withPages("3 0 R", "3").obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 2 0 R] /Count 3 >>").obj(4, leaf(3)).build()},
        {"shortcut into itself", withPages("2 0 R", "1").build()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemDoc m;
        ASSERT_EQ(m.load(c.pdf), nullptr);
        Pdf_PageTree tree;
        ASSERT_EQ(tree.load(m.doc.file.get()), nullptr);
        Gf_ObjectR out;
        int base = 0;
        Gf_Error* e = pdf_FindPageRef(&out, &base, tree.count - 1, m.doc.file.get(), tree.pagesRoot);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->message, "Syntax Error: object 2 0 is reached again below itself (a loop)");
        EXPECT_FALSE(out);
        EXPECT_FALSE(tree.getPageRef(tree.count - 1));
    }
}

TEST(PageTreeTest, FindPageRefAdvancesBasePastOtherNodes) {
    MemDoc m;
    ASSERT_EQ(m.load(nodeOfTwoAndAPage("3 0 R 4 0 R", "3").build()),
              nullptr);
    Pdf_File* f = m.doc.file.get();
    Gf_ObjectR node = f->resolve(Gf_ObjectR::newIndirect(3, 0));
    Gf_ObjectR out;
    int base = 0;
    // Page 2 is not under node 3 (pages 0 and 1): base moves past its Count.
    ASSERT_EQ(pdf_FindPageRef(&out, &base, 2, f, node), nullptr);
    EXPECT_FALSE(out);
    EXPECT_EQ(base, 2);
    base = 0;
    ASSERT_EQ(pdf_FindPageRef(&out, &base, 1, f, node), nullptr);
    EXPECT_EQ(gf_ToObjNum(out), 6);
}
