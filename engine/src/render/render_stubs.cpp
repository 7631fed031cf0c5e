/*
 * Minimal text and mesh drawing for the renderer: the glyph cache only records its slot count and
 * arena size, while glyph drawing, text filling and mesh drawing paint nothing and return no
 * error.
 */
#include "render/render_stubs.h"

#include "content/displaytree.h"
#include "render/renderer.h"
#include "resources/shade.h"

Gf_GlyphCache::Gf_GlyphCache(unsigned slots, int arena) : slotCount(slots), arenaSize(arena) {}

Gf_GlyphCache::~Gf_GlyphCache() = default;

Gf_Error* Gf_TextString::drawGlyphs(Gf_Pixmap*, Gf_GlyphCache*, Gf_Matrix, const unsigned char*, int, const Gf_IRect*) {
    return nullptr;
}

Gf_Error* Gf_Renderer::fillText(Gf_TextString*, Gf_Matrix) { return nullptr; }

// Strings that paint are walked; clipping strings narrow nothing yet.
Gf_Error* Gf_Renderer::renderTextNode(Gf_TextNode* text, Gf_Matrix m) {
    for (Gf_Node* child = text->firstChild; child; child = child->nextSibling) {
        // A string marked as clipping is skipped entirely, so it neither paints nor adds to any
        // clip.
        if (child->kind == Gf_Node::TextString && static_cast<Gf_TextString*>(child)->clip) continue;
        renderNode(child, m);
    }
    return nullptr;
}

Gf_Error* Pdf_Shade::drawMesh(const Gf_Matrix&, const Pdf_ResourceR&, Gf_Pixmap*) const { return nullptr; }
