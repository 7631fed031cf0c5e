// Loading colour spaces, the shared device spaces, and the resource manager's colour-space take.
// The conversions live in colorspace_convert.cpp.
#include "resources/colorspace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "file/file.h"
#include "resources/function.h"

Pdf_ResourceR gDeviceGray;
Pdf_ResourceR gDeviceRGB;
Pdf_ResourceR gDeviceCMYK;
Pdf_ResourceR gLab;

// Every open document compares its spaces with these handles by identity, so they are made
// once and kept: replacing them would turn the spaces that earlier documents already hold into
// strangers (an SMask taken before would no longer count as DeviceGray).
void pdf_InitColorSpaces() {
    if (!gDeviceGray) gDeviceGray = Pdf_ResourceR(new Pdf_DeviceGrayColorSpace());
    if (!gDeviceRGB) gDeviceRGB = Pdf_ResourceR(new Pdf_DeviceRgbColorSpace());
    if (!gDeviceCMYK) gDeviceCMYK = Pdf_ResourceR(new Pdf_DeviceCmykColorSpace());
    if (!gLab) gLab = Pdf_ResourceR(new Pdf_LabColorSpace());
}

Pdf_ResourceR Pdf_ResourceR::asColorSpace() const { return as<Pdf_ColorSpace>(); }
Pdf_ResourceR Pdf_ResourceR::asIndexedColorSpace() const { return as<Pdf_IndexedColorSpace>(); }

namespace {

const char kLoadColorSpace[] = "Pdf_ColorSpace::LoadColorSpace";
const char kLoadICCBased[] = "Pdf_ICCBasedColorSpace::Load";
const char kLoadSeparation[] = "Pdf_SeperationColorSpace::Load";
const char kLoadDeviceN[] = "Pdf_DeviceNColorSpace::Load";
const char kLoadIndexed[] = "Pdf_IndexedColorSpace::Load";
const char kTake[] = "Pdf_ResourceManager::takeColorSpace";

void setFamily(Pdf_ColorSpace* cs, const char* name) { std::snprintf(cs->familyName, sizeof cs->familyName, "%s", name); }

bool is(const char* name, const char* a, const char* b = nullptr, const char* c = nullptr) {
    return std::strcmp(name, a) == 0 || (b && std::strcmp(name, b) == 0) || (c && std::strcmp(name, c) == 0);
}

// A nested take that failed left its reason in the live record; the loader's own message goes
// first and keeps that reason after it, so that a self-referring space still shows why.
Gf_Error* failedNested(const char* who, int line, const char* message) {
    return gf_ChainError(gf_GetError(), who, __FILE__, line, "%s", message);
}

// Loads a new space of class T through its loader; on an error the space is dropped.
template <class T, class... Args>
Gf_Error* loadNew(Pdf_ResourceR& out, Args&&... args) {
    auto* cs = new (std::nothrow) T();
    if (!cs) return gf_outOfMemory;
    Pdf_ResourceR held(cs);
    if (Gf_Error* e = cs->Load(std::forward<Args>(args)...)) return e;
    out = held;
    return nullptr;
}

}  // namespace

Pdf_ColorSpace::~Pdf_ColorSpace() = default;

Gf_Error* Pdf_ColorSpace::LoadColorSpace(Pdf_ResourceR& out, Pdf_File* file, Pdf_ResourceManager* rm,
                                         Gf_ObjectR obj) {
    out.release();
    if (obj.isType(GF_INDIRECT)) {
        if (!file) return gf_SetError(kLoadColorSpace, __FILE__, __LINE__, "Syntax Error: could not parse color space");
        if (Gf_Error* e = file->resolveInPlace(obj)) return e;
    }

    if (obj.isType(GF_NAME)) {
        const char* name = obj.toName();
        if (is(name, "DeviceGray", "G")) out = gDeviceGray;
        else if (is(name, "DeviceRGB", "RGB")) out = gDeviceRGB;
        else if (is(name, "DeviceCMYK", "CMYK")) out = gDeviceCMYK;
        else if (is(name, "Pattern")) out = gLab;
        else return gf_SetError(kLoadColorSpace, __FILE__, __LINE__, "unknown colorspace: %s", name);
        return nullptr;
    }

    if (obj.isType(GF_ARRAY) && obj.arraySize() > 0 && obj.getAt(0).isType(GF_NAME)) {
        const char* name = obj.getAt(0).toName();
        if (is(name, "DeviceGray", "G", "CalGray")) out = gDeviceGray;
        else if (is(name, "DeviceRGB", "RGB", "CalRGB")) out = gDeviceRGB;
        else if (is(name, "DeviceCMYK", "CMYK", "CalCMYK")) out = gDeviceCMYK;
        else if (is(name, "Pattern")) out = gLab;
        else if (is(name, "Lab")) return loadNew<Pdf_LabColorSpace>(out, file, obj);
        else if (is(name, "ICCBased")) return loadNew<Pdf_ICCBasedColorSpace>(out, file, obj.getAt(1));
        else if (is(name, "Indexed", "I")) return loadNew<Pdf_IndexedColorSpace>(out, file, rm, obj);
        else if (is(name, "Separation")) return loadNew<Pdf_SeperationColorSpace>(out, file, rm, obj);
        else if (is(name, "DeviceN")) return loadNew<Pdf_DeviceNColorSpace>(out, file, rm, obj);
        else return gf_SetError(kLoadColorSpace, __FILE__, __LINE__, "Syntax Error: unknown colorspace %s", name);
        return nullptr;
    }

    return gf_SetError(kLoadColorSpace, __FILE__, __LINE__, "Syntax Error: could not parse color space");
}

