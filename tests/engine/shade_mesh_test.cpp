// Mesh shadings of types 4 to 7: the bit reader, the triangles of free-form and lattice meshes,
// the patch subdivision, edge flags, Decode and functions, and the messages of the loaders.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "shade_fixture.h"

using shadetest::at;
using shadetest::clearMessage;
using shadetest::expectSoundMesh;
using shadetest::lastMessage;
using shadetest::MeshBits;
using shadetest::ShadeFile;
using shadetest::stride;

namespace {

TEST(MeshBits, ValuesAcrossByteBoundariesKeepTheirPosition) {
    const unsigned char data[] = {0xAB, 0xCD, 0xEF, 0x12, 0x34};
    struct Read {
        int width;
        uint32_t value;
        uint64_t posAfter;
    };
    struct Case {
        const char* name;
        std::vector<Read> reads;
    } cases[] = {
        {"8", {{8, 0xAB, 8}}},
        // 12 bits take the high nibble of the second byte; the next value starts after it.
        {"12 then 4", {{12, 0xABC, 12}, {4, 0xD, 16}}},
        {"16", {{16, 0xABCD, 16}}},
        {"0 reads nothing", {{0, 0, 0}, {8, 0xAB, 8}}},
        {"2-bit values", {{2, 2, 2}, {2, 2, 4}, {2, 2, 6}, {2, 3, 8}}},
        {"24 after 4", {{4, 0xA, 4}, {24, 0xBCDEF1, 28}}},
        {"32 after 4", {{4, 0xA, 4}, {32, 0xBCDEF123, 36}}},
        {"past the end reads 0", {{32, 0xABCDEF12, 32}, {16, 0x3400, 48}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pdf_MeshBits bits;
        bits.data = data;
        bits.size = sizeof data;
        for (const Read& r : c.reads) {
            EXPECT_EQ(pdf_ReadMeshBits(r.width, &bits), r.value) << r.width;
            EXPECT_EQ(bits.pos, r.posAfter);
        }
    }
    Pdf_MeshBits bits;
    bits.data = data;
    bits.size = sizeof data;
    bits.pos = 3;
    bits.align();
    EXPECT_EQ(bits.pos, 8u);
    EXPECT_EQ(bits.bitsLeft(), 32u);
}

const char kRgbMesh[] = "/ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
                        "/Decode [0 255 0 255 0 1 0 1 0 1]";

std::string rgbVertex(int flag, int x, int y, int r, int g, int b) {
    return MeshBits().put(flag, 8).put(x, 8).put(y, 8).put(r, 8).put(g, 8).put(b, 8).bytes();
}

// The vertex x, y of a type 4 record made by rgbVertex (colours r = x).
void expectVertex(const Pdf_Shade* s, int v, double x, double y) {
    EXPECT_DOUBLE_EQ(at(s, v, 0), x) << "vertex " << v;
    EXPECT_DOUBLE_EQ(at(s, v, 1), y) << "vertex " << v;
    EXPECT_DOUBLE_EQ(at(s, v, 2), x / 255) << "vertex " << v;
}

TEST(MeshShade, FreeFormTrianglesShareEdgesByFlag) {
    // a, b, c with flag 0; d with flag 1 makes (b, c, d); e with flag 2 makes (b, d, e): the
    // first and third vertices of the triangle before it.
    const int pts[5][2] = {{10, 10}, {100, 10}, {10, 100}, {100, 100}, {150, 50}};
    const int flags[5] = {0, 0, 0, 1, 2};
    std::string data;
    for (int i = 0; i < 5; ++i) data += rgbVertex(flags[i], pts[i][0], pts[i][1], pts[i][0], 0, 0);
    ShadeFile f;
    f.stream(2, std::string("/ShadingType 4 ") + kRgbMesh, data);
    Pdf_Shade* s = f.load(2);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->triangleCount, 3);
    EXPECT_EQ(s->useFunction, 0);
    EXPECT_EQ(stride(s), 5);
    expectSoundMesh(s);
    const int order[9] = {0, 1, 2, 1, 2, 3, 1, 3, 4};
    for (int v = 0; v < 9; ++v) expectVertex(s, v, pts[order[v]][0], pts[order[v]][1]);
}

TEST(MeshShade, FreeFormFlagsWithoutATriangleAndIncompleteData) {
    struct Case {
        const char* name;
        std::vector<int> flags;
        int cut;  // bytes removed from the end
        int triangles;
    } cases[] = {
        // Flags 1 and 2 before a complete triangle start one instead.
        {"leading flags", {1, 2, 0}, 0, 1},
        {"flag inside a triangle", {0, 0, 1, 2, 0, 0}, 0, 2},
        // An unknown flag adds nothing.
        {"flag 3", {0, 3, 0, 0}, 0, 1},
        // A vertex cut short and a triangle left open are dropped.
        {"cut vertex", {0, 0, 0, 0, 0, 0}, 1, 1},
        {"open triangle", {0, 0, 0, 0, 0}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string data;
        for (size_t i = 0; i < c.flags.size(); ++i) data += rgbVertex(c.flags[i], 10 * static_cast<int>(i), 5, 0, 0, 0);
        data.resize(data.size() - static_cast<size_t>(c.cut));
        ShadeFile f;
        f.stream(2, std::string("/ShadingType 4 ") + kRgbMesh, data);
        Pdf_Shade* s = f.load(2);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->triangleCount, c.triangles);
        expectSoundMesh(s);
    }
}

TEST(MeshShade, PackedValuesAndDecodeRanges) {
    // BitsPerFlag 2, 12-bit coordinates and 4-bit components: one vertex is 2 + 24 + 12 = 38
    // bits, padded to 5 bytes.
    std::string data;
    const int codes[3][2] = {{0, 0}, {4095, 0}, {0, 4095}};
    for (int i = 0; i < 3; ++i)
        data += MeshBits().put(0, 2).put(codes[i][0], 12).put(codes[i][1], 12).put(15, 4).put(5, 4).put(0, 4).pad().bytes();
    ASSERT_EQ(data.size(), 15u);
    ShadeFile f;
    f.stream(2, "/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 12 /BitsPerComponent 4 /BitsPerFlag 2 "
                "/Decode [-10 10 100 200 0 1 1 0 0.5 1]",
             data);
    Pdf_Shade* s = f.load(2);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->triangleCount, 1);
    EXPECT_DOUBLE_EQ(at(s, 0, 0), -10);
    EXPECT_DOUBLE_EQ(at(s, 0, 1), 100);
    EXPECT_DOUBLE_EQ(at(s, 1, 0), 10);
    EXPECT_DOUBLE_EQ(at(s, 2, 1), 200);
    EXPECT_DOUBLE_EQ(at(s, 0, 2), 1);
    EXPECT_DOUBLE_EQ(at(s, 0, 3), 1 - 5.0 / 15);  // a reversed range
    EXPECT_DOUBLE_EQ(at(s, 0, 4), 0.5);
}

TEST(MeshShade, FunctionValuesArePositionsInTheDecodeRange) {
    ShadeFile f;
    std::string data;
    for (int t : {0, 128, 255}) data += MeshBits().put(0, 8).put(t, 8).put(t / 2, 8).put(t, 8).bytes();
    f.dict(10, "<< /FunctionType 2 /Domain [2 4] /C0 [0 0 0] /C1 [1 0.5 0.25] /N 1 >>")
        .stream(2, "/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
                   "/BitsPerFlag 8 /Decode [0 255 0 255 2 4] /Function 10 0 R",
                data);
    Pdf_Shade* s = f.load(2);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->useFunction, 1);
    EXPECT_EQ(stride(s), 3);
    ASSERT_EQ(s->triangleCount, 1);
    EXPECT_DOUBLE_EQ(at(s, 0, 2), 0);
    EXPECT_DOUBLE_EQ(at(s, 1, 2), 128.0 / 255);
    EXPECT_DOUBLE_EQ(at(s, 2, 2), 1);
    // The table is sampled over the Decode range of t: entry 0 is the function at 2 (which
    // gives C0 + 2 (C1 - C0)), entry 128 at 3.
    EXPECT_DOUBLE_EQ(s->colorTable[0][0], 2);
    EXPECT_DOUBLE_EQ(s->colorTable[128][0], 3);
    EXPECT_DOUBLE_EQ(s->colorTable[128][1], 1.5);
}

