// Pages: boxes, size, rotation, loading and releasing contents, and the XFA page.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/later_stubs.h"
#include "document/page.h"
#include "document_helpers.h"
#include "file/file.h"

using doctest::leaf;
using doctest::MemDoc;
using doctest::message;
using doctest::withPages;

namespace {

// One page (object 3) under the root, with the given page and root entries.
std::string onePage(const std::string& pageEntries, const std::string& rootEntries = "",
                    const std::string& more = "") {
    minipdf::Builder b = withPages("3 0 R", "1", rootEntries);
    b.obj(3, leaf(2, pageEntries));
    // Object 4 is written only when more is given, so a page or root entry such as "/MediaBox 4 0
    // R" or "/Rotate 4 0 R" can resolve to it.
    if (!more.empty()) b.obj(4, more);
    return b.build();
}

// One row of the box table: the document to load, and either the error message expected from
// getPageBBox or the rectangle it should report.
struct BoxCase {
    const char* name;
    std::string pdf;
    const char* error;  // null when the box is read
    // Expected corners as x0, y0, x1, y1; the loop also derives the expected width and height from
    // them.
    Gf_Rect box;
};

}  // namespace

TEST(PageBoxTest, BoxesComeFromThePageOrItsNearestAncestor) {
    // Worked numbers: UserUnit 2 on the page scales the inherited 612 by 792 box to 1224 by 1584,
    // UserUnit 1.5 is rounded to 2 so a side of 10 becomes 20, and a UserUnit on the parent leaves
    // 10 by 10 unscaled. In the reference case, x1 is itself a reference to the array and reads as
    // 0.
    const std::vector<BoxCase> cases = {
        {"own media box", onePage("/MediaBox [0 0 612 792]"), nullptr, {0, 0, 612, 792}},
        {"crop box wins over media box", onePage("/MediaBox [0 0 612 792] /CropBox [10 20 300 400]"), nullptr,
         {10, 20, 300, 400}},
        {"parent media box", onePage("", "/MediaBox [0 0 612 792]"), nullptr, {0, 0, 612, 792}},
        // The page inherits the parent's CropBox, which then wins over its own MediaBox.
        {"inherited crop box", onePage("/MediaBox [0 0 100 100]", "/CropBox [0 0 50 50]"), nullptr, {0, 0, 50, 50}},
        {"own crop box wins over parent crop box", onePage("/CropBox [0 0 100 100]", "/CropBox [0 0 50 50]"),
         nullptr, {0, 0, 100, 100}},
        {"user unit 2 on the page", onePage("/UserUnit 2", "/MediaBox [0 0 612 792]"), nullptr, {0, 0, 1224, 1584}},
        {"user unit 1.5 rounds to 2", onePage("/MediaBox [0 0 10 10] /UserUnit 1.5"), nullptr, {0, 0, 20, 20}},
        {"user unit on the parent is not read", onePage("", "/MediaBox [0 0 10 10] /UserUnit 3"), nullptr,
         {0, 0, 10, 10}},
        {"reversed corners are normalised", onePage("/MediaBox [612 792 0 0]"), nullptr, {0, 0, 612, 792}},
        {"box by reference with indirect numbers", onePage("/MediaBox 4 0 R", "", "[0 0 4 0 R 792]"), nullptr,
         {0, 0, 0, 792}},
        {"no box anywhere", onePage(""), "No parent item found to get BBox info.", {}},
        {"box not an array", onePage("/MediaBox 12"), "Page bounding box infomation not available.", {}},
        {"user unit not a number", onePage("/MediaBox [0 0 1 1] /UserUnit /Big"),
         "Page bounding box infomation not available.", {}},
    };
    // Each case loads into its own MemDoc, so no page or error state carries over from the
    // previous case.
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemDoc m;
        ASSERT_EQ(m.load(c.pdf), nullptr) << message(gf_GetError());
        ASSERT_EQ(m.doc.getPageCount(), 1);
        Pdf_Page* page = m.doc.getPage(0);
        ASSERT_NE(page, nullptr);
        // The -1 starting values make any corner that getPageBBox leaves unwritten fail the
        // comparison below.
        double x0 = -1, y0 = -1, x1 = -1, y1 = -1;
        Gf_Error* e = page->getPageBBox(&x0, &y0, &x1, &y1);
        if (c.error) {
            ASSERT_NE(e, nullptr);
            EXPECT_STREQ(e->message, c.error);
            // Every failing case reports from getPageBBoxFromParent, even when the page's own
            // entry is the bad one.
            EXPECT_STREQ(e->function, "Pdf_Page::getPageBBoxFromParent");
            // After a failed read, the recorded box keeps zero as its far corner.
            Gf_Rect r = page->getBBoxRecord();
            EXPECT_EQ(r.x1, 0);
            EXPECT_EQ(r.y1, 0);
            continue;
        }
        ASSERT_EQ(e, nullptr) << message(e);
        EXPECT_EQ(x0, c.box.x0);
        EXPECT_EQ(y0, c.box.y0);
        EXPECT_EQ(x1, c.box.x1);
        EXPECT_EQ(y1, c.box.y1);
        double w = 0, h = 0;
        ASSERT_EQ(page->getPageSize(&w, &h), nullptr);
        // Size is the box's extent, for example 1224 - 0 by 1584 - 0 for the UserUnit 2 row.
        EXPECT_EQ(w, c.box.x1 - c.box.x0);
        EXPECT_EQ(h, c.box.y1 - c.box.y0);
    }
}

