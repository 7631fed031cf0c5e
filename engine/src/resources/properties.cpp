#include "resources/properties.h"

#include <cstring>

#include "file/file.h"

namespace {

const char* const kLoad = "Pdf_Properties::load";
const char* const kReadOcgDict = "Pdf_Properties::readOcgDict";
const char* const kLoadOcg = "Pdf_Properties::loadOcg";

bool isProperties(const Pdf_Resource* r) { return dynamic_cast<const Pdf_Properties*>(r) != nullptr; }

}  // namespace

Pdf_ResourceR Pdf_ResourceR::asProperties() const { return as<Pdf_Properties>(); }

Pdf_ResourceR Pdf_ResourceManager::takeProperties(Pdf_File* file, const Gf_ObjectR& obj, const char* name) {
    return take(
        obj, isProperties,
        [&](Pdf_ResourceR& out) -> Gf_Error* {
            auto* p = new Pdf_Properties();
            out = Pdf_ResourceR(p);
            Gf_Error* e = p->load(file, this, obj, name);
            if (e && e != gf_GetError()) gf_CopyError(0, "", e);
            return e;
        },
        "Pdf_ResourceManager::takeProperties");
}

Pdf_Properties::~Pdf_Properties() = default;

Gf_Error* Pdf_Properties::load(Pdf_File* file, Pdf_ResourceManager*, Gf_ObjectR obj, const char* name) {
    gf_LogRes("load properties %d %d {\n", gf_ToObjNum(obj), gf_ToGenNum(obj));
    Gf_ObjectR dict = file->resolve(obj);
    setName(name);

    // Keys are visited in their sorted order, so a membership dictionary's OCGs is met before
    // its Type and decides.
    const int count = dict.dictSize();
    for (int i = 0; i < count; ++i) {
        Gf_ObjectR keyObj = dict.keyAt(i);  // keys are made on demand: hold it while its text is used
        const char* key = keyObj.toName();
        Gf_ObjectR raw = dict.valueAt(i);
        if (!std::strcmp(key, "OCGs")) {
            ocgs = raw;
            if (!raw || raw.isNullObject())
                return gf_SetError(kLoad, __FILE__, __LINE__, "Syntax Error: Missing OCProperties Resource");
            Gf_ObjectR val = file->resolve(raw);
            if (val.isType(GF_ARRAY)) {
                Gf_ObjectR first = val.arraySize() > 0 ? file->resolve(val.getAt(0)) : Gf_ObjectR();
                if (!first.isType(GF_DICT))
                    return gf_SetError(kLoad, __FILE__, __LINE__, "Syntax Error: Missing OCProperties Resource");
                Gf_Error* e = readOcgDict(file, first);
                gf_LogRes("}\n");
                return e;
            }
            if (val.isType(GF_DICT)) {
                Gf_Error* e = readOcgDict(file, val);
                gf_LogRes("}\n");
                return e;
            }
        } else if (!std::strcmp(key, "Type")) {
            const char* type = file->resolve(raw).toName();
            if (!std::strcmp(type, "OCG")) {
                Gf_Error* e = loadOcg(file, dict, obj);
                gf_LogRes("}\n");
                return e;
            }
            if (std::strcmp(type, "OCMD") != 0)
                return gf_SetError(kLoad, __FILE__, __LINE__, "Syntax Error: Missing OCProperties Resource");
        }
    }
    view = print = exportFlag = 1;
    gf_LogRes("}\n");
    return nullptr;
}

Gf_Error* Pdf_Properties::readOcgDict(Pdf_File* file, Gf_ObjectR group) {
    Gf_ObjectR usage = file->resolve(group.getItem("Usage"));
    if (!usage.isType(GF_DICT))
        return gf_SetError(kReadOcgDict, __FILE__, __LINE__, "Syntax Error: Not Watermark OCProperties Resource");
    struct Category {
        const char* key;
        const char* stateKey;
        Gf_ObjectR* handle;
        unsigned char* flag;
    };
    const Category categories[] = {{"View", "ViewState", &viewUsage, &view},
                                   {"Print", "PrintState", &printUsage, &print},
                                   {"Export", "ExportState", &exportUsage, &exportFlag}};
    for (const Category& c : categories) {
        Gf_ObjectR entry = usage.getItem(c.key);
        if (!entry) continue;
        *c.handle = entry;
        Gf_ObjectR dict = file->resolve(entry);
        if (!dict.isType(GF_DICT)) continue;
        Gf_ObjectR state = dict.getItem(c.stateKey);
        if (!state) continue;
        if (!std::strcmp(file->resolve(state).toName(), "OFF")) *c.flag = 0;
    }
    return nullptr;
}

Gf_Error* Pdf_Properties::loadOcg(Pdf_File* file, Gf_ObjectR, Gf_ObjectR groupRef) {
    Gf_ObjectR trailer = file->getTrailer();
    Gf_ObjectR root = trailer.isType(GF_DICT) ? file->resolve(trailer.getItem("Root")) : Gf_ObjectR();
    if (!root.isType(GF_DICT)) return gf_SetError(kLoadOcg, __FILE__, __LINE__, "Root not found.");
    Gf_ObjectR props = root.getItem("OCProperties");
    if (!props) return gf_SetError(kLoadOcg, __FILE__, __LINE__, "OCProperties not found.");
    props = file->resolve(props);
    if (!props.isType(GF_DICT)) return gf_SetError(kLoadOcg, __FILE__, __LINE__, "OCProperties Dict not found.");

    bool off = false;
    Gf_ObjectR config = file->resolve(props.getItem("D"));
    Gf_ObjectR offList = config.isType(GF_DICT) ? file->resolve(config.getItem("OFF")) : Gf_ObjectR();
    if (offList.isType(GF_ARRAY) && groupRef.isType(GF_INDIRECT)) {
        const int n = offList.arraySize();
        for (int i = 0; i < n && !off; ++i) {
            Gf_ObjectR item = offList.getAt(static_cast<unsigned>(i));
            off = item.isType(GF_INDIRECT) && item.toObjNum() == groupRef.toObjNum();
        }
    }
    view = print = exportFlag = off ? 0 : 1;
    return nullptr;
}