TEST(MeshShade, LatticeTrianglesColumnByColumn) {
    // Three vertices per row, two rows: v0 v1 v2 / v3 v4 v5.
    std::string data;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) data += MeshBits().put(10 * c, 8).put(10 * r, 8).put(10 * c, 8).put(0, 8).put(0, 8).bytes();
    data += "\x01\x02";  // a row the data does not complete
    ShadeFile f;
    f.stream(2, "/ShadingType 5 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /VerticesPerRow 3 "
                "/Decode [0 255 0 255 0 1 0 1 0 1]",
             data);
    Pdf_Shade* s = f.load(2);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->triangleCount, 4);
    expectSoundMesh(s);
    // (v0, v1, v4), (v0, v4, v3), then the next column (v1, v2, v5), (v1, v5, v4).
    const int order[12] = {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4};
    for (int v = 0; v < 12; ++v) expectVertex(s, v, 10 * (order[v] % 3), 10 * (order[v] / 3));
}

TEST(MeshShade, LoaderMessagesLeaveTheMeshEmpty) {
    struct Case {
        std::string entries;
        const char* message;
    } cases[] = {
        {"/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8",
         "Syntax Error: No Decode key in Type 4 Shade"},
        {"/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /VerticesPerRow 2",
         "Syntax Error: No Decode key in Type 4 Shade"},
        {"/ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode 5",
         "Syntax Error: No Decode key in Type 6 Shade"},
        {"/ShadingType 7 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8",
         "Syntax Error: No Decode key in Type 6 Shade"},
        {"/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /VerticesPerRow 1 "
         "/Decode [0 1 0 1 0 1]",
         "VerticesPerRow must be greater than or equal to 2"},
        {"/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 12 /BitsPerComponent 8 /BitsPerFlag 1 "
         "/Decode [0 1 0 1 0 1]",
         "Syntax Error: invalid mesh shading"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        ShadeFile f;
        f.stream(2, c.entries, std::string(600, '\x10'));
        clearMessage();
        Pdf_Shade* s = f.load(2);
        ASSERT_TRUE(s);
        EXPECT_EQ(lastMessage(), c.message);
        EXPECT_EQ(s->triangleCount, 0);
        EXPECT_TRUE(s->mesh.empty());
    }
}

// A patch on the square (x0, y0)-(x0 + w, y0 + w) with straight edges: control points at the
// thirds, in the order of the data (p00 p01 p02 p03 p13 p23 p33 p32 p31 p30 p20 p10), x along i.
std::vector<std::pair<int, int>> squareBoundary(int x0, int y0, int w) {
    const int ij[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
    std::vector<std::pair<int, int>> out;
    for (const auto& p : ij) out.push_back({x0 + p[0] * w / 3, y0 + p[1] * w / 3});
    return out;
}

std::string grayPatch(int flag, const std::vector<std::pair<int, int>>& points, const std::vector<int>& grays) {
    MeshBits b;
    b.put(flag, 8);
    for (const auto& p : points) b.put(p.first, 8).put(p.second, 8);
    for (int g : grays) b.put(g, 8);
    return b.pad().bytes();
}

const char kGrayPatches[] = "/ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
                            "/Decode [0 255 0 255 0 1]";

double triangleArea(const Pdf_Shade* s, int t) {
    double ax = at(s, 3 * t, 0), ay = at(s, 3 * t, 1);
    double bx = at(s, 3 * t + 1, 0), by = at(s, 3 * t + 1, 1);
    double cx = at(s, 3 * t + 2, 0), cy = at(s, 3 * t + 2, 1);
    return std::fabs((bx - ax) * (cy - ay) - (cx - ax) * (by - ay)) / 2;
}

TEST(MeshShade, PatchesBecomeEightTrianglesThatCoverThem) {
    for (int type : {6, 7}) {
        SCOPED_TRACE(type);
        std::string data;
        for (int k = 0; k < 10; ++k) {
            auto pts = squareBoundary(20 * k, 0, 18);
            if (type == 7)
                for (const auto& ij : {std::pair<int, int>{1, 1}, {1, 2}, {2, 2}, {2, 1}})
                    pts.push_back({20 * k + ij.first * 6, ij.second * 6});
            data += grayPatch(0, pts, {0, 85, 170, 255});
        }
        ShadeFile f;
        f.stream(2, "/ShadingType " + std::to_string(type) + " " + kGrayPatches, data);
        Pdf_Shade* s = f.load(2);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->triangleCount, 80);
        expectSoundMesh(s);
        double area = 0;
        for (int t = 0; t < 8; ++t) area += triangleArea(s, t);
        EXPECT_NEAR(area, 18 * 18, 1e-9);
        // Each patch's corner colours stay at their corners: c0 at p00, c1 at p03, c2 at p33,
        // c3 at p30.
        const double corners[4][3] = {{0, 0, 0}, {0, 18, 85.0 / 255}, {18, 18, 170.0 / 255}, {18, 0, 1}};
        for (const auto& c : corners) {
            bool found = false;
            for (int v = 0; v < 24 && !found; ++v)
                found = at(s, v, 0) == c[0] && at(s, v, 1) == c[1] && std::fabs(at(s, v, 2) - c[2]) < 1e-12;
            EXPECT_TRUE(found) << c[0] << "," << c[1];
        }
        // The middle of the patch is a vertex with the mean colour.
        bool centre = false;
        for (int v = 0; v < 24 && !centre; ++v)
            centre = std::fabs(at(s, v, 0) - 9) < 1e-9 && std::fabs(at(s, v, 1) - 9) < 1e-9 &&
                     std::fabs(at(s, v, 2) - 0.5) < 1e-12;
        EXPECT_TRUE(centre);
    }
}

TEST(MeshShade, CoonsInnerPointsOfASquareLieAtTheThirds) {
    Pdf_Patch p{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            bool boundary = i == 0 || i == 3 || j == 0 || j == 3;
            p.grid[4 * j + i][0] = boundary ? i / 3.0 : -1;
            p.grid[4 * j + i][1] = boundary ? j / 3.0 : -1;
        }
    pdf_CoonsInnerPoints(&p);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) {
            EXPECT_NEAR(p.grid[4 * j + i][0], i / 3.0, 1e-12) << i << j;
            EXPECT_NEAR(p.grid[4 * j + i][1], j / 3.0, 1e-12) << i << j;
        }
}

