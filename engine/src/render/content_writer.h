// The content writer: a display tree back into the text of a content stream that the content
// interpreter reads again. Nothing is expanded: forms, image XObjects and shadings are written as
// references to their resources by name, inline images inline, and every node writes the state
// it needs in front of itself, so nodes can be written without the run that built them.
#pragma once

#include <string>

#include "base/error.h"
#include "content/displaytree.h"
#include "resources/gstate.h"

// What only the resources the content will be read with can tell: the owner of the content
// (a page) answers, and may add a resource where one is missing.
class Pdf_WriteContext {
public:
    virtual ~Pdf_WriteContext() = default;
    // The name under which the Font resources hold the font of text (a font set through an
    // ExtGState has none of its own).
    virtual Gf_Error* fontName(const Pdf_TextState& text, std::string* name) = 0;
    // The number of colour components of the space under the Pattern colour space resource
    // of that name: 0 for a bare Pattern space, -1 when it cannot be told.
    virtual int patternComponents(const std::string& colorSpaceName) = 0;
};

// The writer's state for one call of pdf_WriteContents. The colour states last written are kept
// in gs: an image mask repeats the stroke colour it finds there.
struct Pdf_WriterState {
    Pdf_GState gs;
    Pdf_WriteContext* context = nullptr;
    // The ExtGStates the text written so far sets in the group being written, in order: a node
    // that needs them and more writes only the rest, so that a soft mask is not started again
    // for every node drawn under it.
    Pdf_ExtGStateChain extGStatesInForce;
};

// Appends "/DeviceRGB cs\n" and the tree's root group. Without a context, fonts are named by
// the name Tf gave them.
Gf_Error* pdf_WriteContents(std::string& out, Gf_DisplayTree* tree, Pdf_WriteContext* context = nullptr);
// One node by its kind; a null node, or a kind that has no writer, writes nothing.
Gf_Error* pdf_WriteNode(std::string& out, Pdf_WriterState& state, Gf_Node* node);

Gf_Error* pdf_WriteGroup(std::string& out, Pdf_WriterState& state, Gf_GroupNode* node);
Gf_Error* pdf_WriteTransform(std::string& out, Pdf_WriterState& state, Gf_TransformNode* node);
Gf_Error* pdf_WritePath(std::string& out, Pdf_WriterState& state, Gf_PathNode* node);
Gf_Error* pdf_WriteTextString(std::string& out, Pdf_WriterState& state, Gf_TextString* node);
Gf_Error* pdf_WriteInlineImage(std::string& out, Pdf_WriterState& state, Gf_ImageNode* node);
Gf_Error* pdf_WriteShade(std::string& out, Pdf_WriterState& state, Gf_ShadeNode* node);
Gf_Error* pdf_WriteXObject(std::string& out, Pdf_WriterState& state, Gf_XObjectNode* node);
Gf_Error* pdf_WriteTextNode(std::string& out, Pdf_WriterState& state, Gf_TextNode* node);

// The state writers the node writers share.
// "/NAME gs\n" for a node that carries an ExtGState; name is the one gs used.
void pdf_WriteExtGState(std::string& out, Pdf_WriterState& state, Pdf_ResourceR extGState, const std::string& name);
// Every ExtGState in force for the node, oldest first: the ones set before its own that still
// give an entry, then its own; those the group being written has set already are not set again.
void pdf_WriteExtGStates(std::string& out, Pdf_WriterState& state, const Gf_Node* node);
// Line width, cap, join, miter limit and dash pattern.
void pdf_WriteStrokeState(std::string& out, Pdf_WriterState& state, Pdf_StrokeState stroke);
// The fill colour state, then the stroke colour state; both are then kept in state.
void pdf_WriteColors(std::string& out, Pdf_WriterState& state, Pdf_Material stroke, Pdf_Material fill);
// Spacing, scale, leading, render mode and rise, then the font. wordSpacing is written as given:
// text strings pass 0, as their adjustment entries already carry the word spacing.
Gf_Error* pdf_WriteTextState(std::string& out, Pdf_WriterState& state, Pdf_TextState text);

// A name as content text: "/" and the name, with the bytes a name cannot hold as they are
// written #XX.
void pdf_AppendName(std::string& out, const std::string& name);
// A number as printf's "%.*f" writes it in the C locale, whatever the process locale; values
// that are not finite are written 0.
void pdf_AppendFixed(std::string& out, double v, int decimals = 6);
