/*
 * Turns a PDF shading dictionary, or a shading pattern that wraps one, into a Pdf_Shade whose mesh
 * is a flat list of triangle vertices. Load resolves the object and, for a pattern, reads its
 * Matrix and descends to the Shading entry; LoadShadeFromDict then reads the type, colour space,
 * Background and BBox before dispatching on ShadingType. Type 1 evaluates its function at every
 * vertex of a 32 x 32 grid, so its vertices carry colours. Types 2 and 3 emit vertices that carry
 * a parameter t, and LoadShadeFunction samples the Function into the 256-row colour table that t
 * indexes. normaliseLab runs last, on whatever colours the loaders stored.
 */
#include "resources/shade.h"

#include <cmath>
#include <cstring>
#include <new>

#include "file/file.h"
#include "resources/colorspace.h"
#include "resources/function.h"

namespace {

// Source names passed to gf_SetError, so a reported error tells which loader refused the shading.
const char* const kLoad = "Pdf_Shade::Load";
const char* const kLoadFromDict = "Pdf_Shade::LoadShadeFromDict";
const char* const kLoadFunction = "Pdf_Shade::LoadShadeFunction";
const char* const kLoadType1 = "Pdf_Shade::LoadType1Shade";

constexpr double kPi = 3.14159265358979323846;
constexpr double kRingStep = 0.17453292519943295;  // pi / 18: 36 steps round a circle

// Passed to take to tell whether a resource already held for obj is a shade; dynamic_cast gives
// null for any other Pdf_Resource kind.
bool isShade(const Pdf_Resource* r) { return dynamic_cast<const Pdf_Shade*>(r) != nullptr; }

// Dictionary values may be stored as references.
Gf_ObjectR value(Pdf_File* file, const Gf_ObjectR& dict, const char* key) {
    return file->resolve(dict.getItem(key));
}

// Element i of an array as a number; anything else (or an element past the end) reads as 0.
double number(Pdf_File* file, const Gf_ObjectR& array, int i) {
    // A missing entry reads as a non-array, so every index gives 0: a shading without Coords gets
    // all-zero coordinates.
    if (!array.isType(GF_ARRAY) || i >= array.arraySize()) return 0;
    return gf_ToReal(file->resolve(array.getAt(static_cast<unsigned>(i))));
}

// Same bounds rule as number, with false as the default; Extend uses it.
bool flag(Pdf_File* file, const Gf_ObjectR& array, int i) {
    if (!array.isType(GF_ARRAY) || i >= array.arraySize()) return false;
    return gf_ToBool(file->resolve(array.getAt(static_cast<unsigned>(i))));
}

// Elements 0 to 5 become a, b, c, d, e and f; a short array fills the missing ones with 0.
Gf_Matrix readMatrix(Pdf_File* file, const Gf_ObjectR& array) {
    return Gf_Matrix(number(file, array, 0), number(file, array, 1), number(file, array, 2), number(file, array, 3),
                     number(file, array, 4), number(file, array, 5));
}

// A function object without its required entries throws from the typed reads of the function
// loader; for a shading that is simply a function that could not be loaded.
Pdf_Function* takeFunction(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& obj, Pdf_ResourceR& holder) {
    // holder owns the function; the raw pointer returned below is only valid while the caller
    // keeps holder alive.
    try {
        holder = rm->takeFunction(file, obj, "");
    } catch (const Gf_ObjectR::TypeInvalid&) {
        // Emptying holder makes the cast below give null, which the callers report as a function
        // loading error.
        holder.release();
    }
    return holder.cast<Pdf_Function>();
}

}  // namespace

Pdf_ResourceR Pdf_ResourceR::asShade() const { return as<Pdf_Shade>(); }

Pdf_ResourceR Pdf_ResourceManager::takeShade(Pdf_File* file, const Gf_ObjectR& obj, const char* name) {
    return take(
        obj, isShade,
        [&](Pdf_ResourceR& out) -> Gf_Error* {
            auto* s = new Pdf_Shade();
            // out owns the shade before Load runs, so a failed load does not leak it.
            out = Pdf_ResourceR(s);
            Gf_Error* e = s->Load(file, this, obj, name);
            // When Load returned an error other than the one gf_GetError() holds, it is copied in,
            // so the current error matches the returned one.
            if (e && e != gf_GetError()) gf_CopyError(0, "", e);
            return e;
        },
        "Pdf_ResourceManager::takeShade");
}

