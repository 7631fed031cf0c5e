/*
 * Chooses the first usable source of Unicode values for a font: an embedded CMap when the entry is
 * an indirect object, then the UCS-2 system CMap of one of five known collections, then a
 * 256-entry table built from glyph names. When none applies, it logs and returns no error.
 */
#include "resources/tounicode.h"

#include <cstring>
#include <new>
#include <string>

#include "resources/cmap.h"
#include "resources/glyphnames.h"

Gf_Error* Pdf_FontUnicode::loadToUnicode(Pdf_File* file, Pdf_ResourceManager* rm, const char* const* names,
                                         const char* collection, const Gf_ObjectR& toUnicodeObj) {
    if (toUnicodeObj.isType(GF_INDIRECT)) {
        gf_LogFont("ToUnicode embedded cmap\n");
        Pdf_ResourceR cmap = rm->takeEmbeddedCMap(file, toUnicodeObj);
        auto* c = cmap.cast<Pdf_CMap>();
        if (!c)
            return gf_SetError("Pdf_Font::loadToUnicode", __FILE__, __LINE__, "Failed to load embedded CMap object.");
        toUnicode = cmap;
        // The CMap named by the embedded one is attached before the ranges are sorted.
        if (c->useCMapName[0]) c->setUseCMap(rm->takeSystemCMap(c->useCMapName));
        c->sortRanges();
        return nullptr;
    }

    if (collection) {
        gf_LogFont("ToUnicode cid collection\n");
        static const char* const kCollections[] = {"Adobe-CNS1", "Adobe-GB1", "Adobe-Japan1", "Adobe-Japan2",
                                                   "Adobe-Korea1"};
        for (const char* known : kCollections) {
            if (std::strcmp(collection, known) != 0) continue;
            Pdf_ResourceR cmap = rm->takeSystemCMap((std::string(known) + "-UCS2").c_str());
            if (cmap.cast<Pdf_CMap>()) {
                toUnicode = cmap;
                return nullptr;
            }
            break;
        }
        // Reached when the collection is not one of the five or its CMap does not load. Any
        // earlier CMap is cleared, and the glyph names are tried next.
        toUnicode = Pdf_ResourceR();
    }

    if (names) {
        gf_LogFont("ToUnicode strings\n");
        std::unique_ptr<uint16_t[]> t(new (std::nothrow) uint16_t[256]);
        if (!t) return gf_outOfMemory;
        for (int code = 0; code < 256; ++code) {
            int32_t values[8];
            // A null or unknown name gives n = 0, so the entry falls back to the code itself; for
            // example, code 65 maps to 65.
            int n = names[code] ? pdf_LookupGlyphName(names[code], values, 8) : 0;
            // The table holds 16-bit values: a character beyond them is not cut to a wrong one.
            t[code] = static_cast<uint16_t>(n > 0 && values[0] >= 0 && values[0] <= 0xFFFF ? values[0] : code);
        }
        toUnicodeTable = std::move(t);
        toUnicodeCount = 256;
        return nullptr;
    }

    // Having nothing to map with is not an error here.
    gf_LogFont("ToUnicode impossible");
    return nullptr;
}
