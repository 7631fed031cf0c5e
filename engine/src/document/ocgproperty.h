// The optional-content properties of a document's catalog, kept as the catalog holds them.
#pragma once

#include "base/error.h"
#include "objects/object.h"

class Pdf_File;
class Pdf_Document;

class Pdf_OcgProperty {
public:
    explicit Pdf_OcgProperty(Pdf_Document* owner) : doc(owner) {}

    // Reads OCProperties and its default configuration D. On failure the handles read before
    // it stay set.
    Gf_Error* load(Pdf_File* file);

    Pdf_Document* doc;
    Pdf_File* file = nullptr;
    Gf_ObjectR D;
    Gf_ObjectR OCGs;
    Gf_ObjectR AS;
    Gf_ObjectR ListMode;
    Gf_ObjectR Order;
};
