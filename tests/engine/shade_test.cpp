// Shadings of types 1 to 3: the meshes they are tessellated into, the colour table sampled
// from their functions, shading patterns and the take operation's cache.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "shade_fixture.h"

using shadetest::at;
using shadetest::expectSoundMesh;
using shadetest::ShadeFile;

namespace {

const char* const kGrayRamp = "/FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1";

std::string axial(const std::string& extra) {
    return "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] /Function 10 0 R " + extra + " >>";
}

TEST(Shade, AxialTrianglesAndCorners) {
    ShadeFile f;
    f.dict(10, std::string("<< ") + kGrayRamp + " >>")
        .dict(2, axial(""))
        .dict(3, axial("/Extend [true true]"))
        .dict(4, axial("/Extend [true false]"));
    Pdf_Shade* s = f.load(2);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->triangleCount, 2);
    EXPECT_EQ(s->useFunction, 1);
    EXPECT_EQ(s->mesh.size(), 18u);
    expectSoundMesh(s);
    // Triangles (p1, 0) (p2, 1) (p4, 1); (p1, 0) (p4, 1) (p3, 0) with theta = pi/2.
    const double want[6][3] = {{0, 32000, 0}, {100, 32000, 1}, {100, -32000, 1},
                               {0, 32000, 0}, {100, -32000, 1}, {0, -32000, 0}};
    for (int v = 0; v < 6; ++v)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(at(s, v, k), want[v][k], 1e-9) << v << "," << k;

    s = f.load(3);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->triangleCount, 6);
    expectSoundMesh(s);

    s = f.load(4);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->triangleCount, 4);
    // The first extension triangle starts at p1e = p1 - extension.
    EXPECT_NEAR(at(s, 6, 0), -32000, 1e-9);
    EXPECT_NEAR(at(s, 6, 1), 32000, 1e-9);
    EXPECT_EQ(at(s, 6, 2), 0);
}

TEST(Shade, ColourTableSamplesBelowTheEndOfTheDomain) {
    ShadeFile f;
    f.dict(10, std::string("<< ") + kGrayRamp + " >>")
        .dict(2, axial(""))
        .dict(3, axial("/Domain [2 4]"))
        .dict(11, "<< /FunctionType 2 /Domain [2 4] /C0 [0] /C1 [1] /N 1 >>")
        .dict(12, "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>")
        .dict(4,
              "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function [10 0 R 12 0 R 10 0 R] >>");
    Pdf_Shade* s = f.load(2);
    ASSERT_TRUE(s);
    for (int i = 0; i < 256; ++i) EXPECT_DOUBLE_EQ(s->colorTable[i][0], i / 256.0) << i;

    // A domain beyond the function's own is clamped by the function.
    s = f.load(3);
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->colorTable[0][0], 1);

    // One function per component.
    s = f.load(4);
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->colorTable[64][0], 0.25);
    EXPECT_DOUBLE_EQ(s->colorTable[64][1], 0.75);
    EXPECT_DOUBLE_EQ(s->colorTable[64][2], 0.25);
}

TEST(Shade, ColourTableIsMadeOnlyForASampledFunction) {
    // A function-based shading evaluates its Function at its grid's vertices, and an axial one
    // without a Function paints from zeros: neither holds a table.
    ShadeFile f;
    f.dict(10, std::string("<< ") + kGrayRamp + " >>")
        .dict(2, axial(""))
        .dict(3, "<< /ShadingType 1 /ColorSpace /DeviceGray /Function 12 0 R >>")
        .dict(4, "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] >>");
    f.stream(12, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ add 2 div }");
    struct Case {
        int num;
        bool made;
    } cases[] = {{2, true}, {3, false}, {4, false}};
    for (const Case& c : cases) {
        Pdf_Shade* s = f.load(c.num);
        ASSERT_TRUE(s) << c.num;
        EXPECT_EQ(s->colorTable.made(), c.made) << c.num;
        const Pdf_Shade& read = *s;
        EXPECT_EQ(read.colorTable[200][0], c.made ? 200 / 256.0 : 0) << c.num;
    }
}

