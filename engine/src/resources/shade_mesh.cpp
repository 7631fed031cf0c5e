// Mesh shadings (types 4 to 7): free-form and lattice triangles and Coons and tensor-product
// patches, read from the shading's stream into the same triangle mesh as the other types.
// Patches are not drawn as surfaces: each is cut once in each direction, and each of the four
// sub-patches becomes two triangles between its corners.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/buffer.h"
#include "file/file.h"
#include "resources/colorspace.h"
#include "resources/shade.h"

namespace {

const char kType4[] = "Pdf_Shade::LoadType4Shade";
const char kType5[] = "Pdf_Shade::LoadType5Shade";
const char kType6[] = "Pdf_Shade::LoadType6Shade";
const char kType7[] = "Pdf_Shade::LoadType7Shade";

const char kInvalid[] = "Syntax Error: invalid mesh shading";
const char kTooLarge[] = "Syntax Error: shading mesh too large";

// Widths that writers use and readers agree on; anything else is refused rather than guessed at.
bool validCoordinateBits(int b) {
    return b == 1 || b == 2 || b == 4 || b == 8 || b == 12 || b == 16 || b == 24 || b == 32;
}
bool validComponentBits(int b) { return b == 1 || b == 2 || b == 4 || b == 8 || b == 12 || b == 16; }
// No flag bits at all (missing or 0) reads every record as flag 0.
bool validFlagBits(int b) { return b == 0 || b == 2 || b == 4 || b == 8; }

// The point at fraction f of [lo, hi], written so that ranges wider than the largest double
// still give a finite value.
double mix(double lo, double hi, double f) { return lo * (1 - f) + hi * f; }

// Positions are kept within this distance of the origin, far beyond any page under any sane
// matrix: the patch arithmetic (sums of up to 27 times a coordinate) must stay finite.
constexpr double kFarCoordinate = 1e15;

double clampCoordinate(double v) { return std::max(-kFarCoordinate, std::min(kFarCoordinate, v)); }

int intEntry(Pdf_File* file, const Gf_ObjectR& dict, const char* key) {
    Gf_ObjectR v = file->resolve(dict.getItem(key));
    return v.isType(GF_NUMERIC) ? v.toInt() : 0;
}

// The common part of the four loaders: the widths, the Decode ranges, the colour table and the
// decoded data, and the reading of one vertex.
class MeshReader {
public:
    // Decode holds x, y and up to kMaxColors colour ranges.
    static constexpr int kDecodeSize = 4 + 2 * Pdf_Shade::kMaxColors;

    // False when there is nothing to read: a missing Decode or a bad width (both recorded), no
    // stream, or a stream that does not decode (recorded by the stream layer).
    bool start(Pdf_Shade* shade, Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict,
               const Gf_ObjectR& obj, const char* who, bool withFlag, const char* noDecode) {
        coordBits = intEntry(file, dict, "BitsPerCoordinate");
        compBits = intEntry(file, dict, "BitsPerComponent");
        flagBits = withFlag ? intEntry(file, dict, "BitsPerFlag") : 0;

        Gf_ObjectR decodeObj = file->resolve(dict.getItem("Decode"));
        if (!decodeObj.isType(GF_ARRAY)) {
            gf_SetError(who, __FILE__, __LINE__, "%s", noDecode);
            return false;
        }
        gf_LogShade("decode array\n");
        // Ranges missing from a short Decode, and entries that are not numbers, read as 0.
        for (int i = 0; i < kDecodeSize; ++i) {
            decode[i] = 0;
            if (i >= decodeObj.arraySize()) continue;
            Gf_ObjectR v = file->resolve(decodeObj.getAt(static_cast<unsigned>(i)));
            if (v.isType(GF_NUMERIC) && std::isfinite(v.toReal())) decode[i] = v.toReal();
        }

        if (!validCoordinateBits(coordBits) || !validComponentBits(compBits) || !validFlagBits(flagBits)) {
            gf_SetError(who, __FILE__, __LINE__, "%s", kInvalid);
            return false;
        }

        functionValues = static_cast<bool>(dict.getItem("Function"));
        if (functionValues) {
            shade->LoadShadeFunction(file, rm, dict, decode[4], decode[5]);
            shade->useFunction = 1;
            count = 1;
        } else {
            shade->useFunction = 0;
            count = shade->components();
        }
        coordScale = 1.0 / (std::ldexp(1.0, coordBits) - 1);
        compScale = 1.0 / (std::ldexp(1.0, compBits) - 1);

        if (!obj.isType(GF_INDIRECT)) return false;  // a dictionary has no data
        if (file->loadStream(data.out(), obj.toObjNum(), obj.toGenNum())) return false;
        bits.data = data->base;
        bits.size = static_cast<size_t>(data->wp - data->base);
        return true;
    }

