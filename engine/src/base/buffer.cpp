/*
 * Implements a reference-counted byte buffer whose pointers keep base <= rp <= wp <= end: the
 * bytes from rp to wp are unread, and wp to end is room to write. A buffer made by gf_NewBuffer
 * owns its memory, can grow and be trimmed, and is freed with its last reference. One made by
 * gf_NewBufferWithData only wraps the caller's bytes, which count as already written, and it is
 * never grown or freed here.
 */
#include "base/buffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

Gf_Error* gf_NewBuffer(Gf_Buffer** out, int capacity) {
    *out = nullptr;
    // A negative capacity is treated as 0.
    if (capacity < 0) capacity = 0;
    auto* b = static_cast<Gf_Buffer*>(std::malloc(sizeof(Gf_Buffer)));
    if (!b) return gf_outOfMemory;
    // malloc(0) may return null; ask for at least one byte so an empty buffer is still valid.
    b->base = static_cast<unsigned char*>(std::malloc(capacity > 0 ? static_cast<size_t>(capacity) : 1));
    if (!b->base) {
        std::free(b);
        return gf_outOfMemory;
    }
    b->refs = 1;
    b->ownsMemory = 1;
    b->rp = b->wp = b->base;
    // end follows the asked capacity, so a zero-capacity buffer reports capacity 0 even though one
    // byte is held.
    b->end = b->base + capacity;
    b->eof = 0;
    *out = b;
    return nullptr;
}

Gf_Error* gf_NewBufferWithData(Gf_Buffer** out, unsigned char* data, int length) {
    *out = nullptr;
    if (length < 0) length = 0;
    auto* b = static_cast<Gf_Buffer*>(std::malloc(sizeof(Gf_Buffer)));
    if (!b) return gf_outOfMemory;
    b->refs = 1;
    b->ownsMemory = 0;
    b->base = b->rp = data;
    b->wp = b->end = data + length;
    b->eof = 0;
    *out = b;
    return nullptr;
}

Gf_Buffer* gf_KeepBuffer(Gf_Buffer* buf) {
    if (buf) buf->refs++;
    return buf;
}

void gf_DropBuffer(Gf_Buffer* buf) {
    if (!buf) return;
    if (--buf->refs == 0) {
        if (buf->ownsMemory) std::free(buf->base);
        std::free(buf);
    }
}

Gf_Error* gf_GrowBuffer(Gf_Buffer* buf) {
    if (!buf->ownsMemory) return gf_outOfMemory;
    size_t cap = buf->capacity();
    // Doubling an empty buffer would stay empty and callers would loop forever.
    size_t newCap = cap == 0 ? 256 : cap * 2;
    if (newCap > static_cast<size_t>(INT32_MAX)) return gf_outOfMemory;
    auto* mem = static_cast<unsigned char*>(std::realloc(buf->base, newCap));
    if (!mem) return gf_outOfMemory;
    size_t r = static_cast<size_t>(buf->rp - buf->base);
    size_t w = static_cast<size_t>(buf->wp - buf->base);
    buf->base = mem;
    buf->rp = mem + r;
    buf->wp = mem + w;
    buf->end = mem + newCap;
    return nullptr;
}

void gf_TrimBuffer(Gf_Buffer* buf) {
    const size_t w = static_cast<size_t>(buf->wp - buf->base);
    // Nothing is done for borrowed memory, for a buffer with nothing written or for one already
    // exactly full.
    if (!buf->ownsMemory || w == 0 || w == buf->capacity()) return;
    auto* mem = static_cast<unsigned char*>(std::realloc(buf->base, w));
    if (!mem) return;
    const size_t r = static_cast<size_t>(buf->rp - buf->base);
    buf->base = mem;
    buf->rp = mem + r;
    buf->wp = buf->end = mem + w;
}

void gf_CompactBuffer(Gf_Buffer* buf) {
    size_t n = buf->available();
    if (buf->rp != buf->base) {
        // memmove is used because the unread bytes and their new place may overlap.
        std::memmove(buf->base, buf->rp, n);
        buf->rp = buf->base;
        buf->wp = buf->base + n;
    }
}