// Without the copy that the document makes, the walk itself finds the box two levels up.
TEST(PageBoxTest, WalkReachesTheGrandparent) {
    minipdf::Builder b = withPages("4 0 R", "1", "/MediaBox [0 0 300 400]");
    b.obj(4, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 >>");
    b.obj(3, "<< /Type /Page /Parent 4 0 R /UserUnit 2 >>");
    MemDoc m;
    ASSERT_EQ(m.load(b.build()), nullptr);
    Pdf_Page page;
    page.file = m.doc.file.get();
    // The dictionary is resolved directly from object 3, so only its Parent chain 3 to 4 to 2 can
    // supply a box.
    page.pageDict = page.file->resolve(Gf_ObjectR::newIndirect(3, 0));
    double x0, y0, x1, y1;
    ASSERT_EQ(page.getPageBBox(&x0, &y0, &x1, &y1), nullptr);
    // The root's 300 by 400 box, scaled by the page's UserUnit 2.
    EXPECT_EQ(x1, 600);
    EXPECT_EQ(y1, 800);
}

// The box walk follows Parent entries as far as they lead: a loop ends it with the error for a
// missing box instead of a hang.
TEST(PageBoxTest, ParentLoopEndsTheWalk) {
    minipdf::Builder b = withPages("3 0 R", "1");
    // Page 3's Parent is 4 and the Parents of 4 and 5 name each other, while no node in the chain
    // holds a box.
    b.obj(3, "<< /Type /Page /Parent 4 0 R >>");
    b.obj(4, "<< /Type /Pages /Parent 5 0 R >>");
    b.obj(5, "<< /Type /Pages /Parent 4 0 R >>");
    MemDoc m;
    ASSERT_EQ(m.load(b.build()), nullptr);
    Pdf_Page* page = m.doc.getPage(0);
    ASSERT_EQ(m.doc.getPageCount(), 1);
    page = m.doc.getPage(0);
    ASSERT_NE(page, nullptr);
    double x0, y0, x1, y1;
    Gf_Error* e = page->getPageBBox(&x0, &y0, &x1, &y1);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->message, "No parent item found to get BBox info.");
}

TEST(PageTest, RotateIsANumberOrZero) {
    // "270.0" is read as 270, a name or a missing entry gives 0, and the reference resolves to
    // object 4, which holds 180.
    const std::vector<std::pair<std::string, int>> cases = {
        {"/Rotate 90", 90}, {"/Rotate 270.0", 270}, {"/Rotate /Ninety", 0}, {"", 0}, {"/Rotate 4 0 R", 180}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        MemDoc m;
        ASSERT_EQ(m.load(onePage("/MediaBox [0 0 1 1] " + c.first, "", "180")), nullptr);
        ASSERT_EQ(m.doc.getPageCount(), 1);
        EXPECT_EQ(m.doc.getPage(0)->getRotate(), c.second);
    }
}

