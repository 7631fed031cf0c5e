// Hand-crafted mesh shadings (types 4 to 7): widths no writer uses, Decode arrays that are short
// or not numbers, more data than the mesh may hold, lattices wider than their data, patches cut
// short, and colour spaces with too many or indexed components. Each ends with its message or a
// bounded mesh.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "../engine/shade_fixture.h"

using shadetest::clearMessage;
using shadetest::expectSoundMesh;
using shadetest::lastMessage;
using shadetest::MeshBits;
using shadetest::ShadeFile;

namespace {

// Builds the dictionary tail most mesh cases share: gray colour, the three bit widths as given,
// and a six-number Decode covering x, y and the one gray component.
std::string widths(int coord, int comp, int flag) {
    return "/ColorSpace /DeviceGray /BitsPerCoordinate " + std::to_string(coord) + " /BitsPerComponent " +
           std::to_string(comp) + " /BitsPerFlag " + std::to_string(flag) + " /Decode [0 1 0 1 0 1]";
}

TEST(MeshHostile, WidthsNoWriterUsesAreRefused) {
    struct Case {
        int coord, comp, flag;
    } cases[] = {{0, 8, 8}, {7, 8, 8}, {33, 8, 8}, {-8, 8, 8}, {8, 0, 8}, {8, 32, 8}, {8, 8, 3}, {8, 8, 16}};
    for (const Case& c : cases)
        for (int type = 4; type <= 7; ++type) {
            SCOPED_TRACE(widths(c.coord, c.comp, c.flag) + " type " + std::to_string(type));
            // A lattice reads no flags: BitsPerFlag 3 does not matter there.
            if (type == 5 && c.coord == 8 && c.comp == 8) continue;
            ShadeFile f;
            f.stream(2, "/ShadingType " + std::to_string(type) + " /VerticesPerRow 2 " + widths(c.coord, c.comp, c.flag),
                     std::string(4096, '\x5a'));
            // The message is cleared first so that lastMessage reports only what this load
            // recorded.
            clearMessage();
            Pdf_Shade* s = f.load(2);
            ASSERT_TRUE(s);
            // A refused width still yields a shade object: the error is recorded as a message, and
            // the shade is left with no triangles and an empty mesh.
            EXPECT_EQ(lastMessage(), "Syntax Error: invalid mesh shading");
            EXPECT_EQ(s->triangleCount, 0);
            EXPECT_TRUE(s->mesh.empty());
        }
}

TEST(MeshHostile, ShortOrStrangeDecodeGivesBoundedMeshes) {
    // Ranges as wide as doubles go.
    const std::string huge = "17" + std::string(307, '0') + ".0";  // 1.7e308
    // Each pair spans 3.4e308, more than the largest double, so any step that takes the difference
    // of a pair can overflow; the mesh must still come out finite.
    const std::string wide = "[-" + huge + " " + huge + " " + huge + " -" + huge + " -" + huge + " " + huge + "]";
    // DeviceRGB with x and y needs ten Decode numbers: these are empty, short, not numbers, five
    // long, fourteen long, or the six-number wide set.
    for (const std::string& decode : {std::string("[]"), std::string("[0 1]"), std::string("[/a (b) [1] << >>]"),
                                      std::string("[0 1 0 1 0]"), std::string("[1 0 1 0 1 0 5 5 5 5 5 5 5 5]"), wide}) {
        for (int type = 4; type <= 7; ++type) {
            SCOPED_TRACE(decode.substr(0, 40) + " type " + std::to_string(type));
            ShadeFile f;
            f.stream(2, "/ShadingType " + std::to_string(type) +
                            " /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
                            "/VerticesPerRow 3 /Decode " + decode,
                     std::string(2000, '\0'));
            Pdf_Shade* s = f.load(2);
            ASSERT_TRUE(s);
            EXPECT_GT(s->triangleCount, 0);
            expectSoundMesh(s);
        }
    }
}

std::string deflate(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
                        static_cast<uLong>(data.size()), 9),
              Z_OK);
    // compress2 writes the compressed length back into size, so the buffer, sized by
    // compressBound, is cut down to that length.
    out.resize(size);
    return out;
}

