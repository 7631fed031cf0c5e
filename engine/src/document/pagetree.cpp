#include "document/pagetree.h"

#include <algorithm>
#include <climits>
#include <new>
#include <string>
#include <unordered_set>

#include "document/docutil.h"
#include "file/file.h"
#include "objects/serialize.h"

using pdfdoc::arrayGet;
using pdfdoc::arraySize;
using pdfdoc::dictGet;
using pdfdoc::isName;
using pdfdoc::present;

namespace {

int clampInt(int64_t v) { return static_cast<int>(std::max<int64_t>(INT_MIN, std::min<int64_t>(INT_MAX, v))); }

bool isPage(Pdf_File* file, const Gf_ObjectR& dict) { return isName(file->resolve(dictGet(dict, "Type")), "Page"); }

std::string objectName(const Gf_ObjectR& ref) { return std::to_string(ref.toObjNum()) + " " + std::to_string(ref.toGenNum()); }

std::string objectText(const Gf_ObjectR& obj) {
    int n = gf_SprintObject(nullptr, 0, obj, true);
    if (n <= 0) return std::string();
    std::string text(static_cast<size_t>(n) + 1, '\0');
    gf_SprintObject(&text[0], n + 1, obj, true);
    text.resize(static_cast<size_t>(n));
    return text.size() > 40 ? text.substr(0, 40) + "..." : text;
}

struct PageSearch {
    Pdf_File* file;
    int n;
    Pdf_PageTreeIndex* index;
    // The nodes on the way down: a Kids entry that leads back to one of them is a cycle.
    std::unordered_set<const Gf_Object*> path;

    Gf_Error* search(Gf_ObjectR* out, int64_t* base, const Gf_ObjectR& node, int depth) {
        *out = Gf_ObjectR();
        if (!node.isType(GF_DICT)) return nullptr;  // not a node: no pages under it
        if (depth > Pdf_PageTree::kMaxDepth)
            return gf_SetError("pdf_FindPageRef", __FILE__, __LINE__, "Syntax Error: page tree nested too deeply");
        if (path.count(node.get()))
            return gf_SetError("pdf_FindPageRef", __FILE__, __LINE__, "Syntax Error: page tree node contains itself");

        int64_t c = gf_ToInt(file->resolve(dictGet(node, "Count")));
        Gf_ObjectR kids = file->resolve(dictGet(node, "Kids"));
        int nk = arraySize(kids);

        // Compared as unsigned 32-bit values, so that a negative Count covers nothing usable.
        if (static_cast<uint32_t>(n) >= static_cast<uint32_t>(*base + c)) {
            *base += c;
            return nullptr;
        }

        path.insert(node.get());
        Gf_Error* err = nullptr;
        if (c == nk) {
            // Every kid is taken as a leaf: the page is picked by index, its siblings untouched.
            int64_t k = n - *base;
            Gf_ObjectR kid = k >= 0 && k < nk ? arrayGet(kids, static_cast<int>(k)) : Gf_ObjectR();
            Gf_ObjectR dict = file->resolve(kid);
            if (dict.isType(GF_DICT) && isPage(file, dict)) {
                *out = kid;
            } else {
                int64_t inner = *base;
                err = search(out, &inner, dict, depth + 1);
            }
        } else {
            const Pdf_PageTreeIndex::Node& info = index->kidsOf(file, node, kids);
            int64_t x = n - *base;
            // The last kid starting at or before x is the only one whose range can hold it.
            auto it = std::upper_bound(info.kids.begin(), info.kids.end(), x,
                                       [](int64_t v, const Pdf_PageTreeIndex::Kid& k) { return v < k.start; });
            if (x >= 0 && it != info.kids.begin()) {
                --it;
                size_t k = static_cast<size_t>(it - info.kids.begin());
                if (x < it->start + it->size) {
                    Gf_ObjectR kid = arrayGet(kids, static_cast<int>(k));
                    if (it->leaf) {
                        *out = kid;
                    } else {
                        int64_t inner = *base + it->start;
                        err = search(out, &inner, file->resolve(kid), depth + 1);
                    }
                }
            }
        }
        path.erase(node.get());
        if (err) return err;
        if (*out) *base = n;
        else *base += c;
        return nullptr;
    }
};

// Why the tree's kid holds no page: its load error, or what it is instead. dict is the kid
// resolved, when the caller has it.
std::string whyNoPage(Pdf_File* file, const Gf_ObjectR& kid, Gf_ObjectR dict) {
    std::string name = kid.isType(GF_INDIRECT) ? "object " + objectName(kid) : "a kid of the page tree";
    if (kid.isType(GF_INDIRECT)) {
        Gf_ObjectR loaded;
        if (Gf_Error* e = file->loadIndirect(kid, loaded)) return name + ": " + e->message;
        dict = loaded;
    } else if (!dict) {
        dict = kid;
    }
    if (!dict || dict.isType(GF_NULL)) return name + " is missing";
    if (!dict.isType(GF_DICT)) return name + " is not a dictionary";
    if (arraySize(file->resolve(dictGet(dict, "Kids"))) > 0) return name + " is a page tree node without a usable Count";
    return name + " is not a page";
}

// Visits the pages under a node in the order of their numbers, with the rules of the search:
// each kid covers the numbers its Count gives, a node whose Count equals its number of kids has
// its kids taken by index, and nothing past a node's own Count is reachable.
struct PageWalk {
    Pdf_File* file;
    Pdf_PageTreeIndex* index;
    const std::function<Gf_Error*(int, const Gf_ObjectR&)>& fn;
    const std::function<void(const Pdf_LostPage&)>* lost;
    // Nodes already walked. In a sound tree every node has one parent; walking a shared node
    // again could multiply the work without end.
    std::unordered_set<const Gf_Object*> walked;
    // Above 0: the Count the root is taken to have, in place of its own.
    int64_t rootCount = 0;
    // One past the highest number met, of a page found or lost.
    int64_t highest = 0;

