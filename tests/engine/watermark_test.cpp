// Page content and resource editing and the watermark stamper, on small documents: the shape
// of Contents after each kind of insertion, the resources that registration creates, the
// optional-content records in the catalog, and where the stamp lands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>

#include "base/buffer.h"
#include "document/page.h"
#include "document/watermark.h"
#include "document_helpers.h"
#include "file/file.h"
#include "objects/serialize.h"
#include "paths.h"
#include "resources/extgstate.h"

namespace {

using doctest::MemDoc;
using doctest::message;

// One page (object 3) with pageExtra in its dictionary, plus the given objects.
std::string onePage(const std::string& pageExtra, const std::map<int, std::string>& objects = {},
                    const std::map<int, std::string>& streams = {}) {
    // Object numbers 1 to 3 are fixed as catalog, page tree and the single page, so callers give
    // their own objects and streams other numbers.
    minipdf::Builder b;
    b.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.obj(3, "<< /Type /Page /Parent 2 0 R " + pageExtra + " >>");
    // std::map iterates in key order, so plain objects are written by number and every stream
    // comes after all of them, whatever the numbers.
    for (const auto& [n, t] : objects) b.obj(n, t);
    for (const auto& [n, t] : streams) b.stream(n, t);
    b.trailer("/Root 1 0 R");
    return b.build();
}

std::string streamText(Pdf_File* f, const Gf_ObjectR& ref) {
    Gf_Buffer* buf = nullptr;
    // A nonzero return from loadStream is an error; the marker text then shows up in the compared
    // vector instead of an unset buffer being read.
    if (f->loadStream(&buf, ref.toObjNum(), ref.toGenNum())) return "<error>";
    // The holder releases the decoded buffer when the function returns, after its bytes have been
    // copied into the string.
    Gf_BufferRef hold(buf);
    return std::string(reinterpret_cast<char*>(buf->rp), buf->available());
}

// The texts of the page's content streams, in order.
std::vector<std::string> contentTexts(Pdf_Page* page) {
    std::vector<std::string> out;
    Gf_ObjectR c = page->pageDict.getItem("Contents");
    // A reference to one stream yields a single text; a reference to an array falls through to the
    // loop below, as a direct array does.
    if (c.isType(GF_INDIRECT) && !page->file->resolve(c).isType(GF_ARRAY)) return {streamText(page->file, c)};
    c = page->file->resolve(c);
    // Each element is loaded and decoded in array order, so the vector follows the page's drawing
    // order.
    for (int i = 0; i < c.arraySize(); ++i) out.push_back(streamText(page->file, c.getAt(static_cast<unsigned>(i))));
    return out;
}

Gf_Error* loadDoc(MemDoc& m, const std::string& bytes) {
    // The page tree is loaded only after the bytes parse, so getPage can be used on success; the
    // first error is returned unchanged.
    if (Gf_Error* e = m.load(bytes)) return e;
    return m.doc.loadPageTree();
}

Pdf_ResourceR opacity(double alpha) {
    auto* gs = new Pdf_ExtGState();
    // Fill and stroke alpha get the same value, which registration writes out as ca and CA.
    gs->fillAlpha = gs->strokeAlpha = alpha;
    return Pdf_ResourceR(gs);
}

TEST(PageEdit, AddContentWrapsTheOldContentAndDrawsTheFragmentLast) {
    struct Case {
        const char* pageExtra;
        std::vector<std::string> expected;
    } cases[] = {
        {"", {"F"}},
        {"/Contents 10 0 R", {"q ", "old1", "Q ", "F"}},
        {"/Contents [10 0 R 11 0 R]", {"q ", "old1", "old2", "Q ", "F"}},
        {"/Contents 12 0 R", {"q ", "old1", "old2", "Q ", "F"}},
    };
    // Every case starts from a fresh document holding streams 10 and 11 and the indirect array 12,
    // so only pageExtra differs; the last case reaches both streams through object 12.
    for (const Case& c : cases) {
        MemDoc m;
        ASSERT_EQ(loadDoc(m, onePage(c.pageExtra, {{12, "[10 0 R 11 0 R]"}}, {{10, "old1"}, {11, "old2"}})), nullptr);
        Pdf_Page* page = m.doc.getPage(0);
        ASSERT_NE(page, nullptr);
        // A page with no Contents gets only the fragment; otherwise the old streams are bracketed
        // by separate q and Q streams, so the fragment, appended last, starts from the page's
        // initial graphics state.
        ASSERT_EQ(page->addContent("F", 1), nullptr) << message(gf_GetError());
        EXPECT_EQ(contentTexts(page), c.expected) << c.pageExtra;
    }
}

TEST(PageEdit, InsertAtFrontOfAnIndirectListMakesANewDirectArray) {
    MemDoc m;
    ASSERT_EQ(loadDoc(m, onePage("/Contents 12 0 R", {{12, "[10 0 R]"}}, {{10, "old"}})), nullptr);
    Pdf_Page* page = m.doc.getPage(0);
    Gf_ObjectR ref;
    // addContentStream stores the three bytes as a new stream and returns its reference in ref;
    // insertContents with true puts it at the front, as the check on element 0 shows.
    ASSERT_EQ(page->addContentStream("new", 3, &ref), nullptr);
    ASSERT_EQ(page->insertContents(ref, true), nullptr);
    Gf_ObjectR contents = page->pageDict.getItem("Contents");
    ASSERT_TRUE(contents.isType(GF_ARRAY));
    EXPECT_EQ(contents.arraySize(), 2);
    EXPECT_EQ(contents.getAt(0).toObjNum(), ref.toObjNum());
    // The old list object is untouched.
    Gf_ObjectR old;
    // Contents is now a direct array of two while object 12 still has its one entry, so the shared
    // list object is left as it was.
    ASSERT_EQ(m.doc.file->loadObject(12, 0, old), nullptr);
    EXPECT_EQ(old.arraySize(), 1);
    EXPECT_EQ(streamText(m.doc.file.get(), ref), "new");
}

TEST(PageEdit, RegistrationCreatesWhatIsMissing) {
    MemDoc m;
    ASSERT_EQ(loadDoc(m, onePage("/MediaBox [0 0 100 100]")), nullptr);
    Pdf_Page* page = m.doc.getPage(0);
    char gsName[16];
    // gsName receives a generated name of 12 characters, which with its terminator fits the
    // 16-byte buffer.
    ASSERT_EQ(page->setOpacity(opacity(0.5), gsName), nullptr);
    EXPECT_EQ(std::strlen(gsName), 12u);
    Gf_ObjectR res = page->pageDict.getItem("Resources");
    // An opacity state alone gives Resources with just the ExtGState category.
    ASSERT_EQ(res.dictSize(), 1);
    // The state is stored as an indirect object and referenced by its generated name from the
    // ExtGState category.
    Gf_ObjectR gsRef = res.getItem("ExtGState").getItem(gsName);
    ASSERT_TRUE(gsRef.isType(GF_INDIRECT));
    Gf_ObjectR gs = m.doc.file->resolve(gsRef);
    EXPECT_DOUBLE_EQ(gs.getItem("ca").toReal(), 0.5);
    EXPECT_DOUBLE_EQ(gs.getItem("CA").toReal(), 0.5);

    // A second fresh document keeps the XObject case apart from the Resources the opacity call
    // created above.
    MemDoc m2;
    ASSERT_EQ(loadDoc(m2, onePage("/MediaBox [0 0 100 100]")), nullptr);
    page = m2.doc.getPage(0);
    char name[16];
    ASSERT_EQ(page->addXObject(Gf_ObjectR::newIndirect(9, 0), name), nullptr);
    res = page->pageDict.getItem("Resources");
    char text[64];
    // Printing ProcSet as text compares the whole array at once; a page without Resources gets it
    // along with the XObject category.
    gf_SprintObject(text, sizeof text, res.getItem("ProcSet"), true);
    EXPECT_STREQ(text, "[/PDF/ImageB/ImageC]");
    EXPECT_EQ(res.getItem("XObject").getItem(name).toObjNum(), 9);
}

TEST(PageEdit, RegistrationStoresAnIndirectCategory) {
    MemDoc m;
    ASSERT_EQ(loadDoc(m, onePage("/Resources << /XObject 20 0 R /Font << >> >>", {{20, "<< /Im0 9 0 R >>"}})), nullptr);
    Pdf_Page* page = m.doc.getPage(0);
    char name[16];
    // XObject in Resources is a reference to object 20, so the new name has to go into that
    // object.
    ASSERT_EQ(page->addXObject(Gf_ObjectR::newIndirect(9, 0), name), nullptr);
    Gf_ObjectR cat;
    // Reloading object 20 shows two entries, Im0 and the new name, so the existing entry was kept.
    ASSERT_EQ(m.doc.file->loadObject(20, 0, cat), nullptr);
    EXPECT_EQ(cat.dictSize(), 2);
    EXPECT_TRUE(cat.getItem(name));
    // An existing Resources dictionary gets no ProcSet.
    EXPECT_FALSE(page->pageDict.getItem("Resources").getItem("ProcSet"));
}

TEST(PageEdit, ReplaceContentsStoresOneCompressedStream) {
    MemDoc m;
    ASSERT_EQ(loadDoc(m, onePage("/Contents [10 0 R]", {}, {{10, "old"}})), nullptr);
    Pdf_Page* page = m.doc.getPage(0);
    // Set beforehand so the check below shows that replaceContents clears it.
    page->modified = true;
    const std::string body = "0 0 m 10 10 l S\n";
    // The array of one reference becomes a single reference to a stream stored with FlateDecode
    // that decodes back to the body byte for byte.
    ASSERT_EQ(page->replaceContents(body.data(), static_cast<int>(body.size())), nullptr);
    EXPECT_FALSE(page->modified);
    Gf_ObjectR ref = page->pageDict.getItem("Contents");
    ASSERT_TRUE(ref.isType(GF_INDIRECT));
    EXPECT_STREQ(m.doc.file->resolve(ref).getItem("Filter").toName(), "FlateDecode");
    EXPECT_EQ(streamText(m.doc.file.get(), ref), body);
}

TEST(Watermark, PlacementTable) {
    // 612 x 792 page, 145 x 30 stamp, margins 5 and 7.
    struct Case {
        int type;
        double cx, cy;
    } cases[] = {
        {0, 77.5, 22}, {7, 77.5, 22}, {1, 306, 396}, {2, 77.5, 770}, {3, 306, 770},  {4, 534.5, 770},
        {5, 77.5, 396}, {6, 534.5, 396}, {8, 306, 22}, {9, 534.5, 22}, {10, 306, 396}, {11, 5, 7}, {-1, 5, 7},
    };
    // Worked numbers: bottom left (types 0 and 7) is 5 + 145/2 = 77.5 and 7 + 30/2 = 22; top is
    // 792 - 7 - 15 = 770, right is 612 - 5 - 72.5 = 534.5, centre is half the page. Types 11 and
    // -1 match no position and come back as 5 and 7, the margins passed, replacing the -1 start
    // values.
    for (const Case& c : cases) {
        double cx = -1, cy = -1, angle = 0;
        Pdf_Watermark::computePlacement(c.type, &cx, 5, &cy, 7, 612, 792, 145, 30, &angle);
        EXPECT_DOUBLE_EQ(cx, c.cx) << c.type;
        EXPECT_DOUBLE_EQ(cy, c.cy) << c.type;
        // Only type 10 turns the stamp, along the diagonal: atan(792/612) converted to degrees
        // with 3.14, which the 1e-9 tolerance holds to exactly.
        if (c.type == 10) EXPECT_NEAR(angle, std::atan(792.0 / 612.0) * 180 / 3.14, 1e-9);
        else EXPECT_EQ(angle, 0);
    }
}

// The numbers of the fragment's two cm operators after the rotation: tx ty, then w h.
struct Drawn {
    // The six numbers of the first cm operator, kept as text so their six-decimal format is
    // compared too.
    std::string matrix;
    // tx ty come from the translation cm, w h from the last cm, which scales the unit image square
    // to the stamp size.
    double tx = 0, ty = 0, w = 0, h = 0;
    // The generated names of the optional-content property, the graphics state and the image, as
    // written in the fragment.
    std::string gs, oc, image;
};

Drawn stampOnce(MemDoc& m, int pageIndex, double opacity, int type, double x, double y) {
    Pdf_Page* page = m.doc.getPage(pageIndex);
    Drawn d;
    // A missing page gives an all-zero Drawn, which the callers' expectations then reject.
    if (!page) return d;
    Pdf_Watermark w;
    w.setPage(page);
    // The stamp is 145 by 30 as in the placement table; type selects the position and x and y are
    // the margins, so bottom right on a 612-wide page gives tx = 612 - 5 - 145 = 462.
    Gf_Error* e = w.apply(Gf_ObjectR::newIndirect(9, 0), 145, 30, 0, opacity, type, x, y, 1, 0);
    EXPECT_EQ(e, nullptr) << message(e);
    // The stamp is the last content stream, after any bracketed old content.
    std::string text = contentTexts(page).back();
    std::smatch s;
    // The whole fragment must match: a marked-content section tagged with the /OC property, a
    // saved state, three cm operators, gs and Do with twelve-capital names, then restore and end
    // of section.
    std::regex re(
        "^/OC /([A-Z]{12}) BDC q\n (\\S+ \\S+ \\S+ \\S+ \\S+ \\S+) cm 1 0 0 1 (\\S+) (\\S+) cm (\\S+) 0 0 (\\S+) 0 0 cm \n"
        " /([A-Z]{12}) gs\n /([A-Z]{12}) Do \n Q EMC\n$");
    EXPECT_TRUE(std::regex_match(text, s, re)) << text;
    // On a failed match the groups are empty, so defaults are returned instead of converting
    // missing text.
    if (s.empty()) return d;
    d.oc = s[1];
    d.matrix = s[2];
    d.tx = std::stod(s[3]);
    d.ty = std::stod(s[4]);
    d.w = std::stod(s[5]);
    d.h = std::stod(s[6]);
    d.gs = s[7];
    d.image = s[8];
    return d;
}

TEST(Watermark, BottomRightOfAnUprightPage) {
    MemDoc m;
    ASSERT_EQ(loadDoc(m, onePage("/MediaBox [0 0 612 792] /Contents 10 0 R", {}, {{10, "old"}})), nullptr);
    // Opacity 100 and type 9, bottom right, with margins 5 and 5.
    Drawn d = stampOnce(m, 0, 100, 9, 5, 5);
    EXPECT_EQ(d.matrix, "1.000000 0.000000 0.000000 1.000000 0.000000 0.000000");
    // 612 - 5 - 145 = 462 and ty is the bottom margin; on an upright page the first matrix is the
    // identity.
    EXPECT_DOUBLE_EQ(d.tx, 462);
    EXPECT_DOUBLE_EQ(d.ty, 5);
    EXPECT_DOUBLE_EQ(d.w, 145);
    EXPECT_DOUBLE_EQ(d.h, 30);
    Pdf_Page* page = m.doc.getPage(0);
    Gf_ObjectR res = page->pageDict.getItem("Resources");
    EXPECT_EQ(res.getItem("XObject").getItem(d.image.c_str()).toObjNum(), 9);
    // An opacity above 1 is written as it was given.
    Gf_ObjectR gs = m.doc.file->resolve(res.getItem("ExtGState").getItem(d.gs.c_str()));
    EXPECT_DOUBLE_EQ(gs.getItem("ca").toReal(), 100);
    Gf_ObjectR ocg = m.doc.file->resolve(res.getItem("Properties").getItem(d.oc.c_str()));
    // Only the first 9 bytes of the string buffer are compared.
    EXPECT_EQ(std::string(ocg.getItem("Name").toStrBuf(), 9), "Watermark");
    // The layer is on for viewing and off for printing, read from its Usage dictionary.
    EXPECT_STREQ(ocg.getItem("Usage").getItem("View").getItem("ViewState").toName(), "ON");
    EXPECT_STREQ(ocg.getItem("Usage").getItem("Print").getItem("PrintState").toName(), "OFF");
    // Four streams, q, old, Q and the stamp: the single old stream was wrapped before the stamp
    // was appended.
    EXPECT_EQ(contentTexts(page).size(), 4u);
}

TEST(Watermark, RotatedPagesSwapTheDisplayedSides) {
    // Box 100 x 200 from (10, 20). Type 1 centres the stamp on the displayed page.
    struct Case {
        int rotate;
        double tx, ty;
    } cases[] = {
        {0, 10 + 50 - 72.5, 20 + 100 - 15},
        {90, 20 + 100 - 72.5, 50 - 110 - 15},
        {180, 50 - 110 - 72.5, 100 - 220 - 15},
        {270, 100 - 220 - 72.5, 10 + 50 - 15},
        {-90, 100 - 220 - 72.5, 10 + 50 - 15},
    };
    // Worked numbers for Rotate 90: the box centre in the turned frame is x = 20 + 100 = 120 and y
    // = -(10 + 50) = -60, and less half the stamp gives 47.5 and -75. Rotate -90 gives the same as
    // 270.
    for (const Case& c : cases) {
        MemDoc m;
        ASSERT_EQ(loadDoc(m, onePage("/MediaBox [10 20 110 220] /Rotate " + std::to_string(c.rotate))), nullptr);
        Drawn d = stampOnce(m, 0, 0.5, 1, 0, 0);
        EXPECT_NEAR(d.tx, c.tx, 1e-6) << c.rotate;
        EXPECT_NEAR(d.ty, c.ty, 1e-6) << c.rotate;
    }
    // Bottom right with margins: on a page turned by 90 the displayed width is the box height.
    MemDoc m;
    ASSERT_EQ(loadDoc(m, onePage("/MediaBox [0 0 100 200] /Rotate 90")), nullptr);
    // The displayed width is 200, so tx = 200 - 5 - 145 = 50 and ty = 5 + 15 - 100 - 15 = -95 in
    // the turned frame; the matrix starts with 0, the cosine of 90 degrees.
    Drawn d = stampOnce(m, 0, 0.5, 9, 5, 5);
    EXPECT_EQ(d.matrix.substr(0, 9), "0.000000 ");
    EXPECT_NEAR(d.tx, 200 - 5 - 145, 1e-6);
    EXPECT_NEAR(d.ty, 5 + 15 - 100 - 15, 1e-6);
}

TEST(Watermark, SecondStampJoinsTheExistingUsageApplications) {
    MemDoc m;
    ASSERT_EQ(loadDoc(m, onePage("/MediaBox [0 0 612 792]")), nullptr);
    // Each stamp adds its own optional-content group, so two calls give two OCGs.
    stampOnce(m, 0, 1, 9, 5, 5);
    stampOnce(m, 0, 1, 9, 5, 5);
    Gf_ObjectR root;
    ASSERT_EQ(m.doc.getRoot(&root), nullptr);
    Gf_ObjectR oc = root.getItem("OCProperties");
    EXPECT_EQ(oc.getItem("OCGs").arraySize(), 2);
    // AS keeps one View and one Print entry, each listing both groups: the second stamp joins the
    // existing entries instead of adding new ones.
    Gf_ObjectR as = oc.getItem("D").getItem("AS");
    ASSERT_EQ(as.arraySize(), 2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(as.getAt(static_cast<unsigned>(i)).getItem("OCGs").arraySize(), 2);
    EXPECT_STREQ(as.getAt(0).getItem("Event").toName(), "View");
    EXPECT_STREQ(as.getAt(1).getItem("Event").toName(), "Print");
    // No ON or OFF list is written.
    EXPECT_FALSE(oc.getItem("D").getItem("OFF"));
}

TEST(Watermark, ImageObjectAndItsFailures) {
    MemDoc m;
    ASSERT_EQ(loadDoc(m, onePage("/MediaBox [0 0 100 100]")), nullptr);
    const std::string jpeg = testpaths::sourceDir() + "/tests/fixtures/watermark/stamp.jpg";
    Gf_ObjectR img;
    // 58 and 12 are passed as the image size; the dictionary gives Width 58 and an RGB colour
    // space for this three-component file.
    ASSERT_EQ(pdf_AddJpegImage(m.doc.file.get(), jpeg.c_str(), 58, 12, &img), nullptr);
    Gf_ObjectR dict = m.doc.file->resolve(img);
    EXPECT_DOUBLE_EQ(dict.getItem("Width").toReal(), 58);
    EXPECT_STREQ(dict.getItem("ColorSpace").toName(), "DeviceRGB");
    std::FILE* f = std::fopen(jpeg.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string bytes;
    for (int c; (c = std::fgetc(f)) != EOF;) bytes += static_cast<char>(c);
    std::fclose(f);
    // Length equals the file size and the raw stream read below equals the file bytes, so the JPEG
    // data is embedded unchanged.
    EXPECT_EQ(dict.getItem("Length").toInt(), static_cast<int>(bytes.size()));
    Gf_Buffer* raw = nullptr;
    ASSERT_EQ(m.doc.file->loadRawStream(&raw, img.toObjNum(), img.toGenNum(), false), nullptr);
    Gf_BufferRef hold(raw);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw->rp), raw->available()), bytes);

