// Form XObjects and tiling patterns taken through the resource manager: geometry read leniently,
// resources and content kept, the cell run by the interpreter with the pattern's paint flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/later_stubs.h"
#include "file_fixture.h"
#include "resources/colorspace.h"
#include "resources/extgstate.h"
#include "resources/pattern.h"
#include "resources/resource.h"
#include "resources/xobject.h"

namespace {

// Takes object num through the resource manager as an XObject named Fm1 or a pattern named P1,
// always at generation 0.
class ResFile : public filetest::ObjectFile<ResFile> {
public:
    Pdf_ResourceR form(int num) { return manager()->takeXObject(file(), ref(num), "Fm1"); }
    Pdf_ResourceR pattern(int num) { return manager()->takePattern(file(), ref(num), "P1"); }
    static Gf_ObjectR ref(int num) { return Gf_ObjectR::newIndirect(num, 0); }
};

// Empty when no error has been recorded, so failure messages always have text to print.
std::string message() { return gf_GetError() ? gf_GetError()->message : ""; }

void expectRect(const Gf_Rect& r, double x0, double y0, double x1, double y1) {
    EXPECT_DOUBLE_EQ(r.x0, x0);
    EXPECT_DOUBLE_EQ(r.y0, y0);
    EXPECT_DOUBLE_EQ(r.x1, x1);
    EXPECT_DOUBLE_EQ(r.y1, y1);
}

void expectMatrix(const Gf_Matrix& m, const std::vector<double>& want) {
    const double got[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
    // The index is printed on failure so the differing matrix entry is named.
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(got[i], want[static_cast<size_t>(i)]) << i;
}

const std::vector<double> kIdentity = {1, 0, 0, 1, 0, 0};

TEST(FormXObject, GeometryResourcesAndContent) {
    struct Case {
        const char* entries;
        Gf_Rect bbox;
        std::vector<double> matrix;
    } cases[] = {
        {"/BBox [0 0 50 60]", {0, 0, 50, 60}, kIdentity},
        {"/BBox [100 100 0 0] /Matrix [2 0 0 2 10 10]", {0, 0, 100, 100}, {2, 0, 0, 2, 10, 10}},
        // Malformed entries give the defaults instead of failing the form.
        {"/BBox 5 /Matrix [1 2 3]", {0, 0, 0, 0}, kIdentity},
        {"/BBox [0 0 /a 1] /Matrix /Identity", {0, 0, 0, 0}, kIdentity},
        // Entries stored as references are followed.
        {"/BBox 8 0 R /Matrix [1 0 0 1 7 0 R 0]", {0, 0, 4, 3}, {1, 0, 0, 1, 7, 0}},
    };
    // A fresh file per case; object 8 holds a rectangle and object 7 a number, both reached only
    // by the last case's references.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        ResFile f;
        f.stream(5, std::string("/Type /XObject /Subtype /Form ") + c.entries, "0 0 m 10 10 l S")
            .dict(8, "[4 3 0 0]");
        f.dict(7, "7");
        Pdf_ResourceR r = f.form(5);
        auto* x = r.cast<Pdf_XObject>();
        ASSERT_TRUE(x) << message();
        // BBox corners are normalised, so [100 100 0 0] reads as 0 0 100 100 and [4 3 0 0] as 0 0
        // 4 3; a BBox that is not four numbers gives the zero rectangle and a bad Matrix the
        // identity.
        expectRect(x->bbox, c.bbox.x0, c.bbox.y0, c.bbox.x1, c.bbox.y1);
        expectMatrix(x->matrix, c.matrix);
        // With no Resources or OC entry both stay empty.
        EXPECT_FALSE(x->resources);
        EXPECT_FALSE(x->oc);
        ASSERT_TRUE(x->content);
        // Content is compared as the bytes from base to the write pointer.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(x->content->base), x->content->wp - x->content->base),
                  "0 0 m 10 10 l S");
    }
}

TEST(FormXObject, ResourcesOcAndDecodedContent) {
    ResFile f;
    f.stream(5, "/Subtype /Form /BBox [0 0 1 1] /Resources 6 0 R /OC 9 0 R /Filter /ASCIIHexDecode", "48656C6C6F>")
        .dict(6, "<< /XObject << /Fm0 5 0 R >> >>")  // names itself: kept as data
        .dict(9, "<< /Type /OCG /Name (Layer) >>")
        .stream(10, "/Subtype /Form /Resources 11 0 R", "")
        .dict(11, "42");
    // Resources and OC are loaded as dictionaries; the Fm0 entry pointing back at object 5 is not
    // followed.
    Pdf_ResourceR r = f.form(5);
    auto* x = r.cast<Pdf_XObject>();
    ASSERT_TRUE(x) << message();
    ASSERT_TRUE(x->resources.isType(GF_DICT));
    EXPECT_TRUE(x->resources.getItem("XObject").isType(GF_DICT));
    ASSERT_TRUE(x->oc.isType(GF_DICT));
    EXPECT_EQ(filetest::name(x->oc, "Type"), "OCG");
    ASSERT_TRUE(x->content);
    // Ten hex digits decode to five bytes, so the content is stored decoded.
    EXPECT_EQ(x->content->wp - x->content->base, 5);
    // Taken again: the cached form.
    EXPECT_EQ(f.form(5), r);

    // Object 10's Resources resolves to the number 42, not a dictionary, and this fails the form,
    // unlike malformed BBox or Matrix entries.
    EXPECT_FALSE(f.form(10));
    EXPECT_EQ(message(), "Cannot resolve PDF Object.");
    EXPECT_STREQ(gf_GetError()->function, "Pdf_XObject::load");
}

