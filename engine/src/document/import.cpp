// Building one document from pages of others: copying page ranges in, putting the page tree
// into one flat Pages node, and joining outline roots into one outline.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "document/docutil.h"
#include "document/document.h"
#include "document/left_out.h"
#include "document/page.h"
#include "document/pagetree.h"
#include "file/file_clean.h"
#include "objects/packobj.h"

using pdfdoc::dictGet;
using pdfdoc::dictGetResolved;
using pdfdoc::inheritAttributes;
using pdfdoc::isName;
using pdfdoc::present;

namespace {

const char* const kImport = "Pdf_Document::importPages";
const char* const kRebuild = "Pdf_Document::rebuildPageTree";
const char* const kRelink = "relinkOutline";

// Keys that tie a page to its old document: its place in the old tree, its beads, private data
// of the application that wrote it, its own metadata and its tab order.
const char* const kDroppedKeys[] = {"Parent", "B", "PieceInfo", "Metadata", "Tabs"};

int clampIndex(int v, int count) {
    if (v > count - 1) v = count - 1;
    if (v < 0) v = 0;
    return v;
}

// ---- optional content that comes along with imported pages ------------------------------------

using ObjectId = std::pair<int, int>;  // number, generation

struct LayerGroup {
    ObjectId id;
    bool off;  // hidden by its document's default configuration
};

// The groups a document lists, in its order, each with the state its default configuration
// gives it: with BaseState OFF every group but those in ON is hidden, else those in OFF.
std::vector<LayerGroup> listedGroups(Pdf_File* file) {
    std::vector<LayerGroup> out;
    Gf_ObjectR catalog = file->resolve(dictGet(file->getTrailer(), "Root"));
    Gf_ObjectR props = dictGetResolved(file, catalog, "OCProperties");
    Gf_ObjectR groups = dictGetResolved(file, props, "OCGs");
    if (!groups.isType(GF_ARRAY)) return out;
    Gf_ObjectR config = dictGetResolved(file, props, "D");
    const bool baseOff = isName(dictGetResolved(file, config, "BaseState"), "OFF");
    Gf_ObjectR named = dictGetResolved(file, config, baseOff ? "ON" : "OFF");
    std::set<ObjectId> exceptions;
    for (int i = 0; i < pdfdoc::arraySize(named); ++i) {
        Gf_ObjectR ref = named.getAt(static_cast<unsigned>(i));
        if (ref.isType(GF_INDIRECT)) exceptions.insert({ref.toObjNum(), ref.toGenNum()});
    }
    std::set<ObjectId> seen;
    for (int i = 0; i < groups.arraySize(); ++i) {
        Gf_ObjectR ref = groups.getAt(static_cast<unsigned>(i));
        if (!ref.isType(GF_INDIRECT)) continue;  // nothing can name a group that is no object
        ObjectId id{ref.toObjNum(), ref.toGenNum()};
        if (!seen.insert(id).second) continue;
        out.push_back({id, baseOff != (exceptions.count(id) > 0)});
    }
    return out;
}

// The dictionary or array under key of parent, resolved; a new direct one takes the place of
// an entry that is missing or of another kind. ref gets the entry when it is an object of its
// own, which must then be stored again once changed.
Gf_Error* layerChild(Pdf_File* file, const Gf_ObjectR& parent, const char* key, bool array, Gf_ObjectR* out,
                     Gf_ObjectR* ref) {
    Gf_ObjectR entry = parent.getItem(key);
    Gf_ObjectR v = file->resolve(entry);
    if (v.isType(array ? GF_ARRAY : GF_DICT)) {
        *out = v;
        *ref = entry.isType(GF_INDIRECT) ? entry : Gf_ObjectR();
        return nullptr;
    }
    *out = array ? Gf_ObjectR::newArray(4) : Gf_ObjectR::newDict(2);
    *ref = Gf_ObjectR();
    return parent.putItem(key, *out);
}

// Appends each reference of refs the array does not hold yet.
Gf_Error* appendNew(const Gf_ObjectR& array, const std::vector<ObjectId>& refs) {
    std::set<ObjectId> held;
    for (int i = 0; i < array.arraySize(); ++i) {
        Gf_ObjectR item = array.getAt(static_cast<unsigned>(i));
        if (item.isType(GF_INDIRECT)) held.insert({item.toObjNum(), item.toGenNum()});
    }
    for (const ObjectId& id : refs)
        if (held.insert(id).second)
            if (Gf_Error* e = array.pushItem(Gf_ObjectR::newIndirect(id.first, id.second))) return e;
    return nullptr;
}

// The groups of the source that the copied pages reach join this document's optional content,
// hidden when their source hid them: without them a reader would show every layer the source
// kept out of sight. Only the state is carried, nothing else of the source's configurations.
Gf_Error* carryLayers(Pdf_File* file, const std::vector<LayerGroup>& groups, const Pdf_RemapTable& map) {
    std::vector<ObjectId> carried, hidden, shown;
    for (const LayerGroup& g : groups) {
        int row = map.find(g.id.first, g.id.second);
        if (row < 0) continue;  // no copied page uses it
        const int* r = map.rows() + 4 * row;
        ObjectId copy{r[2], r[3]};
        carried.push_back(copy);
        (g.off ? hidden : shown).push_back(copy);
    }
    if (carried.empty()) return nullptr;

    Gf_ObjectR rootRef = dictGet(file->getTrailer(), "Root");
    Gf_ObjectR catalog = file->resolve(rootRef).asDict();
    if (!catalog) {
        gf_Warn("the document has no catalog yet: the layers of the pages imported are not kept");
        return nullptr;
    }
    Gf_ObjectR props, groupList, config, stateList;
    Gf_ObjectR propsRef, groupsRef, configRef, stateRef;
    if (Gf_Error* e = layerChild(file, catalog, "OCProperties", false, &props, &propsRef)) return e;
    if (Gf_Error* e = layerChild(file, props, "OCGs", true, &groupList, &groupsRef)) return e;
    if (Gf_Error* e = appendNew(groupList, carried)) return e;
    if (Gf_Error* e = layerChild(file, props, "D", false, &config, &configRef)) return e;
    // A configuration that starts with every group hidden needs the shown ones named instead.
    const bool baseOff = isName(dictGetResolved(file, config, "BaseState"), "OFF");
    const std::vector<ObjectId>& named = baseOff ? shown : hidden;
    if (!named.empty()) {
        if (Gf_Error* e = layerChild(file, config, baseOff ? "ON" : "OFF", true, &stateList, &stateRef)) return e;
        if (Gf_Error* e = appendNew(stateList, named)) return e;
    }

    const std::pair<const Gf_ObjectR*, const Gf_ObjectR*> stored[] = {
        {&stateRef, &stateList}, {&configRef, &config}, {&groupsRef, &groupList}, {&propsRef, &props}};
    for (const auto& s : stored)
        if (s.first->isType(GF_INDIRECT))
            if (Gf_Error* e = file->updateObject(*s.first, *s.second)) return e;
    if (rootRef.isType(GF_INDIRECT))
        if (Gf_Error* e = file->updateObject(rootRef, catalog)) return e;
    return nullptr;
}

// Which of the pages first reaches object num of file, walking each page's objects in turn, as
// the copy does: its index in pages, or -1 when none does.
int pageReaching(Pdf_File* file, const std::vector<Gf_ObjectR>& pages, int num) {
    if (!file->inRange(num)) return -1;
    std::vector<char> seen(static_cast<size_t>(file->xrefCount()), 0);
    std::vector<Gf_ObjectR> work;
    for (size_t i = 0; i < pages.size(); ++i) {
        work.push_back(pages[i]);
        while (!work.empty()) {
            Gf_ObjectR o = std::move(work.back());
            work.pop_back();
            if (o.isType(GF_INDIRECT)) {
                int n = o.toObjNum();
                if (!file->inRange(n) || seen[static_cast<size_t>(n)]) continue;
                seen[static_cast<size_t>(n)] = 1;
                if (n == num) return static_cast<int>(i);
                const Pdf_XrefEntry& e = file->entry(n);
                Gf_ObjectR loaded;
                if (!file->loadObject(n, e.type == 'o' ? 0 : e.gen, loaded)) work.push_back(loaded);
            } else if (o.isType(GF_DICT)) {
                for (const auto& item : o.dict().items) work.push_back(item.second);
            } else if (o.isType(GF_ARRAY)) {
                for (const auto& item : o.array().items) work.push_back(item);
            }
        }
    }
    return -1;
}

}  // namespace