// The row that the const operator[] hands out when no table was made.
const double Pdf_Shade::ColorTable::kZeros[Pdf_Shade::kMaxColors] = {};

// The rows are cleared so that a shading whose function failed paints with zero components
// instead of whatever the memory held.
bool Pdf_Shade::ColorTable::make() {
    // std::nothrow turns an allocation failure into a null rows_, which made() reports; the
    // trailing () zero-fills every row.
    if (!rows_) rows_.reset(new (std::nothrow) Row[kTableSize]());
    return made();
}

double* Pdf_Shade::ColorTable::operator[](int i) {
    // Writing through a row makes the table on demand, so a writer never meets a null table; the
    // const overload reads kZeros instead.
    if (!make()) throw std::bad_alloc();
    return rows_[i];
}

Pdf_Shade::ColorTable::Row* Pdf_Shade::ColorTable::begin() {
    if (!make()) throw std::bad_alloc();
    return rows_.get();
}

Pdf_Shade::Pdf_Shade() = default;

Pdf_Shade::~Pdf_Shade() = default;

int Pdf_Shade::components() const {
    auto* cs = colorSpace.cast<Pdf_ColorSpace>();
    if (!cs) return 0;
    // An Indexed space's colour is one index into its table (its n counts the table's bytes).
    if (colorSpace.cast<Pdf_IndexedColorSpace>()) return 1;
    int n = cs->components();
    // Caps n so loops over background, out and table rows stay within kMaxColors; a 40-component
    // space gives 32.
    return n > kMaxColors ? kMaxColors : n;
}

Gf_Rect Pdf_Shade::getBBox(const Gf_Matrix& m) const {
    Gf_Matrix full;
    // full is matrix followed by m, so bbox is first mapped by the shading's own matrix.
    matrix.concat(full, m);
    return full.transformRect(bbox);
}

Gf_Error* Pdf_Shade::Load(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR obj, const char* /*name*/) {
    Gf_ObjectR dict = file->resolve(obj);
    if (!dict.isType(GF_DICT)) return gf_SetError(kLoad, __FILE__, __LINE__, "Syntax Error: Missing shading dictionary");

    // Without PatternType, obj is the shading dictionary itself and is drawn under the identity
    // matrix.
    if (!dict.getItem("PatternType")) return LoadShadeFromDict(file, rm, dict, obj, Gf_Matrix());

    gf_LogShade("load shade pattern %d %d {\n", gf_ToObjNum(obj), gf_ToGenNum(obj));
    Gf_Matrix m;
    Gf_ObjectR mat = value(file, dict, "Matrix");
    if (mat.isType(GF_ARRAY)) {
        m = readMatrix(file, mat);
        gf_LogShade("matrix [%g %g %g %g %g %g]\n", m.a, m.b, m.c, m.d, m.e, m.f);
    }
    if (dict.getItem("ExtGState")) gf_LogShade("extgstate ...\n");
    // The unresolved entry is passed on as obj so the log shows the shading's own object number.
    Gf_ObjectR shading = dict.getItem("Shading");
    Gf_ObjectR shadingDict = file->resolve(shading);
    if (!shadingDict.isType(GF_DICT))
        return gf_SetError(kLoad, __FILE__, __LINE__, "Syntax Error: Missing shading dictionary");
    if (Gf_Error* e = LoadShadeFromDict(file, rm, shadingDict, shading, m)) return e;
    gf_LogShade("}\n");
    return nullptr;
}