TEST(FormXObject, OnlyFormsLoad) {
    ResFile f;
    f.stream(5, "/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "\x80")
        .stream(6, "/Subtype /PS", "")
        .stream(7, "/BBox [0 0 1 1]", "")
        .stream(8, "/Subtype 9 0 R /BBox [0 0 1 1]", "q Q")
        .dict(9, "/Form")
        .stream(10, "/Subtype 99 0 R", "")
        .dict(12, "<< /Subtype /Form >>");  // a dictionary without a stream
    // Subtype must be Form, given directly or by reference as in object 8; a missing Subtype, one
    // that does not resolve, a non-form Subtype or a dictionary without a stream gives no form.
    EXPECT_FALSE(f.form(5));
    EXPECT_FALSE(f.form(6));
    EXPECT_FALSE(f.form(7));
    EXPECT_FALSE(f.form(10));  // a Subtype that does not load
    EXPECT_TRUE(f.form(8).cast<Pdf_XObject>()) << message();
    EXPECT_FALSE(f.form(12));
}

TEST(FormXObject, ExtGStateSoftMaskLoadsItsForm) {
    ResFile f;
    f.stream(5, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency /CS /DeviceGray >>",
             "0 g 0 0 10 10 re f")
        .dict(6, "<< /Type /ExtGState /SMask << /Type /Mask /S /Alpha /G 5 0 R >> >>");
    // The ExtGState is taken under the name GS0; its SMask's G entry loads object 5 as a form.
    Pdf_ResourceR gsHold = f.manager()->takeExtGState(f.file(), ResFile::ref(6), "GS0");
    auto* gs = gsHold.cast<Pdf_ExtGState>();
    ASSERT_TRUE(gs) << message();
    auto* mask = gs->softMask.cast<Pdf_XObject>();
    ASSERT_TRUE(mask);
    // An /S of /Alpha reads as soft-mask type 0.
    EXPECT_EQ(gs->softMaskType, 0);
    expectRect(mask->bbox, 0, 0, 10, 10);
    // The form is shared with a page that draws it.
    EXPECT_EQ(f.form(5), gs->softMask);
}

std::string patternEntries(const std::string& extra) {
    // Every pattern case shares a 10 by 10 cell with steps 10 and 12, so cases differ only in
    // extra.
    return "/Type /Pattern /PatternType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 12 " + extra;
}

TEST(TilingPattern, ReadsItsEntriesAndRunsTheCellWithItsPaintFlag) {
    struct Case {
        const char* extra;
        int uncoloured;
    } cases[] = {
        {"/PaintType 1 /Resources << >>", 0},
        {"/Resources << >>", 0},
        {"/PaintType 2 /Resources 9 0 R", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        ResFile f;
        f.stream(5, patternEntries(c.extra), "0 0 5 5 re f").dict(9, "<< /ProcSet [/PDF] >>");
        // The stub interpreter records each run; clearing it per case lets the single entry be
        // checked.
        pdf_StubInterpreterRuns().clear();
        Pdf_ResourceR r = f.pattern(5);
        auto* p = r.cast<Pdf_Pattern>();
        ASSERT_TRUE(p) << message();
        // PaintType 1 or absent gives 0 and PaintType 2 gives 1; Resources may be direct or a
        // reference.
        EXPECT_EQ(p->uncoloured, c.uncoloured);
        EXPECT_DOUBLE_EQ(p->xStep, 10);
        EXPECT_DOUBLE_EQ(p->yStep, 12);
        expectRect(p->bbox, 0, 0, 10, 10);
        expectMatrix(p->matrix, kIdentity);
        // The cell text 0 0 5 5 re f is 12 bytes, the length in the recorded run below.
        EXPECT_NE(p->tree, nullptr);
        // The cell ran once, read whole, with the interpreter made for the paint type.
        EXPECT_EQ(pdf_StubInterpreterRuns(),
                  std::vector<std::string>{"content 12 bytes flag " + std::to_string(c.uncoloured)});
        // Taking the pattern again returns the cached resource without running the cell a second
        // time.
        EXPECT_EQ(f.pattern(5), r);
        EXPECT_EQ(pdf_StubInterpreterRuns().size(), 1u);
    }
}

TEST(TilingPattern, FailuresComeBeforeTheCellIsRead) {
    struct Case {
        const char* entries;
        const char* error;
    } cases[] = {
        // The cell's filter would fail if it were read.
        {"/PaintType 1 /Filter /NoSuchFilter", "Syntax Error: Pattern missing Resources"},
        {"/Resources 9 0 R /Filter /NoSuchFilter", "Cannot resolve PDF Object."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        ResFile f;
        // Object 9 holds the number 3, so Resources 9 0 R resolves to something other than a
        // dictionary.
        f.stream(5, patternEntries(c.entries), "0 0 5 5 re f").dict(9, "3");
        pdf_StubInterpreterRuns().clear();
        EXPECT_FALSE(f.pattern(5));
        // Both errors come from Pdf_Pattern::Load before any run is recorded.
        EXPECT_EQ(message(), c.error);
        EXPECT_STREQ(gf_GetError()->function, "Pdf_Pattern::Load");
        EXPECT_TRUE(pdf_StubInterpreterRuns().empty());
    }
    // A cell that cannot be decoded reports the stream layer's error.
    ResFile f;
    // With Resources present the cell is read, and the unknown filter's error names the filter.
    f.stream(5, patternEntries("/Resources << >> /Filter /NoSuchFilter"), "x");
    pdf_StubInterpreterRuns().clear();
    EXPECT_FALSE(f.pattern(5));
    EXPECT_NE(message().find("NoSuchFilter"), std::string::npos) << message();
    EXPECT_TRUE(pdf_StubInterpreterRuns().empty());
}

TEST(TilingPattern, StepsAndBoxesAreKeptAsRead) {
    struct Case {
        const char* entries;
        double xStep, yStep;
        Gf_Rect bbox;
    } cases[] = {
        {"/XStep 0 /YStep 1000000000000000000000000000000.0 /BBox [0 0 0 10]", 0, 1e30, {0, 0, 0, 10}},
        {"/XStep /Big /BBox [10 10 0]", 0, 0, {0, 0, 0, 0}},
        {"/XStep -4 /YStep 2.5 /BBox [5 5 -5 -5]", -4, 2.5, {-5, -5, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        ResFile f;
        // No Type, TilingType, XStep or Matrix in the base entries: PatternType, PaintType and
        // Resources are enough to load.
        f.stream(5, std::string("/PatternType 1 /PaintType 1 /Resources << >> ") + c.entries, "");
        Pdf_ResourceR r = f.pattern(5);
        auto* p = r.cast<Pdf_Pattern>();
        ASSERT_TRUE(p) << message();
        // Steps are kept as read, zero, huge and negative alike; a non-number step gives 0, a
        // three-number BBox the zero rectangle, and inverted corners are normalised.
        EXPECT_DOUBLE_EQ(p->xStep, c.xStep);
        EXPECT_DOUBLE_EQ(p->yStep, c.yStep);
        expectRect(p->bbox, c.bbox.x0, c.bbox.y0, c.bbox.x1, c.bbox.y1);
        Gf_Rect area;
        // With the identity matrix getBBox returns the stored box.
        p->getBBox(area, Gf_Matrix());
        expectRect(area, c.bbox.x0, c.bbox.y0, c.bbox.x1, c.bbox.y1);
    }
}

TEST(TilingPattern, BBoxMapsThroughThePatternMatrixThenTheGivenOne) {
    ResFile f;
    f.stream(5, "/PatternType 1 /PaintType 1 /Resources << >> /BBox [0 0 10 10] /Matrix [2 0 0 2 0 0]", "");
    Pdf_ResourceR r = f.pattern(5);
    auto* p = r.cast<Pdf_Pattern>();
    ASSERT_TRUE(p) << message();
    Gf_Rect area;
    // The pattern matrix doubles 0 0 10 10 to 0 0 20 20, then the given translation by 5 gives 5 5
    // 25 25.
    p->getBBox(area, Gf_Matrix(1, 0, 0, 1, 5, 5));
    expectRect(area, 5, 5, 25, 25);
}

TEST(ResourceKinds, DowncastsOfFormsAndPatterns) {
    ResFile f;
    f.stream(5, "/Subtype /Form", "").stream(6, "/PatternType 1 /Resources << >>", "");
    Pdf_ResourceR form = f.form(5), pat = f.pattern(6);
    // Each downcast returns the same resource for its own kind and an empty one otherwise,
    // including for an empty resource.
    EXPECT_EQ(form.asXObject(), form);
    EXPECT_FALSE(form.asPattern());
    EXPECT_EQ(pat.asPattern(), pat);
    EXPECT_FALSE(pat.asXObject());
    EXPECT_FALSE(Pdf_ResourceR().asPattern());
}

}  // namespace
