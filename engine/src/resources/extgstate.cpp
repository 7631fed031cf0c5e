/*
 * Loads ExtGState dictionaries through the resource manager's cache. takeExtGState creates a
 * Pdf_ExtGState, puts it in the handle and calls Load. Load resets the state-wide fields, then
 * walks every dictionary entry, recording its key bit and parsing the entries it knows. Fonts and
 * soft-mask groups are fetched through the same manager's takeFont and takeXObject. A malformed
 * dash, font or soft-mask entry ends the load with an error; other entries are read leniently.
 */
#include "resources/extgstate.h"

#include <cstring>

#include "file/file.h"

namespace {

const char* const kLoad = "Pdf_ExtGState::Load";

bool isExtGState(const Pdf_Resource* r) { return dynamic_cast<const Pdf_ExtGState*>(r) != nullptr; }

// NaN counts as below the range: alphas feed the renderer's 0..255 conversion.
double clampUnit(double v) {
    if (!(v >= 0)) return 0;
    return v > 1 ? 1 : v;
}

}  // namespace

Pdf_ResourceR Pdf_ResourceR::asExtGState() const { return as<Pdf_ExtGState>(); }

Pdf_ResourceR Pdf_ResourceManager::takeExtGState(Pdf_File* file, const Gf_ObjectR& obj, const char* name) {
    return take(
        obj, isExtGState,
        [&](Pdf_ResourceR& out) -> Gf_Error* {
            // The handle takes the object before Load runs, so the object is held by out even when
            // Load fails.
            auto* g = new Pdf_ExtGState();
            out = Pdf_ResourceR(g);
            Gf_Error* e = g->Load(file, this, obj, name);
            if (e && e != gf_GetError()) gf_CopyError(0, "", e);
            return e;
        },
        "Pdf_ResourceManager::takeExtGState");
}

// A key's bit is its position in kKeys: D is at index 4, so it gives 16.
uint32_t Pdf_ExtGState::keyBit(const char* key) {
    static const char* const kKeys[] = {"LW",  "LC",   "LJ", "ML", "D",  "RI", "OP",    "op", "OPM", "Font",
                                        "BG",  "BG2",  "UCR", "UCR2", "TR", "TR2", "HT", "FL", "SM", "SA",
                                        "BM",  "SMask", "CA", "ca", "AIS", "TK", "UseBlackPtComp", "HTO"};
    // The 28 keys take bits 0 to 27.
    static_assert(sizeof kKeys / sizeof kKeys[0] <= 32, "one bit per key");
    for (size_t i = 0; i < sizeof kKeys / sizeof kKeys[0]; ++i)
        if (!std::strcmp(key, kKeys[i])) return uint32_t{1} << i;
    return 0;
}

// The font and soft-mask handles and the dash values release themselves.
Pdf_ExtGState::~Pdf_ExtGState() = default;