// ---- Lab ---------------------------------------------------------------------------------------

Gf_Error* Pdf_LabColorSpace::Load(Pdf_File* file, Gf_ObjectR array) {
    gf_LogRes("load Lab\n");
    setFamily(this, "Lab");
    auto resolved = [&](const Gf_ObjectR& o) { return file ? file->resolve(o) : o; };
    Gf_ObjectR dict = array.arraySize() > 1 ? resolved(array.getAt(1)) : Gf_ObjectR();
    auto numbers = [&](const char* key, double* out, int count) {
        Gf_ObjectR a = dict.isType(GF_DICT) ? resolved(dict.getItem(key)) : Gf_ObjectR();
        if (!a.isType(GF_ARRAY) || a.arraySize() < count) return false;
        for (int i = 0; i < count; ++i) {
            Gf_ObjectR v = resolved(a.getAt(static_cast<unsigned>(i)));
            if (!v.isType(GF_NUMERIC) || !std::isfinite(v.toReal())) return false;
            out[i] = v.toReal();
        }
        return true;
    };
    double white[3] = {0.9642, 1, 0.8249};
    double given[3];
    if (numbers("WhitePoint", given, 3) && given[0] > 0 && given[1] > 0 && given[2] > 0)
        std::copy(given, given + 3, white);
    setWhitePoint(white[0], white[1], white[2]);
    double bounds[4];
    if (numbers("Range", bounds, 4)) std::copy(bounds, bounds + 4, range);
    gf_LogRes("}\n");
    return nullptr;
}

// ---- ICCBased ---------------------------------------------------------------------------------

Pdf_ICCBasedColorSpace::~Pdf_ICCBasedColorSpace() {
    if (profile) gf_DropBuffer(profile);
}

Gf_Error* Pdf_ICCBasedColorSpace::Load(Pdf_File* file, Gf_ObjectR ref) {
    gf_LogRes("load ICCBased\n");
    Gf_ObjectR dict = file ? file->resolve(ref) : ref;
    Gf_ObjectR count = dict.isType(GF_DICT) ? dict.getItem("N") : Gf_ObjectR();
    n = gf_ToInt(file ? file->resolve(count) : count);
    setFamily(this, "ICCBased");
    if (n == 1) alternate = gDeviceGray;
    else if (n == 3) alternate = gDeviceRGB;
    else if (n == 4) alternate = gDeviceCMYK;
    // The profile is kept for whoever wants it; no conversion reads it, so a profile that
    // cannot be read does not stop the space.
    if (file && ref.isType(GF_INDIRECT)) {
        Gf_Buffer* data = nullptr;
        if (!file->loadStream(&data, ref.toObjNum(), ref.toGenNum())) profile = data;
        else if (data) gf_DropBuffer(data);
    }
    gf_LogRes("}\n");
    if (n != 1 && n != 3 && n != 4)
        return gf_SetError(kLoadICCBased, __FILE__, __LINE__, "Syntax Error: ICCBased must have 1, 3 or 4 components");
    return nullptr;
}

// ---- Separation and DeviceN ---------------------------------------------------------------------

Gf_Error* Pdf_SeperationColorSpace::Load(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR array) {
    return loadCommon(file, rm, array, kLoadSeparation);
}

Gf_Error* Pdf_DeviceNColorSpace::Load(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR array) {
    Gf_ObjectR attributes = array.getAt(4);  // not used
    (void)attributes;
    return loadCommon(file, rm, array, kLoadDeviceN);
}

Gf_Error* Pdf_SeperationColorSpace::loadCommon(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR array,
                                               const char* who) {
    gf_LogRes("load Separation {\n");
    Gf_ObjectR colorants = array.getAt(1);
    n = colorants.isType(GF_ARRAY) ? colorants.arraySize() : 1;
    gf_LogRes("n = %d\n", n);
    // Every conversion holds a colour in a fixed row of components.
    if (n < 1 || n > kMaxComponents)
        return gf_SetError(who, __FILE__, __LINE__, "RangeCheck: %d colorants (1 to %d allowed)", n, kMaxComponents);

    Gf_ObjectR alt = array.getAt(2);
    if (file) {
        if (Gf_Error* e = file->resolveInPlace(alt)) return e;
    }
    alternate = rm->takeColorSpace(file, alt);
    if (!alternate) return failedNested(who, __LINE__, "Failed to load Color Space");

    // A function object without its required entries throws from the typed reads of the
    // function loader; for a colour space that is simply a missing tint transform.
    bool malformed = false;
    try {
        tintTransform = rm->takeFunction(file, array.getAt(3), "");
    } catch (const Gf_ObjectR::TypeInvalid&) {
        tintTransform.release();
        malformed = true;
    }
    if (!tintTransform) {
        if (malformed) return gf_SetError(who, __FILE__, __LINE__, "Function loading error");
        return failedNested(who, __LINE__, "Function loading error");
    }

    setFamily(this, n == 1 ? "Separation" : "DeviceN");
    gf_LogRes("}\n");
    return nullptr;
}

