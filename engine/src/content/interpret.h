// The content interpreter: runs page content, form XObjects, soft masks, pattern cells and
// Type 3 glyph procedures, and records what they draw as a display tree. Nothing is drawn here:
// every operator changes the interpreter's state or appends nodes to the tree.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/geometry.h"
#include "base/stream.h"
#include "content/displaytree.h"
#include "objects/object.h"
#include "resources/gstate.h"
#include "resources/resource.h"

class Pdf_File;

// A content stream (a page's, a form's, a pattern cell's or a Type 3 glyph's) read only up to a
// fault in its data: number, generation and why.
#define kCutContent "ioerror: content stream %d %d is damaged: %s"

// ---- inline images ------------------------------------------------------------------------------

// One entry: the last small inline image read, keyed by its raw text from just after BI to just
// after EI, and by the Resources it was read with (a named colour space depends on them).
class Pdf_InlineImageCache {
public:
    static constexpr int kMaxBytes = 512;

    Pdf_ResourceR image;
    Gf_ObjectR resources;
    int32_t length = 0;
    unsigned char bytes[kMaxBytes];
};

Gf_Error* pdf_NewInlineImageCache(Pdf_InlineImageCache** out);
void pdf_DropInlineImageCache(Pdf_InlineImageCache* cache);
// When the next bytes of the stream are the cached image's text and the Resources are the same,
// skips them and gives the cached image; otherwise a null handle and the stream stays put.
void pdf_FindInlineImage(Pdf_ResourceR* out, Pdf_InlineImageCache* cache, Gf_Stream* stream,
                         const Gf_ObjectR& resources);
// Replaces the entry with image and the length bytes just read, when 1 <= length <= 512.
void pdf_StoreInlineImage(Pdf_InlineImageCache* cache, const Pdf_ResourceR& image, Gf_Stream* stream, int length,
                          const Gf_ObjectR& resources);

// ---- numbers --------------------------------------------------------------------------------------

// A number token's value, independent of the locale. Never NaN or infinite: the exponent
// saturates, magnitudes are clamped at 1e38, and values below 1e-39 in size read 0.
double pdf_StrToNumber(const char* text);

// ---- the interpreter ------------------------------------------------------------------------------

class Pdf_CSInterpreter {
public:
    static constexpr int kMaxGStates = 128;
    static constexpr int kMaxOperands = 32;
    static constexpr int kTokenSize = 131072;
    // A top-level run gives up beyond these: forms that draw forms can fan out without end, and each
    // nested run keeps a snapshot of the state, so the bound is also what a page may cost in memory.
    static constexpr int64_t kMaxNestedRuns = 50000;
    static constexpr int64_t kMaxNestedNodes = 2000000;

    // A layer drawing is in: the optional-content properties of an /OC section and the name BDC
    // gave them.
    struct Layer {
        Pdf_ResourceR props;
        std::string name;
    };
    using Layers = std::vector<Layer>;
    // Layers in force at once that a drawing node is marked with; more nested ones than this
    // (only hostile content has them) mark it with the innermost ones.
    static constexpr size_t kMaxLayers = 8;
    static bool sameLayers(const Layers& a, const Layers& b);

    // flag non-zero: both colours of the first state start as "no colour" (glyph procedures,
    // uncoloured pattern cells, content strings).
    explicit Pdf_CSInterpreter(int flag);
    ~Pdf_CSInterpreter();
    Pdf_CSInterpreter(const Pdf_CSInterpreter&) = delete;
    Pdf_CSInterpreter& operator=(const Pdf_CSInterpreter&) = delete;

    // ---- run entries (interpret1) ----
    Gf_Error* RunOne(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR resources, Gf_ObjectR contents);
    Gf_Error* RunMany(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR resources, Gf_ObjectR contentsArray);
    Gf_Error* runContentStreamInterpreter(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR resources,
                                          Gf_Stream* stream);
    Gf_Error* runKeyword(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR resources, const char* keyword);
    Gf_Error* gsave();
    Gf_Error* grestore();
    // dict: the form's dictionary, whose /OC puts the form in a layer of its own (none when null).
    Gf_Error* runXObject(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR resources, const Pdf_ResourceR& form,
                         const char* name, const Gf_ObjectR* dict = nullptr);
    void clearStack();

    // ---- operations (interpret2) ----
    Gf_Error* paintPath(int mode);
    Gf_Error* setPathState(Gf_PathNode* node);
    Gf_Error* beginText();
    Gf_Error* endText();
    Gf_Error* showText(const Gf_ObjectR& operand);
    Gf_Error* showTextObject(const Gf_ObjectR& operand);
    Gf_Error* flushText();
    Gf_Error* setColorSpace(bool isStroke, const Pdf_ResourceR& space, const char* name);
    Gf_Error* setColor(bool isStroke, const double* components, int count);
    // A Pattern space over the space under (a [/Pattern base] resource): the colour state
    // holds under's components for uncoloured patterns.
    Gf_Error* setPatternSpace(bool isStroke, const Pdf_ResourceR& under, const char* name);
    Gf_Error* setPatternPaint(bool isStroke, const Pdf_ResourceR& pattern, const double* components, int count);
    Gf_Error* setShadingPaint(bool isStroke, const Pdf_ResourceR& shading);
    Gf_Error* addShadeNode(const Pdf_ResourceR& shading, const char* name);
    Gf_Error* addImageNode(const Pdf_ResourceR& image);

    Pdf_GState& state() { return gstates[gstateIndex]; }

