// The shading rasteriser: clipping with interpolated values, spans without their right end,
// apex and one-row triangles, the function colour table, conversion into one- and
// four-component targets, and meshes too large or too wild to draw naively.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "render/pixmap.h"
#include "render/shademesh.h"
#include "resources/colorspace.h"
#include "resources/shade.h"

namespace {

struct Pix {
    Gf_Pixmap p;
    Pix(int x, int y, int w, int h, int n) {
        EXPECT_EQ(p.create(x, y, w, h, n), nullptr);
        p.clear(0);
    }
    const unsigned char* at(int x, int y) const {
        return p.samples + static_cast<size_t>(y - p.y) * p.stride() + static_cast<size_t>(x - p.x) * p.n;
    }
    int covered() const {
        int c = 0;
        for (int y = p.y; y < p.y + p.height; ++y)
            for (int x = p.x; x < p.x + p.width; ++x) c += at(x, y)[0] != 0;
        return c;
    }
};

void fill(Pix& pix, std::vector<double> a, std::vector<double> b, std::vector<double> c) {
    gf_FillShadeTriangle(static_cast<int>(a.size()), &pix.p, a.data(), b.data(), c.data());
}

TEST(ShadeRaster, TriangleOutsideDrawsNothing) {
    Pix pix(0, 0, 20, 20, 2);
    fill(pix, {30, 0, 100}, {40, 0, 100}, {35, 10, 100});
    fill(pix, {-30, -30, 100}, {-10, -30, 100}, {-20, -5, 100});
    fill(pix, {0, 25, 100}, {20, 25, 100}, {10, 40, 100});
    EXPECT_EQ(pix.covered(), 0);
}

TEST(ShadeRaster, ClippedTriangleKeepsInterpolatedEdgeValues) {
    // The value is x + 100 over the whole triangle; only x 0..20 lies in the pixmap.
    Pix pix(0, 0, 20, 20, 2);
    fill(pix, {-100, 0, 0}, {100, 0, 200}, {-100, 200, 0});
    ASSERT_GT(pix.covered(), 100);
    for (int y : {0, 5, 10}) {
        for (int x : {0, 5, 10, 15}) {
            ASSERT_EQ(pix.at(x, y)[0], 255) << x << "," << y;
            EXPECT_NEAR(pix.at(x, y)[1], x + 100, 2) << x << "," << y;
        }
    }
}

TEST(ShadeRaster, AdjacentTrianglesShareNoPixel) {
    // Two triangles on either side of the edge x = 10, and two on either side of y = 10.
    const std::vector<std::vector<std::vector<double>>> pairs = {
        {{0, 0, 50}, {10, 0, 50}, {10, 20, 50}}, {{10, 0, 90}, {20, 0, 90}, {10, 20, 90}},
        {{0, 0, 50}, {20, 0, 50}, {10, 10, 50}}, {{0, 20, 90}, {20, 20, 90}, {10, 10, 90}},
        {{0, 0, 50}, {20, 10, 50}, {0, 20, 50}}, {{0, 0, 90}, {20, 0, 90}, {20, 10, 90}},
    };
    for (size_t i = 0; i < pairs.size(); i += 2) {
        Pix a(0, 0, 20, 20, 2), b(0, 0, 20, 20, 2);
        fill(a, pairs[i][0], pairs[i][1], pairs[i][2]);
        fill(b, pairs[i + 1][0], pairs[i + 1][1], pairs[i + 1][2]);
        int both = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) both += a.at(x, y)[0] && b.at(x, y)[0];
        EXPECT_EQ(both, 0) << "pair " << i / 2;
        EXPECT_GT(a.covered(), 0);
        EXPECT_GT(b.covered(), 0);
    }
    // The shared column belongs to the right-hand triangle.
    Pix right(0, 0, 20, 20, 2);
    fill(right, pairs[1][0], pairs[1][1], pairs[1][2]);
    EXPECT_EQ(right.at(10, 2)[0], 255);
}

