// Editing a page's content stream list and resources, and adding the objects that a stamp
// needs. Every change goes into the file's object table: new objects under numbers from
// allocobj, existing dictionaries changed in place where they were resolved.
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "document/document.h"
#include "document/page.h"
#include "document/watermark.h"
#include "file/file.h"
#include "objects/packobj.h"
#include "resources/extgstate.h"
#include "resources/properties.h"

namespace {

const int kNameLength = 12;

bool missing(const Gf_ObjectR& o) { return !o || o.isNullObject(); }

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

// A fresh name for a resource category. A clash with a name already there is redrawn, so that
// registering never replaces a resource the page's content uses.
void drawName(const Gf_ObjectR& category, char* name) {
    for (int tries = 0; tries < 8; ++tries) {
        gf_RandomName(name, kNameLength);
        if (!category.isType(GF_DICT) || !category.getItem(name)) return;
    }
}

// The page's Resources dictionary, made and put into the page when it has none. fresh tells
// whether it was made here.
Gf_Error* pageResources(Pdf_Page* page, Gf_ObjectR* out, bool* fresh) {
    Gf_ObjectR res = page->file->resolve(page->pageDict.getItem("Resources"));
    *fresh = missing(res);
    if (*fresh) {
        res = Gf_ObjectR::newDict(2);
        if (Gf_Error* e = page->pageDict.putItem("Resources", res)) return e;
    }
    *out = res;
    return nullptr;
}

// The dictionary (or array) under key of parent, resolved; a new empty one is put in when the
// entry is missing.
Gf_Error* childOf(Pdf_File* file, const Gf_ObjectR& parent, const char* key, bool array, Gf_ObjectR* out) {
    Gf_ObjectR v = file->resolve(parent.getItem(key));
    if (missing(v)) {
        v = array ? Gf_ObjectR::newArray(1) : Gf_ObjectR::newDict(1);
        if (Gf_Error* e = parent.putItem(key, v)) return e;
    } else if (array) {
        v.arraySize();  // the wrong kind raises the type exception here
    } else {
        v.dictSize();
    }
    *out = v;
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// New objects

Gf_Error* pdf_AddJpegImage(Pdf_File* file, const char* path, double width, double height, Gf_ObjectR* out) {
    const char* fn = "pdf_AddJpegImage";
    // The image is only read: asking for write access as well would refuse read-only files.
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path, "rb"));
    if (!f) return gf_SetError(fn, __FILE__, __LINE__, "ioerror: cannot open image file '%s'", path);
    long size = -1;
    if (std::fseek(f.get(), 0, SEEK_END) == 0) size = std::ftell(f.get());
    if (size < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0)
        return gf_SetError(fn, __FILE__, __LINE__, "ioerror: cannot read image file '%s'", path);
    if (size > INT_MAX) return gf_SetError(fn, __FILE__, __LINE__, "RangeCheck: image file '%s' is too large", path);
    std::vector<unsigned char> data(static_cast<size_t>(size));
    if (size > 0 && std::fread(data.data(), 1, data.size(), f.get()) != data.size())
        return gf_SetError(fn, __FILE__, __LINE__, "ioerror: cannot read image file '%s'", path);
    f.reset();

    int num = 0, gen = 0;
    if (Gf_Error* e = file->allocobj(&num, &gen)) return e;
    Gf_ObjectR dict;
    if (Gf_Error* e = packobj(dict,
                              "<< /Type /XObject\n /Subtype /Image\n /Width %f\n\t\t\t\t\t\t\t\t\t\t/Height %f\n "
                              "/ColorSpace /DeviceRGB\n /BitsPerComponent 8\n /Length %i\n /Filter"
                              "\t\t\t\t\t\t\t\t\t\t/DCTDecode >>",
                              width, height, static_cast<int>(size)))
        return e;
    if (Gf_Error* e = file->updateStreamData(num, gen, data.data(), static_cast<int>(size))) return e;
    if (Gf_Error* e = file->updateObject(num, gen, dict)) return e;
    *out = Gf_ObjectR::newIndirect(num, gen);
    return nullptr;
}

Gf_Error* pdf_AddExtGState(Pdf_File* file, const Pdf_ResourceR& params, Gf_ObjectR* out) {
    auto* gs = params.cast<Pdf_ExtGState>();
    if (!gs) return gf_SetError("pdf_AddExtGState", __FILE__, __LINE__, "Syntax Error: no ExtGState given");
    int num = 0, gen = 0;
    if (Gf_Error* e = file->allocobj(&num, &gen)) return e;
    *out = Gf_ObjectR::newIndirect(num, gen);
    Gf_ObjectR dict;
    if (Gf_Error* e = packobj(dict, "<< /Type /ExtGState\n /ca %f\n /CA %f\n >>", gs->fillAlpha, gs->strokeAlpha))
        return e;
    return file->updateObject(num, gen, dict);
}

