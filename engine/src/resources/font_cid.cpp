// Type 0 fonts and their CIDFonts: an encoding CMap from bytes to CIDs, an optional CID-to-glyph
// table, widths per CID (W) and, for vertical writing, vertical metrics (W2).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "base/buffer.h"
#include "file/file.h"
#include "resources/cmap.h"
#include "resources/font.h"
#include "resources/font_internal.h"

namespace {

// Names the function that gf_SetError reports in LoadType0's errors.
const char* const kLoadType0 = "Pdf_Font::LoadType0";
// Names the function that gf_SetError reports in loadCidFont's errors.
const char* const kLoadCid = "Pdf_Font::loadCidFont";

// The highest CID a metric range can hold, since Pdf_HMetric and Pdf_VMetric keep their bounds in
// 16 bits.
constexpr int64_t kMaxCid = 0xFFFF;

// A string entry cut to 63 bytes.
std::string shortString(Pdf_File* file, const Gf_ObjectR& dict, const char* key) {
    Gf_ObjectR v = fontutil::value(file, dict, key);
    if (!v.isType(GF_STRING)) return std::string();
    // The string is cut to 63 bytes, so a long Registry or Ordering cannot make the collection
    // name grow without bound; missing entries give empty parts, so the collection is then just
    // "-".
    return std::string(v.toStrBuf(), static_cast<size_t>(std::min(v.toStrLen(), 63)));
}

// ok reports whether element i is numeric, so the caller can tell a real 0 from a missing or
// wrong-typed entry.
int64_t numberAt(Pdf_File* file, const Gf_ObjectR& array, int64_t i, bool* ok) {
    Gf_ObjectR v = fontutil::element(file, array, i);
    *ok = v.isType(GF_NUMERIC);
    return *ok ? v.toInt() : 0;
}

// A missing or non-numeric value reads as 0 instead of stopping the walk.
int widthAt(Pdf_File* file, const Gf_ObjectR& array, int64_t i) {
    Gf_ObjectR v = fontutil::element(file, array, i);
    return v.isType(GF_NUMERIC) ? v.toInt() : 0;
}

// Walks a W or W2 array: "c [v...]" groups of per elements and "c c2 v..." ranges. Each range
// goes to add(low, high, values) with the CIDs kept within 0..65535; ranges past the limit
// are dropped with a warning.
template <class Add>
void readMetricArray(Pdf_File* file, const Gf_ObjectR& w, int per, const char* what, Add add) {
    if (!w.isType(GF_ARRAY)) return;
    int64_t n = w.arraySize();
    int ranges = 0;
    // Counts ranges over the whole array, bracket and range forms alike; the first refusal warns
    // and the caller returns at once, so the warning appears only once.
    auto room = [&]() {
        if (ranges < Pdf_Font::kMaxMetricRanges) return true;
        gf_Warn("%s: more than %d ranges; the rest are dropped", what, Pdf_Font::kMaxMetricRanges);
        return false;
    };
    int values[3];
    // i moves by 1 past a non-numeric start, by 2 past "c [..]" and by 2 + per past "c c2 v..", so
    // a malformed element never stalls the loop.
    for (int64_t i = 0; i < n;) {
        bool ok;
        int64_t c = numberAt(file, w, i, &ok);
        Gf_ObjectR next = fontutil::element(file, w, i + 1);
        if (!ok) {
            ++i;
            continue;
        }
        if (next.isType(GF_ARRAY)) {
            // A trailing partial group is ignored: for W2 "10 [-1000 500 880 -1000 500]", m is 5 /
            // 3 = 1 and only CID 10 is added.
            int64_t m = next.arraySize() / per;
            for (int64_t k = 0; k < m; ++k) {
                int64_t cid = c + k;
                if (cid < 0) continue;
                // CIDs only grow with k, so once one passes 65535 the rest of the group cannot fit
                // either.
                if (cid > kMaxCid) break;
                if (!room()) return;
                for (int v = 0; v < per; ++v) values[v] = widthAt(file, next, k * per + v);
                // Each CID of a bracket group becomes its own one-code range: "5 [500 600]" gives
                // (5,5,500) and (6,6,600).
                add(static_cast<int>(cid), static_cast<int>(cid), values);
                ++ranges;
            }
            i += 2;
            continue;
        }
        bool ok2;
        int64_t c2 = numberAt(file, w, i + 1, &ok2);
        // The values are read before the checks, so i advances by the same amount whether or not
        // the range is kept.
        for (int v = 0; v < per; ++v) values[v] = widthAt(file, w, i + 2 + v);
        i += 2 + per;
        // Drops a range whose end is not numeric, that is reversed, that starts above 65535 or
        // that ends below 0. Otherwise it is clamped: "-5 10 500" becomes (0,10,500) and "65530
        // 70000 500" becomes (65530,65535,500).
        if (!ok2 || c2 < c || c > kMaxCid || c2 < 0) continue;
        if (!room()) return;
        add(static_cast<int>(c < 0 ? 0 : c), static_cast<int>(c2 > kMaxCid ? kMaxCid : c2), values);
        ++ranges;
    }
}

}  // namespace