TEST(ShadeRaster, ApexAndOneRowTrianglesDrawSafely) {
    Pix pix(0, 0, 20, 20, 2);
    fill(pix, {5, 3, 10}, {5, 3, 20}, {5, 3, 30});  // a point
    fill(pix, {0, 4, 10}, {19, 4, 20}, {8, 4.2, 30});  // one row
    EXPECT_EQ(pix.covered(), 0);
    fill(pix, {10, 0, 100}, {0, 10, 100}, {20, 10, 100});  // apex at the top
    fill(pix, {0, 10, 100}, {20, 10, 100}, {10, 20, 100});  // apex at the bottom
    fill(pix, {0, 0, 100}, {0.4, 19.6, 100}, {0.2, 10, 100});  // a sliver
    EXPECT_EQ(pix.at(10, 9)[0], 255);
    EXPECT_EQ(pix.at(10, 12)[1], 100);
}

TEST(ShadeRaster, ValuesClampInsteadOfWrapping) {
    Pix pix(0, 0, 10, 10, 3);
    fill(pix, {0, 0, 300, -40}, {10, 0, 300, -40}, {0, 10, 300, -40});
    EXPECT_EQ(pix.at(1, 1)[1], 255);
    EXPECT_EQ(pix.at(1, 1)[2], 0);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    fill(pix, {0, 0, nan, inf}, {10, 0, 1e300, -1e300}, {0, 10, 0, 0});
    fill(pix, {nan, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0});
    fill(pix, {-1e30, -1e30, 10, 10}, {1e30, -1e30, 10, 10}, {0, 1e30, 10, 10});
    fill(pix, {-1.7e308, -1.7e308, 10, 10}, {1.7e308, 1.7e308, 10, 10}, {0, 10, 10, 10});
    EXPECT_EQ(pix.at(5, 5)[1], 10);
}

TEST(ShadeRaster, PixelsArePaintedWhereTheirCentresLie) {
    // Corners between pixel centres and off them: a pixel is painted exactly when its centre lies
    // in the triangle (centres within a hair of an edge may go either way).
    const double triangles[][6] = {
        {2.3, 1.6, 19.7, 4.4, 6.2, 21.8},   {21.4, 0.2, 1.3, 9.6, 15.8, 18.3}, {3.5, 3.5, 20.5, 3.5, 3.5, 20.5},
        {10.7, 0.6, 11.6, 22.9, 9.2, 12.4}, {0.4, 7.8, 23.6, 8.9, 12.1, 9.7}, {7.49, 2.51, 16.51, 6.49, 4.51, 17.49},
    };
    for (const auto& t : triangles) {
        Pix pix(0, 0, 24, 24, 2);
        fill(pix, {t[0], t[1], 100}, {t[2], t[3], 100}, {t[4], t[5], 100});
        auto side = [&](int i, double x, double y) {
            const double ax = t[2 * i], ay = t[2 * i + 1], bx = t[(2 * i + 2) % 6], by = t[(2 * i + 3) % 6];
            return ((bx - ax) * (y - ay) - (by - ay) * (x - ax)) / std::hypot(bx - ax, by - ay);
        };
        const double orientation = side(0, t[4], t[5]) > 0 ? 1 : -1;
        int wrong = 0;
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) {
                double inside = 1e9;
                for (int i = 0; i < 3; ++i) inside = std::min(inside, orientation * side(i, x + 0.5, y + 0.5));
                if (std::fabs(inside) < 0.01) continue;
                const bool painted = pix.at(x, y)[0] != 0;
                if (painted != (inside > 0)) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << t[0] << " " << t[1] << " " << t[2] << " " << t[3] << " " << t[4] << " " << t[5];
    }
}

// Two triangles per quadrilateral, as the patch loaders emit them.
void addQuad(std::vector<std::array<double, 6>>& mesh, const double* p00, const double* p10, const double* p11,
             const double* p01) {
    mesh.push_back({p00[0], p00[1], p10[0], p10[1], p11[0], p11[1]});
    mesh.push_back({p00[0], p00[1], p11[0], p11[1], p01[0], p01[1]});
}