    Gf_Error* found(int64_t n, const Gf_ObjectR& ref) {
        highest = std::max(highest, n + 1);
        return fn(static_cast<int>(n), ref);
    }
    void lose(int64_t n, const Gf_ObjectR& kid, const Gf_ObjectR& dict) {
        highest = std::max(highest, n + 1);
        if (lost && *lost) (*lost)(Pdf_LostPage{static_cast<int>(n), whyNoPage(file, kid, dict)});
    }

    Gf_Error* walk(const Gf_ObjectR& node, int64_t base, int64_t limit, int depth) {
        if (!node.isType(GF_DICT) || depth > Pdf_PageTree::kMaxDepth || !walked.insert(node.get()).second)
            return nullptr;
        int64_t c = depth == 0 && rootCount > 0 ? rootCount : gf_ToInt(file->resolve(dictGet(node, "Count")));
        if (c <= 0) return nullptr;
        limit = std::min(limit, base + c);
        Gf_ObjectR kids = file->resolve(dictGet(node, "Kids"));
        int nk = arraySize(kids);
        if (c == nk) {
            for (int k = 0; k < nk && base + k < limit; ++k) {
                Gf_ObjectR kid = arrayGet(kids, k);
                Gf_ObjectR dict = file->resolve(kid);
                if (dict.isType(GF_DICT) && isPage(file, dict)) {
                    if (Gf_Error* e = found(base + k, kid)) return e;
                } else if (dict.isType(GF_DICT)) {
                    // A node among kids taken by index: the search looks into it by number.
                    Gf_ObjectR page;
                    int b = static_cast<int>(base);
                    pdf_FindPageRef(&page, &b, static_cast<int>(base + k), file, dict, index);
                    if (page) {
                        if (Gf_Error* e = found(base + k, page)) return e;
                    } else {
                        lose(base + k, kid, dict);
                    }
                } else {
                    lose(base + k, kid, dict);
                }
            }
            return nullptr;
        }
        const Pdf_PageTreeIndex::Node& info = index->kidsOf(file, node, kids);
        for (size_t k = 0; k < info.kids.size(); ++k) {
            const Pdf_PageTreeIndex::Kid& kid = info.kids[k];
            int64_t start = base + kid.start;
            if (start >= limit) break;
            if (kid.broken) lose(start, arrayGet(kids, static_cast<int>(k)), Gf_ObjectR());
            if (kid.size <= 0) continue;
            Gf_ObjectR ref = arrayGet(kids, static_cast<int>(k));
            if (kid.leaf) {
                if (Gf_Error* e = found(start, ref)) return e;
            } else if (Gf_Error* e = walk(file->resolve(ref), start, std::min(limit, start + kid.size), depth + 1)) {
                return e;
            }
        }
        return nullptr;
    }
};

}  // namespace

