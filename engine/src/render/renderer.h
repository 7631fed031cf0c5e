// The renderer: walks a display tree into a pixmap. It keeps a clip (a device box and an
// optional one-component mask that scales all drawing), applies each node's transparency and
// blend mode, and paints with solid colours, tiling patterns and shadings. Paths go through AGG
// (render_path.cpp), images through the nearest-sample drawer and the scaler (render_image.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/geometry.h"
#include "render/pixmap.h"
#include "resources/gstate.h"
#include "resources/resource.h"

class Gf_GlyphCache;
class Gf_Node;
class Gf_GroupNode;
class Gf_PathNode;
class Gf_TextNode;
class Gf_TextString;
class Gf_ImageNode;
class Gf_XObjectNode;
class Gf_SMaskNode;
class Pdf_Image;
class Pdf_Type3Font;
struct Gf_DisplayTree;

class Gf_Renderer {
public:
    // Nested groups, forms and soft masks deeper than this are not drawn: the walk recurses
    // once per level, and a tree built from hostile content can nest far beyond any real page.
    static constexpr int kMaxDepth = 256;
    // Pattern cells repeated more often than this in one paint (over the area painted, or over
    // one period of the lattice where the cells overlap) are not drawn.
    static constexpr double kMaxPatternCells = 1e7;
    // A cell too large to be drawn once and laid at every repetition is drawn for each: the
    // cells that reach the area times what drawing one costs (its nodes and path points) may
    // not exceed this.
    static constexpr double kMaxPatternWork = 5e7;
    // The layers that patterns painted inside pattern cells hold at once, over all levels of a
    // page: a nested cell needs its own layers while every level below it is drawn.
    static constexpr double kMaxCellLayerBytes = 256.0 * 1024 * 1024;

    // option 0 draws into four-component pixmaps (alpha, then the output space's three
    // components premultiplied), any other value into one-component pixmaps. The glyph cache
    // gets budget / 24 slots and the whole budget as its arena.
    Gf_Renderer(Pdf_ResourceR outputSpace, int option, int glyphCacheBytes);
    virtual ~Gf_Renderer();
    Gf_Renderer(const Gf_Renderer&) = delete;
    Gf_Renderer& operator=(const Gf_Renderer&) = delete;

    // The drawing operations. Each returns null: drawing does not fail once the walk started.
    virtual Gf_Error* fillPath(Gf_PathNode* path, Gf_Matrix m);
    virtual Gf_Error* strokePath(Gf_PathNode* path, Gf_Matrix m);
    virtual Gf_Error* clipPath(Gf_PathNode* path, Gf_Matrix m);
    // Draws a device-ready image pixmap with alpha = fill alpha x 255.
    virtual Gf_Error* drawImage(Gf_Pixmap* image, Gf_Matrix m);
    // Composites source through mask into the target with the normal blend.
    virtual Gf_Error* composite(Gf_Pixmap* source, Gf_Pixmap* mask);
    // Paints colour through an image mask.
    virtual Gf_Error* drawImageMasked(Gf_Pixmap* mask, Gf_Matrix m, const unsigned char* colour);
    virtual Gf_Error* fillText(Gf_TextString* string, Gf_Matrix m);
    // The outlines of a string's glyphs stroked with its stroke state and paint (text render
    // modes 1, 2, 5 and 6); glyphs without an outline (Type 3 glyphs) are filled instead.
    Gf_Error* strokeText(Gf_TextString* string, Gf_Matrix m);
    // A string as its render mode paints it: filled, stroked, or both, fill first.
    Gf_Error* paintText(Gf_TextString* string, Gf_Matrix m);
    // The entries from begin up to end of a string, as glyph coverage painted with its fill.
    Gf_Error* fillGlyphs(Gf_TextString* string, Gf_Matrix m, int begin, int end);
    // Entry i of a string in a Type 3 font, whose glyph paints with colours of its own: its
    // procedure's tree is drawn here, with the string's colours where it sets none.
    Gf_Error* drawColouredGlyph(Gf_TextString* string, Pdf_Type3Font* font, int i, const Gf_Matrix& m);

