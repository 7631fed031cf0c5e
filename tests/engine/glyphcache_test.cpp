// The glyph cache: one render per key, sub-pixel sharing, the whole-cache flushes, the size rule,
// and ownership of bitmaps that fonts hand over.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "render/glyphcache.h"
#include "resources/font.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Renders a w x h bitmap whose bytes are the code, counting the calls. Owned fonts hand their
// bytes over as a Type 3 font does.
class CountingFont : public Pdf_Font {
public:
    int renders = 0;
    int width = 2, rows = 3;
    bool owned = false;
    double lastE = -1, lastF = -1;

    Gf_Error* render(Gf_GlyphBitmap* out, int code, double, double, double, double, double e, double f,
                     int) override {
        ++renders;
        lastE = e;
        lastF = f;
        size_t n = static_cast<size_t>(width) * static_cast<size_t>(rows);
        out->x = -1;
        out->y = -rows;
        out->width = width;
        out->rows = rows;
        if (owned) {
            out->owned.reset(new unsigned char[n]);
            std::memset(out->owned.get(), code & 0xFF, n);
            out->samples = out->owned.get();
        } else {
            buffer_.assign(n, static_cast<unsigned char>(code));
            out->samples = buffer_.data();
        }
        return nullptr;
    }

private:
    std::vector<unsigned char> buffer_;
};

class FailingFont : public Pdf_Font {
public:
    Gf_Error* render(Gf_GlyphBitmap*, int, double, double, double, double, double, double, int) override {
        return gf_SetError("FailingFont::render", __FILE__, __LINE__, "RangeCheck: no glyph");
    }
};

// The cache a renderer makes from a byte budget.
std::unique_ptr<Gf_GlyphCache> cacheFor(int budget) {
    return std::unique_ptr<Gf_GlyphCache>(new Gf_GlyphCache(static_cast<unsigned>(budget / 24), budget));
}

Gf_Error* get(Gf_GlyphCache& cache, Gf_GlyphBitmap& bm, Pdf_Font* font, int code, double x = 0.0, double y = 0.0,
              double size = 12) {
    return cache.getGlyph(&bm, font, code, size, 0, 0, -size, x, y, 0);
}

TEST(GlyphCache, HashIsOneAtATimeAndSensitiveToEveryWord) {
    Gf_GlyphCache::Key zero{};
    // One-at-a-time over 28 zero bytes stays 0.
    EXPECT_EQ(Gf_GlyphCache::hashKey(zero), 0u);
    Gf_GlyphCache::Key k{};
    k.code = 1;
    uint32_t h = Gf_GlyphCache::hashKey(k);
    EXPECT_NE(h, 0u);
    k.strength = 1;
    EXPECT_NE(Gf_GlyphCache::hashKey(k), h);
}

TEST(GlyphCache, RepeatRendersOnceAndKeepsBytesAndOffsets) {
    auto cache = cacheFor(1 << 20);
    CountingFont font;
    Gf_GlyphBitmap bm;
    ASSERT_EQ(get(*cache, bm, &font, 'H'), nullptr);
    ASSERT_EQ(get(*cache, bm, &font, 'H'), nullptr);
    EXPECT_EQ(font.renders, 1);
    EXPECT_EQ(bm.width, 2);
    EXPECT_EQ(bm.rows, 3);
    EXPECT_EQ(bm.x, -1);
    EXPECT_EQ(bm.y, -3);
    ASSERT_TRUE(bm.samples);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bm.samples[i], 'H');
    // Another code, strength or size is another glyph.
    get(*cache, bm, &font, 'I');
    cache->getGlyph(&bm, &font, 'H', 12, 0, 0, -12, 0, 0, 3);
    get(*cache, bm, &font, 'H', 0, 0, 13);
    EXPECT_EQ(font.renders, 4);
    // Another font with the same code is another glyph too.
    CountingFont other;
    get(*cache, bm, &other, 'H');
    EXPECT_EQ(other.renders, 1);
}

TEST(GlyphCache, SameFractionSharesOneBitmap) {
    auto cache = cacheFor(1 << 20);
    CountingFont font;
    Gf_GlyphBitmap bm;
    get(*cache, bm, &font, 'a', 10.3, 5.0);
    const unsigned char* first = bm.samples;
    get(*cache, bm, &font, 'a', 11.3, 7.0);
    EXPECT_EQ(font.renders, 1);
    EXPECT_EQ(bm.samples, first);
    get(*cache, bm, &font, 'a', 10.5, 5.0);
    EXPECT_EQ(font.renders, 2);
    // Only the phase reaches the font, so its offsets are relative to the whole pixel.
    EXPECT_NEAR(font.lastE, 128 / 256.0, 1e-12);
    EXPECT_NEAR(font.lastF, 0.0, 1e-12);
}

TEST(GlyphCache, FlushesWholeWhenThreeQuartersFull) {
    // 1024 bytes: 42 slots, 31 of which is three quarters; the test runs before storing.
    auto cache = cacheFor(1024);
    ASSERT_EQ(cache->slotCount(), 42u);
    CountingFont font;
    font.width = font.rows = 1;
    Gf_GlyphBitmap bm;
    for (int code = 0; code < 32; ++code) get(*cache, bm, &font, code);
    EXPECT_EQ(cache->entryCount(), 32);
    for (int code = 0; code < 32; ++code) get(*cache, bm, &font, code);
    EXPECT_EQ(font.renders, 32);
    get(*cache, bm, &font, 32);  // the 33rd entry empties the cache first
    EXPECT_EQ(cache->entryCount(), 1);
    EXPECT_EQ(cache->arenaUsed(), 1);
    get(*cache, bm, &font, 0);
    EXPECT_EQ(font.renders, 34);
}