Gf_Error* pdf_AddOCG(Pdf_File* file, const Pdf_ResourceR& params, Gf_ObjectR* out) {
    auto* p = params.cast<Pdf_Properties>();
    if (!p) return gf_SetError("pdf_AddOCG", __FILE__, __LINE__, "Syntax Error: no Properties given");
    int num = 0, gen = 0;
    if (Gf_Error* e = file->allocobj(&num, &gen)) return e;
    *out = Gf_ObjectR::newIndirect(num, gen);
    Gf_ObjectR dict;
    if (Gf_Error* e = packobj(dict,
                              "<< /Type /OCG\n/Name %s\n/Usage\n<<\n/Print << /PrintState %n >>\n/View << "
                              "/ViewState %n >>\n>>\n>>\n",
                              p->groupName, p->print ? "ON" : "OFF", p->view ? "ON" : "OFF"))
        return e;
    return file->updateObject(num, gen, dict);
}

Gf_Error* Pdf_Document::getRoot(Gf_ObjectR* out) {
    *out = root;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Content streams

Gf_Error* Pdf_Page::addContentStream(const char* data, int length, Gf_ObjectR* out) {
    if (length < 0) length = 0;
    int num = 0, gen = 0;
    if (Gf_Error* e = file->allocobj(&num, &gen)) return e;
    Gf_ObjectR dict;
    if (Gf_Error* e = packobj(dict, "<< /Length %i>>", length)) return e;
    if (Gf_Error* e = file->updateStreamData(num, gen, data, length)) return e;
    if (Gf_Error* e = file->updateObject(num, gen, dict)) return e;
    *out = Gf_ObjectR::newIndirect(num, gen);
    return nullptr;
}

Gf_Error* Pdf_Page::insertContents(Gf_ObjectR ref, bool atFront) {
    Gf_ObjectR old = pageDict.getItem("Contents");
    if (missing(old)) return pageDict.putItem("Contents", ref);

    Gf_ObjectR list = old.isType(GF_ARRAY) ? old : Gf_ObjectR();
    if (old.isType(GF_INDIRECT)) {
        Gf_ObjectR target;
        if (Gf_Error* e = file->loadIndirect(old, target)) return e;
        if (target.isType(GF_ARRAY)) list = target;
    }

    // A new direct array: an indirect list may be shared, and is left as it was.
    Gf_ObjectR fresh;
    if (list) {
        const int n = list.arraySize();
        fresh = Gf_ObjectR::newArray(n + 1);
        if (atFront)
            if (Gf_Error* e = fresh.pushItem(ref)) return e;
        for (int i = 0; i < n; ++i)
            if (Gf_Error* e = fresh.pushItem(list.getAt(static_cast<unsigned>(i)))) return e;
        if (!atFront)
            if (Gf_Error* e = fresh.pushItem(ref)) return e;
    } else {
        fresh = Gf_ObjectR::newArray(2);
        if (Gf_Error* e = fresh.pushItem(atFront ? ref : old)) return e;
        if (Gf_Error* e = fresh.pushItem(atFront ? old : ref)) return e;
    }
    return pageDict.putItem("Contents", fresh);
}

Gf_Error* Pdf_Page::addContent(const char* data, int length) {
    Gf_ObjectR ref;
    if (!missing(pageDict.getItem("Contents"))) {
        if (Gf_Error* e = addContentStream("q ", 2, &ref)) return e;
        if (Gf_Error* e = insertContents(ref, true)) return e;
        if (Gf_Error* e = addContentStream("Q ", 2, &ref)) return e;
        if (Gf_Error* e = insertContents(ref, false)) return e;
    }
    if (Gf_Error* e = addContentStream(data, length, &ref)) return e;
    return insertContents(ref, false);
}

Gf_Error* Pdf_Page::replaceContents(const char* data, int length) {
    modified = false;
    Gf_ObjectR dict;
    if (Gf_Error* e = packobj(dict, "<<  /Length 0  /Filter /FlateDecode>>")) return e;
    int num = 0, gen = 0;
    if (Gf_Error* e = file->addCompressedStream(dict, data, length, &num, &gen)) return e;
    return pageDict.putItem("Contents", Gf_ObjectR::newIndirect(num, gen));
}

// ---------------------------------------------------------------------------------------------
// Resources

namespace {

// replaceUnusable: a category entry that is no dictionary is replaced rather than failing the
// registration.
Gf_Error* registerResource(Pdf_Page* page, const char* category, Gf_ObjectR ref, char* name, bool procSet,
                           bool replaceUnusable = false) {
    Gf_ObjectR res;
    bool fresh = false;
    if (Gf_Error* e = pageResources(page, &res, &fresh)) return e;
    if (fresh && procSet) {
        Gf_ObjectR sets;
        if (Gf_Error* e = packobj(sets, "[/PDF /ImageB /ImageC]")) return e;
        if (Gf_Error* e = res.putItem("ProcSet", sets)) return e;
    }
    Gf_ObjectR entry = res.getItem(category);
    Gf_ObjectR cat = page->file->resolve(entry);
    if (replaceUnusable && !missing(cat) && !cat.isType(GF_DICT)) {
        // The page's content reads an entry that is no dictionary as no resources of the kind:
        // a new dictionary takes its place, and the object it named is left to other users.
        cat = Gf_ObjectR::newDict(1);
        if (Gf_Error* e = res.putItem(category, cat)) return e;
        entry = cat;
    } else if (Gf_Error* e = childOf(page->file, res, category, false, &cat)) {
        return e;
    }
    drawName(cat, name);
    if (Gf_Error* e = cat.putItem(name, ref)) return e;
    if (entry.isType(GF_INDIRECT))
        if (Gf_Error* e = page->file->updateObject(entry, cat)) return e;
    return page->file->updateObject(page->pageRef, page->pageDict);
}

}  // namespace

Gf_Error* Pdf_Page::addXObject(Gf_ObjectR ref, char* name) { return registerResource(this, "XObject", ref, name, true); }

Gf_Error* Pdf_Page::addExtGState(Gf_ObjectR ref, char* name) {
    return registerResource(this, "ExtGState", ref, name, false);
}

// The writer registers the font its text is drawn in as the page's content found it: through
// an ExtGState, when the page's own Font entry is unusable.
Gf_Error* Pdf_Page::addFont(Gf_ObjectR ref, char* name) {
    return registerResource(this, "Font", ref, name, false, true);
}

Gf_Error* Pdf_Page::setOpacity(const Pdf_ResourceR& params, char* name) {
    Gf_ObjectR ref;
    if (Gf_Error* e = pdf_AddExtGState(file, params, &ref)) return e;
    return addExtGState(ref, name);
}

Gf_Error* Pdf_Page::addOCProperties(Gf_ObjectR ocg, char* name) {
    // Every change here is made on objects already in the table (or put into them), so nothing
    // needs storing; failures to extend a dictionary are not reported.
    Gf_ObjectR res, props;
    bool fresh = false;
    pageResources(this, &res, &fresh);
    if (!res || childOf(file, res, "Properties", false, &props)) {
        drawName(Gf_ObjectR(), name);
        return nullptr;
    }
    drawName(props, name);
    props.putItem(name, ocg);

    Gf_ObjectR catalog;
    if (doc) doc->getRoot(&catalog);
    catalog = file->resolve(catalog);
    if (!catalog.isType(GF_DICT)) return nullptr;
    Gf_ObjectR ocProps, groups, config, as;
    if (childOf(file, catalog, "OCProperties", false, &ocProps)) return nullptr;
    if (childOf(file, ocProps, "OCGs", true, &groups)) return nullptr;
    groups.pushItem(ocg);
    if (childOf(file, ocProps, "D", false, &config)) return nullptr;
    if (childOf(file, config, "AS", true, &as)) return nullptr;

    bool view = false, print = false;
    const int n = as.arraySize();
    for (int i = 0; i < n; ++i) {
        Gf_ObjectR app = file->resolve(as.getAt(static_cast<unsigned>(i)));
        app.dictSize();
        Gf_ObjectR event = file->resolve(app.getItem("Event"));
        if (missing(event)) continue;
        const char* ev = event.toName();
        bool isView = !std::strcmp(ev, "View");
        if (!isView && std::strcmp(ev, "Print") != 0) continue;
        Gf_ObjectR members = file->resolve(app.getItem("OCGs"));
        if (!members.isType(GF_ARRAY)) continue;
        members.pushItem(ocg);
        (isView ? view : print) = true;
    }
    Gf_ObjectR app;
    if (!view && !packobj(app, "<< /Event /View /Category [/View] /OCGs [ %r ] >>", ocg.toObjNum(), ocg.toGenNum()))
        as.pushItem(app);
    if (!print &&
        !packobj(app, "<< /Event /Print /Category [/Print] /OCGs [ %r ] >>", ocg.toObjNum(), ocg.toGenNum()))
        as.pushItem(app);
    return nullptr;
}
