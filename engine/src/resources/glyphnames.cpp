/*
 * Turns a glyph name into Unicode values: the part before any dot is split at underscores, and
 * each part is looked up by binary search in the sorted glyph list, or else read as hex digits
 * after a uni or u prefix. Values from all parts are appended in order until room is full.
 */
#include "resources/glyphnames.h"

#include <cstring>

namespace {

const Pdf_GlyphListEntry* findGlyph(const char* name) {
    // hi is one past the last candidate; the search relies on the table being sorted in the order
    // strcmp gives.
    int lo = 0, hi = kPdfGlyphListSize;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        int c = std::strcmp(name, pdf_GlyphList[mid].name);
        if (c == 0) return &pdf_GlyphList[mid];
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return nullptr;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int pdf_LookupGlyphName(const char* nameArg, int32_t* out, int room) {
    if (!nameArg || room <= 0) return 0;
    // Names longer than 256 bytes are cut, because the copy is changed in place.
    char name[257];
    std::strncpy(name, nameArg, sizeof name - 1);
    name[sizeof name - 1] = 0;
    if (char* dot = std::strchr(name, '.')) *dot = 0;

    int n = 0;
    auto put = [&](int32_t v) {
        if (n < room) out[n++] = v;
    };
    char* cursor = name;
    while (cursor && n < room) {
        char* part = cursor;
        char* sep = std::strchr(cursor, '_');
        if (sep) {
            *sep = 0;
            cursor = sep + 1;
        } else {
            cursor = nullptr;
        }
        if (const Pdf_GlyphListEntry* g = findGlyph(part)) {
            for (int i = 0; i < g->count; ++i) put(pdf_GlyphListPool[g->index + i]);
        } else if (std::strncmp(part, "uni", 3) == 0) {
            // Groups of four digits; a shorter last group counts as it stands.
            const char* p = part + 3;
            while (hexValue(*p) >= 0) {
                int32_t v = 0;
                // For example uni00410042 yields 0x0041 then 0x0042, and uni41 yields 0x41.
                for (int i = 0; i < 4 && hexValue(*p) >= 0; ++i, ++p) v = v * 16 + hexValue(*p);
                put(v);
            }
        } else if (part[0] == 'u') {
            // Up to eight digits are read; a longer run could only overflow.
            int32_t v = 0;
            const char* p = part + 1;
            for (int i = 0; i < 8 && hexValue(*p) >= 0; ++i, ++p) v = v * 16 + hexValue(*p);
            put(v);
        }
    }
    return n;
}