Gf_Error* Pdf_Document::importPages(Pdf_Document* source, int first, int last) {
    if (!file || !source || !source->file) return gf_SetError(kImport, __FILE__, __LINE__, "Syntax Error: no file is open");
    if (Gf_Error* e = collectPageRefs()) return e;
    if (!pageRefs.isType(GF_ARRAY))
        return gf_SetError(kImport, __FILE__, __LINE__, "Syntax Error: the document has no page list");
    Pdf_File* from = source->file.get();
    Pdf_PageTree tree;
    if (Gf_Error* e = tree.load(from)) return e;
    Gf_ObjectR roots = Gf_ObjectR::newArray(100);
    if (first == -1 && last == -1) return nullptr;

    int n = tree.count;
    const bool openEnd = first != -1 && last == -1;
    if (openEnd) last = n;
    first = clampIndex(first, n);
    last = clampIndex(last, n);
    int step = first <= last ? 1 : -1;

    // Every page of the range is found before anything is changed: a page that is missing
    // fails the import with the source as it was.
    std::vector<Gf_ObjectR> dicts;
    std::vector<Gf_ObjectR> refs;
    std::vector<int> numbers;  // each page's number in the source
    auto missing = [](int i) {
        return gf_SetError(kImport, __FILE__, __LINE__, "Syntax Error: page %d cannot be found", i + 1);
    };
    if (openEnd) {
        // To the end of the file: the pages the tree holds, however many its Count claims. Only
        // the first page of the range is named, so only that one must be there (any page, for
        // the whole file).
        std::vector<std::pair<int, Gf_ObjectR>> held;
        std::vector<Pdf_LostPage> lost;
        Gf_Error* e = tree.forEachPage(
            [&held, first](int i, const Gf_ObjectR& ref) -> Gf_Error* {
                if (i >= first) held.emplace_back(i, ref);
                return nullptr;
            },
            [&lost, first](const Pdf_LostPage& page) {
                if (page.lastNumber() < first) return;
                // A range that starts before the import is named from its first page on.
                Pdf_LostPage from = page;
                from.last = page.lastNumber();
                from.number = std::max(page.number, first);
                lost.push_back(from);
            });
        if (e) return e;
        if (!lost.empty() && lost.front().number == first && (held.empty() || (first > 0 && held.front().first > first)))
            return gf_SetError(kImport, __FILE__, __LINE__, "Syntax Error: %s",
                               pdf_LostPageText(first + 1, first + 1, lost.front().why).c_str());
        if (held.empty() || (first > 0 && held.front().first != first)) return missing(first);
        for (const auto& page : held) {
            Gf_ObjectR dict = tree.getPageDict(page.first);
            if (!page.second.isType(GF_INDIRECT) || !dict.isType(GF_DICT)) return missing(page.first);
            refs.push_back(page.second);
            dicts.push_back(dict);
            numbers.push_back(page.first);
        }
        // A page the tree lists but that does not load is left out and named; a Count that
        // claims more than the tree lists loses nothing.
        droppedPages_.insert(droppedPages_.end(), lost.begin(), lost.end());
        const int64_t claimed = static_cast<int64_t>(n) - first;
        int64_t accounted = static_cast<int64_t>(held.size());
        for (const Pdf_LostPage& page : lost) accounted += page.pages();
        if (accounted < claimed) {
            const Pdf_ShortTree shortTree{static_cast<int64_t>(held.size()), claimed, first};
            shortTrees_.push_back(shortTree);
            gf_Warn("%s; importing the pages it holds", pdf_ShortTreeText(shortTree).c_str());
        }
    } else {
        for (int i = first;; i += step) {
            Gf_ObjectR ref = tree.getPageRef(i);
            Gf_ObjectR dict = tree.getPageDict(i);
            if (!ref.isType(GF_INDIRECT) || !dict.isType(GF_DICT)) {
                // A page the tree lists but cannot give is said as every program says it.
                const std::string why = ref ? std::string() : tree.whyLost(i);
                if (why.empty()) return missing(i);
                return gf_SetError(kImport, __FILE__, __LINE__, "Syntax Error: %s",
                                   pdf_LostPageText(i + 1, i + 1, why).c_str());
            }
            refs.push_back(ref);
            dicts.push_back(dict);
            numbers.push_back(i);
            if (i == last) break;
        }
    }

    for (size_t k = 0; k < dicts.size(); ++k) {
        if (Gf_Error* e = inheritAttributes(from, dicts[k])) return e;
        for (const char* key : kDroppedKeys) dicts[k].deleteItem(key);
        // A page read as one without its Type saying so goes into the new tree as a page.
        if (!isName(from->resolve(dicts[k].getItem("Type")), "Page"))
            if (Gf_Error* e = dicts[k].putItem("Type", Gf_ObjectR::newName("Page"))) return e;
        if (Gf_Error* e = roots.pushItem(refs[k])) return e;
    }

    Gf_ObjectR copied;
    Pdf_RemapTable map;
    std::vector<Pdf_File::NullWritten> nulled;
    int failed = 0;
    if (Gf_Error* e = file->transplant(from, roots, &copied, &map, &nulled, &failed)) {
        // The copy cannot leave out what the pages need and still be whole: it is refused, and
        // the message says which page needs the object. The object's own reason is taken first:
        // finding the page loads other objects, whose failures write the same record.
        const Gf_Error own = *e;
        int page = failed > 0 ? pageReaching(from, refs, failed) : -1;
        if (page < 0) return gf_SetError(own.function, own.file, own.line, "%s", own.message);
        const std::string why = own.message;
        const Pdf_XrefEntry& entry = from->entry(failed);
        return gf_SetError(kImport, __FILE__, __LINE__, "page %d reaches object %d %d, which cannot be loaded: %s",
                           numbers[static_cast<size_t>(page)] + 1, failed, entry.type == 'o' ? 0 : entry.gen,
                           why.c_str());
    }
    // What the pages reach but the source does not have is null in the copy, as every reader
    // takes it in the source; the copy says so, as a save does.
    for (const Pdf_File::NullWritten& n : nulled) {
        if (n.why == Pdf_File::kNotInFile)
            gf_Warn("object %d %d is not in the file; references to it are written as null", n.num, n.gen);
        else
            gf_Warn("object %d %d cannot be loaded (%s); references to it are written as null", n.num, n.gen,
                    n.why.c_str());
        nullsImported_.push_back(n);
    }
    for (const auto& ref : copied.array().items)
        if (Gf_Error* e = pageRefs.pushItem(ref)) return e;
    return carryLayers(file.get(), listedGroups(from), map);
}