namespace {

// A page whose Contents entry is given, with Resources, and content streams 5 and 6.
std::string pageWithContents(const std::string& contents, const std::string& more = "") {
    minipdf::Builder b = withPages("3 0 R", "1");
    b.obj(3, leaf(2, "/MediaBox [0 0 200 100] /Rotate 90 /Resources << >> " + contents + " " + more));
    b.stream(5, "0 0 m 1 1 l S");
    b.stream(6, "q Q");
    // Object 7 is an array of both streams, so an indirect Contents can lead to several streams.
    b.obj(7, "[5 0 R 6 0 R]");
    return b.build();
}

}  // namespace

TEST(PageContentsTest, ContentsRunAsOneOrManyStreams) {
    // A single stream, or an array holding exactly one, is run as one; an empty or longer array,
    // even one reached through a reference, is run as many. Every run passes flag 0.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/Contents 5 0 R", "RunOne 5 0 flag 0"},
        {"/Contents [5 0 R]", "RunOne 5 0 flag 0"},
        {"/Contents [5 0 R 6 0 R]", "RunMany [5 0, 6 0] flag 0"},
        {"/Contents []", "RunMany [] flag 0"},
        {"/Contents 7 0 R", "RunMany [5 0, 6 0] flag 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        MemDoc m;
        ASSERT_EQ(m.load(pageWithContents(c.first)), nullptr);
        ASSERT_EQ(m.doc.getPageCount(), 1);
        Pdf_Page* page = m.doc.getPage(0);
        // The stub records each interpreter run; clearing it first limits the comparison to this
        // load.
        pdf_StubInterpreterRuns().clear();
        ASSERT_EQ(page->loadContents(), nullptr) << message(gf_GetError());
        EXPECT_EQ(pdf_StubInterpreterRuns(), std::vector<std::string>{c.second});
        EXPECT_NE(page->tree, nullptr);
        // The inline-image cache is lent for the run only.
        EXPECT_EQ(m.doc.file->inlineImageCache, nullptr);
    }
}

TEST(PageContentsTest, LoadOnceReleaseAndLoadAgain) {
    MemDoc m;
    // The page now has two MediaBox entries; whichever is read, normalisation gives 0 to 200 by 0
    // to 100.
    ASSERT_EQ(m.load(pageWithContents("/Contents 5 0 R", "/MediaBox [200 100 0 0]")), nullptr);
    ASSERT_EQ(m.doc.getPageCount(), 1);
    Pdf_Page* page = m.doc.getPage(0);
    pdf_StubInterpreterRuns().clear();
    ASSERT_EQ(page->loadContents(), nullptr);
    // While a tree exists, a second load does not run the interpreter again, as the run count of 1
    // shows.
    ASSERT_EQ(page->loadContents(), nullptr);
    EXPECT_EQ(pdf_StubInterpreterRuns().size(), 1u);
    EXPECT_EQ(page->rotate, 90);
    EXPECT_EQ(page->box.x0, 0);
    EXPECT_EQ(page->box.x1, 200);
    EXPECT_EQ(page->box.y1, 100);
    EXPECT_TRUE(page->resources.isType(GF_DICT));
    // Releasing drops the tree, so the next load runs the contents again and the count reaches 2.
    page->releaseContents();
    EXPECT_EQ(page->tree, nullptr);
    ASSERT_EQ(page->loadContents(), nullptr);
    EXPECT_EQ(pdf_StubInterpreterRuns().size(), 2u);
}

