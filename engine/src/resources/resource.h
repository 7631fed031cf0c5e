// Resources built from a file's objects (fonts, colour spaces, images, ...), the counted handle
// that holds them, and the per-file cache through which every resource is taken.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "base/error.h"
#include "objects/object.h"

class Pdf_File;
class Pdf_ResourceManager;

// The common base of every resource kind. Only Pdf_ResourceR moves the count.
class Pdf_Resource {
public:
    Pdf_Resource() { name[0] = 0; }
    virtual ~Pdf_Resource();
    Pdf_Resource(const Pdf_Resource&) = delete;
    Pdf_Resource& operator=(const Pdf_Resource&) = delete;

    // Copies a resource name, cut to the field.
    void setName(const char* text);

    int32_t refCount = 0;
    char name[16];
};

class Pdf_ResourceR {
public:
    Pdf_ResourceR() = default;
    Pdf_ResourceR(Pdf_Resource* r) : p_(r) {  // NOLINT: wrapping a new resource is the normal use
        if (p_) p_->refCount++;
    }
    Pdf_ResourceR(const Pdf_ResourceR& o) : p_(o.p_) {
        if (p_) p_->refCount++;
    }
    Pdf_ResourceR& operator=(const Pdf_ResourceR& o) {
        if (this == &o) return *this;
        // Count the new one first: both handles may point at the same resource.
        Pdf_Resource* n = o.p_;
        if (n) n->refCount++;
        release();
        p_ = n;
        return *this;
    }
    ~Pdf_ResourceR() { release(); }

    void release() {
        if (p_ && --p_->refCount <= 0) delete p_;
        p_ = nullptr;
    }

    Pdf_Resource* get() const { return p_; }
    Pdf_Resource* operator->() const { return p_; }
    bool isNull() const { return p_ == nullptr; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const Pdf_ResourceR& o) const { return p_ == o.p_; }
    bool operator!=(const Pdf_ResourceR& o) const { return p_ != o.p_; }

    // A handle to the same resource when it is a T (or derives from it), else a null handle.
    template <class T>
    Pdf_ResourceR as() const {
        return dynamic_cast<T*>(p_) ? *this : Pdf_ResourceR();
    }
    template <class T>
    T* cast() const {
        return dynamic_cast<T*>(p_);
    }

    // Downcasts by kind. Each is defined next to its resource class, so a kind that is not
    // built into the engine yet cannot be asked for.
    Pdf_ResourceR asCMap() const;
    Pdf_ResourceR asColorSpace() const;
    Pdf_ResourceR asFont() const;
    Pdf_ResourceR asFunction() const;
    Pdf_ResourceR asExtGState() const;
    Pdf_ResourceR asImage() const;
    Pdf_ResourceR asPattern() const;
    Pdf_ResourceR asShade() const;
    Pdf_ResourceR asXObject() const;
    Pdf_ResourceR asProperties() const;
    Pdf_ResourceR asIndexedColorSpace() const;

private:
    Pdf_Resource* p_ = nullptr;
};

class Pdf_ResourceManager {
public:
    // Nested takes deeper than this fail: resources that name each other through chains of
    // distinct objects would otherwise exhaust the stack.
    static constexpr int kMaxTakeDepth = 32;

    Pdf_ResourceManager() = default;
    ~Pdf_ResourceManager();
    Pdf_ResourceManager(const Pdf_ResourceManager&) = delete;
    Pdf_ResourceManager& operator=(const Pdf_ResourceManager&) = delete;

    using IsWanted = bool (*)(const Pdf_Resource*);

    // Cache primitives. The key chooses the map: an indirect reference by (number, generation),
    // a name by its text, anything else by the key object's address.
    Pdf_ResourceR findResource(const Gf_ObjectR& key) const;
    void storeResource(const Gf_ObjectR& key, const Pdf_ResourceR& res);
    Pdf_ResourceR findByRef(const Gf_ObjectR& ref) const;
    void storeByRef(const Gf_ObjectR& ref, const Pdf_ResourceR& res);
    Pdf_ResourceR findByName(const char* name) const;
    void storeByName(const char* name, const Pdf_ResourceR& res);
    Pdf_ResourceR findIdentityCMap(int wmode, int bytesPerCode) const;
    void storeIdentityCMap(int wmode, int bytesPerCode, const Pdf_ResourceR& res);
    void removeResource(const Gf_ObjectR& ref);
    void clear();
    // Drops the cached resources of a kind that nobody but the cache holds any more (those
    // they held in turn too, when the cache is then their last holder); a later take loads
    // them anew. Returns how many were dropped.
    size_t releaseUnheld(IsWanted isKind);
    // releaseUnheld for images: a page's decoded images are done with once its display tree
    // is gone, and a run over many pages must not keep every one of them.
    size_t releaseUnheldImages();

