#include "tree_shape.h"

#include "content/displaytree.h"

namespace {
const char* kindWord(int kind) {
    switch (kind) {
    case Gf_Node::XObject: return "xobject";
    case Gf_Node::Group: return "group";
    case Gf_Node::Transform: return "transform";
    case Gf_Node::Path: return "path";
    case Gf_Node::TextString: return "string";
    case Gf_Node::Image: return "image";
    case Gf_Node::Shade: return "shade";
    case Gf_Node::Text: return "text";
    case Gf_Node::SMask: return "smask";
    default: return "?";
    }
}

long countFrom(const Gf_Node* n) {
    long c = 0;
    for (; n; n = n->nextSibling) c += 1 + countFrom(n->firstChild);
    return c;
}
}  // namespace

std::string treeShape(const Gf_Node* node) {
    std::string s = kindWord(node->kind);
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
