#include "resources/properties.h"

#include <cstring>
#include <vector>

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
            if (val.isType(GF_ARRAY) || val.isType(GF_DICT)) {
                Gf_Error* e = readMembership(file, dict, raw);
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

namespace {

// Where a file's optional-content configuration is, or which step of the way to it fails.
enum class Config { Found, NoRoot, NoProperties, NotDict };

// The default configuration's OFF list (null when it has none).
Config defaultOffList(Pdf_File* file, Gf_ObjectR& out) {
    out.release();
    Gf_ObjectR trailer = file->getTrailer();
    Gf_ObjectR root = trailer.isType(GF_DICT) ? file->resolve(trailer.getItem("Root")) : Gf_ObjectR();
    if (!root.isType(GF_DICT)) return Config::NoRoot;
    Gf_ObjectR props = root.getItem("OCProperties");
    if (!props) return Config::NoProperties;
    props = file->resolve(props);
    if (!props.isType(GF_DICT)) return Config::NotDict;
    Gf_ObjectR config = file->resolve(props.getItem("D"));
    Gf_ObjectR offList = config.isType(GF_DICT) ? file->resolve(config.getItem("OFF")) : Gf_ObjectR();
    if (offList.isType(GF_ARRAY)) out = offList;
    return Config::Found;
}

// A group is off when the OFF list names its object.
bool listedOff(const Gf_ObjectR& offList, const Gf_ObjectR& groupRef) {
    if (!offList.isType(GF_ARRAY) || !groupRef.isType(GF_INDIRECT)) return false;
    const int n = offList.arraySize();
    for (int i = 0; i < n; ++i) {
        Gf_ObjectR item = offList.getAt(static_cast<unsigned>(i));
        if (item.isType(GF_INDIRECT) && item.toObjNum() == groupRef.toObjNum()) return true;
    }
    return false;
}

}  // namespace

Gf_Error* Pdf_Properties::loadOcg(Pdf_File* file, Gf_ObjectR, Gf_ObjectR groupRef) {
    Gf_ObjectR offList;
    switch (defaultOffList(file, offList)) {
    case Config::NoRoot: return gf_SetError(kLoadOcg, __FILE__, __LINE__, "Root not found.");
    case Config::NoProperties: return gf_SetError(kLoadOcg, __FILE__, __LINE__, "OCProperties not found.");
    case Config::NotDict: return gf_SetError(kLoadOcg, __FILE__, __LINE__, "OCProperties Dict not found.");
    case Config::Found: break;
    }
    view = print = exportFlag = listedOff(offList, groupRef) ? 0 : 1;
    return nullptr;
}

Gf_Error* Pdf_Properties::readMembership(Pdf_File* file, Gf_ObjectR membership, Gf_ObjectR groups) {
    // One group, or an array of them whose first one must be there.
    std::vector<Gf_ObjectR> refs;
    Gf_ObjectR list = file->resolve(groups);
    if (list.isType(GF_ARRAY)) {
        const int n = list.arraySize();
        for (int i = 0; i < n; ++i) refs.push_back(list.getAt(static_cast<unsigned>(i)));
    } else {
        refs.push_back(groups);
    }
    Gf_ObjectR first = refs.empty() ? Gf_ObjectR() : file->resolve(refs.front());
    if (!first.isType(GF_DICT))
        return gf_SetError(kLoad, __FILE__, __LINE__, "Syntax Error: Missing OCProperties Resource");
    // The first group's usage, when it states one, can only hide more.
    if (first.getItem("Usage"))
        if (Gf_Error* e = readOcgDict(file, first)) return e;

    // Each group is on or off as a group named alone is; the policy joins them. A file
    // without a configuration turns no group off.
    Gf_ObjectR offList;
    defaultOffList(file, offList);
    int on = 0, off = 0;
    for (const Gf_ObjectR& ref : refs) {
        if (!file->resolve(ref).isType(GF_DICT)) continue;  // no group: it has no say
        if (listedOff(offList, ref)) ++off;
        else ++on;
    }
    Gf_ObjectR policy = file->resolve(membership.getItem("P"));
    const char* p = policy.isType(GF_NAME) ? policy.toName() : "AnyOn";
    bool visible;
    if (!std::strcmp(p, "AllOn")) visible = off == 0;
    else if (!std::strcmp(p, "AnyOff")) visible = off > 0;
    else if (!std::strcmp(p, "AllOff")) visible = on == 0;
    else visible = on > 0;
    if (!visible) view = print = exportFlag = 0;
    return nullptr;
}
