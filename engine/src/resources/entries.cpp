/*
 * Reads fixed-length arrays of finite numbers from objects, resolving the array and each element
 * through the file, and builds rectangles and matrices from that one reader, with a default value
 * on any failure.
 */
#include "resources/entries.h"

#include <algorithm>
#include <cmath>

#include "file/file.h"

bool pdf_ReadNumbers(Pdf_File* file, const Gf_ObjectR& array, double* out, int n) {
    Gf_ObjectR a = file->resolve(array);
    if (!a.isType(GF_ARRAY) || a.arraySize() < n) return false;
    for (int i = 0; i < n; ++i) {
        Gf_ObjectR v = file->resolve(a.getAt(static_cast<unsigned>(i)));
        if (!v.isType(GF_NUMERIC)) return false;
        out[i] = v.toReal();
        // On false, out may already hold the earlier elements.
        if (!std::isfinite(out[i])) return false;
    }
    return true;
}

Gf_Rect pdf_ReadRectEntry(Pdf_File* file, const Gf_ObjectR& array) {
    double v[4];
    if (!pdf_ReadNumbers(file, array, v, 4)) return Gf_Rect();
    // [10 20 0 5] gives (0, 5, 10, 20).
    return Gf_Rect(std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3]));
}

Gf_Matrix pdf_ReadMatrixEntry(Pdf_File* file, const Gf_ObjectR& array) {
    double v[6];
    if (!pdf_ReadNumbers(file, array, v, 6)) return Gf_Matrix();
    return Gf_Matrix(v[0], v[1], v[2], v[3], v[4], v[5]);
}