Gf_Error* Pdf_Shade::LoadShadeFromDict(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict,
                                       const Gf_ObjectR& obj, const Gf_Matrix& m) {
    gf_LogShade("load shade dict %d %d {\n", gf_ToObjNum(obj), gf_ToGenNum(obj));
    // A shading without a numeric type cannot be drawn; it is refused like other broken
    // entries rather than thrown out of the loader.
    Gf_ObjectR typeObj = value(file, dict, "ShadingType");
    if (!typeObj.isType(GF_NUMERIC))
        return gf_SetError(kLoadFromDict, __FILE__, __LINE__, "Syntax Error: ShadingType missing or not a number");
    int type = typeObj.toInt();
    gf_LogShade("type %d\n", type);

    // Either the pattern's Matrix or the identity; getBBox and drawMesh apply it after the mesh
    // coordinates.
    matrix = m;

    // The colour space must be loaded before components() is read below and before the type
    // loaders, which size each vertex by it.
    colorSpace = rm->takeColorSpace(file, dict.getItem("ColorSpace"));
    auto* cs = colorSpace.cast<Pdf_ColorSpace>();
    if (!cs) {
        // Dropping a resource that is not a colour space leaves components() at 0.
        colorSpace.release();
        return gf_SetError(kLoadFromDict, __FILE__, __LINE__, "Failed to load color space.");
    }
    gf_LogShade("colorspace %s\n", cs->familyName);
    int n = components();

    Gf_ObjectR bg = value(file, dict, "Background");
    if (bg) {
        gf_LogShade("background\n");
        hasBackground = 1;
        // Only n values are read; entries missing from the array read as 0.
        for (int i = 0; i < n; ++i) background[i] = number(file, bg, i);
    }

    Gf_ObjectR box = value(file, dict, "BBox");
    // Without BBox, bbox keeps its default {1, 1, -1, -1}.
    if (box.isType(GF_ARRAY)) {
        bbox = Gf_Rect(number(file, box, 0), number(file, box, 1), number(file, box, 2), number(file, box, 3));
        gf_LogShade("bbox [%g %g %g %g]\n", bbox.x0, bbox.y0, bbox.x1, bbox.y1);
    }

    Gf_Error* e = nullptr;
    switch (type) {
        case 1: e = LoadType1Shade(file, rm, dict, obj); break;
        case 2: e = LoadType2Shade(file, rm, dict, obj); break;
        case 3: e = LoadType3Shade(file, rm, dict, obj); break;
        case 4: e = LoadType4Shade(file, rm, dict, obj); break;
        case 5: e = LoadType5Shade(file, rm, dict, obj); break;
        case 6: e = LoadType6Shade(file, rm, dict, obj); break;
        case 7: e = LoadType7Shade(file, rm, dict, obj); break;
        // An unknown type is only warned about: the load succeeds with an empty mesh and
        // triangleCount 0.
        default: gf_Warn("Syntax Error: unknown shading type: %d", type); break;
    }
    if (e) return e;
    // Runs after the type loader because it converts the values that loader stored.
    normaliseLab();
    gf_LogShade("}\n");
    return nullptr;
}

void Pdf_Shade::normaliseLab() {
    // Functions and mesh data give L*, a* and b*; the space converts its component values.
    auto* lab = colorSpace.cast<Pdf_LabColorSpace>();
    // Only a three-component Lab space is converted; the lambda writes exactly three values per
    // colour.
    if (!lab || components() != 3) return;
    auto normalise = [lab](double* c) {
        for (int k = 0; k < 3; ++k) c[k] = lab->toComponent(k, c[k]);
    };
    normalise(background);
    // With a function the colours live in the table and the mesh holds t values, which must not be
    // converted.
    if (useFunction) {
        // Iterating with begin() would allocate a table that was never made, only to convert its
        // zeros.
        if (colorTable.made())
            for (auto& row : colorTable) normalise(row);
        return;
    }
    // Each vertex is x, y and three colours; at 0 converts mesh[2..4], at 5 converts mesh[7..9].
    constexpr size_t kVertex = 2 + 3;
    for (size_t at = 0; at + kVertex <= mesh.size(); at += kVertex) normalise(&mesh[at + 2]);
}