Gf_Error* Pdf_Document::rebuildPageTree() {
    if (!file) return gf_SetError(kRebuild, __FILE__, __LINE__, "Syntax Error: no file is open");
    if (Gf_Error* e = collectPageRefs()) return e;
    if (!pageRefs.isType(GF_ARRAY))
        return gf_SetError(kRebuild, __FILE__, __LINE__, "Syntax Error: the document has no page list");
    const int count = pageRefs.arraySize();

    // The node of the last rebuild serves again while it stands as that rebuild left it: still
    // stored under its number, its Kids still this list, and no entry it parented dropped from
    // the list. Then only the entries added since are visited.
    bool extend = false;
    if (rebuiltNode_ && file->inRange(rebuiltNum_)) {
        const Pdf_XrefEntry& held = file->entry(rebuiltNum_);
        extend = held.type == 'a' && held.obj.get() == rebuiltNode_.get() &&
                 rebuiltNode_.getItem("Kids").get() == pageRefs.get() && rebuiltCount_ <= count;
    }
    const int from = extend ? rebuiltCount_ : 0;

    // Every entry to visit must lead to a page dictionary before the tree is touched.
    std::vector<Gf_ObjectR> dicts;
    dicts.reserve(static_cast<size_t>(count - from));
    for (int i = from; i < count; ++i) {
        Gf_ObjectR ref = pageRefs.getAt(static_cast<unsigned>(i));
        if (!ref.isType(GF_INDIRECT))
            return gf_SetError(kRebuild, __FILE__, __LINE__, "Syntax Error: page %d is not a reference", i + 1);
        Gf_ObjectR dict;
        if (Gf_Error* e = file->loadObject(ref.toObjNum(), ref.toGenNum(), dict)) return e;
        if (!dict.isType(GF_DICT))
            return gf_SetError(kRebuild, __FILE__, __LINE__, "Syntax Error: page %d cannot be found", i + 1);
        dicts.push_back(dict);
    }

    int pn = 0, pg = 0;
    Gf_ObjectR node;
    if (extend) {
        pn = rebuiltNum_;
        pg = rebuiltGen_;
        node = rebuiltNode_;
        if (Gf_Error* e = node.putItem("Count", Gf_ObjectR::newInt(count))) return e;
    } else {
        // A rebuild that fails from here on must not leave a node for the next one to extend.
        rebuiltNode_ = Gf_ObjectR();
        if (Gf_Error* e = file->allocobj(&pn, &pg)) return e;
        node = Gf_ObjectR::newDict(3);
        if (Gf_Error* e = node.putItem("Type", Gf_ObjectR::newName("Pages"))) return e;
        if (Gf_Error* e = node.putItem("Count", Gf_ObjectR::newInt(count))) return e;
        if (Gf_Error* e = node.putItem("Kids", pageRefs)) return e;
        if (Gf_Error* e = file->updateObject(pn, pg, node)) return e;
    }

    Gf_ObjectR parent = Gf_ObjectR::newIndirect(pn, pg);
    for (int i = from; i < count; ++i) {
        Gf_ObjectR ref = pageRefs.getAt(static_cast<unsigned>(i));
        Gf_ObjectR& dict = dicts[static_cast<size_t>(i - from)];
        // A page of a loaded document may still inherit from the nodes it leaves now.
        if (Gf_Error* e = inheritAttributes(file.get(), dict)) return e;
        if (Gf_Error* e = dict.putItem("Parent", parent)) return e;
        if (Gf_Error* e = file->updateObject(ref.toObjNum(), ref.toGenNum(), dict)) return e;
    }
    rebuiltNode_ = node;
    rebuiltNum_ = pn;
    rebuiltGen_ = pg;
    rebuiltCount_ = count;

    Gf_ObjectR trailer = file->getTrailer();
    bool haveOutlines = outlineRoots.isType(GF_ARRAY) && outlineRoots.arraySize() > 0;
    if (root) {
        Gf_ObjectR rootRef = dictGet(trailer, "Root");
        Gf_ObjectR catalog;
        if (rootRef.isType(GF_INDIRECT)) {
            if (Gf_Error* e = file->loadIndirect(rootRef, catalog)) return e;
            if (!catalog.isType(GF_DICT))
                return gf_SetError(kRebuild, __FILE__, __LINE__, "Syntax Error: the catalog is not a dictionary");
        } else {
            int cn = 0, cg = 0;
            if (Gf_Error* e = file->allocobj(&cn, &cg)) return e;
            rootRef = Gf_ObjectR::newIndirect(cn, cg);
            if (Gf_Error* e = trailer.putItem("Root", rootRef)) return e;
            catalog = Gf_ObjectR::newDict(2);
            if (Gf_Error* e = catalog.putItem("Type", Gf_ObjectR::newName("Catalog"))) return e;
        }
        if (Gf_Error* e = catalog.putItem("Pages", parent)) return e;
        catalog.deleteItem("Metadata");
        if (Gf_Error* e = file->updateObject(rootRef, catalog)) return e;
        root = catalog;

        int on = 0, og = 0;
        if (Gf_Error* e = relinkOutline(file.get(), outlineRoots, &on, &og)) return e;
        if (haveOutlines) {
            if (Gf_Error* e = file->loadIndirect(rootRef, catalog)) return e;
            if (!catalog.isType(GF_DICT))
                return gf_SetError(kRebuild, __FILE__, __LINE__, "Syntax Error: the catalog is not a dictionary");
            if (Gf_Error* e = catalog.putItem("Outlines", Gf_ObjectR::newIndirect(on, og))) return e;
            if (Gf_Error* e = file->updateObject(rootRef, catalog)) return e;
        }
        return nullptr;
    }

    int on = 0, og = 0;
    if (Gf_Error* e = relinkOutline(file.get(), outlineRoots, &on, &og)) return e;
    int cn = 0, cg = 0;
    if (Gf_Error* e = file->allocobj(&cn, &cg)) return e;
    Gf_ObjectR catalog;
    Gf_Error* e = haveOutlines ? packobj(catalog, "<</Type/Catalog/Pages %r/Outlines %r>>", pn, pg, on, og)
                               : packobj(catalog, "<</Type/Catalog/Pages %r>>", pn, pg);
    if (e) return e;
    if ((e = file->updateObject(cn, cg, catalog))) return e;
    Gf_ObjectR infoRef = dictGet(trailer, "Info");
    Gf_ObjectR fresh;
    e = info && infoRef.isType(GF_INDIRECT)
            ? packobj(fresh, "<</Root %r /Info %r>>", cn, cg, infoRef.toObjNum(), infoRef.toGenNum())
            : packobj(fresh, "<</Root %r>>", cn, cg);
    if (e) return e;
    file->setTrailer(fresh);
    root = catalog;
    return nullptr;
}

