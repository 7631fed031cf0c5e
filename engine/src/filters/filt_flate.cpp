// Flate decoder and encoder over zlib.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/cutdata.h"
#include "filters/filters.h"

namespace {

struct FlateFilter : Gf_Filter {
    z_stream zstream;
    int ended;  // the data went bad after some output, which was kept: the data is over
    // Where the data read so far leaves zlib: between two blocks (or before the first), or
    // past the last block. Data that runs out anywhere else was cut inside a block.
    int betweenBlocks;
    int lastBlockDone;
};

const char* zlibMessage(const z_stream& z, int rc) { return z.msg ? z.msg : zError(rc); }

void setupStream(FlateFilter* f) {
    f->zstream.zalloc = gf_ZlibAlloc;
    f->zstream.zfree = gf_ZlibFree;
    f->zstream.opaque = nullptr;
    f->zstream.next_in = nullptr;
    f->zstream.avail_in = 0;
}

// Points zlib at the available input and the output room.
void attach(z_stream& z, Gf_Buffer* in, Gf_Buffer* out) {
    z.next_in = in->rp;
    z.avail_in = static_cast<uInt>(in->wp - in->rp);
    z.next_out = out->wp;
    z.avail_out = static_cast<uInt>(out->end - out->wp);
}

void detach(z_stream& z, Gf_Buffer* in, Gf_Buffer* out) {
    in->rp = z.next_in;
    out->wp = z.next_out;
}

// Data that goes bad after some output (a wrong checksum, a distance too far back) keeps what
// was decoded before the fault, with a warning, as other readers do: a page whose content
// stream has a bad checksum still shows. Nothing decoded yet, the fault stays an error.
Gf_Error* inflateFailed(FlateFilter* f, Gf_Buffer* out, int rc) {
    const char* why = zlibMessage(f->zstream, rc);
    if (f->zstream.total_out == 0 || rc == Z_MEM_ERROR)
        return gf_SetError("Gf_ProcessFlateDec", __FILE__, __LINE__, "ioerror: inflate: %s", why);
    gf_Warn("inflate: %s; keeping the %lu bytes decoded before it", why,
            static_cast<unsigned long>(f->zstream.total_out));
    // A wrong checksum comes after the last byte of the data: nothing is missing.
    if (rc != Z_DATA_ERROR || !f->zstream.msg || std::strcmp(f->zstream.msg, "incorrect data check") != 0)
        gf_NoteCutData("inflate: %s after %lu bytes", why, static_cast<unsigned long>(f->zstream.total_out));
    f->ended = 1;
    out->eof = 1;
    return gf_ioDone;
}

// One pass of zlib over the available input and output room. zlib is asked to stop at every
// block boundary, which is the only way to learn whether the data ends there: a stream whose
// writer flushed it (a last empty stored block, 00 00 FF FF) is whole without its final block,
// one that stops inside a block is not. The passes go on until the input or the room is used.
int inflateSome(FlateFilter* f, Gf_Buffer* in, Gf_Buffer* out) {
    z_stream& z = f->zstream;
    for (;;) {
        attach(z, in, out);
        const uLong before = z.total_in + z.total_out;
        int rc = inflate(&z, Z_BLOCK);
        detach(z, in, out);
        if (z.total_in + z.total_out == before) return rc == Z_BUF_ERROR ? Z_OK : rc;
        // 128: stopped right after a block (or the header); 64: the last block has begun.
        f->betweenBlocks = (z.data_type & 128) != 0;
        if ((z.data_type & 192) == 192) f->lastBlockDone = 1;
        if (rc != Z_OK || in->rp == in->wp || out->wp == out->end) return rc;
    }
}

// The input ended before the data's end marker: what was decoded is all there is. When the
// data stops inside a block, part of what it held is missing, and readers that need the
// whole (a page's content) learn it.
void inputEnded(FlateFilter* f) {
    if (f->betweenBlocks || f->lastBlockDone) return;
    const unsigned long n = static_cast<unsigned long>(f->zstream.total_out);
    gf_Warn("inflate: the compressed data ends before its last block; keeping the %lu bytes decoded", n);
    gf_NoteCutData("the compressed data ends before its last block, after %lu bytes", n);
}

}  // namespace

void* gf_ZlibAlloc(void*, unsigned items, unsigned size) {
    size_t n = static_cast<size_t>(items) * size;
    if (size != 0 && n / size != items) return nullptr;
    return std::malloc(n ? n : 1);
}

void gf_ZlibFree(void*, void* address) { std::free(address); }

