/*
 * Caches a file's resources in three maps chosen by the key's kind (references by number and
 * generation, names by text, other objects by address), plus one map of identity CMaps. take joins
 * lookup, a guard and storing: the guard is a set of guardKey strings and a depth count, which
 * enterTake and leaveTake keep in step. clear and releaseUnheld empty the maps so that resource
 * destructors run while the maps are consistent.
 */
#include "resources/resource.h"

#include <cstdio>
#include <cstring>
#include <vector>

Pdf_Resource::~Pdf_Resource() = default;

void Pdf_Resource::setName(const char* text) {
    // A null text gives an empty name, and a longer one is cut to 15 characters plus the
    // terminator.
    std::snprintf(name, sizeof name, "%s", text ? text : "");
}

namespace {
std::pair<int32_t, int32_t> refKey(const Gf_ObjectR& ref) {
    // Callers pass only indirect references, because each of them tests the type before calling.
    auto* ind = static_cast<Gf_Indirect*>(ref.get());
    return {ind->objNum, ind->genNum};
}
}  // namespace

Pdf_ResourceManager::~Pdf_ResourceManager() { clear(); }

Pdf_ResourceR Pdf_ResourceManager::findResource(const Gf_ObjectR& key) const {
    if (key.isType(GF_INDIRECT)) return findByRef(key);
    if (key.isType(GF_NAME)) return findByName(key.toName());
    // This finds only the very same key object, so an equal object elsewhere misses.
    auto it = byAddress_.find(key.get());
    return it == byAddress_.end() ? Pdf_ResourceR() : it->second.res;
}

void Pdf_ResourceManager::storeResource(const Gf_ObjectR& key, const Pdf_ResourceR& res) {
    if (key.isType(GF_INDIRECT)) {
        storeByRef(key, res);
    } else if (key.isType(GF_NAME)) {
        storeByName(key.toName(), res);
    } else {
        AddressEntry& e = byAddress_[key.get()];
        e.key = key;
        e.res = res;
    }
}

Pdf_ResourceR Pdf_ResourceManager::findByRef(const Gf_ObjectR& ref) const {
    if (!ref.isType(GF_INDIRECT)) return Pdf_ResourceR();
    auto it = byRef_.find(refKey(ref));
    return it == byRef_.end() ? Pdf_ResourceR() : it->second;
}

void Pdf_ResourceManager::storeByRef(const Gf_ObjectR& ref, const Pdf_ResourceR& res) {
    if (!ref.isType(GF_INDIRECT)) return;
    byRef_[refKey(ref)] = res;
}

Pdf_ResourceR Pdf_ResourceManager::findByName(const char* name) const {
    auto it = byName_.find(name ? name : "");
    return it == byName_.end() ? Pdf_ResourceR() : it->second;
}

void Pdf_ResourceManager::storeByName(const char* name, const Pdf_ResourceR& res) {
    byName_[name ? name : ""] = res;
}

Pdf_ResourceR Pdf_ResourceManager::findIdentityCMap(int wmode, int bytesPerCode) const {
    auto it = identityCMaps_.find({wmode, bytesPerCode});
    return it == identityCMaps_.end() ? Pdf_ResourceR() : it->second;
}

void Pdf_ResourceManager::storeIdentityCMap(int wmode, int bytesPerCode, const Pdf_ResourceR& res) {
    identityCMaps_[{wmode, bytesPerCode}] = res;
}

void Pdf_ResourceManager::removeResource(const Gf_ObjectR& ref) {
    if (!ref.isType(GF_INDIRECT)) return;
    auto it = byRef_.find(refKey(ref));
    if (it == byRef_.end()) return;
    // Take the handle out before releasing it: a resource's destructor may reach the cache.
    Pdf_ResourceR dying = it->second;
    byRef_.erase(it);
}

void Pdf_ResourceManager::clear() {
    identityCMaps_.clear();
    // Resources cached by reference may hold others of the same map: release them while the
    // map is still whole, then empty it.
    for (auto& kv : byRef_) kv.second.release();
    byRef_.clear();
    byAddress_.clear();
    byName_.clear();
}