Gf_Error* Pdf_Font::LoadType0(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict, int flag) {
    Gf_ObjectR kids;
    // DescendantFonts may be a direct array or a reference to one; if dict is not a dictionary,
    // kids stays null.
    Gf_ObjectR raw = dict.isType(GF_DICT) ? dict.getItem("DescendantFonts") : Gf_ObjectR();
    if (raw.isType(GF_INDIRECT)) {
        if (Gf_Error* e = file->loadIndirect(raw, kids)) return e;
    } else {
        kids = raw;
    }
    // Only the first descendant is used; a missing or non-array kids yields a null dictionary, and
    // that fails the Subtype check below.
    Gf_ObjectR cidDict = fontutil::element(file, kids, 0);
    const char* subtype = fontutil::name(file, cidDict, "Subtype");
    if (!subtype || (std::strcmp(subtype, "CIDFontType0") != 0 && std::strcmp(subtype, "CIDFontType2") != 0))
        return gf_SetError(kLoadType0, __FILE__, __LINE__, "Syntax Error: unknown cid font type");
    // Encoding and ToUnicode are passed unresolved, because loadCidFont treats a direct name and
    // an indirect reference differently.
    return loadCidFont(file, rm, cidDict, dict.getItem("Encoding"), dict.getItem("ToUnicode"), flag);
}

