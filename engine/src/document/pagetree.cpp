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

// Page counts add up below this: a tree that shares nodes can claim more pages than any number
// holds, and no page number reaches past it anyway.
int64_t capPages(int64_t v) { return std::min<int64_t>(v, INT_MAX); }

std::string objectName(const Gf_ObjectR& ref) { return std::to_string(ref.toObjNum()) + " " + std::to_string(ref.toGenNum()); }

// How a kid is named in a reason: by its object number, else by its place.
std::string kidName(const Gf_ObjectR& kid) {
    return kid.isType(GF_INDIRECT) ? "object " + objectName(kid) : "a kid of the page tree";
}

std::string loopWhy(const Gf_ObjectR& kid) { return kidName(kid) + " is reached again below itself (a loop)"; }
std::string deepWhy(const Gf_ObjectR& kid) { return kidName(kid) + " is nested too deeply in the page tree"; }

std::string objectText(const Gf_ObjectR& obj) {
    int n = gf_SprintObject(nullptr, 0, obj, true);
    if (n <= 0) return std::string();
    std::string text(static_cast<size_t>(n) + 1, '\0');
    gf_SprintObject(&text[0], n + 1, obj, true);
    text.resize(static_cast<size_t>(n));
    return text.size() > 40 ? text.substr(0, 40) + "..." : text;
}

// Why the tree's kid holds no page: its load error, or what it is instead. dict is the kid
// resolved, when the caller has it.
std::string whyNoPage(Pdf_File* file, const Gf_ObjectR& kid, Gf_ObjectR dict) {
    std::string name = kidName(kid);
    if (kid.isType(GF_INDIRECT)) {
        Gf_ObjectR loaded;
        if (Gf_Error* e = file->loadIndirect(kid, loaded)) return name + ": " + e->message;
        dict = loaded;
    } else if (!dict) {
        dict = kid;
    }
    if (!dict || dict.isType(GF_NULL)) return name + " is missing";
    if (!dict.isType(GF_DICT)) return name + " is not a dictionary";
    if (arraySize(file->resolve(dictGet(dict, "Kids"))) > 0) return name + " is a page tree node that holds no page there";
    return name + " is not a page";
}

// Whether the kid, resolved to dict, is a page; a page whose Type does not say so is warned of,
// once.
bool pageKid(Pdf_File* file, Pdf_PageTreeIndex* index, const Gf_ObjectR& kid, const Gf_ObjectR& dict) {
    bool typed = false;
    if (!dict.isType(GF_DICT) || !pdf_IsPageKid(file, dict, &typed)) return false;
    if (!typed) index->warnUntyped(file, kid, dict);
    return true;
}

// A node's own Count when it is one: a positive number. Anything else leaves its pages to be
// counted.
int64_t usableCount(Pdf_File* file, const Gf_ObjectR& node) {
    return std::max(0, gf_ToInt(file->resolve(dictGet(node, "Count"))));
}

struct PageSearch {
    Pdf_File* file;
    int n;
    Pdf_PageTreeIndex* index;
    // The nodes on the way down: a Kids entry that leads back to one of them is a loop.
    std::unordered_set<const Gf_Object*> path;
    // Why the page was not found where the tree lists it.
    std::string why;