    // Renders the tree over clip into a new pixmap handed to the caller (who owns it), filled
    // with 255 first when background is set, else 0.
    Gf_Error* renderTree(Gf_Pixmap** out, Gf_DisplayTree* tree, Gf_Matrix m, Gf_IRect clip, bool background);
    // As renderTree, into a pixmap of the caller's whose extent is the clip: it is filled with
    // 255 or 0 first and drawn into, so that a caller rendering page after page of one size
    // keeps one target (and this renderer's glyph cache) for all of them. The glyph cache
    // names fonts by address: the caller keeps every font drawn so far alive while the
    // renderer is used for further trees.
    Gf_Error* renderTreeInto(Gf_Pixmap* pixmap, Gf_DisplayTree* tree, Gf_Matrix m, bool background);
    // Renders one node into a pixmap of the caller's (soft masks), clipped to its extent.
    Gf_Error* renderNodeInto(Gf_Pixmap* pixmap, Gf_Node* node, Gf_Matrix m);

    // The walk.
    Gf_Error* renderNode(Gf_Node* node, Gf_Matrix m);
    Gf_Error* renderByKind(Gf_Node* node, Gf_Matrix m);
    Gf_Error* renderGroup(Gf_GroupNode* group, Gf_Matrix m);
    Gf_Error* renderTextNode(Gf_TextNode* text, Gf_Matrix m);
    // The clip mask becomes the glyphs of the text object's clipping strings, multiplied by the
    // mask before, for the rest of the group.
    Gf_Error* narrowClipByText(Gf_TextNode* text, Gf_Matrix m);
    Gf_Error* renderXObject(Gf_XObjectNode* node, Gf_Matrix m);
    Gf_Error* renderSMaskGroup(Gf_SMaskNode* node, Gf_Matrix m);
    Gf_Error* renderSMask(Gf_SMaskNode* node, Gf_Matrix m);
    Gf_Error* renderImage(Gf_ImageNode* node, Gf_Matrix m);

    // What a masked target remembers between opening and closing.
    struct MaskedTarget {
        Gf_Pixmap* savedTarget = nullptr;
        Gf_Pixmap* savedMask = nullptr;
        bool opened = false;
    };
    // With a clip mask, drawing goes into a fresh pixmap over the node's clipped bounds, and
    // closing composites it into the remembered target through the remembered mask.
    void openMaskedTarget(MaskedTarget& saved, Gf_Node* node, Gf_Matrix m);
    void closeMaskedTarget(MaskedTarget& saved);

    // Paint sources.
    Gf_Error* paintMaterial(const Pdf_Material& material, Gf_Pixmap* coverage, Gf_Matrix m);
    Gf_Error* paintShading(const Pdf_ResourceR& shade, Gf_Pixmap* coverage, Gf_Matrix m);
    // A tiling pattern; an uncoloured one paints its cells' shapes in the material's colour.
    Gf_Error* paintPattern(const Pdf_Material& material, Gf_Pixmap* coverage, Gf_Matrix m);
    // Draws the cells of a pattern into tile over area: the cell, clipped to its BBox, at every
    // point i XStep, j YStep of pattern space, carried to the device by the pattern matrix. With
    // shapes set the cells are drawn as coverage into a one-component tile, whatever colours
    // they set.
    Gf_Error* renderPatternTile(Gf_Pixmap* tile, Gf_IRect area, const Pdf_ResourceR& pattern, bool shapes = false);

    // The device-ready pixmap of an image (a counted reference for the caller), reduced to the
    // device size when it is drawn smaller than its samples; m may be rewritten to match.
    static Gf_Error* getImagePixmap(Pdf_Image* image, Gf_Matrix& m, bool noConversion, Gf_Renderer* renderer,
                                    int deviceWidth, int deviceHeight, Gf_Pixmap** out);
    // One band of an image drawing.
    static void drawImageJob(Gf_Pixmap* target, Gf_Rect band, const Gf_Pixmap* source, Gf_Matrix m,
                             const unsigned char* colour, int alpha);

