// JBIG2 decoder over jbig2dec: the stream's segments are fed as they come, and the one page
// they describe is written out once the input has ended.
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <sys/mman.h>

#include "file/file.h"
#include "filters/filters.h"

// jbig2.h defines "inline" away for old C compilers, which breaks the C++ headers that follow
// it: it comes last, and the definition goes again.
#include <jbig2.h>
#undef inline

namespace {

// jbig2dec sizes its bitmaps from the segment headers and decodes every pixel of a bitmap
// whatever the data holds, so damaged data can claim enormous bitmaps, or have the library
// decode, drop and decode again bitmaps for minutes, or walk a loop that decodes nothing at
// all. The allocator and the message callback are the only places where the filter sees the
// library at work; both keep its account:
//
// - memory: bitmaps beyond one image's size, or beyond the budget of three, are refused;
// - work: every byte the library allocates is eight pixels it will decode, and every message
//   (it reports each symbol and each height class) is counted as a small bitmap's worth. A
//   sound page decodes its page, its regions and its symbols, about twice its pixels; work past
//   a few times the page's pixels is damaged data;
// - time: the processor time this thread spends inside the library, a backstop for work that
//   neither allocates nor reports (text regions that place one symbol over and over).
//
// The page's pixels are the smaller of what the stream's page information claims and the
// image's Width x Height, so a small image whose data claims a large page is held to its own
// size. A limit passed stops the library where it is: the callback jumps out of it, the
// library is never entered again, and every block it held is freed through the allocator's
// own list.

// Work allowed, in pixels: this floor, so that a small image sharing a large dictionary of
// symbols decodes, and this many times the page.
constexpr double kWorkFloor = double(1 << 27);
constexpr double kWorkTimes = 4;
// A message costs the library about as much as a few dozen pixels: counted generously, a loop
// that only reports is stopped by the work limit within a second or two.
constexpr double kMessageWork = 256;
// The time allowed: this floor and this much per pixel of the page, 21 seconds for the largest
// (2^28 pixels). A sound page of that size decodes in two to three seconds of one core, in
// three to four on a busy machine or coded as stripes: the limit leaves five to ten times
// that, and damaged data of a small page is stopped within a second or two.
constexpr double kSecondsFloor = 1.0;
constexpr double kSecondsPerPixel = 20.0 / double(gf_CodecImageLimit);

// Each block carries its size and its place in the list of live blocks in front. Bitmaps of
// some size are mappings of their own: a striped page grows by a stripe at a time, and a
// mapping grows in place of a copy of the whole page each time.
struct alignas(16) Block {
    size_t size;
    size_t mapped;  // length of the mapping, 0 for a block of the heap
    Block* prev;
    Block* next;
};
const size_t kMapFrom = size_t(1) << 20;
// One bitmap of the largest image allowed, its rows rounded up to whole bytes.
const size_t kOneBitmap = static_cast<size_t>(gf_CodecImageLimit / 8 + gf_CodecImageLimit / 32);

enum class Stop { None, Work, Time };

struct BudgetAllocator {
    Jbig2Allocator pub;
    Block* blocks;  // every block the library holds
    size_t used;
    size_t limit;
    double work;  // pixels decoded, or about to be
    double workLimit;
    double pagePixels;
    double spent;    // seconds inside the library before the current call
    double entered;  // thread time when the current call began, or -1 outside the library
    double secondsLimit;
    unsigned calls;  // callbacks since the clock was last read
    Stop stopped;
    bool refused;            // a bitmap was refused for its size: the page lacks what it would have held
    std::jmp_buf* escape;    // set while the library runs under the limits
};

double threadSeconds() {
    timespec ts;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return 0;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Sets the work and time allowed for a page of this many pixels (0: not known).
void setPage(BudgetAllocator* a, double imagePixels, double pageInfoPixels) {
    double pixels = double(gf_CodecImageLimit);
    if (imagePixels > 0) pixels = std::min(pixels, imagePixels);
    if (pageInfoPixels > 0) pixels = std::min(pixels, pageInfoPixels);
    a->pagePixels = pixels;
    a->workLimit = kWorkFloor + kWorkTimes * pixels;
    a->secondsLimit = kSecondsFloor + kSecondsPerPixel * pixels;
}

// Leaves the library at once when it runs under the limits; the caller of runLimited then
// frees what it held. Outside such a call (the library freeing), nothing jumps.
void stop(BudgetAllocator* a, Stop why) {
    if (a->stopped == Stop::None) a->stopped = why;
    if (a->escape) std::longjmp(*a->escape, 1);
}

// Counts work about to be done; false when a limit is passed outside a limited call. Reading
// the clock costs a system call: it is read for every bitmap of some size and every few small
// blocks or messages, which keeps it off the path of pages with many small symbols.
bool account(BudgetAllocator* a, double work, size_t size) {
    if (a->stopped != Stop::None) {
        stop(a, a->stopped);
        return false;
    }
    if (a->entered < 0) return true;
    a->work += work;
    if (a->work > a->workLimit) stop(a, Stop::Work);
    if (size < 65536 && ++a->calls < 32) return a->stopped == Stop::None;
    a->calls = 0;
    if (a->spent + threadSeconds() - a->entered > a->secondsLimit) stop(a, Stop::Time);
    return a->stopped == Stop::None;
}

bool tooLarge(BudgetAllocator* a, size_t grow, size_t size) {
    if (grow <= a->limit - a->used && size <= kOneBitmap) return false;
    a->refused = true;
    return true;
}

void link(BudgetAllocator* a, Block* b) {
    b->prev = nullptr;
    b->next = a->blocks;
    if (a->blocks) a->blocks->prev = b;
    a->blocks = b;
}

void unlink(BudgetAllocator* a, Block* b) {
    if (b->prev) b->prev->next = b->next;
    else a->blocks = b->next;
    if (b->next) b->next->prev = b->prev;
}

size_t mappingFor(size_t size) {
    const size_t page = 4096;
    return (size + sizeof(Block) + page - 1) / page * page;
}

Block* newBlock(size_t size) {
    if (size < kMapFrom) {
        auto* b = static_cast<Block*>(std::malloc(size + sizeof(Block)));
        if (b) b->mapped = 0;
        return b;
    }
    const size_t length = mappingFor(size);
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    auto* b = static_cast<Block*>(p);
    b->mapped = length;
    return b;
}

void deleteBlock(Block* b) {
    if (b->mapped) munmap(b, b->mapped);
    else std::free(b);
}

// A block of the new size with the old one's bytes, the old one gone; null (the old one kept)
// when there is no memory.
Block* resizeBlock(Block* b, size_t size) {
    if (b->mapped && size >= kMapFrom) {
        const size_t length = mappingFor(size);
        void* p = length == b->mapped ? b : mremap(b, b->mapped, length, MREMAP_MAYMOVE);
        if (p == MAP_FAILED) return nullptr;
        auto* grown = static_cast<Block*>(p);
        grown->mapped = length;
        return grown;
    }
    if (!b->mapped && size < kMapFrom) {
        auto* grown = static_cast<Block*>(std::realloc(b, size + sizeof(Block)));
        if (grown) grown->mapped = 0;
        return grown;
    }
    Block* moved = newBlock(size);
    if (!moved) return nullptr;
    std::memcpy(moved + 1, b + 1, std::min(size, b->size));
    deleteBlock(b);
    return moved;
}

void* budgetAlloc(Jbig2Allocator* allocator, size_t size) {
    auto* a = reinterpret_cast<BudgetAllocator*>(allocator);
    if (tooLarge(a, size, size) || !account(a, 8.0 * static_cast<double>(size), size)) return nullptr;
    Block* b = newBlock(size);
    if (!b) return nullptr;
    b->size = size;
    link(a, b);
    a->used += size;
    return b + 1;
}

void budgetFree(Jbig2Allocator* allocator, void* p) {
    if (!p) return;
    auto* a = reinterpret_cast<BudgetAllocator*>(allocator);
    Block* b = static_cast<Block*>(p) - 1;
    unlink(a, b);
    a->used -= b->size;
    deleteBlock(b);
}

void* budgetRealloc(Jbig2Allocator* allocator, void* p, size_t size) {
    if (!p) return budgetAlloc(allocator, size);
    auto* a = reinterpret_cast<BudgetAllocator*>(allocator);
    Block* b = static_cast<Block*>(p) - 1;
    const size_t old = b->size;
    if (size > old) {
        if (tooLarge(a, size - old, size) || !account(a, 8.0 * static_cast<double>(size - old), size)) return nullptr;
    }
    unlink(a, b);
    Block* grown = resizeBlock(b, size);
    if (!grown) {
        link(a, b);
        return nullptr;
    }
    grown->size = size;
    link(a, grown);
    a->used = a->used - old + size;
    return grown + 1;
}

// Frees every block the library still holds: after a stop its structures are half built and
// cannot be walked, and the list is the only sound way to them.
void freeAll(BudgetAllocator* a) {
    while (a->blocks) {
        Block* b = a->blocks;
        a->blocks = b->next;
        a->used -= b->size;
        deleteBlock(b);
    }
}

// The page information segment's size, read from the stream's segment headers as the bytes go
// to the library, so that the limits know the page before the library allocates it. The page
// information opens a page's segments; the scan gives up at a segment of unknown length, at a
// header it cannot read, or after a few segments.
// The record is plain data: all zero is the state before the first byte.
struct PageScan {
    enum State { Header, Skip, Info, Done };
    State state;
    unsigned char head[64];
    size_t have;
    uint64_t skip;
    int segments;
    double pixels;  // 0 until found, or when the page's height is left open

    // The header's length once enough of it is there, 0 while more is needed, -1 when it is
    // not one the scan reads.
    long headerLength() const {
        if (have < 6) return 0;
        const uint32_t number = uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3];
        size_t at = 5;
        uint32_t count = head[5] >> 5;
        if (count == 7) {
            if (have < 9) return 0;
            count = (uint32_t(head[5]) << 24 | uint32_t(head[6]) << 16 | uint32_t(head[7]) << 8 | head[8]) & 0x1FFFFFFF;
            if (count > 64) return -1;
            at += 4 + (count + 8) / 8;
        } else {
            if (count > 4) return -1;
            at += 1;
        }
        const size_t refSize = number <= 256 ? 1 : (number <= 65536 ? 2 : 4);
        at += count * refSize + ((head[4] & 0x40) ? 4 : 1) + 4;
        return at <= sizeof head ? static_cast<long>(at) : -1;
    }

    void feed(const unsigned char* p, size_t n) {
        while (n > 0 && state != Done) {
            if (state == Skip) {
                const size_t k = static_cast<size_t>(std::min<uint64_t>(skip, n));
                skip -= k;
                p += k;
                n -= k;
                if (skip == 0) state = Header;
                continue;
            }
            if (state == Info) {
                const size_t k = std::min(n, size_t(8) - have);
                std::memcpy(head + have, p, k);
                have += k;
                p += k;
                n -= k;
                if (have == 8) {
                    const uint32_t w = uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3];
                    const uint32_t h = uint32_t(head[4]) << 24 | uint32_t(head[5]) << 16 | uint32_t(head[6]) << 8 | head[7];
                    if (h != 0xFFFFFFFF) pixels = double(w) * double(h);
                    state = Done;
                }
                continue;
            }
            head[have++] = *p++;
            n--;
            const long length = headerLength();
            if (length < 0) {
                state = Done;
            } else if (length > 0 && have == static_cast<size_t>(length)) {
                const uint32_t dataLength =
                    uint32_t(head[length - 4]) << 24 | uint32_t(head[length - 3]) << 16 | uint32_t(head[length - 2]) << 8 | head[length - 1];
                const int type = head[4] & 63;
                have = 0;
                if (dataLength == 0xFFFFFFFF || ++segments > 64) {
                    state = Done;  // its end is found only by decoding it
                } else if (type == 48) {
                    state = dataLength >= 8 ? Info : Done;
                } else {
                    skip = dataLength;
                    state = skip ? Skip : Header;
                }
            }
        }
    }
};

