// Text in the renderer (the Gf_Renderer operations fillText and renderTextNode live in
// render_text.cpp): the device box a string's ink can reach.
#pragma once

#include "base/geometry.h"

class Gf_Node;

// A node's box under ctm as far as its ink reaches: text is measured glyph by glyph, each
// glyph's box widened to the font's FontBBox horizontally, so that italic overhangs and glyphs
// of zero width lie inside it, and a Type 3 glyph by what its procedure draws. Groups, forms
// and soft masks hold the ink of what they hold; other nodes have their own bounds.
Gf_Rect gf_InkBounds(Gf_Node* node, const Gf_Matrix& ctm);

// True for a text object that holds a clipping string (render modes 4 to 7). Such a text object
// narrows the clip even when nothing of it is inside the clip box: the clip becomes empty then.
bool gf_TextClips(Gf_Node* node);
