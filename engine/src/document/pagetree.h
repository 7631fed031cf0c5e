// The Pages tree of an open file, walked lazily by page number with the Count of each node.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "objects/object.h"

class Pdf_File;

// What searches and walks learnt of the nodes they met, so that every node's Kids are read once,
// however many pages are asked for. A node whose Count is usable is taken at its word; one
// without (missing, not a number, 0 or less) stands for the pages it holds, counted from its
// kids, and so does every node below it: a child's Count is a claim, its pages are what it holds.
class Pdf_PageTreeIndex {
public:
    struct Kid {
        int64_t start = 0;  // pages before this kid, counted from the node's first page
        int64_t size = 0;   // 1 for a page, the pages a node stands for; see broken for the rest
        bool leaf = false;
        // A node whose pages were counted: every node below it is counted too.
        bool counted = false;
        // Holds no page although the tree lists it where pages go: it does not load as a
        // dictionary, it is neither a page nor a node, or it leads back to a node above it.
        // Each broken kid keeps its place among its siblings, one page, named by its own why:
        // as many of them as the node's Count leaves room for after its other kids (all of
        // them, where the node's pages are counted), the others none, their whys joined to the
        // nearest one that holds a page. The last one also takes what the Count claims beyond
        // its kids, when no page that loads comes after it. A node's one broken kid, under a
        // usable Count, holds all that the Count leaves after its siblings, wherever it lies.
        bool broken = false;
        std::string why;
        // A page whose Type is missing or damaged: it is read as a page, with a warning.
        bool untyped = false;
    };
    struct Node {
        Gf_ObjectR dict;  // keeps the node's address valid as the key
        bool counted = false;
        int64_t count = 0;      // the pages the node stands for
        bool byIndex = false;   // a usable Count equal to the number of kids: kids picked by index
        std::vector<Kid> kids;  // in order; empty when byIndex
    };
    // The node as searches and walks take it. counted asks for its pages to be counted whatever
    // its Count says (it lies under a node whose pages are counted). The first request decides.
    const Node& nodeOf(Pdf_File* file, const Gf_ObjectR& node, bool counted, int depth = 0);
    // Warns, once per page, that the kid ref (resolved: dict) is read as a page although its
    // Type does not say so.
    void warnUntyped(Pdf_File* file, const Gf_ObjectR& ref, const Gf_ObjectR& dict);

private:
    std::unordered_map<const Gf_Object*, Node> nodes_;
    std::unordered_set<const Gf_Object*> warned_;
    // The nodes whose pages are being counted, from the outermost: a kid among them is a loop.
    std::unordered_set<const Gf_Object*> counting_;
};

// Whether a kid of the page tree, resolved to dict, is a page. Its Type /Page says so, and /Pages
// that it is a node; a kid whose Type says neither (missing, misspelt, not a name) is a node
// when it has a Kids array and a page when it has none, as other readers take it. typed, when
// given, tells whether the Type said so.
bool pdf_IsPageKid(Pdf_File* file, const Gf_ObjectR& dict, bool* typed = nullptr);

// A page, or a range of pages, that the tree lists but that cannot be had: the numbers (from 0,
// as the Counts number them) and why. A kid that does not load is one page in its place; the
// last such kid of a node, when no page that loads comes after it, stands for all the pages its
// parent's Count leaves to it: they are one range.
struct Pdf_LostPage {
    int number = 0;
    std::string why;
    int last = -1;  // the range's last number; below number: the page number alone
    int lastNumber() const { return last < number ? number : last; }
    int64_t pages() const { return static_cast<int64_t>(lastNumber()) - number + 1; }
};

// A tree that holds fewer pages than its root's Count claims, from page from (from 0) on, even
// with every page it lists but cannot give counted: held pages of claimed. Nothing says where the
// others were.
struct Pdf_ShortTree {
    int64_t held = 0;
    int64_t claimed = 0;
    int from = 0;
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
    // the number of pages its tree holds as its count, with a warning; the file is not changed
    // (a save writes the tree anew).
    Gf_Error* load(Pdf_File* file);
    // Whether count was counted from the pages the tree holds rather than read from the root.
    bool counted() const { return counted_; }
    // The reference (the Kids element) and the dictionary of page n; null handles for a number
    // outside the tree or one the search cannot find.
    Gf_ObjectR getPageRef(int n);
    Gf_ObjectR getPageDict(int n);
    // Why page n cannot be had: the reason of the kid the tree lists there (or of a search the
    // tree's damage ended); "" when the page can be had or the tree holds nothing there.
    std::string whyLost(int n);
    // Calls fn with the number and the reference of every page the tree holds, in order: the
    // pages getPageRef finds, without asking for the numbers that hold none. A node met a second
    // time is not walked again. An error from fn ends the walk and is returned. lost, when given,
    // is called for every place where the tree lists pages that cannot be had (a kid that does
    // not load, one that is not a page, a node reached again below itself): the numbers the
    // pages would have and why.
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
    bool counted_ = false;
};

// Searches the subtree of node for page n. base counts the pages before node in document order;
// when the page is not under node, base is advanced by node's Count. out receives the page's Kids
// element (a reference, as the tree holds it), or a null handle. A node whose Count equals its
// number of kids has its page picked by index; otherwise the kid whose range of pages (from the
// Counts of the kids before it) holds n is searched; a node without a usable Count stands for
// the pages it holds. Returns an error when the tree is damaged beyond searching: a node reached
// again below itself, nesting deeper than Pdf_PageTree::kMaxDepth. index, when given, keeps the
// scanned Kids for later searches. why, when given, receives why no page was found where the
// tree lists one ("" when the number is past what the tree holds).
Gf_Error* pdf_FindPageRef(Gf_ObjectR* out, int* base, int n, Pdf_File* file, Gf_ObjectR node,
                          Pdf_PageTreeIndex* index = nullptr, std::string* why = nullptr);
