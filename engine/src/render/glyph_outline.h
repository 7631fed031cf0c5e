// Glyph outlines as path values, for text whose render mode strokes its glyphs: the stroker
// draws them as it draws any path, with the pen, joins and dashes of the text's state.
#pragma once

#include <vector>

#include "base/geometry.h"

class Pdf_Font;

// Appends the outline of the glyph font draws for code (a CID through the font's encoding, as
// the glyph cache is asked for it) to path, in the opcodes of Gf_PathNode (each contour a
// move, lines and curves, and a close), mapped by toUser from glyph space (one unit per em).
// False, with path unchanged, when the font has no outline for it.
bool gf_AppendGlyphOutline(Pdf_Font* font, int code, const Gf_Matrix& toUser, std::vector<double>& path);
