// JBIG2 decoder over jbig2dec: the stream's segments are fed as they come, and the one page
// they describe is written out once the input has ended.
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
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
// - composing: a halftone region places a pattern in every cell of its grid, and a text region
//   a symbol at every instance, neither allocating nor reporting, so a few bytes can have the
//   library compose for minutes. Their headers tell the count and the region, the pattern
//   dictionaries the pattern's size, and the library's report of each symbol it decodes the
//   symbols' sizes: a region's cost is counted before the library is given it. A halftone's
//   counts with the work. Which symbol each text instance places is known only once the
//   region is decoded, so its cost is the worst case, every instance the largest symbol; that
//   is many times what a sound page composes, and is allowed more (below);
// - time: the processor time this thread spends inside the library, a backstop for work that
//   none of these see.
//
// The page's pixels are the smaller of what the stream's page information claims and the
// image's Width x Height, so a small image whose data claims a large page is held to its own
// size. A limit passed stops the library where it is: the callback jumps out of it, the
// library is never entered again, and every block it held is freed through the allocator's
// own list; a region whose cost passes it is never given to the library.

// Work allowed, in pixels: this floor, so that a small image sharing a large dictionary of
// symbols decodes, and this many times the page.
constexpr double kWorkFloor = double(1 << 27);
constexpr double kWorkTimes = 4;
// A message costs the library about as much as a few dozen pixels: counted generously, a loop
// that only reports is stopped by the work limit within a second or two.
constexpr double kMessageWork = 256;
// Composing a bitmap onto another takes a byte of eight pixels at a time, where decoding takes
// an arithmetic decision for every pixel: a pixel of a pattern composed is counted as a
// sixty-fourth of one decoded (measured: 0.07 to 0.09 ns against 5 ns). A symbol may be as wide
// as the page, and at a column that is not a whole byte each byte is shifted: 0.11 to 0.15 ns
// a pixel, counted as a twenty-eighth. Each row costs a step to the next row of the page, a
// cache miss when the page is wide (8 ns measured on a page 16384 wide), counted as two
// pixels. Besides, each cell of a halftone grid costs the reading of its grey value, and each
// symbol instance the decoding of its place and symbol (about 35 and 160 ns).
constexpr double kComposeWork = 1.0 / 64;
constexpr double kShiftedComposeWork = 1.0 / 28;
constexpr double kRowWork = 2;
constexpr double kCellWork = 8;
constexpr double kInstanceWork = 32;
// A text region's worst case may take the stream's work, decoding and composing, up to this
// many times the page's pixels, and no further than the cap: about three seconds of one core
// at its worst, a region placing a symbol as large as the page at every instance. A dense
// 300 dpi page of a few thousand glyphs whose dictionary also holds one large component (a
// table's grid, a boxed figure, 2000 x 2000) has a worst case of about 2^29.
constexpr double kTextTimes = 128;
constexpr double kTextCap = double(1 << 30);
// The time allowed: this floor and this much per pixel of the page, 21 seconds for the largest
// (2^28 pixels). A sound page of that size decodes in two to three seconds of one core, in
// three to four on a busy machine or coded as stripes: the limit leaves five to ten times
// that, and damaged data of a small page is stopped within a second or two.
constexpr double kSecondsFloor = 1.0;
constexpr double kSecondsPerPixel = 20.0 / double(gf_CodecImageLimit);

// The largest of some bitmaps as far as composing one of them goes: the widest, the tallest
// and the largest area, each on its own. Any of them composed into a region covers at most
// rows() of its rows and pixels() of its pixels. All zero: none yet.
struct Extent {
    double width, height, area;

    void add(double w, double h) {
        width = std::max(width, w);
        height = std::max(height, h);
        area = std::max(area, w * h);
    }
    double rows(double regionHeight) const { return std::min(height, regionHeight); }
    double pixels(double regionWidth, double regionHeight) const {
        return std::min(area, std::min(width, regionWidth) * rows(regionHeight));
    }
};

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

enum class Stop { None, Work, Region, Time };

struct BudgetAllocator {
    Jbig2Allocator pub;
    Block* blocks;  // every block the library holds
    size_t used;
    size_t limit;
    double work;  // pixels decoded, or about to be
    double composing;  // the worst cases of the text regions given to the library
    double regionWork;  // the cost of the region refused
    Extent symbols;     // of the symbols the library has reported decoding
    double workLimit;
    double textLimit;   // of work and composing together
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
    a->textLimit = std::max(a->workLimit, std::min(kTextCap, kTextTimes * pixels));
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
    if (a->work > a->workLimit || a->work + a->composing > a->textLimit) stop(a, Stop::Work);
    if (size < 65536 && ++a->calls < 32) return a->stopped == Stop::None;
    a->calls = 0;
    if (a->spent + threadSeconds() - a->entered > a->secondsLimit) stop(a, Stop::Time);
    return a->stopped == Stop::None;
}