struct Jbig2Filter : Gf_Filter {
    BudgetAllocator allocator;  // must stay at one address while the contexts live
    Jbig2Ctx* ctx;
    Jbig2GlobalCtx* globals;
    Jbig2Image* page;
    size_t written;
    int finished;
    double imagePixels;
    PageScan scan;
    // The call that runLimited makes, and its data.
    const unsigned char* feed;
    size_t feedLength;
};

// A JBIG2 file header for a sequentially organised file of one page: without globals the
// stream's segments then follow as that file's would.
const unsigned char kFileHeader[13] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A, 0x01, 0x00, 0x00, 0x00, 0x01};

// An end-of-page segment for page 1 and the start of an end-of-file segment: streams in PDF
// files carry neither, and the library completes a page only after it.
const unsigned char kPageEnd[21] = {0x00, 0x00, 0x00, 0x03, 0x31, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                                    0x00, 0x00, 0x00, 0x04, 0x33, 0x01, 0x00, 0x00, 0x00, 0x00};

// The library reports its progress through here, symbol by symbol and height class by height
// class: a loop that decodes nothing still passes here on every round.
void jbig2Message(void* data, const char* msg, Jbig2Severity severity, uint32_t) {
    auto* a = static_cast<BudgetAllocator*>(data);
    if (!account(a, kMessageWork, 0)) return;
    if (severity == JBIG2_SEVERITY_WARNING || severity == JBIG2_SEVERITY_FATAL) gf_Warn("JBIG2Dec: %s", msg);
}

