// The engine's PDF objects and the counted handle through which they are held.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"

// Stored in Gf_Object::type; Gf_ObjectR::type returns -1 for an empty handle, a value outside this
// set.
enum Gf_ObjectType : uint8_t {
    GF_NULL = 0,
    GF_BOOL = 1,
    GF_NUMERIC = 2,
    GF_STRING = 3,
    GF_NAME = 4,
    GF_ARRAY = 5,
    GF_DICT = 6,
    GF_INDIRECT = 7,
    GF_POINTER = 8,
};

class Gf_ObjectR;

// Shared by pointer between handles, so copying is deleted: a copy would duplicate the count and
// the owned buffers. Deletion goes through the virtual destructor when the last handle lets go.
class Gf_Object {
public:
    virtual ~Gf_Object() = default;
    Gf_Object(const Gf_Object&) = delete;
    Gf_Object& operator=(const Gf_Object&) = delete;

    bool isNumeric() const { return type == GF_NUMERIC; }
    bool isArray() const { return type == GF_ARRAY; }
    bool isDict() const { return type == GF_DICT; }

    // 32 bits: one shared object (a font dictionary, the null) can be kept by far more than
    // 32767 holders in a large document.
    uint32_t count = 0;
    // Set once by each subclass constructor; Gf_ObjectR::cast trusts it before its static_cast, so
    // it must name the class that was built.
    uint8_t type;

protected:
    // Only subclasses construct; count starts at 0 and the first wrapping handle makes it 1.
    explicit Gf_Object(uint8_t t) : type(t) {}
};

class Gf_Null : public Gf_Object {
public:
    Gf_Null() : Gf_Object(GF_NULL) {}
};

class Gf_Bool : public Gf_Object {
public:
    explicit Gf_Bool(bool v) : Gf_Object(GF_BOOL), value(v) {}
    bool value;
};

// isReal selects which of i or r holds the value; the other stays 0. toReal converts an int
// exactly.
class Gf_Numeric : public Gf_Object {
public:
    explicit Gf_Numeric(int v) : Gf_Object(GF_NUMERIC), isReal(false), i(v), r(0) {}
    explicit Gf_Numeric(double v) : Gf_Object(GF_NUMERIC), isReal(true), i(0), r(v) {}
    int toInt() const;
    double toReal() const { return isReal ? r : static_cast<double>(i); }
    bool isReal;
    int i;
    double r;
};

// data holds length bytes plus a NUL at data[length], owned and freed by the destructor; the bytes
// may themselves contain NULs.
class Gf_String : public Gf_Object {
public:
    Gf_String(const void* bytes, int length);
    ~Gf_String() override;
    int length;
    char* data;
};

// name is a NUL-terminated copy owned by the object and freed in its destructor.
class Gf_Name : public Gf_Object {
public:
    explicit Gf_Name(const char* text);
    ~Gf_Name() override;
    char* name;
};

// Each stored handle holds one count, so the array keeps its items alive until it is deleted.
class Gf_Array : public Gf_Object {
public:
    explicit Gf_Array(int capacity);
    Gf_ObjectR getItem(unsigned n) const;
    Gf_Error* pushItem(const Gf_ObjectR& value);
    std::vector<Gf_ObjectR> items;
};

class Gf_Dict : public Gf_Object {
public:
    // std::string compares through char_traits<char>, which orders by unsigned byte value:
    // exactly the order in which saved dictionaries list their keys.
    using Map = std::map<std::string, Gf_ObjectR>;

    explicit Gf_Dict(int hint = 0);
    Gf_ObjectR getItem(const char* key) const;
    Gf_ObjectR getItem(const Gf_ObjectR& key) const;
    Gf_ObjectR getItemAlt(const char* key, const char* altKey) const;
    Gf_Error* putItem(const char* key, const Gf_ObjectR& value);
    Gf_Error* putItem(const Gf_ObjectR& key, const Gf_ObjectR& value);
    void deleteItem(const char* key);
    Gf_ObjectR keyAt(int n) const;
    Gf_ObjectR valueAt(int n) const;
    // One entry per key, so putting an existing key replaces its value; each value handle holds
    // one count.
    Map items;
};

// Only the number and generation of a reference; nothing here resolves it.
class Gf_Indirect : public Gf_Object {
public:
    Gf_Indirect(int num, int gen) : Gf_Object(GF_INDIRECT), objNum(num), genNum(gen) {}
    int objNum;
    int genNum;
};

// value is not owned: the default destructor leaves the pointee alone.
class Gf_Pointer : public Gf_Object {
public:
    explicit Gf_Pointer(void* v) : Gf_Object(GF_POINTER), value(v) {}
    void* value;
};

class Gf_ObjectR {
public:
    // Thrown by cast when a to* accessor, dict() or array() meets an empty handle or another type.
    class TypeInvalid {};