std::string radial(const std::string& coords, const std::string& extra = "") {
    return "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [" + coords + "] /Function 10 0 R " + extra + " >>";
}

TEST(Shade, RadialRings) {
    ShadeFile f;
    f.dict(10, std::string("<< ") + kGrayRamp + " >>")
        .dict(2, radial("0 0 0 0 0 50"))
        .dict(3, radial("0 0 10 0 0 50"))
        .dict(4, radial("0 0 10 20 0 50", "/Extend [true true]"))
        .dict(5, radial("5 7 10 5 7 50"));
    struct Case {
        int num, triangles;
    } cases[] = {{2, 36}, {3, 72}, {4, 36 + 72 + 72}, {5, 72}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.num);
        Pdf_Shade* s = f.load(c.num);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->triangleCount, c.triangles);
        expectSoundMesh(s);
    }
    // Concentric circles start at angle 0: the first vertex is on circle B at (x + rb, y).
    Pdf_Shade* s = f.load(5);
    EXPECT_NEAR(at(s, 0, 0), 55, 1e-9);
    EXPECT_NEAR(at(s, 0, 1), 7, 1e-9);
    EXPECT_EQ(at(s, 0, 2), 1);
    EXPECT_NEAR(at(s, 1, 0), 15, 1e-9);
    EXPECT_EQ(at(s, 1, 2), 0);

    // With the start extension the first ring ends at circle 0 with t = 0 on both sides, and
    // its inner circle is the point of radius 0, which adds no triangles of its own.
    s = f.load(4);
    for (int v = 0; v < 36 * 3; ++v) EXPECT_EQ(at(s, v, 2), 0);
    EXPECT_NEAR(at(s, 2, 0), -5, 1e-9);
    for (int v = 108 * 3; v < 180 * 3; ++v) EXPECT_EQ(at(s, v, 2), 1);
}

TEST(Shade, FunctionBasedGrid) {
    ShadeFile f;
    f.stream(10, "/FunctionType 4 /Domain [0 10 0 10] /Range [0 1]", "{ add 20 div }")
        .dict(2, "<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 10 0 10] /Matrix [2 0 0 3 5 7] "
                 "/Function 10 0 R >>");
    Pdf_Shade* s = f.load(2);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->triangleCount, 2048);
    EXPECT_EQ(s->useFunction, 0);
    expectSoundMesh(s);
    // Cell (0, 0): (xa, ya) maps to (5, 7).
    EXPECT_DOUBLE_EQ(at(s, 0, 0), 5);
    EXPECT_DOUBLE_EQ(at(s, 0, 1), 7);
    EXPECT_DOUBLE_EQ(at(s, 0, 2), 0);
    // Its third vertex (xb, yb) = (10/32, 10/32).
    EXPECT_DOUBLE_EQ(at(s, 2, 0), 5 + 2 * 0.3125);
    EXPECT_DOUBLE_EQ(at(s, 2, 1), 7 + 3 * 0.3125);
    EXPECT_NEAR(at(s, 2, 2), 0.625 / 20, 1e-12);
    // The last cell's last vertex is (xa, yb) of cell (31, 31): (10 - 10/32, 10).
    int last = 2048 * 3 - 1;
    EXPECT_DOUBLE_EQ(at(s, last, 0), 5 + 2 * (10 - 0.3125));
    EXPECT_DOUBLE_EQ(at(s, last, 1), 7 + 30);
    EXPECT_NEAR(at(s, last, 2), (20 - 0.3125) / 20, 1e-12);
}