Gf_Error* Pdf_ExtGState::Load(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR obj, const char* name) {
    gf_LogRes("load extgstate %d %d {\n", gf_ToObjNum(obj), gf_ToGenNum(obj));
    Gf_ObjectR dict = file->resolve(obj);
    setName(name);

    // Presence flags and the state-wide fields are reset so that a repeated Load starts clean. The
    // valued fields such as lineWidth keep their old numbers and count only where has marks them.
    std::memset(has, 0, sizeof has);
    strokeOverprint = false;
    fillOverprint = false;
    overprintMode = 0;
    blendMode = 0;
    softMask.release();
    softMaskType = 1;
    keys = 0;

    const int count = dict.dictSize();
    for (int i = 0; i < count; ++i) {
        Gf_ObjectR keyObj = dict.keyAt(i);  // keys are made on demand: hold it while its text is used
        const char* key = keyObj.toName();
        Gf_ObjectR val = file->resolve(dict.valueAt(i));
        // Every key is recorded, including the ones this loop does not parse.
        keys |= keyBit(key);
        if (!std::strcmp(key, "LW")) {
            lineWidth = val.toReal();
            has[HasLineWidth] = 1;
        } else if (!std::strcmp(key, "LC")) {
            lineCap = val.toInt();
            has[HasLineCap] = 1;
        } else if (!std::strcmp(key, "LJ")) {
            lineJoin = val.toInt();
            has[HasLineJoin] = 1;
        } else if (!std::strcmp(key, "ML")) {
            miterLimit = val.toReal();
            has[HasMiterLimit] = 1;
        } else if (!std::strcmp(key, "OPM")) {
            // OPM, like OP and op, has no presence flag; when absent it stays at the reset value
            // of 0.
            overprintMode = val.toInt();
        } else if (!std::strcmp(key, "D")) {
            // A malformed D aborts the whole load, keeping whatever entries came earlier in the
            // dictionary.
            if (!val.isType(GF_ARRAY) || val.arraySize() != 2)
                return gf_SetError(kLoad, __FILE__, __LINE__, "Syntax Error: in ExtGState/D");
            Gf_ObjectR lengths = file->resolve(val.getAt(0));
            int n = lengths.arraySize();
            if (n > kMaxDash) n = kMaxDash;
            double lens[kMaxDash];
            for (int k = 0; k < n; ++k) lens[k] = file->resolve(lengths.getAt(static_cast<unsigned>(k))).toReal();
            dash.set(lens, n, file->resolve(val.getAt(1)).toReal());
            has[HasDash] = 1;
        } else if (!std::strcmp(key, "Font")) {
            if (!val.isType(GF_ARRAY) || val.arraySize() != 2)
                return gf_SetError(kLoad, __FILE__, __LINE__, "Syntax Error: in ExtGState/Font");
            // The font must be an indirect reference, which also serves as the cache key; a direct
            // dictionary fails as a missing font.
            Gf_ObjectR ref = val.getAt(0).asIndirect();
            font = ref ? rm->takeFont(file, file->resolve(ref), ref, 1) : Pdf_ResourceR();
            if (!font) return gf_SetError(kLoad, __FILE__, __LINE__, "Syntax Error: Missing font resource");
            fontSize = file->resolve(val.getAt(1)).toReal();
            has[HasFont] = 1;
        } else if (!std::strcmp(key, "CA")) {
            strokeAlpha = clampUnit(val.toReal());
            has[HasStrokeAlpha] = 1;
        } else if (!std::strcmp(key, "ca")) {
            fillAlpha = clampUnit(val.toReal());
            has[HasFillAlpha] = 1;
        } else if (!std::strcmp(key, "OP")) {
            strokeOverprint = val.toBool();
        } else if (!std::strcmp(key, "op")) {
            fillOverprint = val.toBool();
        } else if (!std::strcmp(key, "BM")) {
            // Only multiply is drawn differently; arrays of modes and the others draw normally.
            if (val.isType(GF_NAME) && !std::strcmp(val.toName(), "Multiply")) blendMode = 5;
        } else if (!std::strcmp(key, "SMask")) {
            if (val.isType(GF_DICT)) {
                Gf_ObjectR group = val.getItem("G");
                // G must be an indirect reference to the group; anything else fails the load.
                softMask = group.isType(GF_INDIRECT) ? rm->takeXObject(file, group, "") : Pdf_ResourceR();
                if (!softMask) return gf_SetError(kLoad, __FILE__, __LINE__, "Load xobject for SMask failed.");
                Gf_ObjectR s = file->resolve(val.getItem("S"));
                if (s.isType(GF_NAME)) {
                    // An unknown or absent S keeps softMaskType at its reset value, luminosity.
                    if (!std::strcmp(s.toName(), "Alpha")) softMaskType = 0;
                    else if (!std::strcmp(s.toName(), "Luminosity")) softMaskType = 1;
                }
            } else {
                // A non-dictionary value such as the name None clears any mask.
                softMask.release();
            }
        }
    }
    gf_LogRes("}\n");
    return nullptr;
}
