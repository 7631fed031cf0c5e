// Shadings: a shading dictionary or shading pattern, turned at load time into a list of
// triangles (the mesh) that the shading rasteriser fills. Vertices carry x, y and either one
// parameter t into the 256-entry colour table or the colour space's components.
#pragma once

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "base/geometry.h"
#include "objects/object.h"
#include "resources/resource.h"

class Pdf_File;

using Pdf_ShadeMesh = std::vector<double>;

class Pdf_Shade : public Pdf_Resource {
public:
    static constexpr int kMaxColors = 32;
    static constexpr int kTableSize = 256;
    // How far the open sides of axial and radial shadings reach: beyond any page.
    static constexpr double kFar = 32000;

    Pdf_Shade();
    ~Pdf_Shade() override;

    // Fills this new shading from a shading dictionary or a shading pattern. name is not used.
    Gf_Error* Load(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR obj, const char* name);
    Gf_Error* LoadShadeFromDict(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict,
                                const Gf_ObjectR& obj, const Gf_Matrix& m);
    // Samples the Function entry over [t0, t1) into colorTable; without one it does nothing.
    Gf_Error* LoadShadeFunction(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict, double t0,
                                double t1);
    Gf_Error* LoadType1Shade(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict, const Gf_ObjectR& obj);
    Gf_Error* LoadType2Shade(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict, const Gf_ObjectR& obj);
    Gf_Error* LoadType3Shade(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict, const Gf_ObjectR& obj);
    // Appends the ring between circle A and circle B (at most 72 triangles); returns the new
    // triangle count.
    int addRadialRing(int count, double xa, double ya, double ra, double ta, double xb, double yb, double rb,
                      double tb);
    void addVertex(double x, double y, double t) {
        mesh.push_back(x);
        mesh.push_back(y);
        mesh.push_back(t);
    }

    // bbox under matrix, then m.
    Gf_Rect getBBox(const Gf_Matrix& m) const;

    // The colour space's component count, bounded to the storage.
    int components() const;

    Gf_Rect bbox{1, 1, -1, -1};
    Pdf_ResourceR colorSpace;
    Gf_Matrix matrix;
    int32_t hasBackground = 0;
    double background[kMaxColors] = {};
    int32_t useFunction = 0;
    double colorTable[kTableSize][kMaxColors];
    int32_t triangleCount = 0;
    int32_t meshSize = 0;
    Pdf_ShadeMesh mesh;
};