// A lattice of 1.37-pixel cells, every inner corner moved by up to 0.3 pixel: no triangle folds.
std::vector<std::array<double, 6>> jitteredLattice() {
    const int cells = 26;
    auto corner = [&](int i, int j, int axis) {
        unsigned h = static_cast<unsigned>(i * 73856093) ^ static_cast<unsigned>(j * 19349663) ^
                     static_cast<unsigned>(axis * 83492791);
        h = (h ^ (h >> 13)) * 0x5bd1e995u;
        const double jitter = (i == 0 || j == 0 || i == cells || j == cells) ? 0 : ((h >> 8) % 601) / 1000.0 - 0.3;
        return 2 + (axis == 0 ? i : j) * 1.37 + jitter;
    };
    std::vector<std::array<double, 6>> mesh;
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            const double p00[2] = {corner(i, j, 0), corner(i, j, 1)}, p10[2] = {corner(i + 1, j, 0), corner(i + 1, j, 1)};
            const double p01[2] = {corner(i, j + 1, 0), corner(i, j + 1, 1)};
            const double p11[2] = {corner(i + 1, j + 1, 0), corner(i + 1, j + 1, 1)};
            addQuad(mesh, p00, p10, p11, p01);
        }
    }
    return mesh;
}

// Rows of 3, 5, 4 and 6 quadrilaterals on slanted lines, so that the corners of one row lie on
// the long edges of the next (T-junctions), some of them exactly on pixel centres.
std::vector<std::array<double, 6>> tJunctionRows() {
    auto place = [](double u, double v, double* p) {
        p[0] = 2 + u + 0.25 * v;
        p[1] = 3 + v + 0.15 * u;
    };
    std::vector<std::array<double, 6>> mesh;
    const int rows[] = {3, 5, 4, 6, 3, 5, 4};
    for (int r = 0; r < 7; ++r) {
        for (int i = 0; i < rows[r]; ++i) {
            const double u0 = 30.0 * i / rows[r], u1 = 30.0 * (i + 1) / rows[r], v0 = 4.0 * r, v1 = v0 + 4;
            double p00[2], p10[2], p11[2], p01[2];
            place(u0, v0, p00), place(u1, v0, p10), place(u1, v1, p11), place(u0, v1, p01);
            addQuad(mesh, p00, p10, p11, p01);
        }
    }
    return mesh;
}

TEST(ShadeRaster, MeshesOfSmallTrianglesLeaveNoHoles) {
    // Every pixel whose centre lies inside the mesh's outline (by more than a hair) is painted
    // by some triangle, and none outside it.
    struct Case {
        const char* name;
        std::vector<std::array<double, 6>> mesh;
        std::function<double(double, double)> inside;  // > 0 inside, in pixels from the outline
    } cases[] = {
        {"jittered lattice", jitteredLattice(),
         [](double x, double y) { return std::min(std::min(x - 2, 2 + 26 * 1.37 - x), std::min(y - 2, 2 + 26 * 1.37 - y)); }},
        {"T-junctions", tJunctionRows(),
         [](double x, double y) {
             const double det = 1 - 0.25 * 0.15;
             const double u = ((x - 2) - 0.25 * (y - 3)) / det, v = ((y - 3) - 0.15 * (x - 2)) / det;
             return std::min(std::min(u, 30 - u), std::min(v, 28 - v)) * 0.9;
         }},
    };
    for (const Case& c : cases) {
        Pix pix(0, 0, 40, 40, 2);
        for (const auto& t : c.mesh) fill(pix, {t[0], t[1], 100}, {t[2], t[3], 100}, {t[4], t[5], 100});
        int holes = 0, outside = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                const double d = c.inside(x + 0.5, y + 0.5);
                const bool painted = pix.at(x, y)[0] != 0;
                if (d > 0.01) holes += !painted;
                if (d < -0.01) outside += painted;
            }
        }
        EXPECT_EQ(holes, 0) << c.name;
        EXPECT_EQ(outside, 0) << c.name;
    }
}

// ---- drawMesh ----

class ShadeDraw : public ::testing::Test {
protected:
    void SetUp() override { pdf_InitColorSpaces(); }