const Pdf_PageTreeIndex::Node& Pdf_PageTreeIndex::kidsOf(Pdf_File* file, const Gf_ObjectR& node,
                                                         const Gf_ObjectR& kids) {
    auto found = nodes_.find(node.get());
    if (found != nodes_.end()) return found->second;
    Node info;
    info.dict = node;
    int nk = arraySize(kids);
    info.kids.resize(static_cast<size_t>(nk));
    int64_t start = 0;
    for (int i = 0; i < nk; ++i) {
        Kid& k = info.kids[static_cast<size_t>(i)];
        k.start = start;
        Gf_ObjectR dict = file->resolve(arrayGet(kids, i));
        if (!dict.isType(GF_DICT)) {
            k.size = 0;  // a broken kid holds no pages
            k.broken = true;
        } else if (isPage(file, dict)) {
            k.leaf = true;
            k.size = 1;
        } else {
            k.size = std::max(0, gf_ToInt(file->resolve(dictGet(dict, "Count"))));
            // An empty node is no loss; a node whose kids its Count does not cover, or a
            // dictionary that is neither node nor page (a page whose Type is damaged), is.
            if (k.size == 0) {
                Gf_ObjectR below = file->resolve(dictGet(dict, "Kids"));
                k.broken = below.isType(GF_ARRAY) ? arraySize(below) > 0 : !isName(file->resolve(dictGet(dict, "Type")), "Pages");
            }
        }
        start += k.size;
    }
    return nodes_.emplace(node.get(), std::move(info)).first->second;
}

Gf_Error* pdf_FindPageRef(Gf_ObjectR* out, int* base, int n, Pdf_File* file, Gf_ObjectR node,
                          Pdf_PageTreeIndex* index) {
    *out = Gf_ObjectR();
    if (!file) return nullptr;
    Pdf_PageTreeIndex local;
    PageSearch s{file, n, index ? index : &local, {}};
    int64_t b = *base;
    Gf_Error* e = s.search(out, &b, file->resolve(node), 0);
    *base = clampInt(b);
    if (e) *out = Gf_ObjectR();
    return e;
}

Pdf_PageTree::~Pdf_PageTree() { gf_LogPage("Deleting page tree %p\n", static_cast<void*>(this)); }

