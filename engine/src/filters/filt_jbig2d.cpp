// JBIG2 decoder over jbig2dec: the stream's segments are fed as they come, and the one page
// they describe is written out once the input has ended.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "file/file.h"
#include "filters/filters.h"

// jbig2.h defines "inline" away for old C compilers, which breaks the C++ headers that follow
// it: it comes last, and the definition goes again.
#include <jbig2.h>
#undef inline

namespace {

// jbig2dec sizes its bitmaps from the segment headers; this allocator gives it a budget, so
// that a header claiming an enormous page or region fails inside the library instead of
// taking the machine's memory.
//
// Memory is not work, though: the library decodes every pixel of a bitmap whatever the data,
// and damaged data can have it decode, keep or drop and decode again bitmaps up to that budget
// for minutes. So the allocator also keeps the decoder's time: the processor time this thread
// spends inside the library for one stream. Past the deadline every allocation fails, which
// ends the library's decoding at its next bitmap, and the filter reports the stream as cut
// short instead of handing out what was decoded so far. One bitmap is at most the largest
// image allowed, so the work between two checks stays within a few seconds.
struct BudgetAllocator {
    Jbig2Allocator pub;
    size_t used;
    size_t limit;
    double spent;    // seconds inside the library before the current call
    double entered;  // thread time when the current call began, or -1 outside the library
    unsigned calls;  // callbacks since the clock was last read
    bool overrun;
    bool refused;  // a bitmap was refused for its size: the page lacks what it would have held
};

// A sound page of the largest size decodes in well under a second; damaged data that needs
// more is stopped here.
const double kDecodeSeconds = 2.0;

// Each block carries its size in front so that free and realloc can settle the account.
const size_t kBlockHeader = 16;
// One bitmap of the largest image allowed, its rows rounded up to whole bytes.
const size_t kOneBitmap = static_cast<size_t>(gf_CodecImageLimit / 8 + gf_CodecImageLimit / 32);

double threadSeconds() {
    timespec ts;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return 0;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Reading the clock costs a system call: it is read for every bitmap of some size and every
// few small blocks or messages, which keeps it off the path of pages with many small symbols.
bool pastDeadline(BudgetAllocator* a, size_t size) {
    if (a->overrun) return true;
    if (a->entered < 0) return false;
    if (size < 65536 && ++a->calls < 32) return false;
    a->calls = 0;
    if (a->spent + threadSeconds() - a->entered > kDecodeSeconds) a->overrun = true;
    return a->overrun;
}

// Brackets each call into the library that decodes, so that only its own time counts.
struct InLibrary {
    BudgetAllocator* a;
    explicit InLibrary(BudgetAllocator* allocator) : a(allocator) { a->entered = threadSeconds(); }
    ~InLibrary() {
        a->spent += threadSeconds() - a->entered;
        a->entered = -1;
    }
};

bool tooLarge(BudgetAllocator* a, size_t grow, size_t size) {
    if (grow <= a->limit - a->used && size <= kOneBitmap) return false;
    a->refused = true;
    return true;
}

void* budgetAlloc(Jbig2Allocator* allocator, size_t size) {
    auto* a = reinterpret_cast<BudgetAllocator*>(allocator);
    if (tooLarge(a, size, size) || pastDeadline(a, size)) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + kBlockHeader));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    a->used += size;
    return block + kBlockHeader;
}

void budgetFree(Jbig2Allocator* allocator, void* p) {
    if (!p) return;
    auto* a = reinterpret_cast<BudgetAllocator*>(allocator);
    unsigned char* block = static_cast<unsigned char*>(p) - kBlockHeader;
    size_t size;
    std::memcpy(&size, block, sizeof size);
    a->used -= size;
    std::free(block);
}

void* budgetRealloc(Jbig2Allocator* allocator, void* p, size_t size) {
    if (!p) return budgetAlloc(allocator, size);
    auto* a = reinterpret_cast<BudgetAllocator*>(allocator);
    unsigned char* block = static_cast<unsigned char*>(p) - kBlockHeader;
    size_t old;
    std::memcpy(&old, block, sizeof old);
    if (size > old && (tooLarge(a, size - old, size) || pastDeadline(a, size))) return nullptr;
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kBlockHeader));
    if (!grown) return nullptr;
    std::memcpy(grown, &size, sizeof size);
    a->used = a->used - old + size;
    return grown + kBlockHeader;
}

struct Jbig2Filter : Gf_Filter {
    BudgetAllocator allocator;  // must stay at one address while the contexts live
    Jbig2Ctx* ctx;
    Jbig2GlobalCtx* globals;
    Jbig2Image* page;
    size_t written;
    int finished;
};

// A JBIG2 file header for a sequentially organised file of one page: without globals the
// stream's segments then follow as that file's would.
const unsigned char kFileHeader[13] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A, 0x01, 0x00, 0x00, 0x00, 0x01};

// An end-of-page segment for page 1 and the start of an end-of-file segment: streams in PDF
// files carry neither, and the library completes a page only after it.
const unsigned char kPageEnd[21] = {0x00, 0x00, 0x00, 0x03, 0x31, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                                    0x00, 0x00, 0x00, 0x04, 0x33, 0x01, 0x00, 0x00, 0x00, 0x00};