    // A shading of one triangle covering (0,0) (100,0) (0,100) with the same values on every
    // corner.
    static void oneTriangle(Pdf_Shade& s, std::vector<double> values) {
        s.mesh.clear();
        const double xy[3][2] = {{0, 0}, {100, 0}, {0, 100}};
        for (auto& p : xy) {
            s.mesh.push_back(p[0]);
            s.mesh.push_back(p[1]);
            for (double v : values) s.mesh.push_back(v);
        }
        s.triangleCount = 1;
        s.meshSize = static_cast<int32_t>(s.mesh.size());
    }
};

TEST_F(ShadeDraw, FunctionTableEndsTakeEntriesZeroAnd255) {
    Pdf_ResourceR holder(new Pdf_Shade);
    auto& s = *holder.cast<Pdf_Shade>();
    s.colorSpace = gDeviceRGB;
    s.useFunction = 1;
    for (int i = 0; i < 256; ++i) {
        s.colorTable[i][0] = 0;
        s.colorTable[i][1] = 1;
        s.colorTable[i][2] = 0;
    }
    s.colorTable[0][0] = 1, s.colorTable[0][1] = 0;
    s.colorTable[255][2] = 1, s.colorTable[255][1] = 0;
    for (double t : {0.0, 1.0}) {
        oneTriangle(s, {t});
        Pix pix(0, 0, 120, 120, 4);
        ASSERT_EQ(s.drawMesh(Gf_Matrix(), gDeviceRGB, &pix.p), nullptr);
        const unsigned char* px = pix.at(3, 3);
        EXPECT_EQ(px[0], 255);
        EXPECT_EQ(px[1], t == 0 ? 255 : 0) << t;
        EXPECT_EQ(px[2], 0) << t;
        EXPECT_EQ(px[3], t == 0 ? 0 : 255) << t;
        // Outside the triangle: coverage and colour 0.
        const unsigned char* out = pix.at(110, 110);
        EXPECT_EQ(out[0] | out[1] | out[2] | out[3], 0);
    }
}

TEST_F(ShadeDraw, OwnSpaceFillsTheTargetDirectlyAndOthersConvert) {
    Pdf_ResourceR holder(new Pdf_Shade);
    auto& s = *holder.cast<Pdf_Shade>();
    s.colorSpace = gDeviceRGB;
    oneTriangle(s, {0.2, 0.4, 1.0});
    Pix pix(0, 0, 20, 20, 4);
    ASSERT_EQ(s.drawMesh(Gf_Matrix(), gDeviceRGB, &pix.p), nullptr);
    EXPECT_EQ(pix.at(2, 2)[0], 255);
    EXPECT_NEAR(pix.at(2, 2)[1], 51, 1);
    EXPECT_NEAR(pix.at(2, 2)[2], 102, 1);
    EXPECT_EQ(pix.at(2, 2)[3], 255);

    // CMYK zero is white: where no triangle lies, the converted colour must not stay.
    Pdf_ResourceR cmykHolder(new Pdf_Shade);
    auto& cmyk = *cmykHolder.cast<Pdf_Shade>();
    cmyk.colorSpace = gDeviceCMYK;
    oneTriangle(cmyk, {0, 0, 0, 0});
    Pix rgb(0, 0, 120, 120, 4);
    ASSERT_EQ(cmyk.drawMesh(Gf_Matrix(), gDeviceRGB, &rgb.p), nullptr);
    EXPECT_EQ(rgb.at(2, 2)[0], 255);
    EXPECT_EQ(rgb.at(2, 2)[1], 255);
    const unsigned char* out = rgb.at(110, 110);
    EXPECT_EQ(out[0] | out[1] | out[2] | out[3], 0);
    // Every component reaches the conversion: CMYK yellow is the CMYK model's yellow.
    oneTriangle(cmyk, {0, 0, 1, 0});
    rgb.p.clear(0);
    ASSERT_EQ(cmyk.drawMesh(Gf_Matrix(), gDeviceRGB, &rgb.p), nullptr);
    EXPECT_EQ(rgb.at(2, 2)[1], 255);
    EXPECT_GT(rgb.at(2, 2)[2], 230);
    EXPECT_EQ(rgb.at(2, 2)[3], 0);
}

