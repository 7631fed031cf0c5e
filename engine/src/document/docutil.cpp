/*
 * Copies inheritable page attributes down from the Parent chain, and converts PDF text strings to
 * UTF-8. inheritAttributes visits ancestors nearest first and fills only the keys the page lacks.
 * textStringToUtf8 gets 16-bit units from pdf_ToUnicode16, and utf16ToUtf8 then pairs the
 * surrogates.
 */
#include "document/docutil.h"

#include <cstring>
#include <memory>
#include <unordered_set>

#include "base/wide.h"
#include "document/page.h"
#include "objects/parser.h"

namespace pdfdoc {

Gf_Error* inheritAttributes(Pdf_File* file, const Gf_ObjectR& page) {
    static const char* const kKeys[] = {"Resources", "MediaBox", "CropBox", "Rotate"};
    if (!page.isType(GF_DICT)) return nullptr;
    bool missing[4];
    int open = 0;
    for (int k = 0; k < 4; ++k) open += (missing[k] = !present(page.getItem(kKeys[k]))) ? 1 : 0;
    // Seeding the page itself means a Parent chain that leads back to the page ends the walk.
    std::unordered_set<const Gf_Object*> seen{page.get()};
    Gf_ObjectR node = page;
    for (int depth = 0; open > 0 && depth < Pdf_Page::kMaxParentDepth; ++depth) {
        Gf_ObjectR parent = file->resolve(dictGet(node, "Parent")).asDict();
        // A parent that is missing, cannot be loaded or was met before ends the walk without
        // error; the keys not yet found stay absent.
        if (!parent || !seen.insert(parent.get()).second) break;
        for (int k = 0; k < 4; ++k) {
            if (!missing[k]) continue;
            Gf_ObjectR v = parent.getItem(kKeys[k]);
            if (!present(v)) continue;
            // Clearing missing[k] afterwards keeps the nearest ancestor's value when farther ones
            // hold the key too.
            if (Gf_Error* e = page.putItem(kKeys[k], v)) return e;
            missing[k] = false;
            --open;
        }
        node = parent;
    }
    return nullptr;
}

std::string utf16ToUtf8(const uint16_t* units, size_t count) {
    std::string out;
    out.reserve(count);
    auto put = [&out](uint32_t c) { gf_AppendUtf8(out, c); };
    for (size_t i = 0; i < count; ++i) {
        uint32_t u = units[i];
        // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            put(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            put(0xFFFD);
        } else {
            put(u);
        }
    }
    return out;
}

std::string textStringToUtf8(const Gf_ObjectR& string) {
    // A byte-order mark alone is an empty UTF-16 text.
    if (gf_ToStrLen(string) == 2 && std::memcmp(gf_ToStrBuf(string), "\xFE\xFF", 2) == 0) return std::string();
    uint16_t* units = nullptr;
    if (pdf_ToUnicode16(&units, string) || !units) return std::string();
    std::unique_ptr<uint16_t[]> hold(units);
    // The same unit count as the conversion's (its final 0 unit is not text): a string may hold
    // NUL characters of its own.
    const unsigned char* s = reinterpret_cast<const unsigned char*>(gf_ToStrBuf(string));
    size_t len = static_cast<size_t>(gf_ToStrLen(string));
    bool utf16 = len > 2 && s[0] == 0xFE && s[1] == 0xFF;
    // Example: mark plus two units is 6 bytes, so (6 - 1) / 2 = 2 units.
    size_t n = utf16 ? (len - 1) / 2 : len;
    return utf16ToUtf8(units, n);
}

}  // namespace pdfdoc
