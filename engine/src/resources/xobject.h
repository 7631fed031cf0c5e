// Form XObjects as resources: the form's geometry, its resources and its decoded content, which
// the content interpreter runs where a page draws the form (Do) and where an ExtGState's soft
// mask names it. Loading never runs the content.
#pragma once

#include <string>

#include "base/buffer.h"
#include "base/error.h"
#include "base/geometry.h"
#include "objects/object.h"
#include "resources/resource.h"

class Pdf_File;

class Pdf_XObject : public Pdf_Resource {
public:
    Pdf_XObject() = default;
    ~Pdf_XObject() override;

    // obj is the reference of the form's stream.
    Gf_Error* load(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR obj, const char* name);

    Gf_Matrix matrix;
    Gf_Rect bbox;
    Gf_ObjectR resources;        // null when the form has none
    Gf_Buffer* content = nullptr;  // decoded, owned
    Gf_ObjectR oc;               // resolved; null when absent
    // The form's stream, and why its content stops short of the data when it does (the data
    // is damaged or cut inside a block): every page that draws the form is then incomplete.
    int num = 0;
    int gen = 0;
    std::string cut;
};