Gf_Error* Pdf_PageTree::load(Pdf_File* f) {
    file = f;
    pageRefs.clear();
    pageDicts.clear();
    index_ = Pdf_PageTreeIndex();
    count = 0;
    if (!f) return GF_ERROR("Syntax Error: no file is open");
    Gf_ObjectR root = f->resolve(dictGet(f->getTrailer(), "Root"));
    Gf_ObjectR entry = dictGet(root, "Pages");
    const std::string name = entry.isType(GF_INDIRECT) ? "the Pages root " + objectName(entry) + " R" : "the Pages root";
    pagesRoot = f->resolve(entry).asDict();
    if (!pagesRoot) {
        if (!root.isType(GF_DICT)) return GF_ERROR("Syntax Error: the catalog is not a dictionary");
        if (!present(entry)) return GF_ERROR("Syntax Error: the catalog has no Pages entry");
        Gf_ObjectR loaded = entry;
        if (entry.isType(GF_INDIRECT))
            if (Gf_Error* e = f->loadIndirect(entry, loaded)) {
                const std::string why = e->message;  // the record is about to be written again
                return GF_ERROR("Syntax Error: %s cannot be loaded: %s", name.c_str(), why.c_str());
            }
        if (!present(loaded)) return GF_ERROR("Syntax Error: %s is missing", name.c_str());
        return GF_ERROR("Syntax Error: %s is not a dictionary", name.c_str());
    }
    Gf_ObjectR c = f->resolve(dictGet(pagesRoot, "Count"));
    count = gf_ToInt(c);
    if (count <= 0) {
        // The Count is no use, the kids may still be: the pages the tree holds are counted.
        count = 0;
        const std::string bad = present(c) ? "has Count " + objectText(c) + ", which is not a page count"
                                           : "has no Count";
        std::function<Gf_Error*(int, const Gf_ObjectR&)> none = [](int, const Gf_ObjectR&) -> Gf_Error* {
            return nullptr;
        };
        std::function<void(const Pdf_LostPage&)> ignore = [](const Pdf_LostPage&) {};
        PageWalk w{f, &index_, none, &ignore, {}};
        w.rootCount = INT_MAX;
        if (Gf_Error* e = w.walk(pagesRoot, 0, INT_MAX, 0)) return e;
        if (w.highest <= 0)
            return GF_ERROR("Syntax Error: %s holds no pages (%s)", name.c_str(),
                            present(c) ? ("Count " + objectText(c)).c_str() : "no Count");
        count = static_cast<int>(w.highest);
        gf_Warn("%s %s; counting the %d page%s its tree holds", name.c_str(), bad.c_str(), count, count == 1 ? "" : "s");
        if (Gf_Error* e = pagesRoot.putItem("Count", Gf_ObjectR::newInt(count))) {
            count = 0;
            return e;
        }
    }
    gf_LogPage("load pageTree %p {\n", static_cast<void*>(this));
    gf_LogPage("count %d\n", count);
    gf_LogPage("}\n");
    return nullptr;
}

Gf_ObjectR Pdf_PageTree::getPageRef(int n) {
    if (n < 0 || n >= count) return Gf_ObjectR();
    auto it = pageRefs.find(n);
    if (it != pageRefs.end()) return it->second;
    int base = 0;
    Gf_ObjectR found;
    pdf_FindPageRef(&found, &base, n, file, pagesRoot, &index_);
    // A number without a page is searched again when asked again: only pages take room.
    if (found) pageRefs.emplace(n, found);
    return found;
}

Gf_ObjectR Pdf_PageTree::getPageDict(int n) {
    if (n < 0 || n >= count) return Gf_ObjectR();
    auto it = pageDicts.find(n);
    if (it != pageDicts.end()) return it->second;
    Gf_ObjectR dict = file->resolve(getPageRef(n)).asDict();
    if (dict) pageDicts.emplace(n, dict);
    return dict;
}


Gf_Error* Pdf_PageTree::forEachPage(const std::function<Gf_Error*(int n, const Gf_ObjectR& ref)>& fn,
                                     const std::function<void(const Pdf_LostPage&)>& lost) {
    if (!file || count <= 0) return nullptr;
    std::function<Gf_Error*(int, const Gf_ObjectR&)> keep = [&](int n, const Gf_ObjectR& ref) -> Gf_Error* {
        pageRefs.emplace(n, ref);
        return fn(n, ref);
    };
    PageWalk w{file, &index_, keep, &lost, {}};
    return w.walk(pagesRoot, 0, count, 0);
}