    int option;
    Pdf_ResourceR outputSpace;
    Gf_GlyphCache* glyphCache = nullptr;  // owned
    Gf_IRect clipBox;
    Gf_Pixmap* clipMask = nullptr;  // counted
    Gf_Pixmap* target = nullptr;    // counted while renderTree runs
    Pdf_GState gstate;              // the content writer's state; the walk never reads it
    // Pattern space: the matrix the tree was started with, or that of the form being drawn.
    Gf_Matrix baseMatrix;
    double strokeAlpha = 1.0;
    double fillAlpha = 1.0;
    int blendMode = 0;
    // While a glyph that paints with its own colours is drawn: the colours of the text that
    // shows it, which paint what the glyph draws without a colour of its own.
    const Pdf_Material* inheritedFill = nullptr;
    const Pdf_Material* inheritedStroke = nullptr;
    const Pdf_Material& fillOf(const Pdf_Material& own) const {
        return own.kind == Pdf_Material::None && inheritedFill ? *inheritedFill : own;
    }
    const Pdf_Material& strokeOf(const Pdf_Material& own) const {
        return own.kind == Pdf_Material::None && inheritedStroke ? *inheritedStroke : own;
    }
    // While an uncoloured pattern's cell is drawn as coverage: its strokes are shape, painted
    // fully whatever colour the cell gives them (its fills already paint their alpha).
    bool shapeOnly = false;
    // Rectangles of re thinner than this many device pixels are drawn this thick (the least
    // width of a pen, kGfMinLineWidth). Inside the cells of a pattern whose steps are finer than
    // two pixels it is 0: such cells make a tone together, which widening would darken.
    double leastRectangleSide = 0.65;

    // Pieces of the tree that the last render left out (an image that would not decode, a
    // shading that would not draw): how many, and the first one's message. A renderer made for
    // a nested drawing (a pattern cell, a soft mask) reports to the one that made it.
    int64_t leftOut = 0;
    std::string firstLeftOut;
    // Records a piece left out and warns with its message, once per message and render.
    void leaveOut(const char* message);

private:
    // A renderer of the same output for one nested drawing, reporting to this one.
    Gf_Renderer* nestedRenderer(Pdf_ResourceR space, int opt, int glyphCacheBytes);
    Gf_Renderer* reportTo_ = nullptr;
    // The renderer the page started with: the one nested renderers report to in the end.
    Gf_Renderer* topRenderer();
    // How many pattern cells the drawing is inside; on the top renderer, the bytes of the layers
    // that patterns inside cells hold.
    int cellDepth_ = 0;
    double cellLayerBytes_ = 0;
    // Layers taken from the page's allowance for patterns inside cells, given back when it goes;
    // take says what is left out when they do not fit.
    class CellLayers {
    public:
        explicit CellLayers(Gf_Renderer* r) : renderer_(r) {}
        ~CellLayers();
        CellLayers(const CellLayers&) = delete;
        CellLayers& operator=(const CellLayers&) = delete;
        bool take(double bytes);

    private:
        Gf_Renderer* renderer_;
        double taken_ = 0;
    };
    std::vector<std::string> leftOutSeen_;
    // A pixmap over box with the target's component count, filled with 0 (null when the box
    // is empty or cannot be allocated).
    Gf_Pixmap* newLayer(const Gf_IRect& box, int n) const;
    // The body of renderTree and renderTreeInto: clears the pixmap and walks the tree into it.
    Gf_Error* renderInto(Gf_Pixmap* pixmap, Gf_DisplayTree* tree, Gf_Matrix m, Gf_IRect clip, bool background);
    int depth_ = 0;
};

Gf_Error* gf_NewRenderer(Gf_Renderer** out, Pdf_ResourceR outputSpace, int option, int glyphCacheBytes);

// A new one-component pixmap of the box of a two-component one, taking the first byte of each
// pixel when first is set, else the second.
Gf_Pixmap* gf_SplitChannel(const Gf_Pixmap* pixmap, bool first);

// True when every value of the matrix is a finite number.
bool gf_MatrixIsFinite(const Gf_Matrix& m);