// An Indexed space's colour is one index, whatever its table's length: the functions of types 1
// to 3 give one value, sampled into the colour table or carried by each vertex.
TEST(Shade, IndexedSpacesTakeOneIndex) {
    const std::string indexed = "/ColorSpace [/Indexed /DeviceRGB 3 <FF0000 00FF00 0000FF FFFFFF>]";
    ShadeFile f;
    f.dict(10, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [3] /N 1 >>")
        .stream(11, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 3]", "{ add 1.5 mul }")
        .dict(2, "<< /ShadingType 2 " + indexed + " /Coords [0 0 100 0] /Function 10 0 R >>")
        .dict(3, "<< /ShadingType 3 " + indexed + " /Coords [0 0 0 0 0 50] /Function 10 0 R >>")
        .dict(4, "<< /ShadingType 1 " + indexed + " /Function 11 0 R >>");
    for (int num : {2, 3}) {
        SCOPED_TRACE(num);
        Pdf_Shade* s = f.load(num);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->components(), 1);
        EXPECT_EQ(s->useFunction, 1);
        expectSoundMesh(s);
        EXPECT_DOUBLE_EQ(s->colorTable[0][0], 0);
        EXPECT_DOUBLE_EQ(s->colorTable[128][0], 1.5);
    }
    Pdf_Shade* s = f.load(4);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->components(), 1);
    EXPECT_EQ(s->triangleCount, 2048);
    expectSoundMesh(s);
    // The last cell's last vertex (1 - 1/32, 1) carries one index.
    EXPECT_NEAR(at(s, 2048 * 3 - 1, 2), (2 - 1.0 / 32) * 1.5, 1e-12);
}

TEST(Shade, PatternsBoundsAndBackground) {
    ShadeFile f;
    f.dict(10, std::string("<< ") + kGrayRamp + " >>")
        .dict(2, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function 10 0 R "
                 "/Background [0.1 0.2 0.3] /BBox [0 0 10 20] >>")
        .dict(3, "<< /PatternType 2 /Shading 2 0 R /Matrix [2 0 0 2 100 0] /ExtGState << >> >>")
        .dict(4, "<< /PatternType 2 /Matrix [1 0 0 1 0 0] >>")
        .dict(5, axial(""))
        .dict(6, "<< /ShadingType 8 /ColorSpace /DeviceGray >>");
    Pdf_Shade* s = f.load(3);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->matrix.a, 2);
    EXPECT_EQ(s->matrix.e, 100);
    EXPECT_EQ(s->hasBackground, 1);
    EXPECT_DOUBLE_EQ(s->background[2], 0.3);
    EXPECT_EQ(s->colorSpace, gDeviceRGB);
    Gf_Rect r = s->getBBox(Gf_Matrix(1, 0, 0, 1, 0, 5));
    EXPECT_DOUBLE_EQ(r.x0, 100);
    EXPECT_DOUBLE_EQ(r.y0, 5);
    EXPECT_DOUBLE_EQ(r.x1, 120);
    EXPECT_DOUBLE_EQ(r.y1, 45);

    EXPECT_EQ(f.failure(4), "Syntax Error: Missing shading dictionary");

    s = f.load(5);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->getBBox(Gf_Matrix(3, 0, 0, 3, 9, 9)).isInfinite());
    EXPECT_EQ(s->hasBackground, 0);

    // An unknown type loads, empty.
    s = f.load(6);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->triangleCount, 0);
    EXPECT_TRUE(s->mesh.empty());
}

TEST(Shade, TakeCachesAndDowncasts) {
    ShadeFile f;
    f.dict(10, std::string("<< ") + kGrayRamp + " >>").dict(2, axial(""));
    Pdf_ResourceR a = f.take(2), b = f.take(2);
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.asShade(), a);
    EXPECT_FALSE(a.asFunction());
    Pdf_ResourceR fn = f.manager()->takeFunction(f.file(), Gf_ObjectR::newIndirect(10, 0), "");
    EXPECT_FALSE(fn.asShade());
    EXPECT_FALSE(Pdf_ResourceR().asShade());
}

}  // namespace
