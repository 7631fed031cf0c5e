// The display tree: the record of what a content stream draws. The content interpreter builds one
// tree per run; pages, tiling patterns and Type 3 glyph procedures keep theirs, the renderer
// draws them and the content writer turns them back into content. Nodes hold copies of the
// graphics-state pieces they need, so a tree lives on without the interpreter that built it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/geometry.h"
#include "resources/gstate.h"
#include "resources/resource.h"

class Gf_GlyphCache;
struct Gf_Pixmap;

// The abstract base of every node. A node owns its first child and, through the sibling chain,
// all its children; it also owns the siblings that follow it.
class Gf_Node {
public:
    // Kind codes; 7 and 9 belong to no class.
    enum Kind : int32_t {
        XObject = 0,
        Group = 1,
        Transform = 2,
        Path = 3,
        TextString = 4,
        Image = 5,
        Shade = 6,
        Text = 8,
        SMask = 10,
    };

    explicit Gf_Node(int32_t k) : kind(k) {}
    virtual ~Gf_Node();
    Gf_Node(const Gf_Node&) = delete;
    Gf_Node& operator=(const Gf_Node&) = delete;

    // The node's box in device space under ctm.
    virtual Gf_Rect bounds(Gf_Matrix ctm) = 0;
    virtual bool hit(Gf_Matrix ctm, double x, double y);
    virtual void translate(double dx, double dy);

    // Links child as the last child of parent. The child's own nextSibling is left alone (new
    // nodes have none).
    static void appendChild(Gf_Node* parent, Gf_Node* child);

    int32_t kind;
    Gf_Node* parent = nullptr;
    Gf_Node* firstChild = nullptr;
    Gf_Node* lastChild = nullptr;
    Gf_Node* nextSibling = nullptr;
    Pdf_ResourceR extGState;
    std::string extGStateName;  // the name gs used for extGState, whole
    // The ExtGStates set before extGState whose entries are still in force (null when none):
    // without them a state that a nested gs only adds to would be lost on writing.
    Pdf_ExtGStateChainR earlierExtGStates;
};

// q...Q, a tree's root, and the group opened around a form's or soft mask's content.
class Gf_GroupNode : public Gf_Node {
public:
    Gf_GroupNode() : Gf_Node(Group) {}
    ~Gf_GroupNode() override;
    Gf_Rect bounds(Gf_Matrix ctm) override;

    Pdf_ResourceR optionalContent;    // the Pdf_Properties of the group's optional content
    std::string optionalContentName;  // the Properties name BDC gave it
    // Set on a group the interpreter opens around drawing marked as optional content outside a
    // q...Q of its own: it holds drawing only (no cm, no clip, no soft mask), and is written
    // back as the marked-content sequence alone, without q and Q.
    uint8_t marked = 0;
};

// cm: applies to the siblings that follow it.
class Gf_TransformNode : public Gf_Node {
public:
    Gf_TransformNode() : Gf_Node(Transform) {}
    ~Gf_TransformNode() override;
    Gf_Rect bounds(Gf_Matrix ctm) override;

    Gf_Matrix matrix;
};

// A path painted or used for clipping. The segments are one flat sequence of doubles: an
// opcode (0 moveto x y, 1 lineto x y, 2 curveto x1 y1 x2 y2 x3 y3, 3 closepath) and its
// coordinates, in the user space of the path's construction.
class Gf_PathNode : public Gf_Node {
public:
    enum Op { MoveTo = 0, LineTo = 1, CurveTo = 2, ClosePath = 3 };
    // A rectangle re makes narrower or lower than this many device pixels is drawn this wide or
    // high on the device, so that a rule of no width still shows as the thinnest line a pen
    // draws; the path keeps the size the content gave.
    static constexpr double kMinRectangleSide = 0.65;
    // S s f f* B B* b b* n (F is f)
    enum Mode { Stroke = 0, CloseStroke = 1, Fill = 2, EvenOddFill = 3, FillStroke = 4, EvenOddFillStroke = 5,
                CloseFillStroke = 6, CloseEvenOddFillStroke = 7, NoPaint = 8 };

    Gf_PathNode();
    ~Gf_PathNode() override;
    Gf_Rect bounds(Gf_Matrix ctm) override;

