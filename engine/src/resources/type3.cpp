#include "resources/type3.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "base/buffer.h"
#include "base/cutdata.h"
#include "base/stream.h"
#include "content/displaytree.h"
#include "content/interpret.h"
#include "file/file.h"
#include "resources/encoding.h"
#include "render/pixmap.h"
#include "render/render_text.h"
#include "render/renderer.h"
#include "resources/colorspace.h"
#include "resources/font_internal.h"

namespace {

const char* const kLoadType3 = "Pdf_Type3Font::LoadType3Font";
const char* const kRender = "Pdf_Type3Font::render";

// Glyph procedures that show text in Type 3 fonts render through renderers of their own, one
// level per procedure; deeper nesting is refused, and so is a nest that renders more glyphs
// than any real font would (a procedure showing ten of its own glyphs multiplies the work by
// ten at every level).
constexpr int kMaxRenderDepth = 8;
constexpr int kMaxNestedRenders = 4096;
// The largest side of a Type 3 glyph bitmap.
constexpr int kMaxGlyphSide = 4096;
int renderDepth = 0;
int nestedRenders = 0;

int clampedWidth(double w) {
    if (!(w == w)) return 0;
    const double lim = static_cast<double>(std::numeric_limits<int32_t>::max());
    if (w >= lim) return std::numeric_limits<int32_t>::max();
    if (w <= -lim) return -std::numeric_limits<int32_t>::max();
    return static_cast<int>(w);
}

}  // namespace

Pdf_Type3Font::Pdf_Type3Font() { fontType = 2; }

Pdf_Type3Font::~Pdf_Type3Font() {
    for (Gf_DisplayTree*& t : glyphs) {
        if (t) gf_DropDisplayTree(t);
        t = nullptr;
    }
}

int Pdf_Type3Font::glyphCount() const {
    int n = 0;
    for (const Gf_DisplayTree* t : glyphs) n += t != nullptr;
    return n;
}