// Runs one call into the library under the limits, counting its time. A limit passed inside it
// ends the call at once: the frames skipped are the library's (C) and the callbacks', which
// hold nothing to destroy. Returns false then, with every block the library held freed.
bool runLimited(Jbig2Filter* f, void (*call)(Jbig2Filter*)) {
    BudgetAllocator* a = &f->allocator;
    std::jmp_buf escape;
    a->entered = threadSeconds();
    a->escape = &escape;
    if (setjmp(escape) == 0) {
        call(f);
        a->escape = nullptr;
        a->spent += threadSeconds() - a->entered;
        a->entered = -1;
        return true;
    }
    a->escape = nullptr;
    a->spent += threadSeconds() - a->entered;
    a->entered = -1;
    // The library's own structures are left as the jump found them: never entered again.
    f->page = nullptr;
    f->ctx = nullptr;
    f->globals = nullptr;
    freeAll(a);
    return false;
}

void makeGlobals(Jbig2Filter* f) {
    Jbig2Ctx* gctx = jbig2_ctx_new(&f->allocator.pub, JBIG2_OPTIONS_EMBEDDED, nullptr, jbig2Message, &f->allocator);
    if (!gctx) return;
    if (jbig2_data_in(gctx, f->feed, f->feedLength) >= 0) {
        f->globals = jbig2_make_global_ctx(gctx);
    } else {
        gf_Warn("JBIG2Dec: JBIG2Globals do not decode; going on without them");
        jbig2_ctx_free(gctx);
    }
}