Gf_Error* Pdf_Shade::LoadShadeFunction(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict, double t0,
                                       double t1) {
    Gf_ObjectR entry = dict.getItem("Function");
    // With no Function entry, useFunction and the table are left as they were.
    if (!entry) return nullptr;
    useFunction = 1;
    if (!colorTable.make()) return gf_outOfMemory;
    int n = components();
    Gf_ObjectR fobj = file->resolve(entry);

    // One function with n outputs fills a whole row at each sample.
    if (fobj.isType(GF_DICT)) {
        Pdf_ResourceR holder;
        Pdf_Function* f = takeFunction(file, rm, entry, holder);
        if (!f) return gf_SetError(kLoadFunction, __FILE__, __LINE__, "Function loading error");
        for (int i = 0; i < kTableSize; ++i) {
            // Samples are 1/256 apart, so with t0 0 and t1 1 row 0 is at 0 and row 255 at 255/256,
            // never reaching t1.
            double t = t0 + i * (1.0 / 256) * (t1 - t0);
            // A failed evaluation stops the sampling; later rows keep their zeros.
            if (Gf_Error* e = f->evaluate(&t, 1, colorTable[i], n)) return e;
        }
        return nullptr;
    }

    if (fobj.isType(GF_ARRAY)) {
        // One single-output function per component, each filling column j of every row; with n 3
        // there must be exactly 3.
        if (fobj.arraySize() != n) return gf_SetError(kLoadFunction, __FILE__, __LINE__, "Not enough functions for shading.");
        for (int j = 0; j < n; ++j) {
            Pdf_ResourceR holder;
            Pdf_Function* f = takeFunction(file, rm, fobj.getAt(static_cast<unsigned>(j)), holder);
            if (!f) return gf_SetError(kLoadFunction, __FILE__, __LINE__, "Function loading error");
            for (int i = 0; i < kTableSize; ++i) {
                double t = t0 + i * (1.0 / 256) * (t1 - t0);
                if (Gf_Error* e = f->evaluate(&t, 1, &colorTable[i][j], 1)) return e;
            }
        }
        return nullptr;
    }

    return gf_SetError(kLoadFunction, __FILE__, __LINE__, "Function loading error for shading.");
}

Gf_Error* Pdf_Shade::LoadType1Shade(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict,
                                    const Gf_ObjectR& /*obj*/) {
    gf_LogShade("load type1 shade {\n");
    double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
    Gf_ObjectR dom = value(file, dict, "Domain");
    if (dom.isType(GF_ARRAY)) {
        x0 = number(file, dom, 0);
        x1 = number(file, dom, 1);
        y0 = number(file, dom, 2);
        y1 = number(file, dom, 3);
    }
    gf_LogShade("domain %g %g %g %g\n", x0, x1, y0, y1);
    Gf_Matrix m;
    Gf_ObjectR mat = value(file, dict, "Matrix");
    if (mat.isType(GF_ARRAY)) m = readMatrix(file, mat);
    gf_LogShade("matrix [%g %g %g %g %g %g]\n", m.a, m.b, m.c, m.d, m.e, m.f);

    Pdf_ResourceR holder;
    Pdf_Function* f = takeFunction(file, rm, dict.getItem("Function"), holder);
    // Unlike types 2 and 3, type 1 cannot be drawn without its function, so a missing one is an
    // error.
    if (!f) return gf_SetError(kLoadType1, __FILE__, __LINE__, "Function loading error");

    int n = components();
    // Vertices here carry n colour values evaluated directly, not a t into the table.
    useFunction = 0;
    constexpr int kCells = 32;
    // 32 x 32 cells of two triangles each: 2048 triangles, 6144 vertices.
    triangleCount = 2 * kCells * kCells;
    // Each vertex is n + 2 doubles; for n 3 that is 6144 x 5 = 30720 doubles.
    mesh.reserve(static_cast<size_t>(triangleCount) * 3 * static_cast<size_t>(n + 2));

    auto vertex = [&](double x, double y) {
        // The position goes through the shading's Matrix, but the function is evaluated at the
        // untransformed domain point.
        Gf_Point p = m.transformPoint(x, y);
        mesh.push_back(p.x);
        mesh.push_back(p.y);
        double in[2] = {x, y};
        // A failed evaluation leaves the vertex black rather than failing the shading.
        double out[kMaxColors] = {};
        f->evaluate(in, 2, out, n);
        mesh.insert(mesh.end(), out, out + n);
    };
    const double step = 1.0 / kCells;
    // Cell (xa, ya)-(xb, yb) is split along its diagonal into the triangles (a,a)(b,a)(b,b) and
    // (a,a)(b,b)(a,b).
    for (int j = 0; j < kCells; ++j) {
        double ya = y0 + j * step * (y1 - y0), yb = y0 + (j + 1) * step * (y1 - y0);
        for (int i = 0; i < kCells; ++i) {
            double xa = x0 + i * step * (x1 - x0), xb = x0 + (i + 1) * step * (x1 - x0);
            vertex(xa, ya);
            vertex(xb, ya);
            vertex(xb, yb);
            vertex(xa, ya);
            vertex(xb, yb);
            vertex(xa, yb);
        }
    }
    gf_LogShade("}\n");
    return nullptr;
}

