// Hand-crafted shadings: degenerate Coords, Domain and Extend, functions with the wrong number
// of inputs or outputs or none at all, broken types and colour spaces, and a shading that
// names itself. Each ends with a bounded, finite mesh or an error record.
#include <gtest/gtest.h>

#include <string>

#include "../engine/shade_fixture.h"

using shadetest::expectSoundMesh;
using shadetest::ShadeFile;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ShadeHostile, DegenerateGeometryGivesBoundedFiniteMeshes) {
    ShadeFile f;
    f.dict(10, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>");
    struct Case {
        const char* body;
        int triangles;
    } cases[] = {
        // Axial: coinciding end points, missing and short Coords, empty and reversed Domain.
        {"/ShadingType 2 /Coords [5 5 5 5] /Extend [true true]", 6},
        {"/ShadingType 2 /Extend [true true]", 6},
        {"/ShadingType 2 /Coords [1] /Domain [1 1]", 2},
        {"/ShadingType 2 /Coords [0 0 100000000000000000000 -100000000000000000000] /Domain [1 0] /Extend [true true]", 6},
        {"/ShadingType 2 /Coords [0 0 1 1] /Extend 7 /Domain /Foo", 2},
        // Radial: equal circles, one inside the other, negative and zero radii, huge values.
        {"/ShadingType 3 /Coords [0 0 10 0 0 10] /Extend [true true]", 216},
        {"/ShadingType 3 /Coords [0 0 50 1 0 10] /Extend [true true]", 72 + 72 + 36},
        {"/ShadingType 3 /Coords [0 0 -5 3 0 -7] /Extend [true true]", 36},
        {"/ShadingType 3 /Coords [0 0 0 0 0 0] /Extend [true true]", 0},
        {"/ShadingType 3 /Coords [100000000000000000000 0 100000000000000000000 -100000000000000000000 0 1000000000000000]", 72},
        {"/ShadingType 3", 0},
        // Function-based: the grid is fixed whatever the domain.
        {"/ShadingType 1 /Domain [0 0 0 0]", 2048},
        {"/ShadingType 1 /Domain [-100000000000000000000 100000000000000000000 100000000000000000000 -100000000000000000000] /Matrix [0.000000001 0 0 100000000000000000000 0 0]", 2048},
    };
    int num = 20;
    for (const Case& c : cases) f.dict(num++, std::string("<< /ColorSpace /DeviceGray /Function 10 0 R ") + c.body + " >>");
    num = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Pdf_Shade* s = f.load(num++);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->triangleCount, c.triangles);
        expectSoundMesh(s);
    }
}

TEST(ShadeHostile, FunctionsThatDoNotFitStillLoad) {
    ShadeFile f;
    f.dict(10, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>")  // two outputs
        .dict(11, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>")
        .dict(12, "<< /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>")  // no FunctionType
        .dict(13, "<< /FunctionType 99 /Domain [0 1] >>")
        .dict(2, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function 10 0 R >>")
        .dict(3, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function [11 0 R 11 0 R] >>")
        .dict(4, "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 0 0 0 1] /Function [10 0 R 10 0 R 10 0 R] >>")
        .dict(5, "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function 12 0 R >>")
        .dict(6, "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function 13 0 R >>")
        .dict(7, "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function 42 >>")
        .dict(8, "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function 8 0 R >>")
        .dict(9, "<< /ShadingType 1 /ColorSpace /DeviceRGB /Function 11 0 R >>")  // one input, not two
        .dict(14, "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [0 0 0 0 0 1] >>");
    for (int num : {2, 3, 4, 5, 6, 7, 8, 9, 14}) {
        SCOPED_TRACE(num);
        Pdf_Shade* s = f.load(num);
        ASSERT_TRUE(s);
        expectSoundMesh(s);
        EXPECT_GT(s->triangleCount, 0);
        // The table was not filled: it holds zeros, not stale memory.
        if (num != 9) {
            EXPECT_EQ(s->useFunction, 1);
            for (int i = 0; i < 256; ++i) ASSERT_EQ(s->colorTable[i][0], 0);
        }
    }
    // Vertices of a function-based shading whose evaluation fails are black.
    Pdf_Shade* s = f.load(9);
    EXPECT_EQ(s->useFunction, 0);
    EXPECT_EQ(shadetest::at(s, 5, 4), 0);
}

TEST(ShadeHostile, BrokenDictionariesFailWithTheirMessage) {
    ShadeFile f;
    f.dict(10, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>")
        .dict(2, "<< /ColorSpace /DeviceGray /Function 10 0 R >>")
        .dict(3, "<< /ShadingType /Two /ColorSpace /DeviceGray >>")
        .dict(4, "<< /ShadingType 2 /Coords [0 0 1 0] /Function 10 0 R >>")
        .dict(5, "<< /ShadingType 2 /ColorSpace /NoSuchSpace /Function 10 0 R >>")
        .dict(6, "<< /ShadingType 1 /ColorSpace /DeviceGray >>")
        .dict(7, "<< /ShadingType 1 /ColorSpace /DeviceGray /Function << /Domain [0 1] >> >>")
        .dict(8, "[1 2 3]")
        .dict(9, "<< /PatternType 2 /Shading 9 0 R >>")
        .dict(11, "<< /PatternType 2 /Shading [1 2] >>");
    EXPECT_TRUE(contains(f.failure(2), "ShadingType"));
    EXPECT_TRUE(contains(f.failure(3), "ShadingType"));
    EXPECT_EQ(f.failure(4), "Failed to load color space.");
    EXPECT_EQ(f.failure(5), "Failed to load color space.");
    EXPECT_EQ(f.failure(6), "Function loading error");
    EXPECT_EQ(f.failure(7), "Function loading error");
    EXPECT_EQ(f.failure(8), "Syntax Error: Missing shading dictionary");
    // A pattern that is its own shading is read as a shading without a type.
    EXPECT_TRUE(contains(f.failure(9), "ShadingType"));
    EXPECT_EQ(f.failure(11), "Syntax Error: Missing shading dictionary");
}

}  // namespace
