// The glyph cache: coverage bitmaps of rendered glyphs, kept per renderer and looked up by font,
// glyph, linear rendering matrix, sub-pixel position and emboldening strength. A miss renders
// the glyph through the font and copies it into a byte arena. Single glyphs are never evicted:
// when the table is three quarters full or the arena has no room, the whole cache is emptied,
// so insertion stays constant time and the arena needs no free list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/error.h"
#include "resources/font.h"

class Gf_GlyphCache {
public:
    // Seven 32-bit words, compared word by word. The font is named by a small number the cache
    // hands out (a pointer does not fit one word on every machine); the matrix words are the
    // linear parts times 65536, clamped to the int range.
    struct Key {
        uint32_t font;
        int32_t a, b, c, d;
        uint16_t code;
        uint8_t fx, fy;
        int32_t strength;
    };
    static_assert(sizeof(Key) == 28, "the key is seven words");

    // One hash slot: the key and the entry that holds it (0: free slot, else entry index + 1).
    struct Slot {
        Key key;
        uint32_t entry;
    };
    static_assert(sizeof(Slot) == 32, "a slot is the key and one word");

    struct Entry {
        uint32_t slot;  // back-pointer to the hash slot
        uint32_t offset;  // the bitmap's place in the arena
        int16_t width, height, x, y;
        uint32_t hits;
    };
    static_assert(sizeof(Entry) == 20, "an entry is five words");

    // Allocates and clears the three blocks. When one of them cannot be had, none is kept and
    // every later lookup fails with gf_outOfMemory; with no slots at all (a budget below 24
    // bytes) glyphs are rendered and handed out without being stored.
    Gf_GlyphCache(unsigned slotCount, int arenaSize);
    ~Gf_GlyphCache();
    Gf_GlyphCache(const Gf_GlyphCache&) = delete;
    Gf_GlyphCache& operator=(const Gf_GlyphCache&) = delete;

    // Bob Jenkins' one-at-a-time hash over the 28 key bytes, starting from 0.
    static uint32_t hashKey(const Key& key);

    // The entry holding key, or null.
    Entry* find(const Key& key);
    // Puts key into the first free slot from its hash on and links it with entry.
    void insert(const Key& key, uint32_t entryIndex);
    // Moves a hit entry one place towards the front of the entry table.
    void promote(uint32_t entryIndex);

    // The bitmap of glyph code of font under the linear matrix (a, b, c, d) with its origin at
    // (x, y). Only the fractional part of the position matters: it is quantised to 1/256 and
    // the bitmap's x and y are relative to (floor(x), floor(y)), so one bitmap serves every
    // whole-pixel origin. The bytes stay valid until the next call: a cached bitmap points into
    // the arena, an uncached one into the font's buffer or into out->owned.
    Gf_Error* getGlyph(Gf_GlyphBitmap* out, Pdf_Font* font, int code, double a, double b, double c, double d,
                       double x, double y, int strength);

    // Empties the whole cache.
    void flush();

    unsigned slotCount() const { return slotCount_; }
    int arenaSize() const { return arenaSize_; }
    int arenaUsed() const { return arenaUsed_; }
    int entryCount() const { return entryCount_; }
    bool usable() const { return ok_; }

private:
    uint32_t fontId(Pdf_Font* font);

    unsigned slotCount_ = 0;
    int arenaSize_ = 0;
    // Blocks from calloc: a large one comes as untouched zero pages, so a renderer that draws
    // little text never pays for clearing the whole budget.
    struct FreeBlock {
        void operator()(void* p) const { std::free(p); }
    };
    std::unique_ptr<Slot[], FreeBlock> slots_;
    std::unique_ptr<Entry[], FreeBlock> entries_;
    std::unique_ptr<unsigned char[], FreeBlock> arena_;
    int arenaUsed_ = 0;
    int entryCount_ = 0;
    bool ok_ = false;
    // The fonts seen, by the number that names them in keys. Whoever draws with the renderer
    // that owns this cache keeps them alive as long as it: the display tree for one page, the
    // driver for a run of pages that share one renderer.
    std::vector<const Pdf_Font*> fonts_;
};
