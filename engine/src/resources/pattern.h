// Tiling patterns as resources: the cell's geometry and its content, interpreted once at load
// into a display tree that the renderer repeats.
#pragma once

#include <string>

#include "base/error.h"
#include "base/geometry.h"
#include "objects/object.h"
#include "resources/resource.h"

class Pdf_File;
struct Gf_DisplayTree;

class Pdf_Pattern : public Pdf_Resource {
public:
    Pdf_Pattern() = default;
    ~Pdf_Pattern() override;

    // obj is the reference of the pattern's stream.
    Gf_Error* Load(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR obj, const char* name);
    // bbox mapped through matrix, then m: the area one cell covers.
    void getBBox(Gf_Rect& out, Gf_Matrix m) const;

    int uncoloured = 0;  // PaintType 2: the cell paints in the colour it is used with
    double xStep = 0;
    double yStep = 0;
    Gf_Matrix matrix;
    Gf_Rect bbox;
    Gf_DisplayTree* tree = nullptr;  // owned
    // Why the cell's content was read only up to a fault in its data (empty when read whole),
    // and the stream's number and generation: every page painting with the pattern is then
    // incomplete.
    std::string cut;
    int num = 0, gen = 0;
};
