// Lenient readers for the geometry entries of forms and patterns: a malformed entry gives the
// default instead of an error, as viewers draw such files.
#pragma once

#include "base/geometry.h"
#include "objects/object.h"

class Pdf_File;

// The first n elements of an array (each resolved through the file) as finite numbers; false
// when the object is no array, is shorter, or holds anything else there.
bool pdf_ReadNumbers(Pdf_File* file, const Gf_ObjectR& array, double* out, int n);
// A rectangle normalised so that x0 <= x1 and y0 <= y1; malformed gives (0, 0, 0, 0).
Gf_Rect pdf_ReadRectEntry(Pdf_File* file, const Gf_ObjectR& array);
// A matrix of six numbers; malformed (or absent) gives the identity.
Gf_Matrix pdf_ReadMatrixEntry(Pdf_File* file, const Gf_ObjectR& array);
