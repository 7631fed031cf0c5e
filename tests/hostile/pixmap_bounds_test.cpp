// Sizes that cannot be allocated, positions at the ends of the int range and rectangles that
// reach outside the pixmaps: clean errors, and no byte written outside the samples.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "render/pixmap.h"

namespace {

using Bytes = std::vector<unsigned char>;

TEST(PixmapHostile, OversizedPixmapsFailWithTheErrorRecord) {
    struct Case {
        int x, y, w, h, n;
    };
    const Case cases[] = {
        {0, 0, 100000, 100000, 4},  // 40 GB
        {0, 0, 65536, 65536, 1},    // 2^32 bytes: the product wraps to 0 in 32 bits
        {0, 0, 46341, 46341, 1},    // just above INT_MAX
        {0, 0, 32768, 32768, 2},    // pixels fit, bytes do not
        {0, 0, INT_MAX, 2, 1},
        {0, 0, -1, 10, 4},
        {0, 0, 10, -1, 4},
        {0, 0, 10, 10, 0},
        {0, 0, 10, 10, -4},
        {INT_MAX - 5, 0, 10, 1, 1},  // far edge beyond the int range
        {0, INT_MAX, 1, 1, 1},
    };
    for (const Case& c : cases) {
        Gf_Pixmap* p = reinterpret_cast<Gf_Pixmap*>(1);
        Gf_Error* e = gf_NewPixmap(&p, c.x, c.y, c.w, c.h, c.n);
        ASSERT_NE(e, nullptr) << c.w << "x" << c.h << "x" << c.n;
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(e, gf_GetError());
        EXPECT_EQ(std::string(e->message).rfind("RangeCheck: ", 0), 0u) << e->message;
    }
    // Boxes whose sides do not fit in an int.
    Gf_Pixmap* p = nullptr;
    EXPECT_NE(gf_NewPixmapBox(&p, INT_MIN, 0, INT_MAX, 1, 1), nullptr);
    EXPECT_EQ(p, nullptr);
    EXPECT_NE(gf_NewPixmapBox(&p, 0, INT_MAX, 1, INT_MIN, 1), nullptr);
    EXPECT_EQ(p, nullptr);

    // A record held by value stays empty and harmless after a failed creation.
    Gf_Pixmap v;
    EXPECT_NE(v.create(0, 0, 100000, 100000, 4), nullptr);
    EXPECT_EQ(v.samples, nullptr);
    EXPECT_EQ(v.size(), 0u);
    v.clear(7);
    Gf_PixmapRef src;
    ASSERT_EQ(gf_NewPixmap(src.out(), 0, 0, 4, 4, 4), nullptr);
    src->clear(255);
    v.composite(src.get(), nullptr, GF_BLEND_NORMAL);
    gf_CopyPixmapAt(src.get(), &v, 0, 0);

    // The largest sizes that pass are the ones whose bytes fit in an int, at the edge of the
    // int range: checked without allocating them.
    Gf_Pixmap edge;
    EXPECT_EQ(edge.create(INT_MAX - 10, INT_MAX - 1, 10, 1, 1), nullptr);
    EXPECT_EQ(edge.extent().x1, INT_MAX);
    EXPECT_EQ(edge.extent().y1, INT_MAX);
}

// A pixmap view over a buffer with guard bytes on both sides.
struct Guarded {
    static constexpr size_t kGuard = 64;
    Bytes buffer;
    Gf_Pixmap view;
    Guarded(int x, int y, int w, int h, int n, unsigned char fill)
        : buffer(kGuard * 2 + static_cast<size_t>(w) * h * n, 0xA5),
          view(buffer.data() + kGuard, x, y, w, h, n) {
        std::memset(buffer.data() + kGuard, fill, static_cast<size_t>(w) * h * n);
    }
    bool guardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (buffer[i] != 0xA5 || buffer[buffer.size() - 1 - i] != 0xA5) return false;
        return true;
    }
    Bytes samples() const { return Bytes(buffer.begin() + kGuard, buffer.end() - kGuard); }
};