    int stride() const { return 2 + count; }
    uint64_t vertexBits() const { return 2 * static_cast<uint64_t>(coordBits) + uint64_t(count) * compBits; }
    uint64_t colorBits() const { return uint64_t(count) * compBits; }

    void readPoint(double* xy) {
        xy[0] = clampCoordinate(mix(decode[0], decode[1], pdf_ReadMeshBits(coordBits, &bits) * coordScale));
        xy[1] = clampCoordinate(mix(decode[2], decode[3], pdf_ReadMeshBits(coordBits, &bits) * coordScale));
    }

    // With a function the value is the position in the table's interval, 0 to 1, as the
    // rasteriser looks it up; colour values are mapped into their Decode ranges.
    void readColor(double* out) {
        if (functionValues) {
            out[0] = pdf_ReadMeshBits(compBits, &bits) * compScale;
            return;
        }
        for (int k = 0; k < count; ++k)
            out[k] = mix(decode[4 + 2 * k], decode[5 + 2 * k], pdf_ReadMeshBits(compBits, &bits) * compScale);
    }

    void readVertex(double* v) {
        readPoint(v);
        readColor(v + 2);
    }

    Pdf_MeshBits bits;
    int coordBits = 0, compBits = 0, flagBits = 0;
    int count = 0;  // values per vertex after x and y

private:
    bool functionValues = false;
    double decode[kDecodeSize] = {};
    double coordScale = 0, compScale = 0;
    Gf_BufferRef data;
};

// Room for `more` doubles beyond the mesh's current size within the bound, else the message.
bool meshHasRoom(size_t size, uint64_t more, const char* who) {
    if (more <= Pdf_Shade::kMaxMeshDoubles && size <= Pdf_Shade::kMaxMeshDoubles - more) return true;
    gf_SetError(who, __FILE__, __LINE__, "%s", kTooLarge);
    return false;
}

}  // namespace

uint32_t pdf_ReadMeshBits(int width, Pdf_MeshBits* bits) {
    if (width <= 0) return 0;
    if (width > 32) width = 32;
    const uint64_t byte = bits->pos >> 3;
    const int skip = static_cast<int>(bits->pos & 7);
    const int wanted = skip + width;       // at most 39 bits from the first byte
    const int bytes = (wanted + 7) >> 3;   // at most 5
    uint64_t acc = 0;
    for (int i = 0; i < bytes; ++i) {
        uint64_t at = byte + static_cast<uint64_t>(i);
        acc = (acc << 8) | (at < bits->size ? bits->data[at] : 0);
    }
    acc >>= bytes * 8 - wanted;
    bits->pos += static_cast<uint64_t>(width);
    return static_cast<uint32_t>(acc & ((uint64_t{1} << width) - 1));
}

void pdf_CopyPatchGrid(double* dst, const double* src, int n) {
    std::memcpy(dst, src, static_cast<size_t>(n) * sizeof(double));
}

void pdf_AveragePatchGrid(double* dst, const double* a, const double* b, int n) {
    // Halved first: colour values may come from Decode ranges as wide as doubles go.
    for (int i = 0; i < n; ++i) dst[i] = a[i] / 2 + b[i] / 2;
}

void pdf_SplitBezier(Pdf_Patch* first, Pdf_Patch* second, const Pdf_Patch& src, int start, int stride) {
    const int p0 = start, p1 = start + stride, p2 = start + 2 * stride, p3 = start + 3 * stride;
    for (int k = 0; k < 2; ++k) {
        double a = src.grid[p0][k], b = src.grid[p1][k], c = src.grid[p2][k], d = src.grid[p3][k];
        double ab = (a + b) / 2, bc = (b + c) / 2, cd = (c + d) / 2;
        double abc = (ab + bc) / 2, bcd = (bc + cd) / 2, mid = (abc + bcd) / 2;
        first->grid[p0][k] = a;
        first->grid[p1][k] = ab;
        first->grid[p2][k] = abc;
        first->grid[p3][k] = mid;
        second->grid[p0][k] = mid;
        second->grid[p1][k] = bcd;
        second->grid[p2][k] = cd;
        second->grid[p3][k] = d;
    }
}