TEST(GlyphCache, LargeBitmapsAreHandedOutUncached) {
    auto cache = cacheFor(1024);
    CountingFont font;
    Gf_GlyphBitmap bm;
    font.width = 14;  // 182 bytes: more than 1024 / 6
    font.rows = 13;
    get(*cache, bm, &font, 'W');
    get(*cache, bm, &font, 'W');
    EXPECT_EQ(font.renders, 2);
    EXPECT_EQ(cache->entryCount(), 0);
    EXPECT_EQ(bm.width, 14);
    EXPECT_EQ(bm.samples[181], 'W');
    font.width = 17;  // 170 bytes: stored
    font.rows = 10;
    get(*cache, bm, &font, 'V');
    get(*cache, bm, &font, 'V');
    EXPECT_EQ(font.renders, 3);
}

TEST(GlyphCache, ArenaOverflowFlushesThenStoresAtTheStart) {
    auto cache = cacheFor(1024);
    CountingFont font;
    font.width = 17;
    font.rows = 10;  // 170 bytes each: five fill 850
    Gf_GlyphBitmap bm;
    for (int code = 0; code < 5; ++code) get(*cache, bm, &font, code);
    EXPECT_EQ(cache->arenaUsed(), 850);
    EXPECT_EQ(cache->entryCount(), 5);
    get(*cache, bm, &font, 5);  // 850 + 170 reaches 1020, still below 1024
    EXPECT_EQ(cache->entryCount(), 6);
    get(*cache, bm, &font, 6);  // no room: emptied, then stored first
    EXPECT_EQ(cache->entryCount(), 1);
    EXPECT_EQ(cache->arenaUsed(), 170);
    for (int i = 0; i < 170; ++i) ASSERT_EQ(bm.samples[i], 6);
    get(*cache, bm, &font, 6);
    EXPECT_EQ(font.renders, 7);
}

TEST(GlyphCache, HitsMoveTowardsTheFrontAndStayFindable) {
    auto cache = cacheFor(4096);
    CountingFont font;
    Gf_GlyphBitmap bm;
    for (int code = 0; code < 5; ++code) get(*cache, bm, &font, code);
    for (int round = 0; round < 6; ++round) get(*cache, bm, &font, 4);
    for (int code = 0; code < 5; ++code) {
        get(*cache, bm, &font, code);
        EXPECT_EQ(bm.samples[0], code);
    }
    EXPECT_EQ(font.renders, 5);
}

TEST(GlyphCache, OwnedBitmapsAreFreedWhetherCachedOrNot) {
    // LeakSanitizer checks this test: a Type 3 font's buffer is the caller's to free.
    auto cache = cacheFor(1024);
    CountingFont font;
    font.owned = true;
    Gf_GlyphBitmap bm;
    get(*cache, bm, &font, 1);
    EXPECT_FALSE(bm.owned);  // copied into the arena
    EXPECT_EQ(bm.samples[0], 1);
    font.width = font.rows = 20;
    get(*cache, bm, &font, 2);
    EXPECT_TRUE(bm.owned);  // too large: handed over with its buffer
    EXPECT_EQ(bm.samples[399], 2);
    get(*cache, bm, &font, 3);
    EXPECT_EQ(bm.samples[0], 3);
}

TEST(GlyphCache, ErrorsPassUpAndStoreNothing) {
    auto cache = cacheFor(1024);
    FailingFont font;
    Gf_GlyphBitmap bm;
    Gf_Error* e = get(*cache, bm, &font, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->message, "RangeCheck: no glyph");
    EXPECT_EQ(cache->entryCount(), 0);
    EXPECT_EQ(bm.width, 0);
    EXPECT_EQ(bm.samples, nullptr);
}

TEST(GlyphCache, TinyBudgetsAndWildKeysRenderWithoutStoring) {
    auto none = cacheFor(10);  // no slots
    CountingFont font;
    Gf_GlyphBitmap bm;
    EXPECT_EQ(get(*none, bm, &font, 1), nullptr);
    EXPECT_EQ(get(*none, bm, &font, 1), nullptr);
    EXPECT_EQ(font.renders, 2);
    EXPECT_EQ(bm.samples[0], 1);

    auto cache = cacheFor(1 << 16);
    // Codes beyond 16 bits, non-finite positions and matrices beyond the key words' range.
    EXPECT_EQ(get(*cache, bm, &font, 0x10041), nullptr);
    EXPECT_EQ(get(*cache, bm, &font, 0x41), nullptr);
    EXPECT_EQ(font.renders, 4);
    EXPECT_EQ(cache->getGlyph(&bm, &font, 5, 1e300, -1e300, 0, 0, 1e308, -kInf, 0), nullptr);
    EXPECT_EQ(cache->getGlyph(&bm, &font, 5, kNaN, 0, 0, 0, kNaN, 0, 0), nullptr);
    EXPECT_EQ(cache->getGlyph(&bm, &font, -7, 1, 0, 0, 1, 0, 0, 0), nullptr);
}

}  // namespace
