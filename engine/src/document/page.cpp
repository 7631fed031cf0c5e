#include "document/page.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <unordered_set>

#include "document/docutil.h"
#include "document/document.h"
#include "content/interpret.h"
#include "file/file.h"

using pdfdoc::dictGet;
using pdfdoc::present;

namespace {

// A box array as a normalised rectangle; elements may be indirect numbers.
Gf_Rect boxToRect(Pdf_File* file, const Gf_ObjectR& array) {
    double v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) v[i] = gf_ToReal(file->resolve(pdfdoc::arrayGet(array, i)));
    return Gf_Rect(std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3]), 0);
}

// A number as the log shows it ("%g"), whatever the process locale.
std::string logNumber(double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("?");
}

int rotateOf(Pdf_File* file, const Gf_ObjectR& pageDict) {
    Gf_ObjectR r = dictGet(pageDict, "Rotate");
    if (file) r = file->resolve(r);
    return r.isType(GF_NUMERIC) ? r.toInt() : 0;
}

}  // namespace

Pdf_Page::~Pdf_Page() { dropTree(); }

void Pdf_Page::dropTree() {
    if (tree) gf_DropDisplayTree(tree);
    tree = nullptr;
}

Gf_Rect Pdf_Page::getBBoxRecord() {
    Gf_Rect r(0, 0, 0, 0, 0);
    getPageBBox(&r.x0, &r.y0, &r.x1, &r.y1);
    return r;
}

Gf_Error* Pdf_Page::getPageBBox(double* x0, double* y0, double* x1, double* y1) {
    return getPageBBoxFromParent(pageDict, x0, y0, x1, y1);
}

Gf_Error* Pdf_Page::getPageSize(double* width, double* height) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Gf_Error* e = getPageBBox(&x0, &y0, &x1, &y1);
    *width = std::max(x0, x1) - std::min(x0, x1);
    *height = std::max(y0, y1) - std::min(y0, y1);
    return e;
}

int Pdf_Page::getRotate() { return rotateOf(file, pageDict); }

Gf_Error* Pdf_Page::getPageBBoxFromParent(Gf_ObjectR node, double* x0, double* y0, double* x1, double* y1) {
    if (!file) return GF_ERROR("No parent item found to get BBox info.");
    node = file->resolve(node);
    Gf_ObjectR boxObj;
    // The chain is walked with a bound and a record of the nodes seen: a Parent entry that
    // leads back into the chain must not hang the lookup.
    std::unordered_set<const Gf_Object*> seen;
    for (int depth = 0;; ++depth) {
        boxObj = dictGet(node, "CropBox");
        if (!present(boxObj)) boxObj = dictGet(node, "MediaBox");
        if (present(boxObj)) break;
        if (node.isType(GF_DICT)) seen.insert(node.get());
        Gf_ObjectR parent = file->resolve(dictGet(node, "Parent")).asDict();
        if (!parent || depth >= kMaxParentDepth || seen.count(parent.get()))
            return GF_ERROR("No parent item found to get BBox info.");
        node = parent;
    }
    boxObj = file->resolve(boxObj);
    if (!boxObj.isType(GF_ARRAY)) return GF_ERROR("Page bounding box infomation not available.");
    Gf_Rect rect = boxToRect(file, boxObj);

    Gf_ObjectR unit = dictGet(pageDict, "UserUnit");
    if (present(unit)) {
        unit = file->resolve(unit);
        if (!unit.isType(GF_NUMERIC)) return GF_ERROR("Page bounding box infomation not available.");
        double u = unit.toInt();
        rect.scale(u, u);
    }
    *x0 = rect.x0;
    *y0 = rect.y0;
    *x1 = rect.x1;
    *y1 = rect.y1;
    return nullptr;
}

Gf_Error* Pdf_Page::loadContents() {
    if (tree) return nullptr;
    Gf_DisplayTree* built = nullptr;
    if (Gf_Error* err = runContents(&built)) {
        if (built) gf_DropDisplayTree(built);
        return err;
    }
    // A tree that left pieces of the content out would lose them when written back: the page
    // is not taken up for editing, and keeps its content as it is.
    if (built && built->leftOut > 0) {
        Gf_Error* e = gf_SetError("Pdf_Page::loadContents", __FILE__, __LINE__, "%s", built->firstLeftOut.c_str());
        gf_DropDisplayTree(built);
        return e;
    }
    tree = built;
    return nullptr;
}