void makeContext(Jbig2Filter* f) {
    if (f->globals) {
        f->ctx = jbig2_ctx_new(&f->allocator.pub, JBIG2_OPTIONS_EMBEDDED, f->globals, jbig2Message, &f->allocator);
    } else {
        f->ctx = jbig2_ctx_new(&f->allocator.pub, static_cast<Jbig2Options>(0), nullptr, jbig2Message, &f->allocator);
        if (f->ctx) jbig2_data_in(f->ctx, kFileHeader, sizeof kFileHeader);
    }
}

// The library reports damage through its messages and keeps what it decoded; whether a page
// comes out is settled at the end.
void feedData(Jbig2Filter* f) { jbig2_data_in(f->ctx, f->feed, f->feedLength); }

void finishPage(Jbig2Filter* f) {
    jbig2_data_in(f->ctx, kPageEnd, sizeof kPageEnd);
    jbig2_complete_page(f->ctx);
    f->page = jbig2_page_out(f->ctx);
}

Gf_Error* stoppedError(Jbig2Filter* f) {
    const BudgetAllocator& a = f->allocator;
    if (a.stopped == Stop::Time)
        return gf_SetError("Gf_ProcessJBIG2Dec", __FILE__, __LINE__,
                           "ioerror: jbig2: damaged data takes too long to decode; stopped after %.1f seconds",
                           a.secondsLimit);
    return gf_SetError("Gf_ProcessJBIG2Dec", __FILE__, __LINE__,
                       "ioerror: jbig2: damaged data takes too long to decode; stopped after %.0f million pixels "
                       "of work for a page of %.0f pixels",
                       a.work / 1e6, a.pagePixels);
}

// Reading a globals stream builds its chain, and a hostile file can give that stream a
// JBIG2Decode filter whose globals are the stream itself: nested reads go without globals.
int globalsDepth = 0;

}  // namespace

Gf_Error* gf_NewJBIG2DecGlobals(Gf_Filter** out, const unsigned char* globals, size_t length, long long imagePixels) {
    *out = nullptr;
    Jbig2Filter* f = nullptr;
    if (gf_NewFilterRecord(&f, "JBIG2Dec", Gf_ProcessJBIG2Dec, gf_DropJBIG2Dec)) return gf_outOfMemory;
    BudgetAllocator& a = f->allocator;
    a.pub.alloc = budgetAlloc;
    a.pub.free = budgetFree;
    a.pub.realloc = budgetRealloc;
    a.blocks = nullptr;
    a.used = 0;
    // Bitmaps hold one bit per pixel: the page of the largest image allowed, a region as large,
    // and as much again for symbols. This bounds memory only; work and time bound the rest.
    a.limit = static_cast<size_t>(3 * gf_CodecImageLimit / 8);
    a.work = 0;
    a.spent = 0;
    a.entered = -1;
    a.calls = 0;
    a.stopped = Stop::None;
    a.refused = false;
    a.escape = nullptr;
    f->imagePixels = imagePixels > 0 ? double(imagePixels) : 0;
    setPage(&a, f->imagePixels, 0);

    if (globals) {
        f->feed = globals;
        f->feedLength = length;
        runLimited(f, makeGlobals);
    }
    // Stopped in the globals: the first step reports it.
    if (a.stopped == Stop::None && runLimited(f, makeContext) && !f->ctx) {
        gf_DropJBIG2Dec(f);
        std::free(f);
        return gf_outOfMemory;
    }
    *out = f;
    return nullptr;
}