TEST(MeshShade, SplitBezierHalvesACurveAtEitherStride) {
    for (int stride : {1, 4}) {
        Pdf_Patch src{}, a{}, b{};
        const double xs[4] = {0, 1, 3, 8};
        for (int k = 0; k < 4; ++k) src.grid[k * stride][0] = xs[k];
        pdf_SplitBezier(&a, &b, src, 0, stride);
        const double first[4] = {0, 0.5, 1.25, 2.5}, second[4] = {2.5, 3.75, 5.5, 8};
        for (int k = 0; k < 4; ++k) {
            EXPECT_DOUBLE_EQ(a.grid[k * stride][0], first[k]) << stride << k;
            EXPECT_DOUBLE_EQ(b.grid[k * stride][0], second[k]) << stride << k;
        }
    }
}

TEST(MeshShade, PatchEdgeFlagsTakeTheSharedEdge) {
    // Patch A on (0, 0)-(30, 30); B with flag 2 takes A's edge p33..p30 (x = 30, top to bottom)
    // and extends to x = 60.
    std::string data = grayPatch(0, squareBoundary(0, 0, 30), {0, 0, 255, 255});
    // B: p00 = (30, 30), p03 = (30, 0), p33 = (60, 0), p30 = (60, 30); the eight new points
    // p13 p23 p33 p32 p31 p30 p20 p10.
    data += grayPatch(2, {{40, 0}, {50, 0}, {60, 0}, {60, 10}, {60, 20}, {60, 30}, {50, 30}, {40, 30}}, {0, 0});
    // A flag on the first patch has nothing to continue: the data ends there.
    std::string orphan = grayPatch(1, {{40, 0}, {50, 0}, {60, 0}, {60, 10}, {60, 20}, {60, 30}, {50, 30}, {40, 30}}, {0, 0});
    ShadeFile f;
    f.stream(2, std::string("/ShadingType 6 ") + kGrayPatches, data)
        .stream(3, std::string("/ShadingType 6 ") + kGrayPatches, orphan + data);
    Pdf_Shade* s = f.load(2);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->triangleCount, 16);
    double area = 0;
    double maxX = 0;
    for (int t = 8; t < 16; ++t) area += triangleArea(s, t);
    for (int v = 24; v < 48; ++v) maxX = std::max(maxX, at(s, v, 0));
    EXPECT_NEAR(area, 900, 1e-9);
    EXPECT_EQ(maxX, 60);
    // B's corner (30, 30) carries A's colour there (c2 = 1).
    bool shared = false;
    for (int v = 24; v < 48 && !shared; ++v) shared = at(s, v, 0) == 30 && at(s, v, 1) == 30 && at(s, v, 2) == 1;
    EXPECT_TRUE(shared);

    s = f.load(3);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->triangleCount, 0);
}