// Counts the cost of a region before the library is given it: its decoding as work, and the
// worst case of a text region's composing. False (the filter stopped) when the work passes
// the page's, or the two together what a text region may take.
bool charge(BudgetAllocator* a, double work, double composing = 0) {
    a->work += work;
    a->composing += composing;
    if (a->work <= a->workLimit && a->work + a->composing <= a->textLimit) return true;
    a->regionWork = work + composing;
    a->stopped = Stop::Region;
    return false;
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

uint32_t be32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The stream's segments as the library reads them, followed from their headers as the bytes
// go to it: the limits learn the page's size before the library allocates the page, and what
// each composing region will cost before the library is given the region. Scanner and library
// must never disagree on where a segment ends, so the scan reads headers the library's way
// where it departs from the standard: the retain flags of a long list of referred-to segments
// take (count + 1) / 8 bytes; an immediate generic region of unknown length ends after the
// first end-of-data marker past its flags (FF AC, or 00 00 when MMR-coded) and the four-byte
// row count behind it; any other segment of unknown length waits for the rest of the data.
// The record is plain data: all zero is the state before the first byte.
struct SegmentScan {
    enum State { Fixed, Refs, Tail, Data, Marker, Skip };
    // What feed stopped after.
    enum Found { Nothing, TextRegionNext, Page, Patterns, Halftone, TextRegion };
    State state;
    unsigned char bytes[48];  // the part of a header, or of a segment's data, being read
    size_t have;
    size_t need;      // of the part after a header's fixed one
    uint64_t skip;    // referred-to segments, or data, still to pass over
    uint32_t number;  // the segment's
    int type;
    uint64_t length;  // its data length
    int marker[2];    // the end-of-data marker sought, and the byte before
    int prev;
    bool pageSeen;
    // The finding feed stopped after.
    double pagePixels;  // 0 when the page's height is left open
    double pieceWidth, pieceHeight;  // a pattern's
    double regionWidth, regionHeight;
    double placements;  // cells of a halftone grid, instances of a text region

    static constexpr uint32_t kUnknownLength = 0xFFFFFFFF;
    static bool isHalftone(int t) { return t == 20 || t == 22 || t == 23; }
    static bool isText(int t) { return t == 4 || t == 6 || t == 7; }

    // Takes bytes up to the end of the next finding, or all of them; returns how many.
    size_t feed(const unsigned char* p, size_t n, Found* found) {
        *found = Nothing;
        size_t used = 0;
        while (used < n && *found == Nothing) {
            if (state == Skip || state == Refs) {
                const size_t k = static_cast<size_t>(std::min<uint64_t>(skip, n - used));
                skip -= k;
                used += k;
                if (skip == 0) begin(state == Refs ? Tail : Fixed);
                continue;
            }
            const unsigned char b = p[used++];
            if (state == Marker) {
                if (prev == marker[0] && b == marker[1]) {
                    skip = 4;  // the row count
                    state = Skip;
                }
                prev = b;
                continue;
            }
            bytes[have++] = b;
            if (have == wanted()) *found = step();
        }
        return used;
    }

    // The header's fixed part: number, flags and the referred-to segments' count, four bytes
    // more in its long form.
    size_t wanted() const {
        if (state != Fixed) return need;
        return have >= 6 && (bytes[5] >> 5) == 7 ? 9 : 6;
    }

    void begin(State s) {
        state = s;
        have = 0;
    }

    void skipData(uint64_t n) {
        skip = n;
        state = Skip;
        if (skip == 0) begin(Fixed);
    }

    // The bytes in hand are complete: goes on to the next part.
    Found step() {
        if (state == Fixed) {
            if (have < wanted()) return Nothing;
            const bool longForm = have == 9;
            number = be32(bytes);
            type = bytes[4] & 63;
            const uint64_t count = longForm ? be32(bytes + 5) & 0x1FFFFFFF : bytes[5] >> 5;
            const uint64_t refSize = number <= 256 ? 1 : (number <= 65536 ? 2 : 4);
            skip = (longForm ? (count + 1) / 8 : 0) + count * refSize;
            need = ((bytes[4] & 0x40) ? 4 : 1) + 4;  // page association, data length
            have = 0;
            state = skip ? Refs : Tail;
            return Nothing;
        }
        if (state == Tail) {
            length = be32(bytes + have - 4);
            have = 0;
            if ((isHalftone(type) && length < kHalftoneFixed) || (isText(type) && length < kTextFixed)) {
                regionWidth = regionHeight = 0;
                return claimingAll();
            }
            need = dataNeeded();
            if (need == 0) {
                skipData(length);
            } else {
                state = Data;
            }
            // The dictionaries before a text region report their symbols' sizes as the
            // library decodes them: they go to it before the region is costed.
            return isText(type) ? TextRegionNext : Nothing;
        }
        // Data
        return dataRead();
    }

    // A composing region whose data ends before the counts that say how much it composes is
    // damaged, and the library does not always refuse it: it reads what is missing from the
    // bytes that follow (a text region a few bytes short of its instance count is decoded with
    // a count made of the next segment's header). Such a region is costed as claiming the most
    // it can, and so refused.
    Found claimingAll() {
        placements = isHalftone(type) ? double(UINT32_MAX) * double(UINT32_MAX) : double(UINT32_MAX);
        skipData(length - have);
        return isHalftone(type) ? Halftone : TextRegion;
    }

    // How much of a segment's data the scan reads: none when the library would refuse it as
    // too short, or has no use for it here.
    static constexpr uint64_t kHalftoneFixed = 38;  // region, flags, grid size, origin and vector
    static constexpr uint64_t kTextFixed = 19;      // region, flags; more once the flags are read
    size_t dataNeeded() const {
        size_t want = 0;
        if (type == 48 && !pageSeen) want = 8;
        else if (type == 16) want = 3;  // flags, pattern width and height
        else if (isHalftone(type)) want = kHalftoneFixed;
        else if (isText(type)) want = kTextFixed;
        else if (type == 38 && length == kUnknownLength) want = 18;
        return length >= want ? want : 0;
    }

    Found dataRead() {
        Found found = Nothing;
        if (type == 48) {
            pageSeen = true;
            const uint32_t h = be32(bytes + 4);
            pagePixels = h == kUnknownLength ? 0 : double(be32(bytes)) * double(h);
            found = Page;
        } else if (type == 16) {
            pieceWidth = bytes[1];
            pieceHeight = bytes[2];
            found = Patterns;
        } else if (isHalftone(type)) {
            regionWidth = be32(bytes);
            regionHeight = be32(bytes + 4);
            placements = double(be32(bytes + 18)) * double(be32(bytes + 22));
            found = Halftone;
        } else if (isText(type)) {
            if (need == 19) {
                const unsigned flags = unsigned(bytes[17]) << 8 | bytes[18];
                const bool huffman = flags & 1, refine = flags & 2, refineAt = refine && !(flags & 0x8000);
                const size_t want = 19 + (huffman ? 2 : 0) + (refineAt ? 4 : 0) + 4;
                if (length < want) {
                    regionWidth = be32(bytes);
                    regionHeight = be32(bytes + 4);
                    return claimingAll();
                }
                need = want;
                return Nothing;
            }
            regionWidth = be32(bytes);
            regionHeight = be32(bytes + 4);
            placements = be32(bytes + need - 4);
            found = TextRegion;
        } else {
            // An immediate generic region of unknown length: its end is sought.
            const bool mmr = bytes[17] & 1;
            marker[0] = mmr ? 0x00 : 0xFF;
            marker[1] = mmr ? 0x00 : 0xAC;
            prev = -1;
            state = Marker;
            return Nothing;
        }
        skipData(length - need);
        return found;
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
    Jbig2Ctx* globalsCtx;  // the globals' context while their segments go in
    bool globalsFailed;
    SegmentScan globalsScan;
    SegmentScan scan;
    Extent patterns;  // of the dictionaries read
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

// The symbol sizes the library reports as it decodes symbol dictionaries, refinements and
// aggregates included: the largest bounds what a text region's instances compose. A symbol it
// never reports is one it never made.
void noteSymbol(BudgetAllocator* a, const char* msg) {
    static const char kDecoded[] = "decoded symbol ";
    if (std::strncmp(msg, kDecoded, sizeof kDecoded - 1) != 0) return;
    const char* size = std::strrchr(msg, '(');
    unsigned width = 0, height = 0;
    if (size && std::sscanf(size, "(%ux%u)", &width, &height) == 2) a->symbols.add(width, height);
}

// The library reports its progress through here, symbol by symbol and height class by height
// class: a loop that decodes nothing still passes here on every round.
void jbig2Message(void* data, const char* msg, Jbig2Severity severity, uint32_t) {
    auto* a = static_cast<BudgetAllocator*>(data);
    if (!account(a, kMessageWork, 0)) return;
    if (severity == JBIG2_SEVERITY_DEBUG) noteSymbol(a, msg);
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
    f->globalsCtx = nullptr;
    freeAll(a);
    return false;
}

// Gives the library data through call, a piece at a time, each piece scanned first: the
// page's size goes to the limits, and a region's cost is counted, before the library sees
// them. False when the filter stopped.
bool feedScanned(Jbig2Filter* f, SegmentScan* scan, const unsigned char* p, size_t n, void (*call)(Jbig2Filter*)) {
    BudgetAllocator* a = &f->allocator;
    while (n > 0) {
        SegmentScan::Found found;
        const size_t k = scan->feed(p, n, &found);
        bool within = true;
        switch (found) {
        case SegmentScan::Page:
            if (scan->pagePixels > 0) setPage(a, f->imagePixels, scan->pagePixels);
            break;
        case SegmentScan::Patterns: f->patterns.add(scan->pieceWidth, scan->pieceHeight); break;
        case SegmentScan::Halftone: {
            const Extent& p = f->patterns;
            const double w = scan->regionWidth, h = scan->regionHeight;
            within = charge(a, scan->placements * (kCellWork + p.rows(h) * kRowWork + p.pixels(w, h) * kComposeWork));
            break;
        }
        case SegmentScan::TextRegion: {
            const Extent& s = a->symbols;
            const double w = scan->regionWidth, h = scan->regionHeight;
            within = charge(a, scan->placements * kInstanceWork,
                            scan->placements * (s.rows(h) * kRowWork + s.pixels(w, h) * kShiftedComposeWork));
            break;
        }
        case SegmentScan::TextRegionNext:
        case SegmentScan::Nothing: break;
        }
        if (!within) return false;
        f->feed = p;
        f->feedLength = k;
        if (!runLimited(f, call)) return false;
        p += k;
        n -= k;
    }
    return true;
}

void newGlobalsContext(Jbig2Filter* f) {
    f->globalsCtx = jbig2_ctx_new(&f->allocator.pub, JBIG2_OPTIONS_EMBEDDED, nullptr, jbig2Message, &f->allocator);
}

void feedGlobals(Jbig2Filter* f) {
    if (jbig2_data_in(f->globalsCtx, f->feed, f->feedLength) < 0) f->globalsFailed = true;
}

void makeGlobals(Jbig2Filter* f) {
    Jbig2Ctx* gctx = f->globalsCtx;
    f->globalsCtx = nullptr;
    if (!f->globalsFailed) {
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
    if (a.stopped == Stop::Region)
        return gf_SetError("Gf_ProcessJBIG2Dec", __FILE__, __LINE__,
                           "ioerror: jbig2: damaged data takes too long to decode; a region would take %.0f million "
                           "pixels of work for a page of %.0f pixels",
                           a.regionWork / 1e6, a.pagePixels);
    if (a.stopped == Stop::Time)
        return gf_SetError("Gf_ProcessJBIG2Dec", __FILE__, __LINE__,
                           "ioerror: jbig2: damaged data takes too long to decode; stopped after %.1f seconds",
                           a.secondsLimit);
    return gf_SetError("Gf_ProcessJBIG2Dec", __FILE__, __LINE__,
                       "ioerror: jbig2: damaged data takes too long to decode; stopped after %.0f million pixels "
                       "of work for a page of %.0f pixels",
                       (a.work + a.composing) / 1e6, a.pagePixels);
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
    a.composing = 0;
    a.regionWork = 0;
    a.symbols = Extent{0, 0, 0};
    a.spent = 0;
    a.entered = -1;
    a.calls = 0;
    a.stopped = Stop::None;
    a.refused = false;
    a.escape = nullptr;
    f->imagePixels = imagePixels > 0 ? double(imagePixels) : 0;
    setPage(&a, f->imagePixels, 0);

    if (globals && runLimited(f, newGlobalsContext) && f->globalsCtx) {
        if (feedScanned(f, &f->globalsScan, globals, length, feedGlobals)) {
            runLimited(f, makeGlobals);
        } else if (f->globalsCtx) {
            // A region refused before the library was given it: the context is whole.
            jbig2_ctx_free(f->globalsCtx);
            f->globalsCtx = nullptr;
        }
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
                const unsigned char* data = in->rp;
                const size_t n = in->available();
                in->rp = in->wp;
                if (!feedScanned(f, &f->scan, data, n, feedData)) {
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
