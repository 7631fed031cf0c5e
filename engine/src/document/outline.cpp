/*
 * Loads a document's outline into a tree of items linked by first (child) and next (sibling)
 * pointers, each with a title, destination and action. Pdf_Outline::load takes the catalog's
 * Outlines entry and hands its First to pdf_LoadOutlineItem. That function walks the file's chains
 * with an explicit stack instead of recursion, and the item destructor frees the tree the same
 * way. Each item owns its first and next, so the outline's root owns the whole tree.
 */
#include "document/outline.h"

#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "document/docutil.h"
#include "document/document.h"
#include "file/file.h"
#include "objects/parser.h"

using pdfdoc::dictGet;
using pdfdoc::isName;
using pdfdoc::present;

Gf_Error* Pdf_Dest::load(Pdf_File* f, Gf_ObjectR d) {
    file = f;
    if (Gf_Error* e = f->resolveInPlace(d)) return e;
    dest = d;
    return nullptr;
}

Gf_Error* Pdf_OutlineLink::load(Pdf_File* file, Gf_ObjectR action) {
    if (Gf_Error* e = file->resolveInPlace(action)) return e;
    // An action that is not a dictionary is no error and leaves kind unchanged.
    if (!action.isType(GF_DICT)) return nullptr;
    Gf_ObjectR s = file->resolve(action.getItem("S"));
    if (isName(s, "GoTo")) {
        kind = kGoTo;
        dest.reset(new Pdf_Dest());
        // An error loading D is returned here, but pdf_LoadOutlineItem does not check it.
        return dest->load(file, action.getItem("D"));
    }
    if (isName(s, "URI")) kind = kURI;
    else if (isName(s, "GoToR")) kind = kGoToR;
    else kind = kOther;
    return nullptr;
}

Pdf_OutlineItem::~Pdf_OutlineItem() {
    std::vector<Pdf_OutlineItem*> pending;
    if (first) pending.push_back(first);
    if (next) pending.push_back(next);
    // Detached first, so each item deleted in the loop runs this destructor with nothing left to
    // free, and the depth of calls stays constant.
    first = next = nullptr;
    while (!pending.empty()) {
        Pdf_OutlineItem* p = pending.back();
        pending.pop_back();
        if (p->first) pending.push_back(p->first);
        if (p->next) pending.push_back(p->next);
        p->first = p->next = nullptr;
        delete p;
    }
}

std::string Pdf_OutlineItem::titleUtf8() const {
    return pdfdoc::utf16ToUtf8(reinterpret_cast<const uint16_t*>(title.data()), title.size());
}

Gf_Error* pdf_LoadOutlineItem(Pdf_OutlineItem** out, Pdf_File* file, Gf_ObjectR ref) {
    *out = nullptr;
    Pdf_OutlineItem* top = nullptr;
    // Slots still to fill, each with the reference of the item that goes there. Children are
    // taken before the following siblings, the order a recursive walk would have.
    std::vector<std::pair<Pdf_OutlineItem**, Gf_ObjectR>> work;
    work.emplace_back(&top, ref);
    std::unordered_set<const Gf_Object*> seen;
    // Deleting top frees every item built so far, because each item is hung on its slot before its
    // entries are read; on failure *out stays null.
    auto fail = [&](Gf_Error* e) {
        delete top;
        return e;
    };

    while (!work.empty()) {
        Pdf_OutlineItem** slot = work.back().first;
        Gf_ObjectR itemRef = work.back().second;
        work.pop_back();

        Gf_ObjectR dict = itemRef;
        if (Gf_Error* e = file->resolveInPlace(dict)) return fail(e);
        // Only dictionaries are tracked; a reference that resolves to something else still gets an
        // item with its defaults.
        if (dict.isType(GF_DICT) && !seen.insert(dict.get()).second) {
            gf_Warn("outline item %d reached twice; its chain ends here", gf_ToObjNum(itemRef));
            continue;
        }
        auto* item = new Pdf_OutlineItem();
        item->objNum = gf_ToObjNum(itemRef);
        *slot = item;
        gf_LogPage("load outline {\n");

        Gf_ObjectR title = dictGet(dict, "Title");
        if (present(title)) {
            if (Gf_Error* e = file->resolveInPlace(title)) return fail(e);
            uint16_t* units = nullptr;
            if (Gf_Error* e = pdf_ToUnicode16(&units, title)) return fail(e);
            std::unique_ptr<uint16_t[]> hold(units);
            std::u16string text;
            // The units stop at the first zero; a null buffer gives an empty title, replacing the
            // default.
            for (size_t i = 0; units && units[i]; ++i) text += static_cast<char16_t>(units[i]);
            item->title = text;
            gf_LogPage("title %s\n", item->titleUtf8().c_str());
        }

        Gf_ObjectR dest = dictGet(dict, "Dest");
        if (present(dest)) {
            item->dest.reset(new Pdf_Dest());
            if (Gf_Error* e = item->dest->load(file, dest)) return fail(e);
        }

        Gf_ObjectR action = dictGet(dict, "A");
        if (present(action)) {
            item->link.reset(new Pdf_OutlineLink());
            item->link->load(file, action);  // a broken action leaves the item usable
        }
        gf_LogPage("}\n");

        Gf_ObjectR next = dictGet(dict, "Next");
        // Next is pushed before First, so the child chain is popped and built before the following
        // sibling.
        if (present(next)) work.emplace_back(&item->next, next);
        Gf_ObjectR first = dictGet(dict, "First");
        if (present(first)) work.emplace_back(&item->first, first);
    }
    *out = top;
    return nullptr;
}

Pdf_Outline::~Pdf_Outline() { delete root; }

Gf_Error* Pdf_Outline::load(Pdf_Document* doc) {
    delete root;
    root = nullptr;
    if (!doc || !doc->file) return nullptr;
    Pdf_File* file = doc->file.get();
    gf_LogPage("load outlines {\n");
    Gf_ObjectR outlines = file->resolve(dictGet(doc->root, "Outlines"));
    Gf_ObjectR first = dictGet(outlines, "First");
    if (present(first)) {
        if (Gf_Error* e = pdf_LoadOutlineItem(&root, file, first)) return e;
    }
    gf_LogPage("}\n");
    return nullptr;
}