namespace {

// Domain and Extend of the axial and radial shadings, with their logs.
void readDomainExtend(Pdf_File* file, const Gf_ObjectR& dict, double& t0, double& t1, bool& e0, bool& e1) {
    // Defaults are Domain [0 1] and Extend [false false].
    t0 = 0;
    t1 = 1;
    Gf_ObjectR dom = value(file, dict, "Domain");
    if (dom.isType(GF_ARRAY)) {
        t0 = number(file, dom, 0);
        t1 = number(file, dom, 1);
    }
    e0 = e1 = false;
    Gf_ObjectR ext = value(file, dict, "Extend");
    if (ext.isType(GF_ARRAY)) {
        e0 = flag(file, ext, 0);
        e1 = flag(file, ext, 1);
    }
    gf_LogShade("domain %g %g\n", t0, t1);
    gf_LogShade("extend %d %d\n", e0 ? 1 : 0, e1 ? 1 : 0);
}

}  // namespace

Gf_Error* Pdf_Shade::LoadType2Shade(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict,
                                    const Gf_ObjectR& /*obj*/) {
    gf_LogShade("load type2 shade {\n");
    Gf_ObjectR coords = value(file, dict, "Coords");
    double x0 = number(file, coords, 0), y0 = number(file, coords, 1);
    double x1 = number(file, coords, 2), y1 = number(file, coords, 3);
    gf_LogShade("coords %g %g %g %g\n", x0, y0, x1, y1);
    double t0, t1;
    bool e0, e1;
    readDomainExtend(file, dict, t0, t1, e0, e1);

    // Its error is not returned; a shading whose function fails paints from the zero rows of the
    // table.
    LoadShadeFunction(file, rm, dict, t0, t1);
    // The vertices below carry t whether or not there was a Function to sample: the mesh must
    // be read that way, or a reader would take them for n colour values and overrun it.
    useFunction = 1;

    // Two triangles for the band between the end lines and two more per extended end: 6 with both
    // extensions.
    triangleCount = 2 + (e0 ? 2 : 0) + (e1 ? 2 : 0);
    // Three vertices of x, y and t per triangle.
    mesh.reserve(static_cast<size_t>(triangleCount) * 9);

    // theta is perpendicular to the axis. For an axis from (0,0) to (100,0) it is pi/2, so ox is
    // near 0 and oy is 32000, giving p1 (0,32000), p2 (100,32000), p3 (0,-32000) and p4
    // (100,-32000).
    double theta = std::atan2(y1 - y0, x1 - x0) + kPi / 2;
    gf_LogShade("theta=%g\n", theta);
    double len = std::hypot(x1 - x0, y1 - y0);
    double ox = kFar * std::cos(theta), oy = kFar * std::sin(theta);
    // Coinciding end points give no axis to extend along: the extension stays put instead of
    // turning every point of the extended parts into NaN.
    double ex = 0, ey = 0;
    if (len > 0) {
        ex = kFar * (x1 - x0) / len;
        ey = kFar * (y1 - y0) / len;
    }

    double p1x = x0 + ox, p1y = y0 + oy, p2x = x1 + ox, p2y = y1 + oy;
    double p3x = x0 - ox, p3y = y0 - oy, p4x = x1 - ox, p4y = y1 - oy;
    gf_LogShade("p1 %g %g\n", p1x, p1y);
    gf_LogShade("p2 %g %g\n", p2x, p2y);
    gf_LogShade("p3 %g %g\n", p3x, p3y);
    gf_LogShade("p4 %g %g\n", p4x, p4y);
    // The extension corners lie kFar further along the axis: for the example above ex is 32000, so
    // p1ex is (-32000,32000) and p2ex is (32100,32000).
    double p1ex = p1x - ex, p1ey = p1y - ey, p3ex = p3x - ex, p3ey = p3y - ey;
    double p2ex = p2x + ex, p2ey = p2y + ey, p4ex = p4x + ex, p4ey = p4y + ey;

    addVertex(p1x, p1y, 0);
    addVertex(p2x, p2y, 1);
    addVertex(p4x, p4y, 1);
    addVertex(p1x, p1y, 0);
    addVertex(p4x, p4y, 1);
    addVertex(p3x, p3y, 0);
    // The extended parts hold t constant at 0 or 1, so they repeat the end colours.
    if (e0) {
        addVertex(p1ex, p1ey, 0);
        addVertex(p1x, p1y, 0);
        addVertex(p3x, p3y, 0);
        addVertex(p1ex, p1ey, 0);
        addVertex(p3x, p3y, 0);
        addVertex(p3ex, p3ey, 0);
    }
    if (e1) {
        addVertex(p2x, p2y, 1);
        addVertex(p2ex, p2ey, 1);
        addVertex(p4ex, p4ey, 1);
        addVertex(p2x, p2y, 1);
        addVertex(p4ex, p4ey, 1);
        addVertex(p4x, p4y, 1);
    }
    gf_LogShade("}\n");
    return nullptr;
}

