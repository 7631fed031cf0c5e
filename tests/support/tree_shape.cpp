/*
 * Renders a display tree as text by recursing over firstChild and nextSibling links. Each kind
 * name is written with its children, space-separated, in parentheses. Counting walks the same
 * links.
 */
#include "tree_shape.h"

#include "content/displaytree.h"
#include "content/nodekind.h"

namespace {
// Counts n, every later sibling and all their descendants, so from a root without siblings it
// counts the whole tree. A null n gives 0.
long countFrom(const Gf_Node* n) {
    long c = 0;
    for (; n; n = n->nextSibling) c += 1 + countFrom(n->firstChild);
    return c;
}
}  // namespace

std::string treeShape(const Gf_Node* node) {
    // node must not be null.
    std::string s = gf_NodeKindName(node->kind);
    if (node->firstChild) {
        s += '(';
        for (const Gf_Node* c = node->firstChild; c; c = c->nextSibling) {
            if (c != node->firstChild) s += ' ';
            s += treeShape(c);
        }
        s += ')';
    }
    return s;
}

std::string treeShape(const Gf_DisplayTree* tree) {
    return tree && tree->root ? treeShape(tree->root) : std::string("-");
}

long treeNodeCount(const Gf_DisplayTree* tree) { return tree ? countFrom(tree->root) : 0; }