Gf_Error* gf_NewFlateDec(Gf_Filter** out, Gf_ObjectR params) {
    *out = nullptr;
    bool raw = false;
    if (params.isType(GF_DICT)) raw = gf_ToBool(params.getItem("ZIP"));
    params.release();

    FlateFilter* f = nullptr;
    if (gf_NewFilterRecord(&f, "FlateDec", Gf_ProcessFlateDec, gf_DropFlateDec)) return gf_outOfMemory;
    setupStream(f);
    // No data at all is an empty stream, not a cut one.
    f->betweenBlocks = 1;
    int rc = inflateInit2(&f->zstream, raw ? -15 : 15);
    if (rc != Z_OK) {
        Gf_Error* e = gf_SetError("gf_NewFlateDec", __FILE__, __LINE__, "ioerror: inflateInit: %s",
                                  zlibMessage(f->zstream, rc));
        std::free(f);
        return e;
    }
    *out = f;
    return nullptr;
}

Gf_Error* Gf_ProcessFlateDec(Gf_Filter* filter, Gf_Buffer* in, Gf_Buffer* out) {
    auto* f = static_cast<FlateFilter*>(filter);
    if (f->ended) {
        out->eof = 1;
        return gf_ioDone;
    }
    if (in->rp == in->wp && !in->eof) return gf_ioNeedIn;
    if (out->wp == out->end) return gf_ioNeedOut;

    if (in->rp == in->wp) {
        // The input is over. zlib may still hold the tail of a copy that did not fit into the
        // last output (up to 258 bytes of a stream cut short): let it hand that out first.
        int rc = inflateSome(f, in, out);
        if (rc == Z_OK && out->wp == out->end) return gf_ioNeedOut;
        if (rc == Z_OK || rc == Z_BUF_ERROR || rc == Z_STREAM_END) {
            if (rc != Z_STREAM_END) inputEnded(f);
            out->eof = 1;
            return gf_ioDone;
        }
        return inflateFailed(f, out, rc);
    }

    int rc = inflateSome(f, in, out);
    if (rc == Z_STREAM_END) {
        out->eof = 1;
        return gf_ioDone;
    }
    if (rc != Z_OK) return inflateFailed(f, out, rc);
    if (in->rp == in->wp && !in->eof) return gf_ioNeedIn;
    if (out->wp < out->end) {
        // All input used, at its end, with room to spare: zlib has handed out all it holds.
        // Ending here rather than asking once more matters to a Pipeline, which ends a tail
        // that asks for input after its head's end without running it again.
        if (in->rp == in->wp) {
            inputEnded(f);
            out->eof = 1;
            return gf_ioDone;
        }
        return gf_ioNeedIn;
    }
    return gf_ioNeedOut;
}

void gf_DropFlateDec(Gf_Filter* filter) {
    auto* f = static_cast<FlateFilter*>(filter);
    int rc = inflateEnd(&f->zstream);
    if (rc != Z_OK) std::fprintf(stderr, "inflateEnd: %s", zlibMessage(f->zstream, rc));
}

Gf_Error* gf_NewFlateEnc(Gf_Filter** out, Gf_ObjectR params) {
    *out = nullptr;
    int level = Z_DEFAULT_COMPRESSION;
    if (params.isType(GF_DICT)) {
        Gf_ObjectR effort = params.getItem("Effort");
        if (effort.isType(GF_NUMERIC)) level = gf_ToInt(effort);
    }
    params.release();

    FlateFilter* f = nullptr;
    if (gf_NewFilterRecord(&f, "FlateEnc", Gf_ProcessFlateEnc, gf_DropFlateEnc)) return gf_outOfMemory;
    setupStream(f);
    int rc = deflateInit(&f->zstream, level);
    if (rc != Z_OK) {
        Gf_Error* e = gf_SetError("gf_NewFlateEnc", __FILE__, __LINE__, "ioerror: deflateInit: %s",
                                  zlibMessage(f->zstream, rc));
        std::free(f);
        return e;
    }
    *out = f;
    return nullptr;
}

Gf_Error* Gf_ProcessFlateEnc(Gf_Filter* filter, Gf_Buffer* in, Gf_Buffer* out) {
    auto* f = static_cast<FlateFilter*>(filter);
    z_stream& z = f->zstream;
    if (in->rp == in->wp && !in->eof) return gf_ioNeedIn;
    if (out->wp == out->end) return gf_ioNeedOut;

    attach(z, in, out);
    int rc = deflate(&z, in->eof ? Z_FINISH : Z_NO_FLUSH);
    detach(z, in, out);
    if (rc == Z_STREAM_END) {
        out->eof = 1;
        return gf_ioDone;
    }
    if (rc != Z_OK) {
        return gf_SetError("Gf_ProcessFlateEnc", __FILE__, __LINE__, "ioerror: deflate: %s",
                           zlibMessage(z, rc));
    }
    if (in->rp == in->wp && !in->eof) return gf_ioNeedIn;
    if (out->wp < out->end) return gf_ioNeedIn;
    return gf_ioNeedOut;
}

void gf_DropFlateEnc(Gf_Filter* filter) {
    auto* f = static_cast<FlateFilter*>(filter);
    int rc = deflateEnd(&f->zstream);
    // An encoder dropped before its data was finished (a failed write) lands here too.
    if (rc != Z_OK) std::fprintf(stderr, "deflateEnd: %s", zlibMessage(f->zstream, rc));
}