// ---- Indexed -----------------------------------------------------------------------------------

Pdf_IndexedColorSpace::~Pdf_IndexedColorSpace() { delete[] lookup; }

Gf_Error* Pdf_IndexedColorSpace::Load(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR array) {
    gf_LogRes("load Indexed {\n");
    Gf_ObjectR b = array.getAt(1);
    if (file) {
        if (Gf_Error* e = file->resolveInPlace(b)) return e;
    }
    base = rm->takeColorSpace(file, b);
    if (!base) return failedNested(kLoadIndexed, __LINE__, "Failed to load Color Space");
    const auto* bcs = base.cast<Pdf_ColorSpace>();
    gf_LogRes("base %s\n", bcs->familyName);
    setFamily(this, "Indexed");
    Gf_ObjectR hi = array.getAt(2);
    hival = gf_ToInt(file ? file->resolve(hi) : hi);

    // The table is sized from the file's numbers: an index is one byte of image data, so a
    // table never needs more than 256 entries, and a base has at most kMaxComponents.
    if (hival < 0 || hival > 255)
        return gf_SetError(kLoadIndexed, __FILE__, __LINE__, "RangeCheck: Indexed hival %d out of range", hival);
    if (bcs->n < 1 || bcs->n > kMaxComponents)
        return gf_SetError(kLoadIndexed, __FILE__, __LINE__, "RangeCheck: Indexed base with %d components", bcs->n);
    int length = bcs->n * (hival + 1);
    n = length;
    // Entries the file does not supply read as zero.
    lookup = new (std::nothrow) unsigned char[static_cast<size_t>(length)]();
    if (!lookup) return gf_outOfMemory;

    Gf_ObjectR table = array.getAt(3);
    // A table may also be a string object of its own, reached through a reference.
    if (file && table.isType(GF_INDIRECT)) {
        Gf_ObjectR target = file->resolve(table);
        if (target.isType(GF_STRING)) table = target;
    }
    if (table.isType(GF_STRING)) {
        if (table.toStrLen() == length) {
            gf_LogRes("string lookup\n");
            std::memcpy(lookup, table.toStrBuf(), static_cast<size_t>(length));
        }
    } else if (file && table.isType(GF_INDIRECT)) {
        gf_LogRes("stream lookup\n");
        Gf_Buffer* data = nullptr;
        if (Gf_Error* e = file->loadStream(&data, table.toObjNum(), table.toGenNum())) {
            if (data) gf_DropBuffer(data);
            return e;
        }
        Gf_BufferRef held(data);
        size_t have = static_cast<size_t>(data->wp - data->base);
        std::memcpy(lookup, data->base, std::min(have, static_cast<size_t>(length)));
    }
    gf_LogRes("}\n");
    return nullptr;
}

// ---- the resource manager's take ------------------------------------------------------------------

Pdf_ResourceR Pdf_ResourceManager::takeColorSpace(Pdf_File* file, const Gf_ObjectR& obj) {
    Pdf_ResourceR hit = findResource(obj).asColorSpace();
    if (hit) return hit;

    // A space whose base or alternate leads back to itself gets the guard's error here.
    if (enterTake(obj, kTake)) return Pdf_ResourceR();
    Pdf_ResourceR out;
    Gf_Error* e;
    try {
        e = Pdf_ColorSpace::LoadColorSpace(out, file, this, obj);
    } catch (...) {
        leaveTake(obj);
        throw;
    }
    leaveTake(obj);

    if (e) {
        gf_ChainError(e, kTake, __FILE__, __LINE__, "getColorSpace failed.");
        return Pdf_ResourceR();
    }
    if (!out) {
        std::string what;
        if (obj.isType(GF_NAME)) {
            what = obj.toName();
        } else if (obj.isType(GF_ARRAY)) {
            what = "Array";
        } else if (obj.isType(GF_INDIRECT)) {
            what = "Ind-";
            Gf_ObjectR target = file ? file->resolve(obj) : Gf_ObjectR();
            if (target.isType(GF_NAME)) what += target.toName();
            else if (target.isType(GF_ARRAY)) what += gf_ToName(target.getAt(0));
        } else {
            what = "ObjectType " + std::to_string(obj.type());
        }
        if (what.size() > 511) what.resize(511);
        gf_SetError(kTake, __FILE__, __LINE__, "Null ColorSpace is loaded for (%s).", what.c_str());
        return Pdf_ResourceR();
    }
    storeResource(obj, out);
    return out;
}
