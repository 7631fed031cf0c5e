// The values of an ExtGState dictionary, each with its own presence flag, as the content
// interpreter's gs operator applies them. The page editor also fills one by hand as the record of
// the opacity state that it writes.
#pragma once

#include "base/error.h"
#include "objects/object.h"
#include "resources/gstate.h"
#include "resources/resource.h"

class Pdf_File;

class Pdf_ExtGState : public Pdf_Resource {
public:
    // Dash arrays longer than this keep their first entries only.
    static constexpr int kMaxDash = 32;

    // The presence flags, in the order of their fields.
    enum Flag { HasLineWidth, HasLineCap, HasLineJoin, HasMiterLimit, HasDash, HasFont, HasStrokeAlpha,
                HasFillAlpha, kFlagCount };

    Pdf_ExtGState() = default;
    ~Pdf_ExtGState() override;

    Gf_Error* Load(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR obj, const char* name);

    double lineWidth = 1;
    int lineCap = 0;
    int lineJoin = 0;
    double miterLimit = 10;
    Pdf_DashArray dash;
    Pdf_ResourceR font;
    double fontSize = 0;
    double strokeAlpha = 1;
    double fillAlpha = 1;
    unsigned char has[kFlagCount] = {};
    bool strokeOverprint = false;
    bool fillOverprint = false;
    int overprintMode = 0;
    int blendMode = 0;  // 0 normal, 5 multiply
    Pdf_ResourceR softMask;
    int softMaskType = 1;  // 1 luminosity, 0 alpha
    // The entries the dictionary gave, one bit each (keyBit): a state set later that gives all
    // of them leaves nothing of this one in force, whether this engine reads the entry or not.
    uint32_t keys = 0;

    // The bit of an ExtGState key; 0 for Type and for keys no reader knows.
    static uint32_t keyBit(const char* key);
};
