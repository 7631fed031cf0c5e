/*
 * Implements the object kinds and the counted handle Gf_ObjectR. Each Gf_Object keeps a count that
 * every handle holding it raises, and the handle that drops it to zero deletes it; containers hold
 * handles, so a whole tree lives as long as some handle to its root does. The handle's to*, dict()
 * and array() accessors throw TypeInvalid on an empty handle or a wrong type, while the free
 * gf_To* functions return 0, 0.0, false or "" instead. Dictionaries keep std::string copies of
 * their keys in byte order, and keyAt makes a fresh name object on each call.
 */
#include "objects/object.h"

#include <cmath>
#include <cstring>
#include <limits>

// Rounds by adding 0.5 and letting the cast truncate toward zero: 2.5 gives 3, -2.5 gives -2 and
// -0.7 gives 0. NaN gives 0. Anything at or past the int limits is clamped before the cast,
// because casting an out-of-range double is undefined: 1e20 gives INT_MAX.
int gf_RealToInt(double v) {
    if (std::isnan(v)) return 0;
    double r = v + 0.5;
    if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

int Gf_Numeric::toInt() const { return isReal ? gf_RealToInt(r) : i; }

// A negative length becomes 0. The buffer is always length+1 bytes with a NUL at data[length], so
// data reads as C text even when empty; it stops early at any stored NUL. Null bytes with a
// positive length give zero-filled data.
Gf_String::Gf_String(const void* bytes, int len) : Gf_Object(GF_STRING), length(len < 0 ? 0 : len) {
    data = new char[static_cast<size_t>(length) + 1];
    if (length > 0 && bytes) std::memcpy(data, bytes, static_cast<size_t>(length));
    else if (length > 0) std::memset(data, 0, static_cast<size_t>(length));
    data[length] = 0;
}

Gf_String::~Gf_String() { delete[] data; }

// A null text gives an empty name; the text is copied, so the caller keeps its own.
Gf_Name::Gf_Name(const char* text) : Gf_Object(GF_NAME) {
    size_t n = text ? std::strlen(text) : 0;
    name = new char[n + 1];
    if (n) std::memcpy(name, text, n);
    name[n] = 0;
}

Gf_Name::~Gf_Name() { delete[] name; }

Gf_Array::Gf_Array(int capacity) : Gf_Object(GF_ARRAY) {
    if (capacity > 0) items.reserve(static_cast<size_t>(capacity));
}

// An index past the end gives an empty handle rather than throwing.
Gf_ObjectR Gf_Array::getItem(unsigned n) const { return n < items.size() ? items[n] : Gf_ObjectR(); }

// Always succeeds; the stored copy of the handle takes one more count on value.
Gf_Error* Gf_Array::pushItem(const Gf_ObjectR& value) {
    items.push_back(value);
    return nullptr;
}

Gf_Dict::Gf_Dict(int) : Gf_Object(GF_DICT) {}

// A null or absent key gives an empty handle; find builds a std::string from key for the lookup.
Gf_ObjectR Gf_Dict::getItem(const char* key) const {
    if (!key) return Gf_ObjectR();
    auto it = items.find(key);
    return it == items.end() ? Gf_ObjectR() : it->second;
}

// A string key counts up to its first NUL, as a C text would.
static const char* keyText(const Gf_ObjectR& key) {
    if (key.isType(GF_NAME)) return static_cast<Gf_Name*>(key.get())->name;
    if (key.isType(GF_STRING)) return static_cast<Gf_String*>(key.get())->data;
    // Any other type, or an empty handle, yields no key, which both callers report as no item or a
    // typecheck error.
    return nullptr;
}

Gf_ObjectR Gf_Dict::getItem(const Gf_ObjectR& key) const {
    const char* k = keyText(key);
    return k ? getItem(k) : Gf_ObjectR();
}

// altKey is looked up only when key is absent, and through getItem, so a null altKey gives an
// empty handle.
Gf_ObjectR Gf_Dict::getItemAlt(const char* key, const char* altKey) const {
    auto it = items.find(key);
    if (it != items.end()) return it->second;
    return getItem(altKey);
}

Gf_Error* Gf_Dict::putItem(const char* key, const Gf_ObjectR& value) {
    // Keep the old value alive until the new one is stored: value may be held only by it.
    Gf_ObjectR keep = value;
    Gf_ObjectR& slot = items[key];
    // The old handle is moved out rather than overwritten, so its release, which may free a whole
    // tree, runs at return when the slot already holds the new value.
    Gf_ObjectR old = std::move(slot);
    slot = keep;
    return nullptr;
}

// Only name and string keys are accepted; any other key stores nothing and returns a typecheck
// error. A string key containing NUL is cut at it, so "A\0B" stores under "A".
Gf_Error* Gf_Dict::putItem(const Gf_ObjectR& key, const Gf_ObjectR& value) {
    const char* k = keyText(key);
    if (!k) return gf_SetError("Gf_Dict::putItem", __FILE__, __LINE__, "typecheck in Dict::PutItem");
    std::string copy(k);  // the key object may be the replaced value itself
    return putItem(copy.c_str(), value);
}

// A missing key is a no-op. The value is moved out before erase, so whatever its release frees is
// freed after the entry has left the map.
void Gf_Dict::deleteItem(const char* key) {
    auto it = items.find(key);
    if (it == items.end()) return;
    Gf_ObjectR old = std::move(it->second);
    items.erase(it);
}

// Steps n entries from the start, so each call costs O(n) and walking all keys this way is
// quadratic. Each call builds a new name, so two calls for the same n give handles that differ
// under ==.
Gf_ObjectR Gf_Dict::keyAt(int n) const {
    if (n < 0 || static_cast<size_t>(n) >= items.size()) return Gf_ObjectR();
    auto it = items.begin();
    std::advance(it, n);
    return Gf_ObjectR::newName(it->first.c_str());
}

Gf_ObjectR Gf_Dict::valueAt(int n) const {
    if (n < 0 || static_cast<size_t>(n) >= items.size()) return Gf_ObjectR();
    auto it = items.begin();
    std::advance(it, n);
    return it->second;
}

// o may live inside the tree this handle drops (a = a.array().items[0] with a the only holder): n
// is copied and counted before release, so freeing the old tree cannot free the new target.
Gf_ObjectR& Gf_ObjectR::operator=(const Gf_ObjectR& o) {
    if (this == &o) return *this;
    Gf_Object* n = o.obj_;
    if (n) n->count++;
    release();
    obj_ = n;
    return *this;
}

// The pointer is taken and o emptied before release, so the counts of the moved object stay
// unchanged even if releasing the old tree destroys the handle o itself.
Gf_ObjectR& Gf_ObjectR::operator=(Gf_ObjectR&& o) noexcept {
    if (this == &o) return *this;
    Gf_Object* n = o.obj_;
    o.obj_ = nullptr;
    release();
    obj_ = n;
    return *this;
}

// obj_ is cleared before the count drops, so the handle is already empty while the object's
// virtual destructor runs and frees its buffers or held handles.
void Gf_ObjectR::release() {
    if (!obj_) return;
    Gf_Object* o = obj_;
    obj_ = nullptr;
    if (--o->count == 0) delete o;
}

// Every accessor here goes through cast, which throws TypeInvalid on an empty handle or another
// type.
void* Gf_ObjectR::toPointer() const { return cast<Gf_Pointer>(GF_POINTER)->value; }
const char* Gf_ObjectR::toName() const { return cast<Gf_Name>(GF_NAME)->name; }
int Gf_ObjectR::toStrLen() const { return cast<Gf_String>(GF_STRING)->length; }
const char* Gf_ObjectR::toStrBuf() const { return cast<Gf_String>(GF_STRING)->data; }
bool Gf_ObjectR::isReal() const { return cast<Gf_Numeric>(GF_NUMERIC)->isReal; }
int Gf_ObjectR::toInt() const { return cast<Gf_Numeric>(GF_NUMERIC)->toInt(); }
double Gf_ObjectR::toReal() const { return cast<Gf_Numeric>(GF_NUMERIC)->toReal(); }
bool Gf_ObjectR::toBool() const { return cast<Gf_Bool>(GF_BOOL)->value; }
int Gf_ObjectR::toObjNum() const { return cast<Gf_Indirect>(GF_INDIRECT)->objNum; }
int Gf_ObjectR::toGenNum() const { return cast<Gf_Indirect>(GF_INDIRECT)->genNum; }
int Gf_ObjectR::dictSize() const { return static_cast<int>(cast<Gf_Dict>(GF_DICT)->items.size()); }
int Gf_ObjectR::arraySize() const { return static_cast<int>(cast<Gf_Array>(GF_ARRAY)->items.size()); }

// Every dictionary and array method below calls through these, so on a non-container they throw
// rather than return an empty handle.
Gf_Dict& Gf_ObjectR::dict() const { return *cast<Gf_Dict>(GF_DICT); }
Gf_Array& Gf_ObjectR::array() const { return *cast<Gf_Array>(GF_ARRAY); }

Gf_ObjectR Gf_ObjectR::getItem(const char* key) const { return dict().getItem(key); }
Gf_ObjectR Gf_ObjectR::getItem(const Gf_ObjectR& key) const { return dict().getItem(key); }
Gf_ObjectR Gf_ObjectR::getItemAlt(const char* key, const char* altKey) const {
    return dict().getItemAlt(key, altKey);
}
Gf_Error* Gf_ObjectR::putItem(const char* key, const Gf_ObjectR& value) const { return dict().putItem(key, value); }
Gf_Error* Gf_ObjectR::putItem(const Gf_ObjectR& key, const Gf_ObjectR& value) const {
    return dict().putItem(key, value);
}
void Gf_ObjectR::deleteItem(const char* key) const { dict().deleteItem(key); }
Gf_ObjectR Gf_ObjectR::keyAt(int n) const { return dict().keyAt(n); }
Gf_ObjectR Gf_ObjectR::valueAt(int n) const { return dict().valueAt(n); }

// Throws when the handle is not an array, but an index past the end gives an empty handle.
Gf_ObjectR Gf_ObjectR::getAt(unsigned n) const { return array().getItem(n); }

// The type is checked first so a non-array yields a typecheck error, unlike the other container
// methods, which throw.
Gf_Error* Gf_ObjectR::pushItem(const Gf_ObjectR& value) const {
    if (!isType(GF_ARRAY))
        return gf_SetError("Gf_Array::pushItem", __FILE__, __LINE__, "typecheck in arraypush");
    return array().pushItem(value);
}

// Each factory wraps a new object whose count becomes 1 through the wrapping constructor. Each
// newNull is a distinct object, so two PDF nulls differ under ==.
Gf_ObjectR Gf_ObjectR::newNull() { return Gf_ObjectR(new Gf_Null()); }
Gf_ObjectR Gf_ObjectR::newBool(bool v) { return Gf_ObjectR(new Gf_Bool(v)); }
Gf_ObjectR Gf_ObjectR::newInt(int v) { return Gf_ObjectR(new Gf_Numeric(v)); }
Gf_ObjectR Gf_ObjectR::newReal(double v) { return Gf_ObjectR(new Gf_Numeric(v)); }
Gf_ObjectR Gf_ObjectR::newString(const void* bytes, int length) { return Gf_ObjectR(new Gf_String(bytes, length)); }
Gf_ObjectR Gf_ObjectR::newName(const char* text) { return Gf_ObjectR(new Gf_Name(text)); }
Gf_ObjectR Gf_ObjectR::newArray(int capacity) { return Gf_ObjectR(new Gf_Array(capacity)); }
Gf_ObjectR Gf_ObjectR::newDict(int hint) { return Gf_ObjectR(new Gf_Dict(hint)); }
Gf_ObjectR Gf_ObjectR::newIndirect(int number, int generation) {
    return Gf_ObjectR(new Gf_Indirect(number, generation));
}
Gf_ObjectR Gf_ObjectR::newPointer(void* value) { return Gf_ObjectR(new Gf_Pointer(value)); }

// The handle is taken by value, one count for the call. None throws: an empty handle or another
// type gives false, 0, 0.0, "" or 0, so gf_ToStrBuf and gf_ToStrLen stay consistent for
// non-strings.
bool gf_ToBool(Gf_ObjectR o) { return o.isType(GF_BOOL) && static_cast<Gf_Bool*>(o.get())->value; }
int gf_ToInt(Gf_ObjectR o) { return o.isType(GF_NUMERIC) ? static_cast<Gf_Numeric*>(o.get())->toInt() : 0; }
double gf_ToReal(Gf_ObjectR o) {
    return o.isType(GF_NUMERIC) ? static_cast<Gf_Numeric*>(o.get())->toReal() : 0.0;
}
const char* gf_ToName(Gf_ObjectR o) { return o.isType(GF_NAME) ? static_cast<Gf_Name*>(o.get())->name : ""; }
const char* gf_ToStrBuf(Gf_ObjectR o) {
    return o.isType(GF_STRING) ? static_cast<Gf_String*>(o.get())->data : "";
}
int gf_ToStrLen(Gf_ObjectR o) { return o.isType(GF_STRING) ? static_cast<Gf_String*>(o.get())->length : 0; }
int gf_ToObjNum(Gf_ObjectR o) {
    return o.isType(GF_INDIRECT) ? static_cast<Gf_Indirect*>(o.get())->objNum : 0;
}
int gf_ToGenNum(Gf_ObjectR o) {
    return o.isType(GF_INDIRECT) ? static_cast<Gf_Indirect*>(o.get())->genNum : 0;
}