size_t Pdf_ResourceManager::releaseUnheld(IsWanted isKind) {
    // Only the by-reference and by-address maps are scanned. A count of 1 means that map's handle
    // is the only holder, so a resource also stored under a name has a count of at least 2 and
    // stays.
    auto onlyCached = [isKind](const Pdf_ResourceR& r) { return r && r->refCount == 1 && isKind(r.get()); };
    size_t dropped = 0;
    // A resource dropped here may have been the last other holder of one seen before it (an
    // image and its soft mask): go round again until a pass drops nothing.
    for (;;) {
        // Taken out of the maps first and released after: a destructor may reach the cache.
        std::vector<Pdf_ResourceR> dying;
        for (auto it = byRef_.begin(); it != byRef_.end();) {
            if (onlyCached(it->second)) {
                dying.push_back(it->second);
                it = byRef_.erase(it);
            } else {
                ++it;
            }
        }
        std::vector<AddressEntry> dyingByAddress;
        for (auto it = byAddress_.begin(); it != byAddress_.end();) {
            if (onlyCached(it->second.res)) {
                dyingByAddress.push_back(it->second);
                it = byAddress_.erase(it);
            } else {
                ++it;
            }
        }
        // The dying handles are released when this pass's vectors go out of scope. For example,
        // take an image whose soft mask is held only by the cache and the image: pass one drops
        // the image, whose release brings the mask's count to 1; pass two drops the mask; pass
        // three drops nothing and returns 2.
        if (dying.empty() && dyingByAddress.empty()) return dropped;
        dropped += dying.size() + dyingByAddress.size();
    }
}

std::string Pdf_ResourceManager::guardKey(const Gf_ObjectR& key) {
    char text[64];
    if (key.isType(GF_INDIRECT)) {
        // The prefixes keep keys of different kinds apart, so reference 12 0 gives "R12 0" and the
        // name Im1 gives "NIm1".
        std::snprintf(text, sizeof text, "R%d %d", key.toObjNum(), key.toGenNum());
        return text;
    }
    if (key.isType(GF_NAME)) return std::string("N") + key.toName();
    std::snprintf(text, sizeof text, "A%p", static_cast<const void*>(key.get()));
    return text;
}

bool Pdf_ResourceManager::isLoading(const Gf_ObjectR& key) const { return loading_.count(guardKey(key)) != 0; }

Gf_Error* Pdf_ResourceManager::enterTake(const Gf_ObjectR& key, const char* who) {
    std::string k = guardKey(key);
    // Both checks come before the insert, so a refused take marks nothing and leaves the depth
    // unchanged.
    if (loading_.count(k)) {
        if (key.isType(GF_INDIRECT))
            return gf_SetError(who, __FILE__, __LINE__, "Syntax Error: resource refers to itself (%d %d R)",
                               key.toObjNum(), key.toGenNum());
        return gf_SetError(who, __FILE__, __LINE__, "Syntax Error: resource refers to itself");
    }
    if (depth_ >= kMaxTakeDepth)
        return gf_SetError(who, __FILE__, __LINE__, "Syntax Error: resources nested too deeply");
    loading_.insert(std::move(k));
    depth_++;
    return nullptr;
}

void Pdf_ResourceManager::leaveTake(const Gf_ObjectR& key) {
    // The depth falls only when the key was marked, so leaving a key that was never entered
    // changes nothing.
    if (loading_.erase(guardKey(key))) depth_--;
}

Pdf_ResourceR Pdf_ResourceManager::take(const Gf_ObjectR& key, IsWanted isWanted, const Loader& load,
                                        const char* who) {
    Pdf_ResourceR hit = findResource(key);
    // A cached resource of another kind falls through and is replaced by the store below.
    if (hit && isWanted(hit.get())) return hit;

    // This returns before Leave exists, so a refused nested take does not unmark the outer load of
    // the same key.
    if (enterTake(key, who)) return Pdf_ResourceR();
    // A loader may throw (a typed access on a malformed object): the key must not stay marked.
    struct Leave {
        Pdf_ResourceManager* m;
        const Gf_ObjectR& k;
        ~Leave() { m->leaveTake(k); }
    };
    Pdf_ResourceR fresh;
    Gf_Error* e;
    {
        // The block ends before the store, so the key is unmarked whether load returns or throws,
        // and before storeResource runs.
        Leave leave{this, key};
        e = load(fresh);
    }
    // A failed or empty load stores nothing, and the half-built resource is released along with
    // fresh.
    if (e || !fresh) return Pdf_ResourceR();
    storeResource(key, fresh);
    return fresh;
}
