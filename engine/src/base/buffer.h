// Reference-counted byte buffer with a read and a write position.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/error.h"

struct Gf_Buffer {
    int refs;
    int ownsMemory;
    unsigned char* base;
    unsigned char* rp;
    unsigned char* wp;
    unsigned char* end;
    int eof;

    size_t capacity() const { return static_cast<size_t>(end - base); }
    size_t available() const { return static_cast<size_t>(wp - rp); }
    size_t room() const { return static_cast<size_t>(end - wp); }
};

Gf_Error* gf_NewBuffer(Gf_Buffer** out, int capacity);
Gf_Error* gf_NewBufferWithData(Gf_Buffer** out, unsigned char* data, int length);
Gf_Buffer* gf_KeepBuffer(Gf_Buffer* buf);
void gf_DropBuffer(Gf_Buffer* buf);
Gf_Error* gf_GrowBuffer(Gf_Buffer* buf);
void gf_CompactBuffer(Gf_Buffer* buf);
// Gives back the room past the written bytes of a buffer that owns its memory (one that is
// kept, not written to any more); the buffer is left as it is when that cannot be done.
void gf_TrimBuffer(Gf_Buffer* buf);

// Owns one reference of a buffer for the lifetime of a scope.
class Gf_BufferRef {
public:
    Gf_BufferRef() = default;
    explicit Gf_BufferRef(Gf_Buffer* adopt) : b_(adopt) {}
    Gf_BufferRef(const Gf_BufferRef&) = delete;
    Gf_BufferRef& operator=(const Gf_BufferRef&) = delete;
    Gf_BufferRef(Gf_BufferRef&& o) noexcept : b_(o.b_) { o.b_ = nullptr; }
    Gf_BufferRef& operator=(Gf_BufferRef&& o) noexcept {
        if (this != &o) {
            reset(o.b_);
            o.b_ = nullptr;
        }
        return *this;
    }
    ~Gf_BufferRef() { reset(); }
    void reset(Gf_Buffer* adopt = nullptr) {
        if (b_) gf_DropBuffer(b_);
        b_ = adopt;
    }
    Gf_Buffer* release() {
        Gf_Buffer* b = b_;
        b_ = nullptr;
        return b;
    }
    Gf_Buffer* get() const { return b_; }
    Gf_Buffer* operator->() const { return b_; }
    Gf_Buffer** out() {
        reset();
        return &b_;
    }
    explicit operator bool() const { return b_ != nullptr; }

private:
    Gf_Buffer* b_ = nullptr;
};
