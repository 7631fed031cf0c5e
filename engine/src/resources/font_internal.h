// Helpers shared by the font loaders. Every read treats an entry of the wrong type as absent:
// a malformed font dictionary is a font that fails to load, never a thrown type error.
#pragma once

#include <cstdint>
#include <string>

#include "file/file.h"
#include "objects/object.h"

class Pdf_Font;

namespace fontutil {

// dict[key] resolved; null when dict is not a dictionary or the entry is missing.
inline Gf_ObjectR value(Pdf_File* file, const Gf_ObjectR& dict, const char* key) {
    if (!dict.isType(GF_DICT)) return Gf_ObjectR();
    return file->resolve(dict.getItem(key));
}

// The entry as a name, else null.
inline const char* name(Pdf_File* file, const Gf_ObjectR& dict, const char* key) {
    Gf_ObjectR v = value(file, dict, key);
    return v.isType(GF_NAME) ? v.toName() : nullptr;
}

// Element i of an array resolved; null past the end or for a non-array.
inline Gf_ObjectR element(Pdf_File* file, const Gf_ObjectR& array, int64_t i) {
    if (!array.isType(GF_ARRAY) || i < 0 || i >= array.arraySize()) return Gf_ObjectR();
    return file->resolve(array.getAt(static_cast<unsigned>(i)));
}

inline double number(Pdf_File* file, const Gf_ObjectR& dict, const char* key, double def = 0) {
    Gf_ObjectR v = value(file, dict, key);
    return v.isType(GF_NUMERIC) ? v.toReal() : def;
}

// The clamping integer view of an entry (reals rounded half up).
inline int integer(Pdf_File* file, const Gf_ObjectR& dict, const char* key, int def = 0) {
    Gf_ObjectR v = value(file, dict, key);
    return v.isType(GF_NUMERIC) ? v.toInt() : def;
}

inline int clampInt(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The 256 glyph names of a simple or Type 3 font. Names from the standard tables point into
// them; names from the file or the face are copied, since those objects may not outlive the load.
struct GlyphNames {
    const char* ptr[256] = {};
    std::string own[256];

    void set(int code, const char* glyphName) {
        own[code] = glyphName;
        ptr[code] = own[code].c_str();
    }
};

// Fills names from an Encoding dictionary: its BaseEncoding, then its Differences, the current
// code clamped to 0-255 after every element.
void readEncodingDict(Pdf_File* file, Pdf_Font* font, const Gf_ObjectR& enc, GlyphNames& names);

}  // namespace fontutil