TEST_F(ShadeDraw, OneComponentTargetsGetCoverageTimesGray) {
    // ASan watches that nothing is written past the one byte per pixel.
    Pdf_ResourceR grayHolder(new Pdf_Shade), rgbHolder(new Pdf_Shade), fnHolder(new Pdf_Shade);
    auto& gray = *grayHolder.cast<Pdf_Shade>();
    gray.colorSpace = gDeviceGray;
    oneTriangle(gray, {0.6});
    auto& rgb = *rgbHolder.cast<Pdf_Shade>();
    rgb.colorSpace = gDeviceRGB;
    oneTriangle(rgb, {1, 1, 1});
    auto& fn = *fnHolder.cast<Pdf_Shade>();
    fn.colorSpace = gDeviceGray;
    fn.useFunction = 1;
    for (auto& entry : fn.colorTable) entry[0] = 0.4;
    oneTriangle(fn, {0.5});
    const struct {
        Pdf_Shade* shade;
        int inside;
    } cases[] = {{&gray, 153}, {&rgb, 255}, {&fn, 102}};
    for (const auto& c : cases) {
        Pix pix(20, 20, 70, 70, 1);
        ASSERT_EQ(c.shade->drawMesh(Gf_Matrix(), gDeviceGray, &pix.p), nullptr);
        EXPECT_NEAR(pix.at(25, 25)[0], c.inside, 1);
        EXPECT_EQ(pix.at(85, 85)[0], 0);
    }
}

TEST_F(ShadeDraw, MatrixPlacesTheMesh) {
    Pdf_ResourceR holder(new Pdf_Shade);
    auto& s = *holder.cast<Pdf_Shade>();
    s.colorSpace = gDeviceGray;
    oneTriangle(s, {1});
    s.matrix = Gf_Matrix(0.1, 0, 0, 0.1, 0, 0);  // the shading's own matrix comes first
    Pix pix(0, 0, 40, 40, 1);
    ASSERT_EQ(s.drawMesh(Gf_Matrix(2, 0, 0, 2, 5, 5), gDeviceGray, &pix.p), nullptr);
    EXPECT_EQ(pix.at(6, 6)[0], 255);
    EXPECT_EQ(pix.at(4, 6)[0], 0);
    EXPECT_EQ(pix.at(20, 20)[0], 0);
}

TEST_F(ShadeDraw, ManyAndHugeTrianglesDraw) {
    Pdf_ResourceR holder(new Pdf_Shade);
    auto& s = *holder.cast<Pdf_Shade>();
    s.colorSpace = gDeviceRGB;
    const int side = 708;  // 2 x 708 x 708: a million triangles of a fifth of a pixel
    s.mesh.reserve(static_cast<size_t>(side) * side * 2 * 3 * 5 + 30);
    auto vertex = [&](double x, double y) {
        for (double v : {x, y, 0.5, 0.5, 0.5}) s.mesh.push_back(v);
    };
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            double x = i * 0.2, y = j * 0.2;
            vertex(x, y), vertex(x + 0.2, y), vertex(x, y + 0.2);
            vertex(x + 0.2, y), vertex(x + 0.2, y + 0.2), vertex(x, y + 0.2);
        }
    }
    vertex(-1e30, -1e30), vertex(1e30, -1e30), vertex(0, 1e30);
    vertex(-1e300, 5), vertex(1e300, 5), vertex(1e300, 5.1);
    s.triangleCount = side * side * 2 + 2;
    Pix pix(0, 0, 200, 200, 4);
    ASSERT_EQ(s.drawMesh(Gf_Matrix(), gDeviceRGB, &pix.p), nullptr);
    EXPECT_EQ(pix.at(150, 150)[0], 255);
    // A triangle count beyond the mesh stops at the mesh's end.
    s.triangleCount = 1 << 30;
    ASSERT_EQ(s.drawMesh(Gf_Matrix(), gDeviceRGB, &pix.p), nullptr);
}

}  // namespace
