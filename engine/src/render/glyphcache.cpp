/*
 * Serves glyph bitmaps from an open-addressed hash table of slots, a parallel entry table and one
 * byte arena. getGlyph builds a key from a font number, the clamped matrix words and the quantised
 * position phase, then probes the slots linearly. On a hit it hands out the arena bytes and moves
 * the entry one place forward. On a miss it renders through the font and, when the bitmap fits the
 * limits, copies it into the arena and links a new entry. Slots and entries point at each other
 * (slot.entry is the index plus one, entry.slot is the slot position), so every move of an entry
 * must patch its slot.
 */
#include "render/glyphcache.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// A matrix part times 65536, clamped: a key word must not come from an undefined conversion.
int32_t keyWord(double v) {
    // Example: 1.5 gives 98304, while 40000 overflows the int range and is clamped to INT32_MAX by
    // the checks below.
    double s = v * 65536.0;
    // NaN fails s == s and maps to 0.
    if (!(s == s)) return 0;
    if (s >= 2147483647.0) return INT32_MAX;
    if (s <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(s);
}

// The sub-pixel offset of a position in 1/256 of a pixel.
uint8_t phaseByte(double v) {
    if (!std::isfinite(v)) return 0;
    // This is the fraction above the floor, so negative positions work too: -0.25 has floor -1 and
    // gives 0.75 * 256 = 192.
    double f = (v - std::floor(v)) * 256.0;
    if (!(f >= 0)) return 0;
    if (f > 255) return 255;
    return static_cast<uint8_t>(f);
}

// Entry keeps width, height and offsets in int16_t, so larger values are not cached.
bool fitsShort(int v) { return v >= INT16_MIN && v <= INT16_MAX; }

}  // namespace

Gf_GlyphCache::Gf_GlyphCache(unsigned slotCount, int arenaSize) {
    // A negative budget means no arena, so no bitmap with bytes is ever cached.
    if (arenaSize < 0) arenaSize = 0;
    try {
        slots_.assign(slotCount, Slot{});
        entries_.assign(slotCount, Entry{});
        arena_.assign(static_cast<size_t>(arenaSize), 0);
        slotCount_ = slotCount;
        arenaSize_ = arenaSize;
        ok_ = true;
    } catch (const std::bad_alloc&) {
        // On failure every block is dropped and ok_ stays false, which getGlyph reports as
        // gf_outOfMemory.
        std::vector<Slot>().swap(slots_);
        std::vector<Entry>().swap(entries_);
        std::vector<unsigned char>().swap(arena_);
    }
}

Gf_GlyphCache::~Gf_GlyphCache() = default;

