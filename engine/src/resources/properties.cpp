#include "resources/properties.h"

#include <cstring>
#include <vector>

#include "file/file.h"

namespace {

const char* const kLoad = "Pdf_Properties::load";
const char* const kReadOcgDict = "Pdf_Properties::readOcgDict";
const char* const kLoadOcg = "Pdf_Properties::loadOcg";

bool isProperties(const Pdf_Resource* r) { return dynamic_cast<const Pdf_Properties*>(r) != nullptr; }

// Where a file's optional-content configuration is, or which step of the way to it fails.
enum class Config { Found, NoRoot, NoProperties, NotDict };

// Whether an array (of the configuration, resolved) holds a reference to the object num. The
// lists are scanned for each group rather than indexed: a group's properties are loaded once
// and then kept by the resource manager.
bool names(const Gf_ObjectR& list, int num) {
    if (!list.isType(GF_ARRAY)) return false;
    const int n = list.arraySize();
    for (int i = 0; i < n; ++i) {
        Gf_ObjectR item = list.getAt(static_cast<unsigned>(i));
        if (item.isType(GF_INDIRECT) && item.toObjNum() == num) return true;
    }
    return false;
}

// The states the default configuration gives the groups: its BaseState (ON when absent;
// Unchanged, which has nothing to keep here, is ON too) for every group the catalog lists,
// then its ON array turns groups on and its OFF array off, OFF deciding a group in both. A
// group the catalog does not list has no base state and is on unless OFF names it.
struct GroupStates {
    bool baseOff = false;
    Gf_ObjectR listed, on, off;

    bool visible(const Gf_ObjectR& groupRef) const {
        if (!groupRef.isType(GF_INDIRECT)) return true;
        const int num = groupRef.toObjNum();
        if (names(off, num)) return false;
        return !baseOff || names(on, num) || !names(listed, num);
    }
};

Config defaultStates(Pdf_File* file, GroupStates& out) {
    out = GroupStates();
    Gf_ObjectR trailer = file->getTrailer();
    Gf_ObjectR root = trailer.isType(GF_DICT) ? file->resolve(trailer.getItem("Root")) : Gf_ObjectR();
    if (!root.isType(GF_DICT)) return Config::NoRoot;
    Gf_ObjectR props = root.getItem("OCProperties");
    if (!props) return Config::NoProperties;
    props = file->resolve(props);
    if (!props.isType(GF_DICT)) return Config::NotDict;
    Gf_ObjectR config = file->resolve(props.getItem("D"));
    if (!config.isType(GF_DICT)) return Config::Found;
    Gf_ObjectR base = file->resolve(config.getItem("BaseState"));
    out.baseOff = base.isType(GF_NAME) && !std::strcmp(base.toName(), "OFF");
    if (out.baseOff) {
        out.listed = file->resolve(props.getItem("OCGs"));
        out.on = file->resolve(config.getItem("ON"));
    }
    out.off = file->resolve(config.getItem("OFF"));
    return Config::Found;
}

// A visibility expression: a group, or an array of /And, /Or or /Not and its operands (groups
// or further expressions). What cannot be read shows the content. Depth and the count of
// operands visited are bounded, so that expressions which name themselves, or share parts
// many times over, end.
class VisibilityExpression {
public:
    VisibilityExpression(Pdf_File* file, const GroupStates& states) : file_(file), states_(states) {}

    bool evaluate(const Gf_ObjectR& expr, int depth = 0) {
        if (depth > kMaxDepth || ++visited_ > kMaxVisited) return true;
        Gf_ObjectR value = file_->resolve(expr);
        if (value.isType(GF_DICT)) return states_.visible(expr);
        if (!value.isType(GF_ARRAY) || value.arraySize() < 1) return true;
        Gf_ObjectR op = file_->resolve(value.getAt(0));
        if (!op.isType(GF_NAME)) return true;
        const char* name = op.toName();
        const int n = value.arraySize();
        if (!std::strcmp(name, "Not")) return n == 2 ? !evaluate(value.getAt(1), depth + 1) : true;
        const bool isAnd = !std::strcmp(name, "And");
        if (!isAnd && std::strcmp(name, "Or") != 0) return true;
        bool result = isAnd;
        for (int i = 1; i < n && result == isAnd; ++i) result = evaluate(value.getAt(static_cast<unsigned>(i)), depth + 1);
        return result;
    }

private:
    static constexpr int kMaxDepth = 50;
    static constexpr int kMaxVisited = 1000;
    Pdf_File* file_;
    const GroupStates& states_;
    int visited_ = 0;
};

// The visibility a membership dictionary's VE gives, when it has one that is an array.
bool readExpression(Pdf_File* file, const Gf_ObjectR& membership, const GroupStates& states, bool* visible) {
    Gf_ObjectR ve = membership.isType(GF_DICT) ? membership.getItem("VE") : Gf_ObjectR();
    if (!file->resolve(ve).isType(GF_ARRAY)) return false;
    *visible = VisibilityExpression(file, states).evaluate(ve);
    return true;
}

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
            // A membership given by its expression alone.
            GroupStates states;
            defaultStates(file, states);
            bool visible = true;
            if (readExpression(file, dict, states, &visible)) {
                view = print = exportFlag = visible ? 1 : 0;
                gf_LogRes("}\n");
                return nullptr;
            }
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
    GroupStates states;
    switch (defaultStates(file, states)) {
    case Config::NoRoot: return gf_SetError(kLoadOcg, __FILE__, __LINE__, "Root not found.");
    case Config::NoProperties: return gf_SetError(kLoadOcg, __FILE__, __LINE__, "OCProperties not found.");
    case Config::NotDict: return gf_SetError(kLoadOcg, __FILE__, __LINE__, "OCProperties Dict not found.");
    case Config::Found: break;
    }
    view = print = exportFlag = states.visible(groupRef) ? 1 : 0;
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
    // Each group is on or off as a group named alone is; a visibility expression, where there
    // is one, decides, else the policy joins them. A file without a configuration turns no
    // group off.
    GroupStates states;
    defaultStates(file, states);
    bool visible = true;
    const bool byExpression = readExpression(file, membership, states, &visible);
    Gf_ObjectR first = refs.empty() ? Gf_ObjectR() : file->resolve(refs.front());
    if (!first.isType(GF_DICT)) {
        if (!byExpression)
            return gf_SetError(kLoad, __FILE__, __LINE__, "Syntax Error: Missing OCProperties Resource");
    } else if (first.getItem("Usage")) {
        // The first group's usage, when it states one, can only hide more.
        if (Gf_Error* e = readOcgDict(file, first)) return e;
    }
    if (!byExpression) {
        int on = 0, off = 0;
        for (const Gf_ObjectR& ref : refs) {
            if (!file->resolve(ref).isType(GF_DICT)) continue;  // no group: it has no say
            if (states.visible(ref)) ++on;
            else ++off;
        }
        Gf_ObjectR policy = file->resolve(membership.getItem("P"));
        const char* p = policy.isType(GF_NAME) ? policy.toName() : "AnyOn";
        if (!std::strcmp(p, "AllOn")) visible = off == 0;
        else if (!std::strcmp(p, "AnyOff")) visible = off > 0;
        else if (!std::strcmp(p, "AllOff")) visible = on == 0;
        else visible = on > 0;
    }
    if (!visible) view = print = exportFlag = 0;
    return nullptr;
}