    Gf_ObjectR none;
    Gf_Error* e = pdf_AddJpegImage(m.doc.file.get(), "/nonexistent/watermark.jpg", 1, 1, &none);
    ASSERT_NE(e, nullptr);
    // A file that cannot be opened gives an error saying so, and the out reference stays empty.
    EXPECT_NE(std::string(e->message).find("cannot open"), std::string::npos);
    EXPECT_FALSE(none);

    Pdf_Watermark w;
    EXPECT_NE(w.apply(img, 145, 30, 0, 1, 9, 5, 5, 1, 1), nullptr);  // no page set
    w.setPage(m.doc.getPage(0));
    // A NaN height fails apply even once a page is set.
    EXPECT_NE(w.apply(img, 145, NAN, 0, 1, 9, 5, 5, 1, 1), nullptr);
}

}  // namespace

namespace {

// The JPEG header reader that the stamp and the image converter share.
TEST(Watermark, JpegHeadersTellSizeComponentsResolutionAndCompleteness) {
    const std::string dir = testpaths::tempDir();
    // Paths are relative to the fixtures directory; the stamp image sits under watermark/.
    auto fixture = [](const char* name) { return testpaths::fixture(std::string("create/") + name); };
    const struct {
        std::string path;
        int width, height, components, unit, density;
        bool adobe, complete;
    } cases[] = {
        {fixture("rgb.jpg"), 64, 48, 3, 1, 144, false, true},
        {fixture("gray.jpg"), 64, 48, 1, 1, 72, false, true},
        {fixture("cmyk.jpg"), 64, 48, 4, 0, 0, true, true},
        {testpaths::fixture("watermark/stamp.jpg"), 58, 12, 3, 1, 72, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Pdf_JpegInfo info;
        // Each call whose complete field is checked passes true as the third argument.
        ASSERT_TRUE(pdf_ReadJpegInfo(c.path.c_str(), &info, true));
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.components, c.components);
        EXPECT_EQ(info.densityUnit, c.unit);
        // Only the X density is compared; the CMYK file has unit 0 and density 0 and is the only
        // case flagged adobe.
        EXPECT_EQ(info.xDensity, c.density);
        EXPECT_EQ(info.adobe, c.adobe);
        EXPECT_EQ(info.complete, c.complete);

        // Cut inside the scan: the header still reads, the image is not complete.
        std::string bytes;
        {
            std::FILE* f = std::fopen(c.path.c_str(), "rb");
            ASSERT_NE(f, nullptr);
            for (int ch; (ch = std::fgetc(f)) != EOF;) bytes += static_cast<char>(ch);
            std::fclose(f);
        }
        const std::string cut = dir + "/cut.jpg";
        std::FILE* out = std::fopen(cut.c_str(), "wb");
        // All but the last 20 bytes are written, so the header survives and the scan loses its
        // tail.
        std::fwrite(bytes.data(), 1, bytes.size() - 20, out);
        std::fclose(out);
        ASSERT_TRUE(pdf_ReadJpegInfo(cut.c_str(), &info, true));
        EXPECT_FALSE(info.complete);
    }
    // Not a JPEG file, a file cut before its frame header, a missing file.
    const std::string notJpeg = dir + "/x.jpg", headerOnly = dir + "/h.jpg";
    // The second string needs its explicit length of 10 because it holds a zero byte that would
    // end a C string.
    for (const auto& [path, bytes] : {std::pair{notJpeg, std::string("GIF89a")}, {headerOnly, std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10)}}) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    Pdf_JpegInfo info;
    // pdf_ReadJpegInfo returns false for both written files and for a path that does not exist.
    EXPECT_FALSE(pdf_ReadJpegInfo(notJpeg.c_str(), &info));
    EXPECT_FALSE(pdf_ReadJpegInfo(headerOnly.c_str(), &info));
    EXPECT_FALSE(pdf_ReadJpegInfo((dir + "/missing.jpg").c_str(), &info));
}

}  // namespace