    Gf_Error* moveTo(double x, double y);
    Gf_Error* lineTo(double x, double y);
    Gf_Error* curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    // The first control point is the current point.
    Gf_Error* curveToV(double x2, double y2, double x3, double y3);
    // The second control point is the end point.
    Gf_Error* curveToY(double x1, double y1, double x3, double y3);
    Gf_Error* closePath();
    // Stores the mode and derives the four flags from it.
    void setPaintMode(int32_t mode);
    bool isRectangle() const;
    // The segments as they are drawn under ctm: path, or a copy in scratch in which every
    // rectangle of a path made by re alone whose width or height comes out thinner on the
    // device than least (kMinRectangleSide unless the drawing asks otherwise) is widened about
    // its centre line to that thickness there.
    const std::vector<double>& drawnPath(const Gf_Matrix& ctm, std::vector<double>& scratch,
                                         double least = kMinRectangleSide) const;

    Gf_Rect boundsCache;
    uint8_t boundsValid = 0;
    uint8_t clip = 0;
    uint8_t clipEvenOdd = 0;
    int32_t paintMode = 0;
    std::vector<double> path;
    Pdf_StrokeState stroke;
    Pdf_Material strokeMaterial;
    Pdf_Material fillMaterial;
    uint8_t fillFlag = 1;
    uint8_t strokeFlag = 0;
    uint8_t evenOddFlag = 0;
    uint8_t closeFlag = 0;
    uint8_t rectangleOnly = 1;

private:
    // The current point and the start of the current subpath: v needs the one, a close moves
    // back to the other. Kept beside the sequence so that nothing outside it is ever read.
    double curX_ = 0, curY_ = 0, startX_ = 0, startY_ = 0;
};

// True when values at `at` hold the segments re makes (moveto, three linetos round an upright
// box, closepath); gives its x, y, width and height.
bool gf_RectangleAt(const std::vector<double>& values, size_t at, double rect[4]);

// One entry of a shown string: a glyph or a position adjustment.
struct Gf_GlyphEntry {
    int32_t isAdjustment;
    int32_t cid;     // the glyph's CID through the font's encoding CMap, 0 when it maps to nothing
    double value;    // an adjustment in thousandths of text space, as TJ numbers are written
    double x, y;     // the glyph's origin in user space, set by computeEndMatrix
    uint32_t code;   // the character code the glyph was shown with
    int32_t codeLength;  // and its length in bytes
};

// BT...ET; its children are the strings shown in it.
class Gf_TextNode : public Gf_Node {
public:
    Gf_TextNode() : Gf_Node(Text) {}
    Gf_Rect bounds(Gf_Matrix ctm) override;
};

// One string shown by Tj, TJ, ' or ".
class Gf_TextString : public Gf_Node {
public:
    Gf_TextString() : Gf_Node(TextString) {}
    ~Gf_TextString() override;
    Gf_Rect bounds(Gf_Matrix ctm) override;
    bool hit(Gf_Matrix ctm, double x, double y) override;
    void translate(double dx, double dy) override;

    // Room for n more entries: a capacity of 0 becomes 36, others double until they fit.
    Gf_Error* growGlyphs(int n);
    Gf_Error* addGlyph(int isAdjustment, int cid, double value, uint32_t code = 0, int codeLength = 0);
    // Places every entry from textMatrix on and returns the text matrix after the last one.
    Gf_Matrix computeEndMatrix();
    // The box of entry i in device space; empty for an adjustment.
    Gf_Rect getGlyphBox(int i, Gf_Matrix ctm) const;
    // The matrix from the text space of entry i, at its origin, to the device.
    Gf_Matrix glyphMatrix(int i, const Gf_Matrix& ctm) const;
    // Paints the glyphs into target through the glyph cache with colour (the bytes
    // Gf_Pixmap::fillMasked paints, alpha first) and blend mode, clipped to the target and to
    // clip when one is given. Ink is not cut to the advance boxes: italic overhangs and glyphs
    // of zero width are drawn whole. A glyph-cache error stops the string and is returned.
    Gf_Error* drawGlyphs(Gf_Pixmap* target, Gf_GlyphCache* glyphCache, Gf_Matrix ctm, const unsigned char* colour,
                         int blendMode, const Gf_IRect* clip = nullptr);
    // As drawGlyphs, for the entries from begin up to end only.
    Gf_Error* drawGlyphRange(Gf_Pixmap* target, Gf_GlyphCache* glyphCache, Gf_Matrix ctm, const unsigned char* colour,
                             int blendMode, const Gf_IRect* clip, int begin, int end);

