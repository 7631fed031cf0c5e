// The Pages tree of an open file, walked lazily by page number with the Count of each node.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "objects/object.h"

class Pdf_File;

// What a page search learnt about the nodes whose kids it had to scan: where each kid's pages
// start. Kept by the tree so that every node's Kids are read once, however many pages are asked
// for.
class Pdf_PageTreeIndex {
public:
    struct Kid {
        int64_t start = 0;  // pages before this kid, counted from the node's first page
        int64_t size = 0;   // 1 for a page, the Count of a node, 0 for anything else
        bool leaf = false;
        // Holds no page although the tree lists it where pages go: it does not load as a
        // dictionary, or it is neither a page nor a node with a usable Count over kids.
        bool broken = false;
    };
    struct Node {
        Gf_ObjectR dict;  // keeps the node's address valid as the key
        std::vector<Kid> kids;
    };
    const Node& kidsOf(Pdf_File* file, const Gf_ObjectR& node, const Gf_ObjectR& kids);

private:
    std::unordered_map<const Gf_Object*, Node> nodes_;
};

// A page the tree lists but that cannot be had: its number (from 0, as the Counts number it) and
// why.
struct Pdf_LostPage {
    int number = 0;
    std::string why;
};

class Pdf_PageTree {
public:
    // Nodes nest at most this deep below the root; deeper trees are taken as damaged.
    static constexpr int kMaxDepth = 256;

    Pdf_PageTree() = default;
    ~Pdf_PageTree();
    Pdf_PageTree(const Pdf_PageTree&) = delete;
    Pdf_PageTree& operator=(const Pdf_PageTree&) = delete;

    // Reads the root and its Count; every page is looked up later, on request. The Count is
    // what the file claims: it sizes nothing, and pages it only claims cost nothing. A root
    // without a usable Count (missing, not a number, 0 or less) over kids that hold pages takes
    // the number of pages its tree holds as its Count, with a warning: the root dictionary is
    // given that Count, so that searches and a save go by it.
    Gf_Error* load(Pdf_File* file);
    // The reference (the Kids element) and the dictionary of page n; null handles for a number
    // outside the tree or one the search cannot find.
    Gf_ObjectR getPageRef(int n);
    Gf_ObjectR getPageDict(int n);
    // Calls fn with the number and the reference of every page the tree holds, in order: the
    // pages getPageRef finds, without asking for the numbers that hold none. A node met a second
    // time is not walked again. An error from fn ends the walk and is returned. lost, when given,
    // is called for every place where the tree lists a page that cannot be had (a kid that does
    // not load, one that is not a page): the number the page would have and why.
    Gf_Error* forEachPage(const std::function<Gf_Error*(int n, const Gf_ObjectR& ref)>& fn,
                          const std::function<void(const Pdf_LostPage&)>& lost = nullptr);

    int count = 0;
    int reserved = 0;
    // Looked-up pages by number; they grow as pages are found.
    std::unordered_map<int, Gf_ObjectR> pageRefs;
    std::unordered_map<int, Gf_ObjectR> pageDicts;
    Pdf_File* file = nullptr;
    Gf_ObjectR pagesRoot;

private:
    Pdf_PageTreeIndex index_;
};

// Searches the subtree of node for page n. base counts the pages before node in document order;
// when the page is not under node, base is advanced by node's Count. out receives the page's Kids
// element (a reference, as the tree holds it), or a null handle. A node whose Count equals its
// number of kids has its page picked by index; otherwise the kid whose range of pages (from the
// Counts of the kids before it) holds n is searched. Returns an error when the tree is damaged
// beyond searching: a node that contains itself, nesting deeper than Pdf_PageTree::kMaxDepth.
// index, when given, keeps the scanned Kids for later searches.
Gf_Error* pdf_FindPageRef(Gf_ObjectR* out, int* base, int n, Pdf_File* file, Gf_ObjectR node,
                          Pdf_PageTreeIndex* index = nullptr);