Gf_Error* Pdf_Page::runContents(Gf_DisplayTree** out) {
    *out = nullptr;
    gf_LogPage("load page {\n");
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (Gf_Error* e = getPageBBox(&x0, &y0, &x1, &y1)) return e;
    if (!file) return GF_ERROR("Syntax Error: Page missing Resources");
    Gf_ObjectR unit = dictGet(pageDict, "UserUnit");
    if (present(unit) && !file->resolve(unit).isType(GF_NUMERIC)) return GF_ERROR("Syntax Error: Page missing UserUnit");
    gf_LogPage("bbox [%s %s %s %s]\n", logNumber(x0).c_str(), logNumber(y0).c_str(), logNumber(x1).c_str(),
               logNumber(y1).c_str());
    int rot = rotateOf(file, pageDict);
    gf_LogPage("rotate %d\n", rot);

    Gf_ObjectR res = dictGet(pageDict, "Resources");
    if (!present(res)) return GF_ERROR("Syntax Error: Page missing Resources");
    resources = file->resolve(res).asDict();
    Gf_ObjectR contents = dictGet(pageDict, "Contents");

    // The inline-image cache is lent to the file for this one run.
    bool lent = false;
    if (!file->inlineImageCache) {
        if (Gf_Error* e = pdf_NewInlineImageCache(&file->inlineImageCache)) return e;
        lent = true;
    }
    Gf_Error* err = pdf_RunPageContents(out, contents, resources, file);
    if (lent) {
        pdf_DropInlineImageCache(file->inlineImageCache);
        file->inlineImageCache = nullptr;
    }
    if (err) return err;
    box = Gf_Rect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1), 0);
    rotate = rot;
    gf_LogPage("}\n");
    return nullptr;
}

void Pdf_Page::releaseContents() {
    // Nobody is there to hear of a failure: the page then keeps its old content.
    if (modified) saveContents();
    dropTree();
}

Gf_Error* pdf_RunPageContents(Gf_DisplayTree** out, Gf_ObjectR contents, Gf_ObjectR resources, Pdf_File* file) {
    *out = nullptr;
    Pdf_CSInterpreter interp(0);
    Pdf_ResourceManager* rm = file ? file->resources : nullptr;
    Gf_Error* err = nullptr;
    Gf_ObjectR c = contents;
    if (c.isType(GF_INDIRECT) && file) {
        Gf_ObjectR loaded;
        err = file->loadIndirect(c, loaded);
        if (!err && loaded.isType(GF_ARRAY)) c = loaded;
    }
    if (!err) {
        if (c.isType(GF_ARRAY)) {
            if (c.arraySize() == 1) err = interp.RunOne(file, rm, resources, c.getAt(0));
            else err = interp.RunMany(file, rm, resources, c);
        } else if (c.isType(GF_INDIRECT)) {
            err = interp.RunOne(file, rm, resources, c);
        }
        // A page without Contents draws nothing: its tree stays empty.
    }
    *out = interp.tree;
    interp.tree = nullptr;
    return err;
}

// ---------------------------------------------------------------------------------------------
// The page of an XFA form: a US-letter page whose content is the form, never the page tree's.

Gf_Error* Xfa_Page::getPageBBox(double* x0, double* y0, double* x1, double* y1) {
    *x0 = 0;
    *y0 = 0;
    *x1 = 612;
    *y1 = 792;
    return nullptr;
}

Gf_Error* Xfa_Page::getPageSize(double* width, double* height) {
    double x0, y0, x1, y1;
    Gf_Error* e = getPageBBox(&x0, &y0, &x1, &y1);
    *width = x1;
    *height = y1;
    return e;
}

int Xfa_Page::getRotate() { return 0; }

Gf_Error* Xfa_Page::loadContents() {
    if (tree) return nullptr;
    Gf_DisplayTree* built = nullptr;
    Gf_Error* e = runContents(&built);
    tree = built;
    return e;
}

Gf_Error* Xfa_Page::runContents(Gf_DisplayTree** out) {
    Gf_ObjectR acroForm = doc && file ? file->resolve(dictGet(doc->root, "AcroForm")).asDict() : Gf_ObjectR();
    return pdf_RunContentString(out, file, dictGet(acroForm, "XFA"));
}

void Xfa_Page::releaseContents() {}