Gf_Error* Pdf_Document::fitPageCount() {
    if (!file || !pageTree || !root) return nullptr;
    std::vector<Gf_ObjectR> held;
    std::vector<int> numbers;  // the number each held page had under the Count
    std::vector<Pdf_LostPage> lost;
    if (Gf_Error* e = pageTree->forEachPage(
            [&](int n, const Gf_ObjectR& ref) -> Gf_Error* {
                held.push_back(ref);
                numbers.push_back(n);
                return nullptr;
            },
            [&lost](const Pdf_LostPage& page) { lost.push_back(page); }))
        return e;
    // A page whose Type does not say so was read as a page: it is written as one.
    for (const Gf_ObjectR& ref : held) {
        Gf_ObjectR dict = file->resolve(ref).asDict();
        if (!dict || pdfdoc::isName(file->resolve(dict.getItem("Type")), "Page")) continue;
        if (Gf_Error* e = dict.putItem("Type", Gf_ObjectR::newName("Page"))) return e;
        if (ref.isType(GF_INDIRECT))
            if (Gf_Error* e = file->updateObject(ref, dict)) return e;
    }
    // A tree whose pages had to be counted is written anew, with the Count it lacked; so is one
    // that lists pages it cannot give, whatever its Count says.
    if (lost.empty() && !pageTree->counted() && static_cast<int64_t>(held.size()) >= pageCount) return nullptr;
    if (held.empty()) {
        if (!lost.empty())
            return gf_SetError("Pdf_Document::prepareSave", __FILE__, __LINE__,
                               "Syntax Error: no page of the page tree can be loaded; %s",
                               pdf_LostPageText(lost[0]).c_str());
        return gf_SetError("Pdf_Document::prepareSave", __FILE__, __LINE__, "Syntax Error: %s",
                           pdf_ShortTreeText(Pdf_ShortTree{0, pageCount, 0}).c_str());
    }
    // Pages the tree lists that do not load are left out, and the caller names them; a Count
    // that claims more than the tree lists loses nothing it held, and is said as well.
    droppedPages_.insert(droppedPages_.end(), lost.begin(), lost.end());
    int64_t accounted = static_cast<int64_t>(held.size());
    for (const Pdf_LostPage& page : lost) accounted += page.pages();
    if (accounted < pageCount) {
        const Pdf_ShortTree shortTree{static_cast<int64_t>(held.size()), pageCount, 0};
        shortTrees_.push_back(shortTree);
        gf_Warn("%s; the pages it holds are written", pdf_ShortTreeText(shortTree).c_str());
    }

    // The root stays where the catalog points (the pages' Parent must name it), its nodes below
    // are left for the garbage collection. Each page keeps what it inherited from them.
    Gf_ObjectR node = pageTree->pagesRoot;
    Gf_ObjectR parent = root.getItem("Pages");
    if (!parent.isType(GF_INDIRECT)) {
        int num = 0, gen = 0;
        if (Gf_Error* e = file->allocobj(&num, &gen)) return e;
        parent = Gf_ObjectR::newIndirect(num, gen);
        if (Gf_Error* e = root.putItem("Pages", parent)) return e;
        Gf_ObjectR rootRef = dictGet(file->getTrailer(), "Root");
        if (rootRef.isType(GF_INDIRECT))
            if (Gf_Error* e = file->updateObject(rootRef, root)) return e;
    }
    Gf_ObjectR kids = Gf_ObjectR::newArray(static_cast<int>(held.size()));
    for (const Gf_ObjectR& ref : held) {
        Gf_ObjectR dict = file->resolve(ref).asDict();
        if (dict) {
            if (Gf_Error* e = inheritAttributes(file.get(), dict)) return e;
            if (Gf_Error* e = dict.putItem("Parent", parent)) return e;
            if (ref.isType(GF_INDIRECT))
                if (Gf_Error* e = file->updateObject(ref, dict)) return e;
        }
        if (Gf_Error* e = kids.pushItem(ref)) return e;
    }
    if (Gf_Error* e = node.putItem("Kids", kids)) return e;
    if (Gf_Error* e = node.putItem("Count", Gf_ObjectR::newInt(kids.arraySize()))) return e;
    if (Gf_Error* e = file->updateObject(parent, node)) return e;

    // The document goes on with the tree as it is now: the pages made so far keep their objects
    // under their new numbers.
    if (Gf_Error* e = pageTree->load(file.get())) return e;
    pageCount = pageTree->count;
    std::map<int, std::unique_ptr<Pdf_Page>> renumbered;
    for (size_t i = 0; i < numbers.size(); ++i) {
        auto it = pages.find(numbers[i]);
        if (it == pages.end()) continue;
        it->second->index = static_cast<int>(i);
        renumbered.emplace(static_cast<int>(i), std::move(it->second));
    }
    pages = std::move(renumbered);
    return nullptr;
}