    // The common take sequence that every take operation of a resource kind runs:
    //   1. a cached resource under key for which isWanted answers true is returned at once;
    //   2. otherwise load() builds a new resource into its argument; an error (or a null
    //      result) gives a null handle and nothing is stored;
    //   3. the new resource is stored under key (replacing one of another kind) and returned.
    // A load that takes its own key again, directly or through other resources, gets a null
    // handle and a "Syntax Error" record instead of recursing; so does nesting deeper than
    // kMaxTakeDepth. Errors never travel up: the error record keeps the loader's error.
    // `who` names the take operation in the error records of the guard.
    using Loader = std::function<Gf_Error*(Pdf_ResourceR& out)>;
    Pdf_ResourceR take(const Gf_ObjectR& key, IsWanted isWanted, const Loader& load, const char* who);

    // Take operations of the resource kinds, each defined next to its class.
    Pdf_ResourceR takeFunction(Pdf_File* file, const Gf_ObjectR& obj, const char* name);
    Pdf_ResourceR takeExtGState(Pdf_File* file, const Gf_ObjectR& obj, const char* name);
    Pdf_ResourceR takeProperties(Pdf_File* file, const Gf_ObjectR& obj, const char* name);
    // Cached under cacheKey (the font entry's reference) when it is not null, else under the
    // font dictionary; flag is handed to the loader.
    Pdf_ResourceR takeFont(Pdf_File* file, const Gf_ObjectR& fontDict, const Gf_ObjectR& cacheKey, int flag);
    // Only an XObject whose Subtype is Form loads; anything else gives a null handle.
    Pdf_ResourceR takeXObject(Pdf_File* file, const Gf_ObjectR& obj, const char* name);
    Pdf_ResourceR takePattern(Pdf_File* file, const Gf_ObjectR& obj, const char* name);
    // A shading dictionary or shading pattern; name is passed on to the loader.
    Pdf_ResourceR takeShade(Pdf_File* file, const Gf_ObjectR& obj, const char* name);
    Pdf_ResourceR takeImage(Pdf_File* file, const Gf_ObjectR& obj, const char* name);
    // Not the common sequence: a loader error is chained under "getColorSpace failed.", and a
    // load that gives no space is reported as such.
    Pdf_ResourceR takeColorSpace(Pdf_File* file, const Gf_ObjectR& obj);
    Pdf_ResourceR takeEmbeddedCMap(Pdf_File* file, const Gf_ObjectR& ref);
    Pdf_ResourceR takeSystemCMap(const char* name);
    Pdf_ResourceR takeIdentityCMap(int wmode, int bytesPerCode);

    // Guard primitives for take operations that do not follow the common sequence (the CMap
    // and colour-space variants): enterTake records the key as being loaded and fails with the
    // guard's error when it already is, or when nesting is too deep; leaveTake undoes it.
    Gf_Error* enterTake(const Gf_ObjectR& key, const char* who);
    void leaveTake(const Gf_ObjectR& key);
    bool isLoading(const Gf_ObjectR& key) const;

    // Sizes of the four caches, for tests and the debug log.
    size_t identityCount() const { return identityCMaps_.size(); }
    size_t byRefCount() const { return byRef_.size(); }
    size_t byAddressCount() const { return byAddress_.size(); }
    size_t byNameCount() const { return byName_.size(); }

private:
    // The by-address map holds the key object itself, so that its address cannot be reused
    // by another object while the entry lives.
    struct AddressEntry {
        Gf_ObjectR key;
        Pdf_ResourceR res;
    };
    static std::string guardKey(const Gf_ObjectR& key);

    std::map<std::pair<int32_t, int32_t>, Pdf_ResourceR> identityCMaps_;
    std::map<std::pair<int32_t, int32_t>, Pdf_ResourceR> byRef_;
    std::map<const Gf_Object*, AddressEntry> byAddress_;
    std::map<std::string, Pdf_ResourceR> byName_;
    std::set<std::string> loading_;
    int depth_ = 0;
};
