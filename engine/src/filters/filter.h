// The stream filter record and its step protocol.
//
// A filter moves bytes from an input buffer to an output buffer one step at a time. Each step
// returns null, gf_ioNeedIn, gf_ioNeedOut, gf_ioDone (compared by address) or a failure.
#pragma once

#include <cstddef>
#include <new>

#include "base/buffer.h"
#include "base/error.h"
#include "objects/object.h"

struct Gf_Filter;
typedef Gf_Error* (*Gf_FilterProcess)(Gf_Filter* f, Gf_Buffer* in, Gf_Buffer* out);
typedef void (*Gf_FilterDrop)(Gf_Filter* f);

struct Gf_Filter {
    int refs;
    Gf_FilterProcess process;
    Gf_FilterDrop drop;
    int consumed;
    int produced;
    int count;
    const char* name;
};

Gf_Error* gf_Process(Gf_Filter* f, Gf_Buffer* in, Gf_Buffer* out);
Gf_Filter* gf_KeepFilter(Gf_Filter* f);
void gf_DropFilter(Gf_Filter* f);

// Allocates one zeroed block for a filter record whose state follows the header: T derives
// from Gf_Filter and must be trivially destructible apart from what its drop function frees.
// The header is filled (refs 1, counters 0). Returns gf_outOfMemory on failure.
Gf_Error* gf_AllocFilter(Gf_Filter** out, size_t size, const char* name, Gf_FilterProcess process,
                         Gf_FilterDrop drop);

template <class T>
Gf_Error* gf_NewFilterRecord(T** out, const char* name, Gf_FilterProcess process, Gf_FilterDrop drop) {
    Gf_Filter* f = nullptr;
    Gf_Error* e = gf_AllocFilter(&f, sizeof(T), name, process, drop);
    *out = static_cast<T*>(f);
    return e;
}

// Owns one reference of a filter for the lifetime of a scope.
class Gf_FilterRef {
public:
    Gf_FilterRef() = default;
    explicit Gf_FilterRef(Gf_Filter* adopt) : f_(adopt) {}
    Gf_FilterRef(const Gf_FilterRef&) = delete;
    Gf_FilterRef& operator=(const Gf_FilterRef&) = delete;
    ~Gf_FilterRef() { reset(); }
    void reset(Gf_Filter* adopt = nullptr) {
        if (f_) gf_DropFilter(f_);
        f_ = adopt;
    }
    Gf_Filter* release() {
        Gf_Filter* f = f_;
        f_ = nullptr;
        return f;
    }
    Gf_Filter* get() const { return f_; }
    Gf_Filter* operator->() const { return f_; }
    Gf_Filter** out() {
        reset();
        return &f_;
    }
    explicit operator bool() const { return f_ != nullptr; }

private:
    Gf_Filter* f_ = nullptr;
};