Gf_Error* relinkOutline(Pdf_File* file, Gf_ObjectR roots, int* num, int* gen) {
    if (!roots.isType(GF_ARRAY) || roots.arraySize() == 0) return nullptr;
    if (Gf_Error* e = file->allocobj(num, gen)) return e;
    Gf_ObjectR newRoot = Gf_ObjectR::newIndirect(*num, *gen);

    Gf_ObjectR first, previous;
    int count = 0;
    // One walk over every item chain: an item reached twice (a Next loop, or two roots that
    // share items) ends its chain.
    std::unordered_set<int> visited;
    for (int i = 0; i < roots.arraySize(); ++i) {
        Gf_ObjectR outline = file->resolve(roots.getAt(static_cast<unsigned>(i))).asDict();
        if (!outline) return gf_SetError(kRelink, __FILE__, __LINE__, "Syntax Error: : outline root is not a dictionary");
        Gf_ObjectR head = outline.getItem("First");
        if (!present(head)) return gf_SetError(kRelink, __FILE__, __LINE__, "Syntax Error: : there's no First in outline");
        // Items are stored back under the references that lead to them: they must be objects.
        if (!head.isType(GF_INDIRECT) || !outline.getItem("Last").isType(GF_INDIRECT))
            return gf_SetError(kRelink, __FILE__, __LINE__, "Syntax Error: : outline items are not indirect objects");

        for (Gf_ObjectR at = head; at.isType(GF_INDIRECT) && visited.insert(at.toObjNum()).second;) {
            Gf_ObjectR item = file->resolve(at).asDict();
            if (!item) break;
            if (Gf_Error* e = item.putItem("Parent", newRoot)) return e;
            if (Gf_Error* e = file->updateObject(at, item)) return e;
            at = item.getItem("Next");
        }

        if (previous) {
            Gf_ObjectR lastRef = previous.getItem("Last");
            Gf_ObjectR lastItem = file->resolve(lastRef).asDict();
            Gf_ObjectR headItem = file->resolve(head).asDict();
            if (!lastItem || !headItem)
                return gf_SetError(kRelink, __FILE__, __LINE__, "Syntax Error: : outline items are not dictionaries");
            if (Gf_Error* e = lastItem.putItem("Next", head)) return e;
            if (Gf_Error* e = headItem.putItem("Prev", lastRef)) return e;
            if (Gf_Error* e = file->updateObject(lastRef, lastItem)) return e;
            if (Gf_Error* e = file->updateObject(head, headItem)) return e;
        } else {
            first = head;
        }
        count += gf_ToInt(file->resolve(outline.getItem("Count")));
        previous = outline;
    }

    Gf_ObjectR last = previous.getItem("Last");
    Gf_ObjectR joined;
    if (Gf_Error* e = packobj(joined, "<</Type/Outlines/First %r/Last %r/Count %i>>", gf_ToObjNum(first),
                              gf_ToGenNum(first), gf_ToObjNum(last), gf_ToGenNum(last), count))
        return e;
    return file->updateObject(*num, *gen, joined);
}