TEST(MeshHostile, SixtyFourMegabytesOfTrianglesStopAtTheMeshBound) {
    // Four bytes a vertex (flag, x, y, gray): 16 M vertices, 48 M doubles of mesh.
    std::string data(64u << 20, '\0');
    ShadeFile f;
    // Deflating 64 MiB of zeros keeps the fixture small while the decoded stream is still large
    // enough to reach the mesh bound.
    f.stream(2, "/ShadingType 4 /Filter /FlateDecode " + widths(8, 8, 8), deflate(data));
    clearMessage();
    Pdf_Shade* s = f.load(2);
    ASSERT_TRUE(s);
    EXPECT_EQ(lastMessage(), "Syntax Error: shading mesh too large");
    // These three checks together mean loading stops at the last whole triangle that fits: at most
    // kMaxMeshDoubles, fewer than nine doubles below it, and exactly nine doubles per triangle.
    EXPECT_LE(s->mesh.size(), Pdf_Shade::kMaxMeshDoubles);
    EXPECT_GT(s->mesh.size(), Pdf_Shade::kMaxMeshDoubles - 9);
    EXPECT_EQ(s->mesh.size(), static_cast<size_t>(s->triangleCount) * 9);
}

TEST(MeshHostile, LatticesWiderOrLongerThanTheirData) {
    struct Case {
        const char* perRow;
        size_t bytes;
        bool tooLarge;
    } cases[] = {
        {"2147483647", 3000, false},  // not one row: empty
        {"-5", 3000, false},
        {"1000000", 3000, false},
        // 2 vertices a row and 4 M rows: 48 M doubles of mesh, cut at the bound.
        {"2", 3u << 24, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.perRow);
        ShadeFile f;
        // VerticesPerRow is passed as text so that negative and out-of-int values reach the
        // parser; BitsPerFlag is 0 because a lattice reads no flags. At three bytes a vertex, 3000
        // bytes give 1000 vertices, fewer than one row of 1000000.
        f.stream(2, std::string("/ShadingType 5 /Filter /FlateDecode /VerticesPerRow ") + c.perRow + " " + widths(8, 8, 0),
                 deflate(std::string(c.bytes, '\x40')));
        clearMessage();
        Pdf_Shade* s = f.load(2);
        ASSERT_TRUE(s);
        if (c.tooLarge) {
            EXPECT_EQ(lastMessage(), "Syntax Error: shading mesh too large");
            EXPECT_GT(s->triangleCount, 0);
        } else {
            EXPECT_EQ(s->triangleCount, 0);
        }
        EXPECT_LE(s->mesh.size(), Pdf_Shade::kMaxMeshDoubles);
        expectSoundMesh(s);
    }
}

TEST(MeshHostile, PatchesCutShortKeepThePatchesBeforeThem) {
    for (int type : {6, 7}) {
        SCOPED_TRACE(type);
        // A Coons patch (type 6) has 12 control points and a tensor patch (type 7) has 16.
        const int points = type == 6 ? 12 : 16;
        MeshBits one;
        one.put(0, 8);
        // Each patch is one flag byte, then every point as an 8-bit x and y, then four gray corner
        // colours.
        for (int k = 0; k < points; ++k) one.put(k * 10, 8).put(k * 5, 8);
        for (int k = 0; k < 4; ++k) one.put(k * 60, 8);
        std::string patch = one.bytes();
        ShadeFile f;
        f.stream(2, "/ShadingType " + std::to_string(type) + " " + widths(8, 8, 8),
                 patch + patch + patch.substr(0, patch.size() - 1))
            // An edge flag past 3 ends the data as well.
            .stream(3, "/ShadingType " + std::to_string(type) + " " + widths(8, 8, 8), patch + "\x07" + patch);
        Pdf_Shade* s = f.load(2);
        ASSERT_TRUE(s);
        // Two whole patches give 16 triangles, so each patch makes 8 and the cut third adds none.
        EXPECT_EQ(s->triangleCount, 16);
        expectSoundMesh(s);
        s = f.load(3);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->triangleCount, 8);
    }
}

TEST(MeshHostile, ColourSpacesOfTooManyOrIndexedComponents) {
    std::string names;
    // The DeviceN space names 33 colourants, and failure(2) below expects that colour space to be
    // refused.
    for (int i = 0; i < 33; ++i) names += "/C" + std::to_string(i) + " ";
    ShadeFile f;
    f.dict(9, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>")
        .stream(2, "/ShadingType 4 /ColorSpace [/DeviceN [" + names + "] /DeviceGray 9 0 R] "
                   "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0 1]",
                std::string(400, '\0'))
        .stream(3, "/ShadingType 6 /ColorSpace [/Indexed /DeviceRGB 255 <00>] /BitsPerCoordinate 8 "
                   "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0 255]",
                std::string(400, '\0'));
    EXPECT_EQ(f.failure(2), "Failed to load color space.");
    Pdf_Shade* s = f.load(3);
    ASSERT_TRUE(s);
    // An indexed space gives the mesh one component, the index, not the three of its RGB base.
    EXPECT_EQ(s->components(), 1);
    EXPECT_GT(s->triangleCount, 0);
    expectSoundMesh(s);
}

}  // namespace