void pdf_CoonsInnerPoints(Pdf_Patch* patch) {
    // p(i, j) lives at grid 4j + i.
    auto p = [patch](int i, int j) { return patch->grid[4 * j + i]; };
    for (int k = 0; k < 2; ++k) {
        auto at = [&](int i, int j) { return p(i, j)[k]; };
        p(1, 1)[k] = (-4 * at(0, 0) + 6 * (at(0, 1) + at(1, 0)) - 2 * (at(0, 3) + at(3, 0)) +
                      3 * (at(3, 1) + at(1, 3)) - at(3, 3)) / 9;
        p(1, 2)[k] = (-4 * at(0, 3) + 6 * (at(0, 2) + at(1, 3)) - 2 * (at(0, 0) + at(3, 3)) +
                      3 * (at(3, 2) + at(1, 0)) - at(3, 0)) / 9;
        p(2, 1)[k] = (-4 * at(3, 0) + 6 * (at(3, 1) + at(2, 0)) - 2 * (at(3, 3) + at(0, 0)) +
                      3 * (at(0, 1) + at(2, 3)) - at(0, 3)) / 9;
        p(2, 2)[k] = (-4 * at(3, 3) + 6 * (at(3, 2) + at(2, 3)) - 2 * (at(3, 0) + at(0, 3)) +
                      3 * (at(2, 0) + at(0, 2)) - at(0, 0)) / 9;
    }
}

namespace {

// Two triangles between the corners of a sub-patch, each vertex x, y and count values, appended
// at pos (the end of the mesh).
size_t emitPatch(Pdf_Shade* shade, const Pdf_Patch& p, size_t pos, int count) {
    static const int kCorner[6] = {0, 12, 15, 0, 15, 3};
    static const int kSlot[6] = {0, 1, 2, 0, 2, 3};
    Pdf_ShadeMesh& mesh = shade->mesh;
    mesh.resize(pos);
    for (int v = 0; v < 6; ++v) {
        mesh.push_back(p.grid[kCorner[v]][0]);
        mesh.push_back(p.grid[kCorner[v]][1]);
        mesh.insert(mesh.end(), p.color[kSlot[v]], p.color[kSlot[v]] + count);
    }
    return mesh.size();
}

}  // namespace

size_t pdf_SubdividePatch(Pdf_Shade* shade, const Pdf_Patch& patch, size_t pos, int count, int level) {
    Pdf_Patch a, b;
    for (int i = 0; i < 4; ++i) pdf_SplitBezier(&a, &b, patch, i, 4);
    // Slots hold the corners grid 0, 12, 15, 3: the cut runs between 0 and 12, and 3 and 15.
    pdf_CopyPatchGrid(a.color[0], patch.color[0], count);
    pdf_AveragePatchGrid(a.color[1], patch.color[0], patch.color[1], count);
    pdf_AveragePatchGrid(a.color[2], patch.color[3], patch.color[2], count);
    pdf_CopyPatchGrid(a.color[3], patch.color[3], count);
    pdf_AveragePatchGrid(b.color[0], patch.color[0], patch.color[1], count);
    pdf_CopyPatchGrid(b.color[1], patch.color[1], count);
    pdf_CopyPatchGrid(b.color[2], patch.color[2], count);
    pdf_AveragePatchGrid(b.color[3], patch.color[3], patch.color[2], count);
    ++level;
    if (level > 0) {
        pos = pdf_SubdividePatchInner(shade, a, pos, count, 0);
        return pdf_SubdividePatchInner(shade, b, pos, count, 0);
    }
    pos = pdf_SubdividePatch(shade, a, pos, count, level);
    return pdf_SubdividePatch(shade, b, pos, count, level);
}