// The library reports its progress through here too, symbol by symbol: a chance to look at
// the clock between allocations.
void jbig2Message(void* data, const char* msg, Jbig2Severity severity, uint32_t) {
    auto* a = static_cast<BudgetAllocator*>(data);
    if (a->overrun) return;  // what follows is the library giving up
    pastDeadline(a, 0);
    if (severity == JBIG2_SEVERITY_WARNING || severity == JBIG2_SEVERITY_FATAL) gf_Warn("JBIG2Dec: %s", msg);
}

// Reading a globals stream builds its chain, and a hostile file can give that stream a
// JBIG2Decode filter whose globals are the stream itself: nested reads go without globals.
int globalsDepth = 0;

}  // namespace

Gf_Error* gf_NewJBIG2DecGlobals(Gf_Filter** out, const unsigned char* globals, size_t length) {
    *out = nullptr;
    Jbig2Filter* f = nullptr;
    if (gf_NewFilterRecord(&f, "JBIG2Dec", Gf_ProcessJBIG2Dec, gf_DropJBIG2Dec)) return gf_outOfMemory;
    f->allocator.pub.alloc = budgetAlloc;
    f->allocator.pub.free = budgetFree;
    f->allocator.pub.realloc = budgetRealloc;
    f->allocator.used = 0;
    // Bitmaps hold one bit per pixel: the page of the largest image allowed, a region as large,
    // and as much again for symbols. This bounds memory only; the deadline bounds the work.
    f->allocator.limit = static_cast<size_t>(3 * gf_CodecImageLimit / 8);
    f->allocator.spent = 0;
    f->allocator.entered = -1;
    f->allocator.calls = 0;
    f->allocator.overrun = false;
    f->allocator.refused = false;
    Jbig2Allocator* allocator = &f->allocator.pub;
    void* clock = &f->allocator;

    if (globals) {
        InLibrary timed(&f->allocator);
        Jbig2Ctx* gctx = jbig2_ctx_new(allocator, JBIG2_OPTIONS_EMBEDDED, nullptr, jbig2Message, clock);
        if (gctx) {
            if (jbig2_data_in(gctx, globals, length) >= 0 && !f->allocator.overrun) {
                f->globals = jbig2_make_global_ctx(gctx);
            } else {
                gf_Warn("JBIG2Dec: JBIG2Globals do not decode; going on without them");
                jbig2_ctx_free(gctx);
            }
        }
    }
    if (f->globals) {
        f->ctx = jbig2_ctx_new(allocator, JBIG2_OPTIONS_EMBEDDED, f->globals, jbig2Message, clock);
    } else {
        f->ctx = jbig2_ctx_new(allocator, static_cast<Jbig2Options>(0), nullptr, jbig2Message, clock);
        if (f->ctx) jbig2_data_in(f->ctx, kFileHeader, sizeof kFileHeader);
    }
    if (!f->ctx) {
        gf_DropJBIG2Dec(f);
        std::free(f);
        return gf_outOfMemory;
    }
    *out = f;
    return nullptr;
}

Gf_Error* gf_NewJBIG2Dec(Gf_Filter** out, Gf_ObjectR params, Pdf_File* file) {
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
    if (!globals) return gf_NewJBIG2DecGlobals(out, nullptr, 0);
    return gf_NewJBIG2DecGlobals(out, globals->base, static_cast<size_t>(globals->wp - globals->base));
}

Gf_Error* Gf_ProcessJBIG2Dec(Gf_Filter* filter, Gf_Buffer* in, Gf_Buffer* out) {
    auto* f = static_cast<Jbig2Filter*>(filter);
    if (f->finished) {
        out->eof = 1;
        return gf_ioDone;
    }
    for (;;) {
        if (!f->page) {
            if (in->rp < in->wp) {
                // The library reports damage through its messages and keeps what it decoded;
                // whether a page comes out is settled at the end.
                InLibrary timed(&f->allocator);
                jbig2_data_in(f->ctx, in->rp, in->available());
                in->rp = in->wp;
                continue;
            }
            if (!in->eof) return gf_ioNeedIn;
            {
                InLibrary timed(&f->allocator);
                jbig2_data_in(f->ctx, kPageEnd, sizeof kPageEnd);
                jbig2_complete_page(f->ctx);
                f->page = jbig2_page_out(f->ctx);
            }
            // Once a bitmap was refused, what the library kept is a fraction of the page: an
            // image drawn from it would pass a damaged page for a whole one.
            if (f->allocator.overrun || (f->page && f->allocator.refused)) {
                if (f->page) jbig2_release_page(f->ctx, f->page);
                f->page = nullptr;
                f->finished = 1;
                if (f->allocator.overrun)
                    return gf_SetError("Gf_ProcessJBIG2Dec", __FILE__, __LINE__,
                                       "ioerror: jbig2: damaged data takes too long to decode; stopped after %.0f seconds",
                                       kDecodeSeconds);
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
}