    // ---- fields ----
    std::unique_ptr<Pdf_GState[]> gstates;  // kMaxGStates records, on the heap: forms nest deep
    int32_t gstateIndex = 0;
    Gf_ObjectR operands[kMaxOperands];
    int32_t operandCount = 0;
    int32_t compatDepth = 0;
    Gf_ObjectR openArray;
    Gf_PathNode* path = nullptr;
    int32_t pendingClip = 0;
    Gf_TextNode* textNode = nullptr;
    Gf_TextString* textString = nullptr;
    Gf_Matrix lineMatrix;
    Gf_Matrix textMatrix;
    int32_t stringRenderMode = 0;
    Gf_DisplayTree* tree = nullptr;
    std::deque<Gf_Node*> groupStack;
    std::deque<Pdf_ResourceR> ocStack;
    std::deque<std::string> ocNameStack;  // the Properties names beside ocStack
    Gf_Error* initError = nullptr;
    // What the first d0 or d1 of a glyph procedure said: d0 paints with the procedure's own
    // colours, d1 is a shape painted in the text's colour, with glyphBox its box in glyph space
    // (empty when d1's operands give none).
    enum GlyphKind : int32_t { NoGlyphKind = 0, ColouredGlyph = 1, ShapeGlyph = 2 };
    int32_t glyphKind = NoGlyphKind;
    Gf_Rect glyphBox{0, 0, 0, 0, 0};

private:
    friend struct Pdf_CSRun;

    // Appends a finished node where new nodes go, counting nodes made inside nested runs.
    void appendNode(Gf_Node* node);
    // Appends a node that draws (a path that does not clip, a text object, an image, a shading,
    // a form): while layers are in force that no open group carries, inside marked groups, one
    // per layer, so that hiding a layer hides it and writing keeps it in its layers. cm, clips,
    // soft masks and q stay outside such groups: they act on what follows whether the layer is
    // shown or not. With layers given, those decide instead of the ones in force.
    void appendDrawing(Gf_Node* node, const Layers* layers = nullptr);
    // The /OC sections open now, outermost first, each layer once; a tag or property list
    // opened inside a layer leaves the layer in force.
    void layersInForce(Layers& out) const;
    void pushMarkedContent(const Pdf_ResourceR& props, const std::string& name, bool isOc);
    void popMarkedContent();
    Gf_Error* nestedLimit();
    // Leaves a piece of the content out and goes on: warns with the message and records it in
    // the tree (whose pieces left out make it incomplete).
    void leaveOut(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A resource whose take (begun when the error record had been filled errorsBefore times)
    // gave nothing: left out with the error the take set, or, when it set none, with the
    // missing message naming the resource.
    void leaveOutTake(unsigned long long errorsBefore, const char* missing, const char* name);
    // An operator given operands it cannot use: left out with the message naming it.
    Gf_Error* skipOperator(const char* keyword);
    // Counts a marked-content section or point the tree does not keep, by what its properties
    // (a dictionary, or null) carry.
    void dropMark(const Gf_ObjectR& properties);
    // Gives an XObject node the layer its dictionary's /OC names.
    void ownLayer(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& xobject, Gf_XObjectNode* node);
    // Runs a form's or soft mask's content bytes nested, with resources (or the current ones).
    // Runs the token loop over a whole buffer of content.
    // Runs the token loop over content; *atEnd (when given) tells whether the loop read it to
    // its end, which after an error says that the fault lies in the content's last token.
    Gf_Error* runBuffer(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR resources, Gf_Buffer* content,
                        const char* who, bool* atEnd = nullptr);
    Gf_Error* runNested(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR resources, const Gf_Buffer* content,
                        const char* who);
    Gf_Error* readInlineImage(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR resources, Gf_Stream* stream,
                              char* buf, int size);

    // Operator groups of runKeyword.
    Gf_Error* opColorSpace(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& resources, bool isStroke);
    Gf_Error* opSetColor(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& resources, bool isStroke,
                         const char* op);
    Gf_Error* opShade(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& resources);
    Gf_Error* opFont(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& resources);
    Gf_Error* opExtGState(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& resources);
    Gf_Error* opXObject(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& resources);
    Gf_Error* opMarkedContent(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& resources);
    Gf_Error* opDash();
    Gf_Error* opConcat();
    void nextLine();

    int nestedDepth_ = 0;       // form and soft-mask runs open now
    int64_t nestedRuns_ = 0;    // form and soft-mask runs started in all
    int64_t nestedNodes_ = 0;   // nodes made inside them
    int runDepth_ = 0;          // token loops open now
    // The token buffers of the loops open now, one per nesting level, kept for the next run at
    // that level: 128 KB each, they would otherwise be allocated for every form drawn.
    std::vector<std::unique_ptr<char[]>> tokenBuffers_;
    const char* keyword_ = "";  // the operator being carried out, for the error of a typed access

    // Beside each ocStack entry: 1 + the index of the innermost entry at or below it that is an
    // /OC section with properties, 0 when there is none.
    std::deque<size_t> ocInForce_;
    // The marked groups drawing went into last, outermost and innermost, for the layers in
    // openLayers_: later drawing joins them while they are still the last node where drawing
    // goes and the marked content has not changed.
    Gf_GroupNode* openMarkedOuter_ = nullptr;
    Gf_GroupNode* openMarked_ = nullptr;
    Layers openLayers_;
    // The strings of the open text object as runs shown in the same layers: how many strings
    // each run holds, and its layers.
    struct TextRun {
        size_t strings;
        Layers layers;
    };
    std::vector<TextRun> textRuns_;
    // The Type 3 fonts with d1 glyphs this run has warned of.
    std::vector<const void*> shapeFontsWarned_;
    // The Type 3 fonts shown in this run whose cut glyph procedures have been named.
    std::vector<const void*> cutFontsNamed_;
};