uint32_t Gf_GlyphCache::hashKey(const Key& key) {
    // The static_assert makes the size equal to the sum of the fields, so every hashed byte
    // belongs to a field.
    unsigned char bytes[sizeof(Key)];
    std::memcpy(bytes, &key, sizeof bytes);
    uint32_t h = 0;
    for (unsigned char byte : bytes) {
        h += byte;
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h;
}

Gf_GlyphCache::Entry* Gf_GlyphCache::find(const Key& key) {
    if (slotCount_ == 0) return nullptr;
    unsigned pos = hashKey(key) % slotCount_;
    // The table is never more than three quarters full, so a free slot ends every probe.
    for (unsigned probes = 0; probes < slotCount_; ++probes) {
        const Slot& s = slots_[pos];
        // Keys are only added, and flush clears the table all at once, so a probe chain has no
        // holes and a free slot means a miss.
        if (s.entry == 0) return nullptr;
        if (std::memcmp(&s.key, &key, sizeof key) == 0) return &entries_[s.entry - 1];
        pos = pos + 1 == slotCount_ ? 0 : pos + 1;
    }
    return nullptr;
}

void Gf_GlyphCache::insert(const Key& key, uint32_t entryIndex) {
    if (slotCount_ == 0 || entryIndex >= slotCount_) return;
    unsigned pos = hashKey(key) % slotCount_;
    for (unsigned probes = 0; probes < slotCount_; ++probes) {
        Slot& s = slots_[pos];
        if (s.entry == 0) {
            s.key = key;
            // The index is stored plus one so that 0 can mark a free slot.
            s.entry = entryIndex + 1;
            // promote needs this back-pointer to repoint the slot when the entry moves.
            entries_[entryIndex].slot = pos;
            return;
        }
        pos = pos + 1 == slotCount_ ? 0 : pos + 1;
    }
}

void Gf_GlyphCache::promote(uint32_t i) {
    // Index 0 is already first. Example: i = 3 swaps entries 2 and 3, and their slots then read 3
    // and 4.
    if (i == 0 || entryCount_ < 2 || i >= static_cast<uint32_t>(entryCount_)) return;
    std::swap(entries_[i - 1], entries_[i]);
    slots_[entries_[i - 1].slot].entry = i;  // entry i - 1, counted from 1
    slots_[entries_[i].slot].entry = i + 1;
}

void Gf_GlyphCache::flush() {
    // fonts_ is kept, so font numbers in later keys still name the same fonts.
    std::fill(slots_.begin(), slots_.end(), Slot{});
    std::fill(entries_.begin(), entries_.end(), Entry{});
    arenaUsed_ = 0;
    entryCount_ = 0;
}

// The search runs from the newest font. A font not yet seen gets the next number, and numbers are
// never reused.
uint32_t Gf_GlyphCache::fontId(Pdf_Font* font) {
    for (size_t i = fonts_.size(); i-- > 0;)
        if (fonts_[i] == font) return static_cast<uint32_t>(i);
    fonts_.push_back(font);
    return static_cast<uint32_t>(fonts_.size() - 1);
}

Gf_Error* Gf_GlyphCache::getGlyph(Gf_GlyphBitmap* out, Pdf_Font* font, int code, double a, double b, double c,
                                  double d, double x, double y, int strength) {
    out->x = out->y = out->width = out->rows = 0;
    out->samples = nullptr;
    out->owned.reset();
    if (!font) return nullptr;
    if (!ok_) return gf_outOfMemory;

    // Example: x = 10.3 gives fx = 76, which is rendered at px = 76 / 256 = 0.296875.
    const uint8_t fx = phaseByte(x), fy = phaseByte(y);
    // Only the phase is rendered, so that the bitmap's offsets are relative to the whole-pixel
    // origin and one bitmap serves every origin with the same fraction.
    const double px = fx / 256.0, py = fy / 256.0;

    // Codes beyond the key's 16 bits cannot be told apart in it: they are drawn uncached.
    const bool keyable = code >= 0 && code <= 0xFFFF && slotCount_ > 0;
    Key key{};
    if (keyable) {
        key.font = fontId(font);
        key.a = keyWord(a);
        key.b = keyWord(b);
        key.c = keyWord(c);
        key.d = keyWord(d);
        key.code = static_cast<uint16_t>(code);
        key.fx = fx;
        key.fy = fy;
        key.strength = strength;
        if (Entry* e = find(key)) {
            e->hits++;
            out->x = e->x;
            out->y = e->y;
            out->width = e->width;
            out->rows = e->height;
            out->samples = arena_.data() + e->offset;
            // The fields are copied before promote, which swaps e with the entry in front of it.
            promote(static_cast<uint32_t>(e - entries_.data()));
            return nullptr;
        }
    }

    if (Gf_Error* err = font->render(out, code, a, b, c, d, px, py, strength)) {
        out->x = out->y = out->width = out->rows = 0;
        out->samples = nullptr;
        out->owned.reset();
        return err;
    }
    if (!keyable) return nullptr;
    // A bitmap with a negative size or missing bytes is handed out as it is but not cached.
    if (out->width < 0 || out->rows < 0 || (out->width > 0 && out->rows > 0 && !out->samples)) return nullptr;
    // Computed in 64 bits, since width times rows can exceed int.
    const int64_t p = static_cast<int64_t>(out->width) * out->rows;
    // Bitmaps over a sixth of the arena are not cached: with 6000 bytes, the limit is 1000.
    if (p > arenaSize_ / 6) return nullptr;
    if (!fitsShort(out->width) || !fitsShort(out->rows) || !fitsShort(out->x) || !fitsShort(out->y)) return nullptr;

    // Example: with 100 slots the table is flushed once it holds more than 75 entries. The arena
    // flush below runs at most once, because it leaves arenaUsed_ at 0.
    if (static_cast<uint64_t>(entryCount_) > static_cast<uint64_t>(slotCount_) * 75 / 100) flush();
    while (arenaUsed_ + p >= arenaSize_ && arenaUsed_ > 0) flush();
    // A one-entry table cannot keep a free slot beside the entry.
    if (static_cast<unsigned>(entryCount_) + 1 >= slotCount_) return nullptr;
    // Since p is at most a sixth of the arena, this is reached only with a zero-byte arena.
    if (arenaUsed_ + p >= arenaSize_) return nullptr;

    const uint32_t index = static_cast<uint32_t>(entryCount_++);
    Entry& e = entries_[index];
    e.hits = 0;
    e.width = static_cast<int16_t>(out->width);
    e.height = static_cast<int16_t>(out->rows);
    e.x = static_cast<int16_t>(out->x);
    e.y = static_cast<int16_t>(out->y);
    e.offset = static_cast<uint32_t>(arenaUsed_);
    unsigned char* copy = arena_.data() + arenaUsed_;
    // Empty bitmaps may have null samples, so nothing is copied for them, but their entry still
    // records the size and offsets.
    if (p > 0) std::memcpy(copy, out->samples, static_cast<size_t>(p));
    arenaUsed_ += static_cast<int>(p);
    // The arena copy stands for the glyph now; a bitmap the font handed over is freed.
    out->owned.reset();
    out->samples = copy;
    insert(key, index);
    return nullptr;
}