Gf_Error* gf_NewJBIG2Dec(Gf_Filter** out, Gf_ObjectR params, Pdf_File* file, long long imagePixels) {
    *out = nullptr;
    Gf_ObjectR ref = params.isType(GF_DICT) ? params.getItem("JBIG2Globals") : Gf_ObjectR();
    params.release();
    Gf_BufferRef globals;
    // Without a file (an inline image) the reference leads nowhere: nothing is read.
    if (file && ref.isType(GF_INDIRECT) && globalsDepth == 0) {
        globalsDepth++;
        Gf_Error* e = file->loadStream(globals.out(), ref.toObjNum(), ref.toGenNum());
        globalsDepth--;
        if (e) {
            gf_Warn("JBIG2Dec: cannot load JBIG2Globals: %s", e->message);
            globals.reset();
        }
    }
    if (!globals) return gf_NewJBIG2DecGlobals(out, nullptr, 0, imagePixels);
    return gf_NewJBIG2DecGlobals(out, globals->base, static_cast<size_t>(globals->wp - globals->base), imagePixels);
}

Gf_Error* Gf_ProcessJBIG2Dec(Gf_Filter* filter, Gf_Buffer* in, Gf_Buffer* out) {
    auto* f = static_cast<Jbig2Filter*>(filter);
    if (f->finished) {
        out->eof = 1;
        return gf_ioDone;
    }
    if (f->allocator.stopped != Stop::None) {
        f->finished = 1;
        return stoppedError(f);
    }
    for (;;) {
        if (!f->page) {
            if (in->rp < in->wp) {
                f->feed = in->rp;
                f->feedLength = in->available();
                in->rp = in->wp;
                // The page's size goes to the limits before the library reads it.
                if (f->scan.state != PageScan::Done) {
                    f->scan.feed(f->feed, f->feedLength);
                    if (f->scan.pixels > 0) setPage(&f->allocator, f->imagePixels, f->scan.pixels);
                }
                if (!runLimited(f, feedData)) {
                    f->finished = 1;
                    return stoppedError(f);
                }
                continue;
            }
            if (!in->eof) return gf_ioNeedIn;
            if (!runLimited(f, finishPage)) {
                f->finished = 1;
                return stoppedError(f);
            }
            // Once a bitmap was refused, what the library kept is a fraction of the page: an
            // image drawn from it would pass a damaged page for a whole one.
            if (f->page && f->allocator.refused) {
                jbig2_release_page(f->ctx, f->page);
                f->page = nullptr;
                f->finished = 1;
                return gf_SetError("Gf_ProcessJBIG2Dec", __FILE__, __LINE__,
                                   "ioerror: jbig2: damaged data claims a bitmap larger than an image may be");
            }
            if (!f->page) {
                f->finished = 1;
                return gf_SetError("Gf_ProcessJBIG2Dec", __FILE__, __LINE__, "Failed to decode image object in page.");
            }
            f->written = 0;
        }
        size_t total = static_cast<size_t>(f->page->height) * static_cast<size_t>(f->page->stride);
        if (f->written == total) {
            jbig2_release_page(f->ctx, f->page);
            f->page = nullptr;
            f->finished = 1;
            out->eof = 1;
            return gf_ioDone;
        }
        if (out->wp == out->end) return gf_ioNeedOut;
        size_t n = total - f->written;
        if (out->room() < n) n = out->room();
        // The library's 1 is black; the samples of an image use 0 for black.
        const unsigned char* src = f->page->data + f->written;
        for (size_t i = 0; i < n; ++i) out->wp[i] = static_cast<unsigned char>(~src[i]);
        out->wp += n;
        f->written += n;
    }
}

void gf_DropJBIG2Dec(Gf_Filter* filter) {
    auto* f = static_cast<Jbig2Filter*>(filter);
    if (f->page) jbig2_release_page(f->ctx, f->page);
    f->page = nullptr;
    // The decoding context refers to the global one: it goes first.
    if (f->ctx) jbig2_ctx_free(f->ctx);
    f->ctx = nullptr;
    if (f->globals) jbig2_global_ctx_free(f->globals);
    f->globals = nullptr;
    // Whatever the library did not give back goes with the filter.
    freeAll(&f->allocator);
}