Gf_Error* Pdf_Type3Font::LoadType3Font(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict) {
    gf_LogFont("load type3 font (%p) {\n", static_cast<void*>(this));
    struct CloseLog {
        ~CloseLog() { gf_LogFont("}\n"); }
    } closeLog;

    // 1. The name.
    fontType = 2;
    const char* fontName = fontutil::name(file, dict, "Name");
    if (!fontName) fontName = "Unnamed-T3";
    gf_LogFont("name %s\n", fontName);
    setName(fontName, dict);

    // 2. The matrix from glyph space to text space.
    Gf_ObjectR m = fontutil::value(file, dict, "FontMatrix");
    if (m.isType(GF_ARRAY)) {
        double v[6];
        for (int i = 0; i < 6; ++i) v[i] = gf_ToReal(fontutil::element(file, m, i));
        fontMatrix = Gf_Matrix(v[0], v[1], v[2], v[3], v[4], v[5]);
    }
    gf_LogFont("matrix [%g %g %g %g %g %g]\n", fontMatrix.a, fontMatrix.b, fontMatrix.c, fontMatrix.d, fontMatrix.e,
               fontMatrix.f);

    // 3. The box, in thousandths of text space.
    Gf_ObjectR b = fontutil::value(file, dict, "FontBBox");
    double v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) v[i] = gf_ToReal(fontutil::element(file, b, i));
    Gf_Rect box(std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3]));
    gf_LogFont("bbox [%g %g %g %g]\n", box.x0, box.y0, box.x1, box.y1);
    glyphBox = box;
    box = fontMatrix.transformRect(box);
    box.scale(1000, 1000);
    setDescriptor(box);

    // 4. Glyph names.
    Gf_ObjectR enc = fontutil::value(file, dict, "Encoding");
    if (!enc) return gf_SetError(kLoadType3, __FILE__, __LINE__, "Syntax Error: Type3 font missing Encoding");
    fontutil::GlyphNames names;
    if (enc.isType(GF_NAME)) pdf_GetBaseEncoding(this, names.ptr, enc.toName());
    else if (enc.isType(GF_DICT)) fontutil::readEncodingDict(file, this, enc, names);

    // 5. One-byte codes.
    encoding = rm->takeIdentityCMap(0, 1);
    if (!encoding) return gf_SetError(kLoadType3, __FILE__, __LINE__, "Failed to make an Identity CMap.");

    // 6. Unicode.
    Gf_ObjectR toUni = dict.isType(GF_DICT) ? dict.getItem("ToUnicode") : Gf_ObjectR();
    if (Gf_Error* e = loadToUnicode(file, rm, names.ptr, nullptr, toUni)) return e;
    setDefaultWidth(0);

    // 7. Widths in thousandths of text space, for the codes that exist.
    int first = fontutil::integer(file, dict, "FirstChar");
    int last = fontutil::integer(file, dict, "LastChar");
    Gf_ObjectR rawWidths = dict.isType(GF_DICT) ? dict.getItem("Widths") : Gf_ObjectR();
    if (!rawWidths) return gf_SetError(kLoadType3, __FILE__, __LINE__, "Syntax Error: Type3 font missing Widths");
    Gf_ObjectR widths;
    if (rawWidths.isType(GF_INDIRECT)) {
        if (Gf_Error* e = file->loadIndirect(rawWidths, widths)) return e;
    } else {
        widths = rawWidths;
    }
    for (int c = std::max(first, 0); c <= std::min(last, 255); ++c) {
        double w = gf_ToReal(fontutil::element(file, widths, static_cast<int64_t>(c) - first));
        addHMetric(c, c, clampedWidth(w * fontMatrix.a * 1000 + 0.5));
    }
    sortHMetrics();

    // 8. The box is fitted to the widest glyph.
    int widest = 0;
    for (int c = 0; c < 255; ++c) widest = std::max(widest, getHMetric(c));
    double dx = std::fabs(fontBBox.x1 - fontBBox.x0);
    if (dx == 0) {
        fontBBox = Gf_Rect(0, 0, widest, 1000);
    } else {
        double r = widest / dx;
        if (r < 0.9 || r > 1.1) {
            fontBBox.x0 *= r;
            fontBBox.y0 *= r;
            fontBBox.x1 *= r;
            fontBBox.y1 *= r;
            double h = std::fabs(fontBBox.y1 - fontBBox.y0);
            fontBBox.y0 -= 0.1 * h;
            fontBBox.y1 += 0.9 * h;
        }
    }

    // 9. The resources the glyphs run with. A font without its own (as files of the first
    // format versions write them) uses those of the content that shows it.
    Gf_ObjectR resources = fontutil::value(file, dict, "Resources");
    if (!resources.isType(GF_DICT)) {
        gf_LogFont("no resource dict!\n");
        resources = file->contentResources;
    }

    // 10. Every named glyph that has a procedure. A glyph whose run fails stays empty: the
    // font, and the page that uses it, go on without it.
    Gf_ObjectR procs = fontutil::value(file, dict, "CharProcs");
    if (!procs) return gf_SetError(kLoadType3, __FILE__, __LINE__, "Syntax Error: Type3 font missing CharProcs");
    if (!procs.isType(GF_DICT)) return nullptr;
    for (int code = 0; code < 256; ++code) {
        if (!names.ptr[code]) continue;
        Gf_ObjectR ref = procs.getItem(names.ptr[code]);
        if (!ref) continue;
        gf_LogFont("load charproc %s {\n", names.ptr[code]);
        int32_t kind = Pdf_CSInterpreter::NoGlyphKind;
        Gf_Rect box;
        std::string cut;
        if (Gf_Error* e = loadCharProc(&glyphs[code], file, rm, resources, ref, &kind, &box, &cut)) {
            gf_Warn("Type 3 glyph %s of %s is left empty: %s", names.ptr[code], baseFontName, e->message);
        } else {
            coloured[code] = kind == Pdf_CSInterpreter::ColouredGlyph;
            colouredCount += coloured[code];
            shapeCount += kind == Pdf_CSInterpreter::ShapeGlyph;
            cutToBox[code] = kind == Pdf_CSInterpreter::ShapeGlyph && glyphBox.x1 > glyphBox.x0 &&
                             glyphBox.y1 > glyphBox.y0 && box.x0 >= glyphBox.x0 && box.y0 >= glyphBox.y0 &&
                             box.x1 <= glyphBox.x1 && box.y1 <= glyphBox.y1;
            if (!cut.empty()) cutGlyphs.push_back(CutGlyph{code, ref.toObjNum(), ref.toGenNum(), cut});
        }
        gf_LogFont("}\n");
    }
    return nullptr;
}

Gf_Error* Pdf_Type3Font::loadCharProc(Gf_DisplayTree** out, Pdf_File* file, Pdf_ResourceManager* rm,
                                      const Gf_ObjectR& resources, const Gf_ObjectR& ref, int32_t* kind, Gf_Rect* box,
                                      std::string* cut) {
    *out = nullptr;
    if (!ref.isType(GF_INDIRECT) || !file->isStream(ref.toObjNum(), ref.toGenNum()))
        return gf_SetError("Pdf_Type3Font::loadCharProc", __FILE__, __LINE__, "Syntax Error: CharProc is not a stream");
    // The glyph's stream is read whole first: its resources load while it runs, and the file's
    // one input stream cannot stay open for it meanwhile.
    Gf_BufferRef buf;
    std::string why;
    if (Gf_Error* e = gf_ReadNotingCut(&why, [&] { return file->loadStream(buf.out(), ref.toObjNum(), ref.toGenNum()); }))
        return e;
    if (cut) *cut = why;
    Gf_StreamRef<Gf_Stream> stream(new Gf_BufferInputStream(buf.get()));

    std::unique_ptr<Pdf_CSInterpreter> interp(new Pdf_CSInterpreter(1));
    if (interp->initError) return interp->initError;
    Gf_Error* e = interp->runContentStreamInterpreter(file, rm, resources, stream.get());
    Gf_DisplayTree* tree = interp->tree;
    interp->tree = nullptr;
    if (e) {
        if (tree) gf_DropDisplayTree(tree);
        return e;
    }
    *out = tree;
    if (kind) *kind = interp->glyphKind;
    if (box) *box = interp->glyphBox;
    return nullptr;
}