TEST(PageContentsTest, LoadErrors) {
    struct Case {
        const char* name;
        std::string pdf;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"no resources", onePage("/MediaBox [0 0 1 1] /Contents 5 0 R"), "Syntax Error: Page missing Resources"},
        {"no box", onePage("/Resources << >>"), "No parent item found to get BBox info."},
        {"contents reference that does not load", pageWithContents("/Contents 40 0 R"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemDoc m;
        ASSERT_EQ(m.load(c.pdf), nullptr);
        ASSERT_EQ(m.doc.getPageCount(), 1);
        Pdf_Page* page = m.doc.getPage(0);
        Gf_Error* e = page->loadContents();
        ASSERT_NE(e, nullptr);
        if (c.error) {
            EXPECT_STREQ(e->message, c.error);
        }
        // On every failure, no tree is left behind and the inline-image cache is not left lent.
        EXPECT_EQ(page->tree, nullptr);
        EXPECT_EQ(m.doc.file->inlineImageCache, nullptr);
    }
}

TEST(PageContentsTest, PageWithoutContentsHasAnEmptyTree) {
    MemDoc m;
    ASSERT_EQ(m.load(pageWithContents("")), nullptr);
    ASSERT_EQ(m.doc.getPageCount(), 1);
    pdf_StubInterpreterRuns().clear();
    Pdf_Page* page = m.doc.getPage(0);
    // A page with no Contents entry still gets a tree, but no interpreter run happens.
    ASSERT_EQ(page->loadContents(), nullptr);
    EXPECT_NE(page->tree, nullptr);
    EXPECT_TRUE(pdf_StubInterpreterRuns().empty());
}

// The page of an XFA form is a US-letter page without rotation, whatever the page tree says.
TEST(XfaPageTest, LetterBoxNoRotationEmptyContent) {
    minipdf::Builder b;
    b.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>");
    // The page tree lists two pages, yet once the AcroForm carries an XFA array the document
    // reports only one.
    b.obj(2, "<< /Type /Pages /Kids [3 0 R 8 0 R] /Count 2 >>");
    b.obj(3, leaf(2, "/MediaBox [0 0 100 100] /Rotate 90"));
    b.obj(8, leaf(2, "/MediaBox [0 0 100 100]"));
    // The XFA array alternates packet names with streams; the three streams together form one XDP
    // document.
    b.obj(4, "<< /XFA [(preamble) 5 0 R (template) 6 0 R (postamble) 7 0 R] >>");
    b.stream(5, "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">");
    b.stream(6, "<template baseProfile=\"interactiveForms\"><subform/></template>");
    b.stream(7, "</xdp:xdp>");
    b.trailer("/Root 1 0 R");
    MemDoc m;
    ASSERT_EQ(m.load(b.build()), nullptr) << message(gf_GetError());
    ASSERT_EQ(m.doc.getPageCount(), 1);
    Pdf_Page* page = m.doc.getPage(0);
    ASSERT_NE(page, nullptr);
    // The second page of the tree is not reachable through the document.
    EXPECT_EQ(m.doc.getPage(1), nullptr);
    // The only page returned is an Xfa_Page, which supplies its own box, rotation and contents.
    EXPECT_NE(dynamic_cast<Xfa_Page*>(page), nullptr);
    Gf_Rect r = page->getBBoxRecord();
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.y0, 0);
    EXPECT_EQ(r.x1, 612);
    EXPECT_EQ(r.y1, 792);
    double w, h;
    ASSERT_EQ(page->getPageSize(&w, &h), nullptr);
    EXPECT_EQ(w, 612);
    EXPECT_EQ(h, 792);
    EXPECT_EQ(page->getRotate(), 0);
    pdf_StubInterpreterRuns().clear();
    ASSERT_EQ(page->loadContents(), nullptr);
    EXPECT_NE(page->tree, nullptr);
    // The XFA page runs an empty buffer with flag 1, unlike the flag 0 used for streams of
    // ordinary pages.
    EXPECT_EQ(pdf_StubInterpreterRuns(), std::vector<std::string>{"content 0 bytes flag 1"});
    page->releaseContents();  // keeps the tree; the page frees it when it goes
    EXPECT_NE(page->tree, nullptr);
}