size_t pdf_SubdividePatchInner(Pdf_Shade* shade, const Pdf_Patch& patch, size_t pos, int count, int level) {
    Pdf_Patch a, b;
    for (int j = 0; j < 4; ++j) pdf_SplitBezier(&a, &b, patch, 4 * j, 1);
    // The cut runs between the corners 0 and 3, and 12 and 15.
    pdf_CopyPatchGrid(a.color[0], patch.color[0], count);
    pdf_CopyPatchGrid(a.color[1], patch.color[1], count);
    pdf_AveragePatchGrid(a.color[2], patch.color[2], patch.color[1], count);
    pdf_AveragePatchGrid(a.color[3], patch.color[3], patch.color[0], count);
    pdf_AveragePatchGrid(b.color[0], patch.color[3], patch.color[0], count);
    pdf_AveragePatchGrid(b.color[1], patch.color[2], patch.color[1], count);
    pdf_CopyPatchGrid(b.color[2], patch.color[2], count);
    pdf_CopyPatchGrid(b.color[3], patch.color[3], count);
    ++level;
    if (level >= 0) {
        pos = emitPatch(shade, a, pos, count);
        return emitPatch(shade, b, pos, count);
    }
    pos = pdf_SubdividePatchInner(shade, a, pos, count, level);
    return pdf_SubdividePatchInner(shade, b, pos, count, level);
}

// ---- Type 4: free-form triangles -------------------------------------------------------------