const Pdf_Type3Font::CutGlyph* Pdf_Type3Font::cutGlyph(int code) const {
    for (const CutGlyph& g : cutGlyphs)
        if (g.code == code) return &g;
    return nullptr;
}

bool Pdf_Type3Font::enterNested() {
    if (renderDepth == 0) nestedRenders = 0;
    else ++nestedRenders;
    if (renderDepth >= kMaxRenderDepth || nestedRenders > kMaxNestedRenders) return false;
    ++renderDepth;
    return true;
}

void Pdf_Type3Font::leaveNested() {
    if (renderDepth > 0) --renderDepth;
}

Gf_Rect Pdf_Type3Font::inkUnder(int code, const Gf_Matrix& m) {
    Gf_Rect r = glyphs[code]->root ? gf_InkBounds(glyphs[code]->root, m) : gf_EmptyRect;
    // A drawing without bounds (a shading nothing clips) is cut to the FontBBox whatever d1 said.
    const bool boxHasArea = glyphBox.x1 > glyphBox.x0 && glyphBox.y1 > glyphBox.y0;
    if (boxHasArea && (cutToBox[code] || r.isInfinite())) {
        const Gf_Rect cut = m.transformRect(glyphBox);
        r = r.isInfinite() ? cut : gf_IntersectRect(r, cut);
    }
    return r;
}

Gf_Rect Pdf_Type3Font::glyphInk(int code) {
    if (code < 0 || code > 255 || !glyphs[code]) return gf_EmptyRect;
    if (inkState_[code] == 2) return ink_[code];
    // Fonts reach only fonts loaded before them, so a glyph never shows itself; should it, its
    // own drawing adds nothing to its box.
    if (inkState_[code] == 1) return gf_EmptyRect;
    inkState_[code] = 1;
    ink_[code] = inkUnder(code, Gf_Matrix());
    inkState_[code] = 2;
    return ink_[code];
}

Gf_Error* Pdf_Type3Font::render(Gf_GlyphBitmap* out, int code, double a, double b, double c, double d, double e,
                                double f, int) {
    out->x = out->y = out->width = out->rows = 0;
    out->samples = nullptr;
    out->owned.reset();
    // Negative codes would index before the slots.
    if (code < 0 || code > 255) return gf_SetError(kRender, __FILE__, __LINE__, "RangeCheck: glyph out of range");
    if (!glyphs[code]) return nullptr;

    Gf_Matrix m;
    fontMatrix.concat(m, Gf_Matrix(a, b, c, d, e, f));
    if (!gf_MatrixIsFinite(m)) return nullptr;
    const Gf_Rect bounds = inkUnder(code, m);
    if (bounds.isInfinite()) return nullptr;
    Gf_IRect box = gf_RoundRect(bounds.x0, bounds.y0, bounds.x1, bounds.y1);
    // A glyph larger than this is cut to the square around its origin: its bitmap is made whole.
    const int half = kMaxGlyphSide / 2;
    const int ox = static_cast<int>(std::max(-1e9, std::min(1e9, std::floor(m.e))));
    const int oy = static_cast<int>(std::max(-1e9, std::min(1e9, std::floor(m.f))));
    box = gf_IntersectIRect(box, Gf_IRect(ox - half, oy - half, ox + half, oy + half));
    if (box.x0 >= box.x1 || box.y0 >= box.y1) return nullptr;
    // A glyph procedure may show text in its own font; each level renders with a renderer of
    // its own, so the nesting is bounded here.
    if (!enterNested())
        return gf_SetError(kRender, __FILE__, __LINE__, "Syntax Error: Type 3 glyphs nested too deeply");

    Gf_Renderer renderer(gDeviceGray, 1, 4096);
    Gf_Pixmap* pix = nullptr;
    Gf_Error* err = renderer.renderTree(&pix, glyphs[code], m, box, false);
    leaveNested();
    Gf_PixmapRef held(pix);
    if (err) return err;
    if (!pix || pix->width <= 0 || pix->height <= 0) return nullptr;
    const size_t count = static_cast<size_t>(pix->width) * static_cast<size_t>(pix->height);
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[count]);
    if (!bytes) return gf_outOfMemory;
    if (pix->n == 1) std::memcpy(bytes.get(), pix->samples, count);
    else std::memset(bytes.get(), 0, count);
    out->x = pix->x;
    out->y = pix->y;
    out->width = pix->width;
    out->rows = pix->height;
    out->owned = std::move(bytes);
    out->samples = out->owned.get();
    return nullptr;
}
