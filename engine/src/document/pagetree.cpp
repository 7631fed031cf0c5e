#include "document/pagetree.h"

#include <algorithm>
#include <climits>
#include <new>
#include <unordered_set>

#include "document/docutil.h"
#include "file/file.h"

using pdfdoc::arrayGet;
using pdfdoc::arraySize;
using pdfdoc::dictGet;
using pdfdoc::isName;

namespace {

int clampInt(int64_t v) { return static_cast<int>(std::max<int64_t>(INT_MIN, std::min<int64_t>(INT_MAX, v))); }

bool isPage(Pdf_File* file, const Gf_ObjectR& dict) { return isName(file->resolve(dictGet(dict, "Type")), "Page"); }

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
        } else if (isPage(file, dict)) {
            k.leaf = true;
            k.size = 1;
        } else {
            k.size = std::max(0, gf_ToInt(file->resolve(dictGet(dict, "Count"))));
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
    Gf_ObjectR root = f ? f->resolve(dictGet(f->getTrailer(), "Root")) : Gf_ObjectR();
    pagesRoot = f ? f->resolve(dictGet(root, "Pages")).asDict() : Gf_ObjectR();
    Gf_ObjectR c = f ? f->resolve(dictGet(pagesRoot, "Count")) : Gf_ObjectR();
    count = gf_ToInt(c);
    if (count <= 0) {
        count = 0;
        return GF_ERROR("Syntax Error");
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

namespace {

// Visits the pages under a node in the order of their numbers, with the rules of the search:
// each kid covers the numbers its Count gives, a node whose Count equals its number of kids has
// its kids taken by index, and nothing past a node's own Count is reachable.
struct PageWalk {
    Pdf_File* file;
    Pdf_PageTreeIndex* index;
    const std::function<Gf_Error*(int, const Gf_ObjectR&)>& fn;
    // Nodes already walked. In a sound tree every node has one parent; walking a shared node
    // again could multiply the work without end.
    std::unordered_set<const Gf_Object*> walked;

    Gf_Error* walk(const Gf_ObjectR& node, int64_t base, int64_t limit, int depth) {
        if (!node.isType(GF_DICT) || depth > Pdf_PageTree::kMaxDepth || !walked.insert(node.get()).second)
            return nullptr;
        int64_t c = gf_ToInt(file->resolve(dictGet(node, "Count")));
        if (c <= 0) return nullptr;
        limit = std::min(limit, base + c);
        Gf_ObjectR kids = file->resolve(dictGet(node, "Kids"));
        int nk = arraySize(kids);
        if (c == nk) {
            for (int k = 0; k < nk && base + k < limit; ++k) {
                Gf_ObjectR kid = arrayGet(kids, k);
                Gf_ObjectR dict = file->resolve(kid);
                if (dict.isType(GF_DICT) && isPage(file, dict)) {
                    if (Gf_Error* e = fn(static_cast<int>(base + k), kid)) return e;
                } else if (dict.isType(GF_DICT)) {
                    // A node among kids taken by index: the search looks into it by number.
                    Gf_ObjectR found;
                    int b = static_cast<int>(base);
                    pdf_FindPageRef(&found, &b, static_cast<int>(base + k), file, dict, index);
                    if (found)
                        if (Gf_Error* e = fn(static_cast<int>(base + k), found)) return e;
                }
            }
            return nullptr;
        }
        const Pdf_PageTreeIndex::Node& info = index->kidsOf(file, node, kids);
        for (size_t k = 0; k < info.kids.size(); ++k) {
            const Pdf_PageTreeIndex::Kid& kid = info.kids[k];
            int64_t start = base + kid.start;
            if (start >= limit) break;
            if (kid.size <= 0) continue;
            Gf_ObjectR ref = arrayGet(kids, static_cast<int>(k));
            if (kid.leaf) {
                if (Gf_Error* e = fn(static_cast<int>(start), ref)) return e;
            } else if (Gf_Error* e = walk(file->resolve(ref), start, std::min(limit, start + kid.size), depth + 1)) {
                return e;
            }
        }
        return nullptr;
    }
};

}  // namespace

Gf_Error* Pdf_PageTree::forEachPage(const std::function<Gf_Error*(int n, const Gf_ObjectR& ref)>& fn) {
    if (!file || count <= 0) return nullptr;
    std::function<Gf_Error*(int, const Gf_ObjectR&)> keep = [&](int n, const Gf_ObjectR& ref) -> Gf_Error* {
        pageRefs.emplace(n, ref);
        return fn(n, ref);
    };
    PageWalk w{file, &index_, keep, {}};
    return w.walk(pagesRoot, 0, count, 0);
}