    Gf_Error* search(Gf_ObjectR* out, int64_t* base, const Gf_ObjectR& ref, const Gf_ObjectR& node, int depth,
                     bool counted) {
        *out = Gf_ObjectR();
        if (!node.isType(GF_DICT)) return nullptr;  // not a node: no pages under it
        if (depth > Pdf_PageTree::kMaxDepth) {
            why = deepWhy(ref);
            return gf_SetError("pdf_FindPageRef", __FILE__, __LINE__, "Syntax Error: page tree nested too deeply");
        }
        if (path.count(node.get())) {
            why = loopWhy(ref);
            return gf_SetError("pdf_FindPageRef", __FILE__, __LINE__, "Syntax Error: %s", why.c_str());
        }
        const Pdf_PageTreeIndex::Node& info = index->nodeOf(file, node, counted, depth);
        const int64_t c = info.count;

        // Compared as unsigned 32-bit values, so that a negative Count covers nothing usable.
        if (static_cast<uint32_t>(n) >= static_cast<uint32_t>(*base + c)) {
            *base += c;
            return nullptr;
        }

        path.insert(node.get());
        Gf_Error* err = nullptr;
        Gf_ObjectR kids = file->resolve(dictGet(node, "Kids"));
        if (info.byIndex) {
            // Every kid is taken as a leaf: the page is picked by index, its siblings untouched. A
            // kid that is a node stands for page n all the same: its first page.
            int64_t k = n - *base;
            int nk = arraySize(kids);
            Gf_ObjectR kid = k >= 0 && k < nk ? arrayGet(kids, static_cast<int>(k)) : Gf_ObjectR();
            Gf_ObjectR dict = file->resolve(kid);
            if (pageKid(file, index, kid, dict)) {
                *out = kid;
            } else {
                int64_t inner = n;
                err = search(out, &inner, kid, dict, depth + 1, false);
                if (!*out && why.empty()) why = whyNoPage(file, kid, dict);
            }
        } else {
            int64_t x = n - *base;
            // The last kid starting at or before x is the only one whose range can hold it.
            auto it = std::upper_bound(info.kids.begin(), info.kids.end(), x,
                                       [](int64_t v, const Pdf_PageTreeIndex::Kid& k) { return v < k.start; });
            // Kids of no pages start where the next one does: the one before them holds x, if any.
            while (it != info.kids.begin()) {
                --it;
                if (it->size > 0) break;
            }
            if (x >= 0 && it != info.kids.end() && it->size > 0 && it->start <= x && x < it->start + it->size) {
                size_t k = static_cast<size_t>(it - info.kids.begin());
                Gf_ObjectR kid = arrayGet(kids, static_cast<int>(k));
                if (it->broken) {
                    why = it->why;
                } else if (it->leaf) {
                    if (it->untyped) index->warnUntyped(file, kid, file->resolve(kid));
                    *out = kid;
                } else {
                    int64_t inner = *base + it->start;
                    err = search(out, &inner, kid, file->resolve(kid), depth + 1, info.counted || it->counted);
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
    // The nodes on the way down: a kid that leads back to one of them is a loop.
    std::unordered_set<const Gf_Object*> path;

    Gf_Error* found(int64_t n, const Gf_ObjectR& ref) { return fn(static_cast<int>(n), ref); }
    void lose(int64_t first, int64_t pages, const std::string& why) {
        if (pages <= 0 || !lost || !*lost) return;
        (*lost)(Pdf_LostPage{static_cast<int>(first), why, clampInt(first + pages - 1)});
    }

    Gf_Error* walk(const Gf_ObjectR& node, int64_t base, int64_t limit, int depth, bool counted) {
        if (!node.isType(GF_DICT) || !walked.insert(node.get()).second) return nullptr;
        const Pdf_PageTreeIndex::Node& info = index->nodeOf(file, node, counted, depth);
        limit = std::min(limit, base + info.count);
        Gf_ObjectR kids = file->resolve(dictGet(node, "Kids"));
        path.insert(node.get());
        Gf_Error* err = info.byIndex ? walkByIndex(kids, base, limit, depth) : walkLaidOut(info, kids, base, limit, depth);
        path.erase(node.get());
        return err;
    }

    Gf_Error* walkByIndex(const Gf_ObjectR& kids, int64_t base, int64_t limit, int depth) {
        int nk = arraySize(kids);
        for (int k = 0; k < nk && base + k < limit; ++k) {
            Gf_ObjectR kid = arrayGet(kids, k);
            Gf_ObjectR dict = file->resolve(kid);
            if (pageKid(file, index, kid, dict)) {
                if (Gf_Error* e = found(base + k, kid)) return e;
            } else if (dict.isType(GF_DICT)) {
                // A node among kids taken by index: the search looks into it by number, with the
                // nodes above it on its way, so that a kid leading back up is known for a loop.
                PageSearch s{file, static_cast<int>(base + k), index, path, {}};
                Gf_ObjectR page;
                int64_t inner = base + k;
                s.search(&page, &inner, kid, dict, depth + 1, false);
                if (page) {
                    if (Gf_Error* e = found(base + k, page)) return e;
                } else {
                    lose(base + k, 1, s.why.empty() ? whyNoPage(file, kid, dict) : s.why);
                }
            } else {
                lose(base + k, 1, whyNoPage(file, kid, dict));
            }
        }
        return nullptr;
    }

    Gf_Error* walkLaidOut(const Pdf_PageTreeIndex::Node& info, const Gf_ObjectR& kids, int64_t base, int64_t limit,
                          int depth) {
        for (size_t k = 0; k < info.kids.size(); ++k) {
            const Pdf_PageTreeIndex::Kid& kid = info.kids[k];
            int64_t start = base + kid.start;
            if (start >= limit) break;
            int64_t size = std::min(kid.size, limit - start);
            if (size <= 0) continue;
            Gf_ObjectR ref = arrayGet(kids, static_cast<int>(k));
            if (kid.broken) {
                lose(start, size, kid.why);
            } else if (kid.leaf) {
                if (kid.untyped) index->warnUntyped(file, ref, file->resolve(ref));
                if (Gf_Error* e = found(start, ref)) return e;
            } else {
                Gf_ObjectR dict = file->resolve(ref);
                if (path.count(dict.get())) {
                    lose(start, size, loopWhy(ref));
                } else if (depth + 1 > Pdf_PageTree::kMaxDepth) {
                    lose(start, size, deepWhy(ref));
                } else if (Gf_Error* e = walk(dict, start, start + size, depth + 1, info.counted || kid.counted)) {
                    return e;
                }
            }
        }
        return nullptr;
    }
};

}  // namespace

const Pdf_PageTreeIndex::Node& Pdf_PageTreeIndex::nodeOf(Pdf_File* file, const Gf_ObjectR& node, bool counted,
                                                         int depth) {
    auto known = nodes_.find(node.get());
    if (known != nodes_.end()) return known->second;
    Node info;
    info.dict = node;
    Gf_ObjectR kids = file->resolve(dictGet(node, "Kids"));
    const int nk = arraySize(kids);
    const int64_t own = usableCount(file, node);
    info.counted = counted || own <= 0;
    if (!info.counted && own == nk) {
        info.count = own;
        info.byIndex = true;
        return nodes_.emplace(node.get(), std::move(info)).first->second;
    }

    if (info.counted) counting_.insert(node.get());
    info.kids.resize(static_cast<size_t>(nk));
    int64_t held = 0;       // pages of the kids that are not broken
    int lastHolding = -1;   // the last kid that holds pages and is not broken
    std::vector<size_t> broken;
    bool brokenUnread = false;  // the one broken kid (if one) did not load: it may have been a node
    for (int i = 0; i < nk; ++i) {
        Kid& k = info.kids[static_cast<size_t>(i)];
        Gf_ObjectR ref = arrayGet(kids, i);
        Gf_ObjectR dict = file->resolve(ref);
        std::string why;
        bool typed = false;
        if (!dict.isType(GF_DICT)) {
            why = whyNoPage(file, ref, dict);
            brokenUnread = !dict || dict.isType(GF_NULL);
        } else if (pdf_IsPageKid(file, dict, &typed)) {
            k.leaf = true;
            k.untyped = !typed;
            k.size = 1;
        } else if (counting_.count(dict.get())) {
            why = loopWhy(ref);
        } else {
            const int64_t claim = usableCount(file, dict);
            Gf_ObjectR below = file->resolve(dictGet(dict, "Kids"));
            if (!info.counted && claim > 0) {
                k.size = claim;  // taken at its word, read no further
            } else if (arraySize(below) > 0) {
                if (depth + 1 > Pdf_PageTree::kMaxDepth) {
                    why = deepWhy(ref);
                } else {
                    // Its pages are the ones it holds, whatever it or the nodes below it claim.
                    k.counted = true;
                    k.size = nodeOf(file, dict, true, depth + 1).count;
                }
            }
            // An empty node is no loss: it holds no pages and stands for none.
        }
        if (!why.empty()) {
            k.broken = true;
            k.why = std::move(why);
            broken.push_back(static_cast<size_t>(i));
        } else {
            held = capPages(held + k.size);
            if (k.size > 0) lastHolding = i;
        }
    }
    int64_t room = info.counted ? static_cast<int64_t>(broken.size()) : std::max<int64_t>(0, own - held);
    if (!info.counted && broken.size() == 1 && brokenUnread) {
        // The only kid lost under a usable Count, one that could not be read: what the Count
        // leaves after its siblings is what it held (a node, most likely), so every page after it
        // keeps the number the Count gives it. A kid that was read as something else than a page
        // or a node (a number, a loop) was none of them: it keeps one page, as below.
        info.kids[broken[0]].size = room;
    } else {
        // Each broken kid keeps its place among its siblings: one page, while the Count leaves
        // room for it (counted, there is always room). Where the Count claims more than the kids
        // account for, nothing says which kid the pages belonged to; the last broken kid takes
        // them only when no page that loads comes after it, so that the pages that load keep
        // their numbers.
        for (size_t i : broken) {
            Kid& k = info.kids[i];
            k.size = room > 0 ? 1 : 0;
            room -= k.size;
        }
        if (!broken.empty() && room > 0 && static_cast<int>(broken.back()) > lastHolding)
            info.kids[broken.back()].size += room;
        // A broken kid the Count leaves no room for may still have been one of the pages lost:
        // it is named with the nearest one that holds a page, before it if any.
        size_t holder = broken.size();
        for (size_t j = 0; j < broken.size(); ++j) {
            if (info.kids[broken[j]].size > 0) {
                holder = j;
                break;
            }
        }
        if (holder < broken.size()) {
            for (size_t j = 0; j < broken.size(); ++j) {
                Kid& k = info.kids[broken[j]];
                if (k.size > 0) {
                    holder = j;
                    continue;
                }
                info.kids[broken[holder]].why += "; " + k.why;
            }
        }
    }
    int64_t start = 0;
    for (Kid& k : info.kids) {
        k.start = start;
        start = capPages(start + k.size);
    }
    info.count = info.counted ? start : own;
    if (info.counted) counting_.erase(node.get());
    return nodes_.emplace(node.get(), std::move(info)).first->second;
}

void Pdf_PageTreeIndex::warnUntyped(Pdf_File* file, const Gf_ObjectR& ref, const Gf_ObjectR& dict) {
    if (!warned_.insert(dict.get()).second) return;
    Gf_ObjectR type = file->resolve(dictGet(dict, "Type"));
    const std::string has = present(type) ? "has Type " + objectText(type) : "has no Type";
    gf_Warn("%s %s and no Kids: read as a page", kidName(ref).c_str(), has.c_str());
}

bool pdf_IsPageKid(Pdf_File* file, const Gf_ObjectR& dict, bool* typed) {
    if (typed) *typed = false;
    if (!file || !dict.isType(GF_DICT)) return false;
    Gf_ObjectR type = file->resolve(dictGet(dict, "Type"));
    if (isName(type, "Page")) {
        if (typed) *typed = true;
        return true;
    }
    if (isName(type, "Pages")) return false;
    return !file->resolve(dictGet(dict, "Kids")).isType(GF_ARRAY);
}

Gf_Error* pdf_FindPageRef(Gf_ObjectR* out, int* base, int n, Pdf_File* file, Gf_ObjectR node,
                          Pdf_PageTreeIndex* index, std::string* why) {
    *out = Gf_ObjectR();
    if (why) why->clear();
    if (!file) return nullptr;
    Pdf_PageTreeIndex local;
    PageSearch s{file, n, index ? index : &local, {}, {}};
    int64_t b = *base;
    Gf_Error* e = s.search(out, &b, node, file->resolve(node), 0, false);
    *base = clampInt(b);
    if (e) *out = Gf_ObjectR();
    if (why) *why = s.why;
    return e;
}

Pdf_PageTree::~Pdf_PageTree() { gf_LogPage("Deleting page tree %p\n", static_cast<void*>(this)); }

Gf_Error* Pdf_PageTree::load(Pdf_File* f) {
    file = f;
    pageRefs.clear();
    pageDicts.clear();
    index_ = Pdf_PageTreeIndex();
    count = 0;
    counted_ = false;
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
        // The Count is no use, the kids may still be: the pages the tree holds are counted, and
        // the numbers of the pages it lists but cannot give are counted with them.
        count = 0;
        const std::string bad = present(c) ? "has Count " + objectText(c) + ", which is not a page count"
                                           : "has no Count";
        const int64_t held = index_.nodeOf(f, pagesRoot, true).count;
        if (held <= 0)
            return GF_ERROR("Syntax Error: %s holds no pages (%s)", name.c_str(),
                            present(c) ? ("Count " + objectText(c)).c_str() : "no Count");
        count = clampInt(held);
        counted_ = true;
        gf_Warn("%s %s; counting the %d page%s its tree holds", name.c_str(), bad.c_str(), count, count == 1 ? "" : "s");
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
    Gf_ObjectR found;
    PageSearch s{file, n, &index_, {}, {}};
    int64_t base = 0;
    if (s.search(&found, &base, Gf_ObjectR(), pagesRoot, 0, counted_)) found = Gf_ObjectR();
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

std::string Pdf_PageTree::whyLost(int n) {
    if (!file || n < 0 || n >= count) return std::string();
    PageSearch s{file, n, &index_, {}, {}};
    Gf_ObjectR found;
    int64_t base = 0;
    Gf_Error* e = s.search(&found, &base, Gf_ObjectR(), pagesRoot, 0, counted_);
    if (found) return std::string();
    return s.why.empty() && e ? e->message : s.why;
}

Gf_Error* Pdf_PageTree::forEachPage(const std::function<Gf_Error*(int n, const Gf_ObjectR& ref)>& fn,
                                     const std::function<void(const Pdf_LostPage&)>& lost) {
    if (!file || count <= 0) return nullptr;
    std::function<Gf_Error*(int, const Gf_ObjectR&)> keep = [&](int n, const Gf_ObjectR& ref) -> Gf_Error* {
        pageRefs.emplace(n, ref);
        return fn(n, ref);
    };
    PageWalk w{file, &index_, keep, &lost, {}, {}};
    return w.walk(pagesRoot, 0, count, 0, counted_);
}