    uint8_t clip = 0;
    Pdf_TextState text;
    Pdf_StrokeState stroke;
    Gf_Matrix textMatrix;
    int32_t glyphCount = 0;
    int32_t glyphCapacity = 0;
    Gf_GlyphEntry* glyphs = nullptr;
    int32_t invisible = 0;
    Pdf_Material strokeMaterial;
    Pdf_Material fillMaterial;
};

// An image drawn by Do (inside its XObject wrapper) or inline.
class Gf_ImageNode : public Gf_Node {
public:
    explicit Gf_ImageNode(const Pdf_ResourceR& img) : Gf_Node(Image), image(img) {}
    ~Gf_ImageNode() override;
    Gf_Rect bounds(Gf_Matrix ctm) override;

    Pdf_ResourceR image;
    Pdf_Material fillMaterial;  // paints an image mask
};

// sh.
class Gf_ShadeNode : public Gf_Node {
public:
    explicit Gf_ShadeNode(const Pdf_ResourceR& sh) : Gf_Node(Shade), shade(sh) {}
    ~Gf_ShadeNode() override;
    Gf_Rect bounds(Gf_Matrix ctm) override;

    Pdf_ResourceR shade;
    std::string name;  // the resource name sh used, whole
};

// A form XObject run by Do, or the wrapper around an image drawn by Do. Its child is the group
// holding the form's content, or the one image node.
class Gf_XObjectNode : public Gf_Node {
public:
    Gf_XObjectNode() : Gf_Node(XObject) {}
    ~Gf_XObjectNode() override;
    Gf_Rect bounds(Gf_Matrix ctm) override;

    std::string name;  // the resource name Do used, whole
    Gf_Matrix matrix;
    Pdf_StrokeState stroke;
    Pdf_TextState text;
    Pdf_Material strokeMaterial;
    Pdf_Material fillMaterial;
    // The Pdf_Properties of the XObject's own /OC: it is shown or hidden as content marked with
    // that layer is. Written back with the XObject, which keeps its /OC, not with the content.
    Pdf_ResourceR optionalContent;
    std::string optionalContentName;  // the /OC entry as "N G R", or "inline" for a dictionary
};

// The soft mask of an ExtGState set with gs; its child is the group holding the mask's content.
class Gf_SMaskNode : public Gf_Node {
public:
    Gf_SMaskNode() : Gf_Node(SMask) {}
    ~Gf_SMaskNode() override;
    Gf_Rect bounds(Gf_Matrix ctm) override;

    Gf_Matrix matrix;
    Pdf_StrokeState stroke;
    Pdf_TextState text;
    Pdf_Material strokeMaterial;
    Pdf_Material fillMaterial;
};

// Kinds of marked content a tree does not keep (it keeps optional content only), as bits.
enum Gf_DroppedMark : uint32_t {
    GF_MARK_ACTUALTEXT = 1,
    GF_MARK_ALT = 2,
    GF_MARK_EXPANSION = 4,  // E
    GF_MARK_LANG = 8,
    GF_MARK_MCID = 16,
    GF_MARK_TAG = 32,  // a tag whose properties give none of the above
};

// The counted holder of one tree.
struct Gf_DisplayTree {
    int32_t refs = 1;
    Gf_Node* root = nullptr;
    // What the content asked for that the tree leaves out (an operator skipped, an XObject or a
    // shading that did not load): how many, and the first one's message. Writing such a tree
    // back would lose them.
    int64_t leftOut = 0;
    std::string firstLeftOut;
    // The Gf_DroppedMark kinds of the marked content the content held.
    uint32_t droppedMarks = 0;
};

// "ActualText, MCID": the names of the kinds of marks, in a fixed order.
std::string gf_DroppedMarkNames(uint32_t marks);

Gf_Error* gf_NewDisplayTree(Gf_DisplayTree** out);
// The last drop deletes the root, and with it the whole tree, and the holder.
void gf_DropDisplayTree(Gf_DisplayTree* tree);
// The root's bounds under ctm; the empty bounds without a root.
void gf_BoundDisplayTree(Gf_Rect* out, Gf_DisplayTree* tree, Gf_Matrix ctm);

// The bounds widened to hold the point; the flags word is kept.
void gf_IncludePoint(Gf_Rect* bounds, double x, double y);
// Maps only the corners (x0, y0) and (x1, y1) and orders the result: exact for matrices
// without rotation or skew.
Gf_Rect gf_TransformRectCorners(const Gf_Rect& rect, const Gf_Matrix& m);
