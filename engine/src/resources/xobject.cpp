#include "resources/xobject.h"

#include <cstring>

#include "base/cutdata.h"
#include "file/file.h"
#include "resources/entries.h"

namespace {

const char kLoad[] = "Pdf_XObject::load";

bool isXObject(const Pdf_Resource* r) { return dynamic_cast<const Pdf_XObject*>(r) != nullptr; }

// The Subtype of an XObject: a direct name, or one stored in another object. False when it
// cannot be read.
bool readSubtype(Pdf_File* file, const Gf_ObjectR& dict, Gf_ObjectR& out) {
    Gf_ObjectR v = dict.getItem("Subtype");
    if (v.isType(GF_INDIRECT)) {
        if (file->loadIndirect(v, out)) return false;
        return true;
    }
    out = v;
    return true;
}

}  // namespace

Pdf_ResourceR Pdf_ResourceR::asXObject() const { return as<Pdf_XObject>(); }

Pdf_ResourceR Pdf_ResourceManager::takeXObject(Pdf_File* file, const Gf_ObjectR& obj, const char* name) {
    Gf_ObjectR dict = file->resolve(obj);
    if (!dict.isType(GF_DICT)) return Pdf_ResourceR();
    Gf_ObjectR subtype;
    if (!readSubtype(file, dict, subtype)) return Pdf_ResourceR();
    // Images and PostScript XObjects are not forms; the caller takes what it can draw.
    if (!subtype.isType(GF_NAME) || std::strcmp(subtype.toName(), "Form") != 0) return Pdf_ResourceR();
    return take(
        obj, isXObject,
        [&](Pdf_ResourceR& out) -> Gf_Error* {
            auto* x = new Pdf_XObject();
            out = Pdf_ResourceR(x);
            Gf_Error* e = x->load(file, this, obj, name);
            if (e && e != gf_GetError()) gf_CopyError(0, "", e);
            return e;
        },
        "Pdf_ResourceManager::takeXObject");
}

Pdf_XObject::~Pdf_XObject() {
    if (content) gf_DropBuffer(content);
}

Gf_Error* Pdf_XObject::load(Pdf_File* file, Pdf_ResourceManager* /*rm*/, Gf_ObjectR obj, const char* /*name*/) {
    Gf_ObjectR dict = file->resolve(obj);
    resources.release();
    if (content) gf_DropBuffer(content);
    content = nullptr;
    if (!dict.isType(GF_DICT)) return gf_SetError(kLoad, __FILE__, __LINE__, "Cannot resolve PDF Object.");
    // The content is a stream of the file: a direct dictionary has none to read.
    if (!obj.isType(GF_INDIRECT))
        return gf_SetError(kLoad, __FILE__, __LINE__, "Syntax Error: form XObject is not a stream");
    const int num = obj.toObjNum(), gen = obj.toGenNum();
    gf_LogRes("load xobject %d %d (%p) {\n", num, gen, static_cast<void*>(this));

    bbox = pdf_ReadRectEntry(file, dict.getItem("BBox"));
    gf_LogRes("bbox [%g %g %g %g]\n", bbox.x0, bbox.y0, bbox.x1, bbox.y1);
    matrix = pdf_ReadMatrixEntry(file, dict.getItem("Matrix"));
    gf_LogRes("matrix [%g %g %g %g %g %g]\n", matrix.a, matrix.b, matrix.c, matrix.d, matrix.e, matrix.f);

    // Kept as data: a form that names itself among its own resources is only drawn (and
    // bounded) by the interpreter, never followed here.
    Gf_ObjectR res = dict.getItem("Resources");
    if (res) {
        Gf_ObjectR r = file->resolve(res);
        if (!r.isType(GF_DICT)) return gf_SetError(kLoad, __FILE__, __LINE__, "Cannot resolve PDF Object.");
        resources = r;
    }
    Gf_ObjectR ocEntry = dict.getItem("OC");
    if (ocEntry) oc = file->resolve(ocEntry);

    this->num = num;
    this->gen = gen;
    if (Gf_Error* e = gf_ReadNotingCut(&cut, [&] { return file->loadStream(&content, num, gen); })) return e;
    gf_LogRes("stream %d bytes\n", static_cast<int>(content->wp - content->base));
    gf_LogRes("}\n");
    return nullptr;
}