namespace {

void readFreeForm(Pdf_Shade* shade, MeshReader& r) {
    Pdf_ShadeMesh& mesh = shade->mesh;
    const int stride = r.stride();
    const uint64_t recordBytes = (r.flagBits + r.vertexBits() + 7) / 8;
    const uint64_t records = r.bits.size / recordBytes;
    // A record adds at most three vertices (a triangle that shares an edge); the room is only
    // reserved, and bounded.
    mesh.reserve(static_cast<size_t>(std::min<uint64_t>(records * 3 * stride, Pdf_Shade::kMaxMeshDoubles)));

    double v[2 + Pdf_Shade::kMaxColors];
    size_t vertices = 0;
    auto append = [&](const double* src) {
        mesh.insert(mesh.end(), src, src + stride);
        ++vertices;
    };
    auto appendCopy = [&](size_t index) {
        double copy[2 + Pdf_Shade::kMaxColors];
        std::memcpy(copy, mesh.data() + index * static_cast<size_t>(stride), sizeof(double) * stride);
        append(copy);
    };
    for (uint64_t i = 0; i < records; ++i) {
        r.bits.pos = i * recordBytes * 8;
        uint32_t flag = pdf_ReadMeshBits(r.flagBits, &r.bits);
        r.readVertex(v);
        // A flag that continues a triangle needs a complete one before it; otherwise the
        // vertex starts one.
        if ((flag == 1 || flag == 2) && (vertices == 0 || vertices % 3 != 0)) flag = 0;
        if (flag > 2) continue;
        const uint64_t added = flag == 0 ? 1 : 3;
        if (!meshHasRoom(mesh.size(), added * stride, kType4)) break;
        // The last triangle is (a, b, c): flag 1 makes (b, c, v), flag 2 (a, c, v).
        const size_t a = vertices - 3, b = vertices - 2, c = vertices - 1;
        if (flag == 1) {
            appendCopy(b);
            appendCopy(c);
        } else if (flag == 2) {
            appendCopy(a);
            appendCopy(c);
        }
        append(v);
    }
    // Vertices of a triangle the data did not complete are dropped.
    shade->triangleCount = static_cast<int32_t>(vertices / 3);
    mesh.resize(static_cast<size_t>(shade->triangleCount) * 3 * static_cast<size_t>(stride));
}

// ---- Type 5: lattice -------------------------------------------------------------------------

void readLattice(Pdf_Shade* shade, MeshReader& r, Pdf_File* file, const Gf_ObjectR& dict) {
    Pdf_ShadeMesh& mesh = shade->mesh;
    const int perRow = intEntry(file, dict, "VerticesPerRow");
    if (perRow < 2) {
        gf_SetError(kType5, __FILE__, __LINE__, "VerticesPerRow must be greater than or equal to 2");
        return;
    }
    const int stride = r.stride();
    const uint64_t vertexBytes = (r.vertexBits() + 7) / 8;
    const uint64_t rowBytes = static_cast<uint64_t>(perRow) * vertexBytes;
    uint64_t rows = r.bits.size / rowBytes;  // a row the data does not complete is dropped
    const uint64_t perRowGap = 2 * static_cast<uint64_t>(perRow - 1) * 3 * static_cast<uint64_t>(stride);
    if (rows >= 2 && (rows - 1) > Pdf_Shade::kMaxMeshDoubles / perRowGap) {
        gf_SetError(kType5, __FILE__, __LINE__, "%s", kTooLarge);
        rows = 1 + Pdf_Shade::kMaxMeshDoubles / perRowGap;
    }
    if (rows < 2) return;

    const size_t R = static_cast<size_t>(perRow);
    std::vector<double> v(static_cast<size_t>(rows) * R * static_cast<size_t>(stride));
    for (size_t i = 0; i < static_cast<size_t>(rows) * R; ++i) {
        r.bits.pos = i * vertexBytes * 8;
        r.readVertex(&v[i * static_cast<size_t>(stride)]);
    }
    mesh.reserve(static_cast<size_t>(rows - 1) * static_cast<size_t>(perRowGap));
    auto put = [&](size_t i) {
        const double* src = &v[i * static_cast<size_t>(stride)];
        mesh.insert(mesh.end(), src, src + stride);
    };
    for (size_t c = 0; c + 1 < R; ++c)
        for (size_t row = 0; row + 1 < rows; ++row) {
            size_t i = row * R + c;
            put(i);
            put(i + 1);
            put(i + R + 1);
            put(i);
            put(i + R + 1);
            put(i + R);
        }
    shade->triangleCount = static_cast<int32_t>(mesh.size() / static_cast<size_t>(stride) / 3);
}

// ---- Types 6 and 7: Coons and tensor-product patches -----------------------------------------

// The boundary points in the order a patch's data gives them, as (i, j) of p(i, j); a
// tensor-product patch then gives its four inner points.
const int kBoundary[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
                              {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
const int kInner[4][2] = {{1, 1}, {1, 2}, {2, 2}, {2, 1}};

// Reads every patch of a type 6 (tensor false) or type 7 stream into the mesh.
void readPatches(Pdf_Shade* shade, MeshReader& r, bool tensor, const char* who) {
    const int count = r.count;
    const int stride = r.stride();
    const int innerPoints = tensor ? 4 : 0;
    // A patch's points in data order, and its corner colours c0 (p00), c1 (p03), c2 (p33),
    // c3 (p30); an edge flag takes the first four points and two colours from the previous
    // patch's boundary.
    double points[16][2];
    double colors[4][Pdf_Shade::kMaxColors];
    bool havePrevious = false;
    const uint64_t trianglesDoubles = 8 * 3 * static_cast<uint64_t>(stride);
    size_t pos = 0;

    // Room for as many patches as the data can hold (every one at least a flag, eight points
    // and two colours), within the bound.
    const uint64_t smallest = static_cast<uint64_t>(r.flagBits) + uint64_t(8 + innerPoints) * 2 * r.coordBits +
                              2 * r.colorBits();
    const uint64_t most = r.bits.size * uint64_t{8} / smallest;
    shade->mesh.reserve(static_cast<size_t>(std::min<uint64_t>(most * trianglesDoubles, Pdf_Shade::kMaxMeshDoubles)));
    while (r.bits.bitsLeft() > 0) {
        const uint64_t at = r.bits.pos;
        uint32_t flag = pdf_ReadMeshBits(r.flagBits, &r.bits);
        if (flag > 3 || (flag != 0 && !havePrevious)) break;  // nothing to continue from
        const int newPoints = (flag == 0 ? 12 : 8) + innerPoints;
        const int newColors = flag == 0 ? 4 : 2;
        const uint64_t need = static_cast<uint64_t>(r.flagBits) + uint64_t(newPoints) * 2 * r.coordBits +
                              uint64_t(newColors) * r.colorBits();
        if (r.bits.size * uint64_t{8} - at < need) break;  // a patch the data does not complete
        if (!meshHasRoom(pos, trianglesDoubles, who)) break;

        if (flag != 0) {
            // The shared edge: 4 points and 2 colours of the previous boundary (ISO 32000-1,
            // the edge flags of Coons patches).
            static const int kEdge[4][4] = {{}, {3, 4, 5, 6}, {6, 7, 8, 9}, {9, 10, 11, 0}};
            static const int kEdgeColor[4][2] = {{}, {1, 2}, {2, 3}, {3, 0}};
            double edge[4][2], edgeColor[2][Pdf_Shade::kMaxColors];
            for (int k = 0; k < 4; ++k) std::memcpy(edge[k], points[kEdge[flag][k]], sizeof edge[k]);
            for (int k = 0; k < 2; ++k) std::memcpy(edgeColor[k], colors[kEdgeColor[flag][k]], sizeof edgeColor[k]);
            std::memcpy(points, edge, sizeof edge);
            std::memcpy(colors, edgeColor, sizeof edgeColor);
        }
        const int first = flag == 0 ? 0 : 4;
        for (int k = first; k < 12 + innerPoints; ++k) r.readPoint(points[k]);
        for (int k = flag == 0 ? 0 : 2; k < 4; ++k) r.readColor(colors[k]);
        r.bits.align();
        havePrevious = true;

        Pdf_Patch patch;
        // Coons: p(i, j) at grid 4j + i; tensor-product: at 4i + j. Colour slots follow the
        // corners grid 0, 12, 15, 3.
        auto place = [&](int i, int j, const double* xy) {
            int g = tensor ? 4 * i + j : 4 * j + i;
            patch.grid[g][0] = xy[0];
            patch.grid[g][1] = xy[1];
        };
        for (int k = 0; k < 12; ++k) place(kBoundary[k][0], kBoundary[k][1], points[k]);
        for (int k = 0; k < innerPoints; ++k) place(kInner[k][0], kInner[k][1], points[12 + k]);
        if (!tensor) pdf_CoonsInnerPoints(&patch);
        static const int kCoonsSlots[4] = {0, 1, 2, 3};
        static const int kTensorSlots[4] = {0, 3, 2, 1};
        const int* slots = tensor ? kTensorSlots : kCoonsSlots;
        for (int s = 0; s < 4; ++s) pdf_CopyPatchGrid(patch.color[s], colors[slots[s]], count);

        pos = pdf_SubdividePatch(shade, patch, pos, count, 0);
    }
    shade->mesh.resize(pos);
    shade->triangleCount = static_cast<int32_t>(pos / static_cast<size_t>(stride) / 3);
}

// The common frame of the four loaders: the log lines, an emptied mesh, and the common start
// before the type's own reading. Problems are recorded, never returned.
template <class Read>
Gf_Error* loadMesh(Pdf_Shade* shade, Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict,
                   const Gf_ObjectR& obj, int type, const char* who, const Read& read) {
    gf_LogShade("load type%d shade {\n", type);
    shade->mesh.clear();
    shade->triangleCount = shade->meshSize = 0;
    MeshReader r;
    const char* noDecode =
        type < 6 ? "Syntax Error: No Decode key in Type 4 Shade" : "Syntax Error: No Decode key in Type 6 Shade";
    if (r.start(shade, file, rm, dict, obj, who, type != 5, noDecode)) read(r);
    shade->meshSize = static_cast<int32_t>(shade->mesh.size());
    gf_LogShade("}\n");
    return nullptr;
}

}  // namespace

Gf_Error* Pdf_Shade::LoadType4Shade(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict,
                                    const Gf_ObjectR& obj) {
    return loadMesh(this, file, rm, dict, obj, 4, kType4, [this](MeshReader& r) { readFreeForm(this, r); });
}

Gf_Error* Pdf_Shade::LoadType5Shade(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict,
                                    const Gf_ObjectR& obj) {
    return loadMesh(this, file, rm, dict, obj, 5, kType5,
                    [&](MeshReader& r) { readLattice(this, r, file, dict); });
}

Gf_Error* Pdf_Shade::LoadType6Shade(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict,
                                    const Gf_ObjectR& obj) {
    return loadMesh(this, file, rm, dict, obj, 6, kType6,
                    [this](MeshReader& r) { readPatches(this, r, false, kType6); });
}

Gf_Error* Pdf_Shade::LoadType7Shade(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict,
                                    const Gf_ObjectR& obj) {
    return loadMesh(this, file, rm, dict, obj, 7, kType7,
                    [this](MeshReader& r) { readPatches(this, r, true, kType7); });
}
