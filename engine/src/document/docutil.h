// Small helpers of the document layer: typed reads that never throw, whatever a file holds.
#pragma once

#include <cstring>
#include <string>

#include "file/file.h"
#include "objects/object.h"

namespace pdfdoc {

// The entry of a dictionary, or a null handle when obj is not a dictionary.
inline Gf_ObjectR dictGet(const Gf_ObjectR& obj, const char* key) {
    return obj.isType(GF_DICT) ? obj.getItem(key) : Gf_ObjectR();
}

// The entry resolved through the file (a null handle when it cannot be loaded).
inline Gf_ObjectR dictGetResolved(Pdf_File* file, const Gf_ObjectR& obj, const char* key) {
    Gf_ObjectR v = dictGet(obj, key);
    return file ? file->resolve(v) : v;
}

// Element n of an array, or a null handle.
inline Gf_ObjectR arrayGet(const Gf_ObjectR& obj, int n) {
    if (!obj.isType(GF_ARRAY) || n < 0 || n >= obj.arraySize()) return Gf_ObjectR();
    return obj.getAt(static_cast<unsigned>(n));
}

inline int arraySize(const Gf_ObjectR& obj) { return obj.isType(GF_ARRAY) ? obj.arraySize() : 0; }

inline bool isName(const Gf_ObjectR& obj, const char* name) {
    return obj.isType(GF_NAME) && std::strcmp(obj.toName(), name) == 0;
}

// A present entry: not missing and not the PDF null.
inline bool present(const Gf_ObjectR& obj) { return obj && !obj.isNullObject(); }

// Puts into a page dictionary each inheritable attribute it lacks (Resources, MediaBox, CropBox,
// Rotate), from its nearest ancestor that has it, so that the page keeps them when it leaves
// its tree or its nodes change. The Parent chain is bounded and checked for loops.
Gf_Error* inheritAttributes(Pdf_File* file, const Gf_ObjectR& page);

// 16-bit units (UTF-16 with surrogate pairs) as UTF-8. Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(const uint16_t* units, size_t count);
// A PDF text string (UTF-16BE after its mark, else PDFDocEncoding) as UTF-8.
std::string textStringToUtf8(const Gf_ObjectR& string);

}  // namespace pdfdoc
