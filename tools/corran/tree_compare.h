// Comparing a page's display tree with the tree read back from the content the writer made of
// it, node for node, as far as the writer writes it.
#pragma once

#include <string>

#include "content/displaytree.h"
#include "render/content_writer.h"

// True when the children of first and second match: kinds, paint and clip flags, names, colour
// kinds and spaces, glyph codes and CIDs, images, and numbers within 1e-5 (relative beyond 1).
// Soft-mask nodes are skipped on both sides. Otherwise *difference names the first difference.
// context names fonts as the writer did (null: by their Tf names).
bool corranSameChildren(Gf_Node* first, Gf_Node* second, Pdf_WriteContext* context, std::string* difference);