Gf_Error* Pdf_Shade::LoadType3Shade(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict,
                                    const Gf_ObjectR& /*obj*/) {
    gf_LogShade("load type3 shade {\n");
    Gf_ObjectR coords = value(file, dict, "Coords");
    double x0 = number(file, coords, 0), y0 = number(file, coords, 1), r0 = number(file, coords, 2);
    double x1 = number(file, coords, 3), y1 = number(file, coords, 4), r1 = number(file, coords, 5);
    gf_LogShade("coords %g %g %g  %g %g %g\n", x0, y0, r0, x1, y1, r1);
    double t0, t1;
    bool e0, e1;
    readDomainExtend(file, dict, t0, t1, e0, e1);

    LoadShadeFunction(file, rm, dict, t0, t1);
    // The vertices below carry t whether or not there was a Function to sample: the mesh must
    // be read that way, or a reader would take them for n colour values and overrun it.
    useFunction = 1;

    // The extension circles: where the cone of circles reaches radius 0, or far away when it
    // widens in that direction.
    double s = r0 < r1 ? r0 / (r0 - r1) : -kFar;
    // Example: x0 0, r0 10, x1 100, r1 50 give s = 10 / -40 = -0.25, so sx is -25 and sr is 0, the
    // cone's apex.
    double sx = x0 + s * (x1 - x0), sy = y0 + s * (y1 - y0), sr = r0 + s * (r1 - r0);
    // The same construction past circle 1, where the cone reaches radius 0 if it narrows that way.
    double se = r1 < r0 ? r1 / (r1 - r0) : -kFar;
    double ex = x1 + se * (x0 - x1), ey = y1 + se * (y0 - y1), er = r1 + se * (r0 - r1);

    // count runs through all three calls, so triangleCount is the total of every ring emitted.
    int count = 0;
    if (e0) count = addRadialRing(count, sx, sy, sr, 0, x0, y0, r0, 0);
    count = addRadialRing(count, x0, y0, r0, 0, x1, y1, r1, 1);
    if (e1) count = addRadialRing(count, x1, y1, r1, 1, ex, ey, er, 1);
    triangleCount = count;
    gf_LogShade("}\n");
    return nullptr;
}

int Pdf_Shade::addRadialRing(int count, double xa, double ya, double ra, double ta, double xb, double yb, double rb,
                             double tb) {
    double d = std::hypot(xb - xa, yb - ya);
    double alpha = 0;
    if (d != 0) {
        // The start angle comes from the direction from A to B and the radius difference; anything
        // outside [0, pi] falls back to 0.
        alpha = std::atan2(yb - ya, xb - xa) + std::asin((rb - ra) / d) + kPi / 2;
        // Also catches NaN, when one circle lies inside the other.
        if (!(alpha >= 0 && alpha <= kPi)) alpha = 0;
    }
    double a = alpha;
    // Each step covers the slice between angles a and a + kRingStep, then moves a down a step, so
    // the 36 slices run from alpha + pi/18 down round the whole circle.
    for (int step = 0; step < 36; ++step) {
        double a2 = a + kRingStep;
        // A zero or negative radius skips that triangle of the slice, so a ring ending at an apex
        // is a fan of 36 triangles rather than 72.
        if (ra > 0) {
            addVertex(xb + rb * std::cos(a), yb + rb * std::sin(a), tb);
            addVertex(xa + ra * std::cos(a), ya + ra * std::sin(a), ta);
            addVertex(xa + ra * std::cos(a2), ya + ra * std::sin(a2), ta);
            ++count;
        }
        if (rb > 0) {
            addVertex(xb + rb * std::cos(a), yb + rb * std::sin(a), tb);
            addVertex(xb + rb * std::cos(a2), yb + rb * std::sin(a2), tb);
            addVertex(xa + ra * std::cos(a2), ya + ra * std::sin(a2), ta);
            ++count;
        }
        a -= kRingStep;
    }
    return count;
}