Gf_Error* Pdf_Font::loadCidFont(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& cidDict,
                                const Gf_ObjectR& encodingObj, const Gf_ObjectR& toUnicodeObj, int flag) {
    gf_LogFont("load cid font (%p) {\n", static_cast<void*>(this));
    // The destructor writes the closing brace of the log block on every return path, including
    // error returns.
    struct CloseLog {
        ~CloseLog() { gf_LogFont("}\n"); }
    } closeLog;

    // 1. Name and character collection.
    const char* base = fontutil::name(file, cidDict, "BaseFont");
    Gf_ObjectR info = fontutil::value(file, cidDict, "CIDSystemInfo");
    std::string collection = shortString(file, info, "Registry") + "-" + shortString(file, info, "Ordering");
    gf_LogFont("basefont %s\n", base ? base : "");
    gf_LogFont("collection %s\n", collection.c_str());
    setName(base ? base : "", cidDict);

    // 2. The program.
    // Without a descriptor there is no program to be had: a substitute draws the text, as for a
    // font that is not embedded.
    Gf_ObjectR descriptor = fontutil::value(file, cidDict, "FontDescriptor");
    // Both branches are expected to leave a face, since the steps below dereference face without a
    // check.
    if (!descriptor.isType(GF_DICT)) {
        if (Gf_Error* e = substituteFor("Syntax Error: Missing font descriptor", base ? base : "", collection.c_str()))
            return e;
    } else if (Gf_Error* e = loadFontDescriptor(file, descriptor, collection.c_str(), flag)) {
        return e;
    }

    // 3. The face's box, in floating point.
    double upem = face->units_per_EM;
    // Scales the face's box from font units to thousandths of the em: with 2048 units per em, xMin
    // -1024 becomes -500.
    Gf_Rect box(face->bbox.xMin * 1000.0 / upem, face->bbox.yMin * 1000.0 / upem, face->bbox.xMax * 1000.0 / upem,
                face->bbox.yMax * 1000.0 / upem);
    gf_LogFont("ft bbox [%d %d %d %d]\n", gf_RealToInt(box.x0), gf_RealToInt(box.y0), gf_RealToInt(box.x1),
               gf_RealToInt(box.y1));
    // A box with no width is replaced by a generous fixed box.
    if (box.x0 == box.x1) box = Gf_Rect(-1000, -1000, 2000, 2000);
    setDescriptor(box);

    // 4. The encoding CMap from the Type 0 dictionary.
    Gf_ObjectR enc = file->resolve(encodingObj);
    // Only a direct name selects a predefined CMap; any reference, even one to a name, goes
    // through the embedded-CMap path.
    if (enc.isType(GF_NAME) && !encodingObj.isType(GF_INDIRECT)) {
        const char* name = enc.toName();
        gf_LogFont("encoding /%s\n", name);
        if (!std::strcmp(name, "Identity-H")) encoding = rm->takeIdentityCMap(0, 2);
        else if (!std::strcmp(name, "Identity-V")) encoding = rm->takeIdentityCMap(1, 2);
        else encoding = rm->takeSystemCMap(name);
        // The cast fails when the manager returns nothing or a resource that is not a CMap.
        if (!encoding.cast<Pdf_CMap>()) return gf_SetError(kLoadCid, __FILE__, __LINE__, "Failed to load CMap.");
    } else if (encodingObj.isType(GF_INDIRECT)) {
        gf_LogFont("encoding %d %d R\n", encodingObj.toObjNum(), encodingObj.toGenNum());
        encoding = rm->takeEmbeddedCMap(file, encodingObj);
        if (!encoding.cast<Pdf_CMap>())
            return gf_SetError(kLoadCid, __FILE__, __LINE__, "Failed to load embedded CMap object.");
    } else {
        return gf_SetError(kLoadCid, __FILE__, __LINE__, "Syntax Error: font missing encoding");
    }
    // The writing mode comes from the CMap, so Identity-V makes the font vertical.
    setWMode(encodingCMap()->getWMode());
    gf_LogFont("wmode %d\n", wMode);

    // 5. TrueType outlines are reached through the CID-to-glyph table, or through Unicode when
    // an installed font stands in for the one named.
    if (pdf_GetFontKind(face) == 3) {
        Gf_ObjectR map = cidDict.isType(GF_DICT) ? cidDict.getItem("CIDToGIDMap") : Gf_ObjectR();
        // Only a stream is read; a name such as Identity, or a missing entry, leaves codeToGlyph
        // empty.
        if (map.isType(GF_INDIRECT) && file->isStream(map.toObjNum(), map.toGenNum())) {
            gf_LogFont("cidtogidmap stream\n");
            Gf_BufferRef buf;
            if (Gf_Error* e = file->loadStream(buf.out(), map.toObjNum(), map.toGenNum())) return e;
            // Two big-endian bytes per CID, so bytes 01 2C map the CID to glyph 300. An odd
            // trailing byte is ignored, and the count is capped at 65536 entries.
            size_t count = static_cast<size_t>(buf->wp - buf->base) / 2;
            if (count > 0x10000) count = 0x10000;
            // An empty stream still gets a one-element allocation, with codeToGlyphCount left at
            // 0.
            std::unique_ptr<uint16_t[]> table(new (std::nothrow) uint16_t[count ? count : 1]);
            if (!table) return gf_outOfMemory;
            for (size_t i = 0; i < count; ++i)
                table[i] = static_cast<uint16_t>((buf->base[2 * i] << 8) | buf->base[2 * i + 1]);
            codeToGlyph = std::move(table);
            codeToGlyphCount = static_cast<int32_t>(count);
        } else if (substituted) {
            gf_LogFont("emulate ttf cidfont\n");
            if (FT_Select_Charmap(face, FT_ENCODING_UNICODE))
                return gf_SetError(kLoadCid, __FILE__, __LINE__, "fonterror: no unicode cmap when emulating CID font");
            for (const char* known : {"Adobe-CNS1", "Adobe-GB1", "Adobe-Japan1", "Adobe-Japan2", "Adobe-Korea1"})
                if (collection == known) cidToUnicode = rm->takeSystemCMap((collection + "-UCS2").c_str());
        }
    }

    // 6. Unicode.
    if (Gf_Error* e = loadToUnicode(file, rm, nullptr, collection.c_str(), toUnicodeObj)) return e;

    // 7. Metrics.
    if (flag == 0) return nullptr;
    // Without a DW entry the default width is 1000.
    setDefaultWidth(fontutil::integer(file, cidDict, "DW", 1000));
    readMetricArray(file, fontutil::value(file, cidDict, "W"), 1, "W",
                    [this](int lo, int hi, const int* v) { addHMetric(lo, hi, v[0]); });
    // Without W ranges, widths are measured from the face, but only for codes below
    // codeToGlyphCount, so this happens only after a CIDToGIDMap stream was read.
    if (hMetrics.empty()) {
        FT_Set_Char_Size(face, 1000, 1000, 72, 72);
        int n = codeToGlyphCount > 0x10000 ? 0x10000 : codeToGlyphCount;
        for (int code = 0; code < n; ++code) addHMetric(code, code, getGlyphAdvance(code));
    }
    // W may list ranges in any order, so they are sorted by low code once all are added.
    sortHMetrics();

    // Vertical metrics are read only for vertical writing; DW2 defaults to y 880 and w -1000.
    if (encodingCMap()->getWMode() == 1) {
        Gf_ObjectR dw2 = fontutil::value(file, cidDict, "DW2");
        Gf_ObjectR y = fontutil::element(file, dw2, 0), w = fontutil::element(file, dw2, 1);
        setDefaultVMetric(y.isType(GF_NUMERIC) ? y.toInt() : 880, w.isType(GF_NUMERIC) ? w.toInt() : -1000);
        readMetricArray(file, fontutil::value(file, cidDict, "W2"), 3, "W2",
                        [this](int lo, int hi, const int* v) { addVMetric(lo, hi, v[1], v[2], v[0]); });
        sortVMetrics();
    }
    return nullptr;
}
