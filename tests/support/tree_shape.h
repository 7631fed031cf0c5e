// The shape of a display tree as text, for tests: each node's kind word, its children in
// parentheses after it: "group(transform path text(string))".
#pragma once

#include <string>

class Gf_Node;
struct Gf_DisplayTree;

std::string treeShape(const Gf_Node* node);
// The root's shape; "-" without a tree or root.
std::string treeShape(const Gf_DisplayTree* tree);
// Nodes in the tree, the root included.
long treeNodeCount(const Gf_DisplayTree* tree);
