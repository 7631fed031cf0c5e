// The graphics state: the value record the content interpreter keeps on its stack and copies on
// q, that display-tree nodes take snapshots of, and that the renderer and the content writer
// read. Plain records without virtual operations; each owns its handles (one count each) and
// its dash values, so copies never share anything but counted resources.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "resources/resource.h"

// A dash pattern: count lengths and a phase; no values (and count 0) for a solid line.
struct Pdf_DashArray {
    Pdf_DashArray() = default;
    Pdf_DashArray(const Pdf_DashArray& o) { *this = o; }
    Pdf_DashArray& operator=(const Pdf_DashArray& o);
    ~Pdf_DashArray();

    // Replaces the pattern with n lengths copied from src (none when n <= 0 or src is null).
    void set(const double* src, int n, double newPhase);

    int32_t count = 0;
    double phase = 0;
    double* values = nullptr;
};

struct Pdf_StrokeState {
    Pdf_StrokeState() = default;

    double lineWidth = 1.0;
    int32_t lineCap = 0;
    int32_t lineJoin = 0;
    double miterLimit = 10.0;
    Pdf_DashArray dash;
};

// One colour state: what strokes or fills paint with.
struct Pdf_Material {
    static constexpr int kMaxValues = 32;

    // What paints. The set-colour operators accept Color to Pattern only.
    enum Kind : int32_t { None = 0, Color = 1, Lab = 2, Indexed = 3, Pattern = 4, Shade = 5 };

    Pdf_Material();
    Pdf_Material(const Pdf_Material& o);
    Pdf_Material& operator=(const Pdf_Material& o);
    ~Pdf_Material() = default;

    // Resource names are kept whole: a cut name would make a saved page refer to nothing.
    void setColorSpaceName(const char* text) { colorSpaceName = text ? text : ""; }
    void setPatternName(const char* text) { patternName = text ? text : ""; }

    int32_t kind = Color;
    // The space the values are in; for Indexed, the indexed space's base space.
    Pdf_ResourceR colorSpace;
    double values[kMaxValues] = {};
    Pdf_ResourceR indexedSpace;
    // For Indexed: the index that chose the base values, so that the colour can be written
    // back as it was given.
    int32_t index = 0;
    Pdf_ResourceR pattern;
    Pdf_ResourceR shade;
    std::string colorSpaceName;
    std::string patternName;
};

struct Pdf_TextState {
    Pdf_TextState() = default;
    Pdf_TextState(const Pdf_TextState& o) = default;
    Pdf_TextState& operator=(const Pdf_TextState& o) = default;
    ~Pdf_TextState() = default;

    // The font's resource name, kept whole; empty for a font set by an ExtGState.
    void setFontName(const char* text) { fontName = text ? text : ""; }

    double charSpacing = 0;
    double wordSpacing = 0;
    double horizontalScale = 1.0;  // 1.0 is 100 per cent
    double leading = 0;
    uint8_t renderMode = 0;
    double rise = 0;
    Pdf_ResourceR font;  // null until Tf
    std::string fontName;
    double fontSize = -1.0;  // until Tf sets it
};

// An ExtGState set with gs, and the name gs used for it.
struct Pdf_ExtGStateUse {
    Pdf_ResourceR state;
    std::string name;
};

// The ExtGStates set before the current one that still give some entry no later one replaced,
// oldest first: applied in order, then the current one, they make the state in force. Shared
// and never changed once made, so q and every node drawn under it copy a pointer only.
using Pdf_ExtGStateChain = std::vector<Pdf_ExtGStateUse>;
using Pdf_ExtGStateChainR = std::shared_ptr<const Pdf_ExtGStateChain>;

// The members are declared so that their reverse order releases the font handle first, then
// the fill and stroke materials, the dash values and the ExtGState handle.
struct Pdf_GState {
    Pdf_GState() = default;
    Pdf_GState(const Pdf_GState& o) = default;
    Pdf_GState& operator=(const Pdf_GState& o) = default;  // the copy that q performs
    ~Pdf_GState() = default;

    Gf_Matrix ctm;
    Pdf_ResourceR extGState;
    std::string extGStateName;  // the name gs used for extGState
    Pdf_ExtGStateChainR earlierExtGStates;  // null when extGState is the only one in force
    Pdf_StrokeState stroke;
    Pdf_Material strokeMaterial;
    Pdf_Material fillMaterial;
    Pdf_TextState text;
    double strokeAlpha = 1.0;
    double fillAlpha = 1.0;
};