    Gf_ObjectR() = default;
    // Takes a share of the object: a fresh object goes from 0 to 1, one already held gains
    // another.
    Gf_ObjectR(Gf_Object* o) : obj_(o) {  // NOLINT: wrapping a fresh object is the normal use
        if (obj_) obj_->count++;
    }
    Gf_ObjectR(const Gf_ObjectR& o) : obj_(o.obj_) {
        if (obj_) obj_->count++;
    }
    // Takes over the share without touching the count and leaves o empty.
    Gf_ObjectR(Gf_ObjectR&& o) noexcept : obj_(o.obj_) { o.obj_ = nullptr; }
    Gf_ObjectR& operator=(const Gf_ObjectR& o);
    Gf_ObjectR& operator=(Gf_ObjectR&& o) noexcept;
    ~Gf_ObjectR() { release(); }
    void release();

    // Returns the raw pointer without a share; it stays valid only while some handle holds the
    // object.
    Gf_Object* get() const { return obj_; }
    Gf_Object* operator->() const { return obj_; }
    bool isNull() const { return obj_ == nullptr; }
    explicit operator bool() const { return obj_ != nullptr; }
    // Compares identity, not value: two names "A" made by newName are unequal.
    bool operator==(const Gf_ObjectR& o) const { return obj_ == o.obj_; }
    bool operator!=(const Gf_ObjectR& o) const { return obj_ != o.obj_; }
    int type() const { return obj_ ? obj_->type : -1; }

    bool isType(int code) const { return obj_ && obj_->type == code; }
    // True for a handle to a Gf_Null object (the PDF null), not for an empty handle.
    bool isNullObject() const { return isType(GF_NULL); }

    // On a match returns a copy, one more share, of this handle; otherwise an empty handle. None
    // of these throws.
    Gf_ObjectR asPointer() const { return as(GF_POINTER); }
    Gf_ObjectR asName() const { return as(GF_NAME); }
    Gf_ObjectR asString() const { return as(GF_STRING); }
    Gf_ObjectR asNumeric() const { return as(GF_NUMERIC); }
    Gf_ObjectR asBool() const { return as(GF_BOOL); }
    Gf_ObjectR asIndirect() const { return as(GF_INDIRECT); }
    Gf_ObjectR asDict() const { return as(GF_DICT); }
    Gf_ObjectR asArray() const { return as(GF_ARRAY); }

    void* toPointer() const;
    const char* toName() const;
    int toStrLen() const;
    const char* toStrBuf() const;
    bool isReal() const;
    int toInt() const;
    double toReal() const;
    bool toBool() const;
    int toObjNum() const;
    int toGenNum() const;
    int dictSize() const;
    int arraySize() const;

    // These forward to dict() and so throw when the handle is not a dictionary.
    Gf_ObjectR getItem(const char* key) const;
    Gf_ObjectR getItem(const Gf_ObjectR& key) const;
    Gf_ObjectR getItemAlt(const char* key, const char* altKey) const;
    Gf_Error* putItem(const char* key, const Gf_ObjectR& value) const;
    Gf_Error* putItem(const Gf_ObjectR& key, const Gf_ObjectR& value) const;
    void deleteItem(const char* key) const;
    Gf_ObjectR keyAt(int n) const;
    Gf_ObjectR valueAt(int n) const;

    Gf_ObjectR getAt(unsigned n) const;
    Gf_Error* pushItem(const Gf_ObjectR& value) const;

    // Direct access to the containers for walks that must not be quadratic.
    Gf_Dict& dict() const;
    Gf_Array& array() const;

    static Gf_ObjectR newNull();
    static Gf_ObjectR newBool(bool v);
    static Gf_ObjectR newInt(int v);
    static Gf_ObjectR newReal(double v);
    static Gf_ObjectR newString(const void* bytes, int length);
    static Gf_ObjectR newName(const char* text);
    static Gf_ObjectR newArray(int capacity);
    static Gf_ObjectR newDict(int hint = 0);
    static Gf_ObjectR newIndirect(int number, int generation);
    static Gf_ObjectR newPointer(void* value);

private:
    // The shared test behind the as* methods: never throws, unlike cast.
    Gf_ObjectR as(int code) const { return isType(code) ? *this : Gf_ObjectR(); }
    template <class T>
    T* cast(int code) const {
        if (!obj_ || obj_->type != code) throw TypeInvalid();
        return static_cast<T*>(obj_);
    }

    // Null means empty; a non-null handle owns exactly one count of the object.
    Gf_Object* obj_ = nullptr;
};

// Integer view of a number: a real is rounded half up, truncated toward zero, and clamped to
// the int range (a file's "/Count 1e20" must not be undefined behaviour).
int gf_RealToInt(double v);

// These take the handle by value and never throw; a wrong type or empty handle gives a zero, false
// or "" result.
bool gf_ToBool(Gf_ObjectR o);
int gf_ToInt(Gf_ObjectR o);
double gf_ToReal(Gf_ObjectR o);
const char* gf_ToName(Gf_ObjectR o);
const char* gf_ToStrBuf(Gf_ObjectR o);
int gf_ToStrLen(Gf_ObjectR o);
int gf_ToObjNum(Gf_ObjectR o);
int gf_ToGenNum(Gf_ObjectR o);
