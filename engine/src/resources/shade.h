// Shadings: a shading dictionary or shading pattern, turned at load time into a list of
// triangles (the mesh) that the shading rasteriser fills. Vertices carry x, y and either one
// parameter t into the 256-entry colour table or the colour space's components.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/error.h"
#include "base/geometry.h"
#include "objects/object.h"
#include "resources/resource.h"

class Pdf_File;
struct Gf_Pixmap;

using Pdf_ShadeMesh = std::vector<double>;

class Pdf_Shade : public Pdf_Resource {
public:
    static constexpr int kMaxColors = 32;
    static constexpr int kTableSize = 256;
    // The mesh never holds more doubles than this (256 MiB): reading a mesh shading stops there.
    static constexpr size_t kMaxMeshDoubles = size_t{1} << 25;
    // How far the open sides of axial and radial shadings reach: beyond any page.
    static constexpr double kFar = 32000;

    // The colours of a Function sampled at kTableSize places of its domain. At 64 KiB it is
    // made only for a shading that samples one (a page may hold hundreds of shadings that do
    // not); a table never made reads as zeros, as one whose sampling failed does.
    class ColorTable {
    public:
        using Row = double[kMaxColors];
        // Makes the rows, zeroed, when there are none yet; false when there is no memory.
        bool make();
        bool made() const { return static_cast<bool>(rows_); }
        // Row i, made first when there are none (std::bad_alloc when they cannot be).
        double* operator[](int i);
        const double* operator[](int i) const { return rows_ ? rows_[i] : kZeros; }
        Row* begin();
        Row* end() { return begin() + kTableSize; }

    private:
        static const double kZeros[kMaxColors];
        std::unique_ptr<Row[]> rows_;
    };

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
    // The mesh types read their vertices or patches from the shading's stream. They never fail:
    // a problem is recorded and the shading keeps the triangles read before it.
    Gf_Error* LoadType4Shade(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict, const Gf_ObjectR& obj);
    Gf_Error* LoadType5Shade(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict, const Gf_ObjectR& obj);
    Gf_Error* LoadType6Shade(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict, const Gf_ObjectR& obj);
    Gf_Error* LoadType7Shade(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict, const Gf_ObjectR& obj);
    // The colours of a shading in a Lab space, read as L*, a* and b*, as the space's component
    // values.
    void normaliseLab();
    // Appends the ring between circle A and circle B (at most 72 triangles); returns the new
    // triangle count.
    int addRadialRing(int count, double xa, double ya, double ra, double ta, double xb, double yb, double rb,
                      double tb);
    void addVertex(double x, double y, double t) {
        mesh.push_back(x);
        mesh.push_back(y);
        mesh.push_back(t);
    }

    // Draws the mesh under the shading's Matrix and then m into target, whose colours are in
    // outputSpace: four components (alpha first, premultiplied) or one. Pixels no triangle
    // covers get coverage 0. Fails only when a work pixmap cannot be made.
    Gf_Error* drawMesh(const Gf_Matrix& m, const Pdf_ResourceR& outputSpace, Gf_Pixmap* target) const;

    // bbox under matrix, then m.
    Gf_Rect getBBox(const Gf_Matrix& m) const;

    // Colour values per vertex without a function: the colour space's component count bounded
    // to the storage, and 1 (the index) for an Indexed space.
    int components() const;

    Gf_Rect bbox{1, 1, -1, -1};
    Pdf_ResourceR colorSpace;
    Gf_Matrix matrix;
    int32_t hasBackground = 0;
    double background[kMaxColors] = {};
    int32_t useFunction = 0;
    ColorTable colorTable;
    int32_t triangleCount = 0;
    int32_t meshSize = 0;
    Pdf_ShadeMesh mesh;
};

// ---- Mesh shading data -----------------------------------------------------------------------

// Packed values of a mesh shading's stream, read most significant bit first. The position is
// kept in bits: values follow each other without padding inside a vertex or a patch, and
// align() skips to the next byte at its end.
struct Pdf_MeshBits {
    const unsigned char* data = nullptr;
    size_t size = 0;
    uint64_t pos = 0;

    uint64_t bitsLeft() const {
        uint64_t total = static_cast<uint64_t>(size) * 8;
        return pos < total ? total - pos : 0;
    }
    void align() { pos = (pos + 7) & ~uint64_t{7}; }
};

// One value of width bits (at most 32; 0 or less reads nothing and gives 0). Bits past the end
// of the data read as 0.
uint32_t pdf_ReadMeshBits(int width, Pdf_MeshBits* bits);

// A patch being subdivided: a 4 x 4 grid of control points (grid k is row k / 4, column
// k mod 4) and the colours of the corners grid 0, 12, 15 and 3 in that order.
struct Pdf_Patch {
    double grid[16][2];
    double color[4][Pdf_Shade::kMaxColors];
};

// Halves the cubic curve of grid places start, start + stride, start + 2 stride, start + 3 stride
// (stride 1 or 4) by de Casteljau: the same places of first and second get the two halves.
void pdf_SplitBezier(Pdf_Patch* first, Pdf_Patch* second, const Pdf_Patch& src, int start, int stride);
// Copies n doubles (a grid or a colour is 32; a colour only needs the values a vertex carries);
// stores the element-wise mean of two blocks of n doubles.
void pdf_CopyPatchGrid(double* dst, const double* src, int n = 32);
void pdf_AveragePatchGrid(double* dst, const double* a, const double* b, int n = 32);
// The four inner control points of a Coons patch whose boundary is in place (p(i, j) at grid
// 4j + i), as the equivalent tensor-product patch has them.
void pdf_CoonsInnerPoints(Pdf_Patch* patch);
// Cut the patch in two along the columns of the grid (SubdividePatch) or along its rows
// (SubdividePatchInner) and write its sub-patches into the mesh from pos, two triangles each;
// count values per vertex follow x and y. Each returns the position after what it wrote.
size_t pdf_SubdividePatch(Pdf_Shade* shade, const Pdf_Patch& patch, size_t pos, int count, int level);
size_t pdf_SubdividePatchInner(Pdf_Shade* shade, const Pdf_Patch& patch, size_t pos, int count, int level);