TEST(PixmapHostile, RectanglesOutsideThePixmapsNeverWriteOutside) {
    const int blends[] = {GF_BLEND_NORMAL, GF_BLEND_MULTIPLY};
    const int offsets[][2] = {{-3, -3}, {5, -2}, {-7, 4}, {6, 6}, {100, 0}, {0, -100}, {INT_MIN / 2, 0}};
    for (int n : {1, 2, 4}) {
        for (auto& o : offsets) {
            for (int blend : blends) {
                Guarded dst(0, 0, 8, 6, n, 0);
                Guarded src(o[0], o[1], 9, 7, n, 255);
                Guarded mask(o[1], o[0], 10, 10, 1, 200);
                dst.view.composite(&src.view, nullptr, blend);
                dst.view.composite(&src.view, &mask.view, blend);
                EXPECT_TRUE(dst.guardsIntact()) << n << " " << o[0] << "," << o[1];
                unsigned char colour[4] = {255, 1, 2, 3};
                dst.view.fillMasked(colour, &mask.view, INT_MIN, INT_MIN, INT_MAX, INT_MAX, blend);
                dst.view.fillMasked(colour, &mask.view, 50, 50, -50, -50, blend);  // inverted: no limit
                EXPECT_TRUE(dst.guardsIntact());
                gf_CopyPixmapAt(&src.view, &dst.view, o[0], o[1]);
                gf_CopyPixmapAt(&src.view, &dst.view, INT_MAX, INT_MIN);
                EXPECT_TRUE(dst.guardsIntact());
                EXPECT_TRUE(src.guardsIntact());
                EXPECT_TRUE(mask.guardsIntact());
            }
        }
    }
}

TEST(PixmapHostile, DirectRectanglesAreClippedToAllThreePixmaps) {
    Guarded dst(2, 2, 5, 5, 4, 0), src(0, 0, 6, 6, 4, 255), mask(3, 0, 10, 4, 1, 255);
    gf_CompositeRect(&src.view, nullptr, &dst.view, INT_MIN, INT_MIN, INT_MAX, INT_MAX, GF_BLEND_NORMAL);
    gf_CompositeBanded(&src.view, &mask.view, &dst.view, -1000, -1000, 1000, 1000, GF_BLEND_MULTIPLY);
    EXPECT_TRUE(dst.guardsIntact());
    // Only the overlap with the source (columns and rows 2..5) was painted.
    Bytes s = dst.samples();
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) EXPECT_EQ(s[(r * 5 + c) * 4], r < 4 && c < 4 ? 255 : 0) << r << "," << c;

    // An inverted rectangle is empty for the banded form too: no band runs past it.
    Guarded d2(0, 0, 8, 300, 1, 0), s2(0, 0, 8, 300, 1, 255);
    gf_CompositeBanded(&s2.view, nullptr, &d2.view, 0, 290, 8, 10, GF_BLEND_NORMAL);
    EXPECT_EQ(d2.samples(), Bytes(8 * 300, 0));
}

TEST(PixmapHostile, ViewsAtTheEndOfTheIntRange) {
    // The far edge saturates: only the columns up to INT_MAX are addressable.
    Guarded dst(INT_MAX - 2, INT_MAX - 2, 8, 8, 1, 0), src(INT_MAX - 4, INT_MAX - 4, 8, 8, 1, 255);
    EXPECT_EQ(dst.view.extent().x1, INT_MAX);
    dst.view.composite(&src.view, nullptr, GF_BLEND_NORMAL);
    gf_ApplyMaskPixmap(&src.view, &dst.view);
    gf_CopyPixmapAt(&src.view, &dst.view, 2, 2);
    EXPECT_TRUE(dst.guardsIntact());
    // A view over nothing, or with a negative size, is empty.
    Gf_Pixmap none(nullptr, 0, 0, 100, 100, 4), negative(src.buffer.data(), 0, 0, -5, 3, 1);
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(negative.size(), 0u);
    none.clear(1);
    negative.composite(&src.view, nullptr, GF_BLEND_NORMAL);
    EXPECT_TRUE(src.guardsIntact());
}

TEST(PixmapHostile, CornersOfDegenerateMatricesStayInTheIntRange) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The inverse of a singular matrix holds infinities or NaN.
    Gf_Matrix singular(0, 0, 0, 0, 0, 0), inverse;
    singular.invert(inverse);
    struct Case {
        Gf_IRect box;
        Gf_Matrix m;
        Gf_IRect want;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, inverse, {0, 0, 0, 0}},
        {{0, 0, 10, 10}, Gf_Matrix(nan, 0, 0, 1, 0, 0), {0, 0, 0, 0}},
        {{0, 0, 10, 10}, Gf_Matrix(inf, 0, 0, 1, 0, 0), {0, 0, 0, 0}},  // inf x 0 is NaN
        {{1, 1, 10, 10}, Gf_Matrix(inf, 0, 0, 1, 0, 0), {INT_MAX, 1, INT_MAX, 10}},
        {{0, 0, 10, 10}, Gf_Matrix(-1e300, 0, 0, 1e300, 0, 0), {INT_MIN, 0, 0, INT_MAX}},
    };
    for (const Case& c : cases) {
        Gf_IRect r = gf_TransformIRectCorners(c.box, c.m);
        EXPECT_EQ(r.x0, c.want.x0);
        EXPECT_EQ(r.y0, c.want.y0);
        EXPECT_EQ(r.x1, c.want.x1);
        EXPECT_EQ(r.y1, c.want.y1);
    }
}

}  // namespace