TEST(MeshShade, IndexedSpacesCarryOneIndexPerVertex) {
    ShadeFile f;
    std::string data;
    for (int i = 0; i < 3; ++i) data += MeshBits().put(0, 8).put(10 * i, 8).put(20 * (i % 2), 8).put(i, 8).bytes();
    f.dict(9, "[/Indexed /DeviceRGB 2 <FF000000FF000000FF>]")
        .stream(2, "/ShadingType 4 /ColorSpace 9 0 R /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
                   "/Decode [0 255 0 255 0 255]",
                data)
        .dict(10, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [2] /N 1 >>")
        .dict(3, "<< /ShadingType 2 /ColorSpace 9 0 R /Coords [0 0 1 0] /Function 10 0 R >>")
        .dict(4, "<< /ShadingType 1 /ColorSpace 9 0 R /Function 10 0 R >>");
    Pdf_Shade* s = f.load(2);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->components(), 1);
    EXPECT_EQ(stride(s), 3);
    ASSERT_EQ(s->triangleCount, 1);
    EXPECT_DOUBLE_EQ(at(s, 2, 2), 2);
    expectSoundMesh(s);
    // The other types count the index as one value too.
    s = f.load(3);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->components(), 1);
    EXPECT_DOUBLE_EQ(s->colorTable[128][0], 1);
    EXPECT_DOUBLE_EQ(s->colorTable[128][1], 0);
    s = f.load(4);
    ASSERT_TRUE(s);
    EXPECT_EQ(stride(s), 3);
    expectSoundMesh(s);
}

}  // namespace
