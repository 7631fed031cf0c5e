// JPEG 2000 decoder over OpenJPEG: the whole stream is collected and decoded in one go, and the
// image is written row by row, as the output has room, as 8-bit samples of one, three or four
// colour channels.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <openjpeg.h>

#include "filters/filters.h"

namespace {

const size_t kFirstBlock = 1024;

// The collected stream as OpenJPEG reads it: a seekable source over the memory block.
struct MemSource {
    const unsigned char* data;
    size_t length;
    size_t pos;
};

OPJ_SIZE_T memRead(void* buffer, OPJ_SIZE_T n, void* user) {
    auto* s = static_cast<MemSource*>(user);
    size_t left = s->length - s->pos;
    if (left == 0) return static_cast<OPJ_SIZE_T>(-1);
    if (n > left) n = left;
    std::memcpy(buffer, s->data + s->pos, n);
    s->pos += n;
    return n;
}

OPJ_OFF_T memSkip(OPJ_OFF_T n, void* user) {
    auto* s = static_cast<MemSource*>(user);
    if (n < 0) {
        size_t back = static_cast<size_t>(-n);
        if (back > s->pos) back = s->pos;
        s->pos -= back;
        return -static_cast<OPJ_OFF_T>(back);
    }
    size_t left = s->length - s->pos;
    size_t ahead = static_cast<uint64_t>(n) > left ? left : static_cast<size_t>(n);
    s->pos += ahead;
    return static_cast<OPJ_OFF_T>(ahead);
}

OPJ_BOOL memSeek(OPJ_OFF_T n, void* user) {
    auto* s = static_cast<MemSource*>(user);
    if (n < 0 || static_cast<uint64_t>(n) > s->length) return OPJ_FALSE;
    s->pos = static_cast<size_t>(n);
    return OPJ_TRUE;
}

// How one component's samples become 8 bits: made signed ones unsigned, clamped to the
// precision, then the top eight bits of wider samples or narrower ones stretched to 0..255.
struct SampleScale {
    int64_t offset = 0;
    int64_t max = 255;
    int shift = 0;                  // wider than 8 bits: the bits dropped
    unsigned char stretch[128] = {};  // narrower than 8 bits: each value's 8-bit one
    bool plain = false;             // unsigned 8 bits: only the clamp
};

// How each channel is read: its scale, and where its grid is not the reference's, which of
// its samples lies under each output row and column.
struct ChannelReader {
    SampleScale scale;
    std::vector<size_t> columns, rows;  // empty on the reference's own grid
};

// The decoder object: the library's stream and codec over the collected block, and the
// decoded image with the channels it is written from.
struct JpxDecoder {
    MemSource source;
    opj_stream_t* stream = nullptr;
    opj_codec_t* codec = nullptr;
    opj_image_t* image = nullptr;
    int channels = 3;       // colour channels written per pixel
    int map[4] = {0, 1, 2, 3};  // the image component of each channel
    int reference = 0;      // the component whose sample grid is the output's
    bool ycc = false;       // the channels are YCbCr and are written as RGB
    uint32_t width = 0;
    uint32_t height = 0;
    char lastError[256] = {0};
    // Writing out: the image goes row by row as the output has room, from the decoded
    // components, so that it is never held twice at its full size.
    bool prepared = false;
    ChannelReader readers[4];
    std::vector<unsigned char> spare;  // a row per channel to interleave from
    uint32_t nextRow = 0;              // the next row to convert
    std::vector<unsigned char> row;    // a converted row the output had no room for
    size_t rowWritten = 0;             // how much of it went out
};

struct JpxFilter : Gf_Filter {
    unsigned char* block;
    size_t length;
    size_t capacity;
    int complete;
    int finished;
    int failed;
    JpxDecoder* decoder;
};

void jpxQuiet(const char*, void*) {}

void jpxMessage(const char* msg, void*) {
    // The library's lines end with a line feed; the warning channel adds its own.
    size_t n = std::strlen(msg);
    while (n > 0 && (msg[n - 1] == '\n' || msg[n - 1] == '\r')) n--;
    gf_Warn("J2KDec: %.*s", static_cast<int>(n), msg);
}

void jpxErrorMessage(const char* msg, void* user) {
    auto* d = static_cast<JpxDecoder*>(user);
    std::snprintf(d->lastError, sizeof d->lastError, "%s", msg);
    size_t n = std::strlen(d->lastError);
    while (n > 0 && (d->lastError[n - 1] == '\n' || d->lastError[n - 1] == '\r')) d->lastError[--n] = 0;
    jpxMessage(msg, user);
}

Gf_Error* jpxError(JpxDecoder* d, const char* what) {
    if (d && d->lastError[0])
        return gf_SetError("Gf_ProcessJPXDec", __FILE__, __LINE__, "ioerror: jpx: %s: %s", what, d->lastError);
    return gf_SetError("Gf_ProcessJPXDec", __FILE__, __LINE__, "ioerror: jpx: %s", what);
}

uint32_t readU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

bool isJp2(const unsigned char* data, size_t length) {
    static const unsigned char signature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    return length >= sizeof signature && std::memcmp(data, signature, sizeof signature) == 0;
}

// The number of palette columns in the file's header box, 0 without a palette: the library
// expands a palette while decoding, so the memory check must know its size beforehand.
int paletteChannels(const unsigned char* data, size_t length) {
    size_t pos = 0;
    size_t end = length;
    bool inHeader = false;
    while (pos + 8 <= end) {
        uint64_t size = readU32(data + pos);
        uint32_t type = readU32(data + pos + 4);
        size_t header = 8;
        if (size == 1) {
            if (pos + 16 > end) break;
            size = static_cast<uint64_t>(readU32(data + pos + 8)) << 32 | readU32(data + pos + 12);
            header = 16;
        } else if (size == 0) {
            size = end - pos;
        }
        if (size < header || size > end - pos) break;
        const unsigned char* body = data + pos + header;
        size_t bodySize = static_cast<size_t>(size) - header;
        if (type == 0x6A703268 && !inHeader) {  // 'jp2h': its boxes follow
            end = pos + static_cast<size_t>(size);
            pos += header;
            inHeader = true;
            continue;
        }
        // 'pclr': entries (2 bytes), columns (1 byte), ...
        if (type == 0x70636C72 && inHeader) return bodySize >= 3 ? body[2] : 0;
        pos += static_cast<size_t>(size);
    }
    return 0;
}

// Where the codestream starts: at the data's start, or inside a JP2/JPX file's first
// contiguous-codestream box. 0 with *found false when there is none to read. The library stops
// at the first codestream box, whatever its length says (below its header's size, zero, or
// past the data), and reads the codestream from right after the header to the end of the
// data: so does the check. Any other box whose length does not fit the data makes the library
// give up, and the walk too.
size_t codestreamStart(const unsigned char* data, size_t length, bool* found) {
    *found = false;
    if (!isJp2(data, length)) {
        *found = length >= 4 && data[0] == 0xFF && data[1] == 0x4F;
        return 0;
    }
    size_t pos = 0;
    while (pos + 8 <= length) {
        uint64_t size = readU32(data + pos);
        const uint32_t type = readU32(data + pos + 4);
        size_t header = 8;
        if (size == 1) {
            if (pos + 16 > length) return 0;
            size = static_cast<uint64_t>(readU32(data + pos + 8)) << 32 | readU32(data + pos + 12);
            header = 16;
        } else if (size == 0) {
            size = length - pos;
        }
        if (type == 0x6A703263) {  // 'jp2c'
            *found = true;
            return pos + header;
        }
        if (size < header || size > length - pos) return 0;
        pos += static_cast<size_t>(size);
    }
    return 0;
}

// The tiles of the grid that have a tile-part in the codestream: the main header's marker
// segments are passed over to the first tile-part, and each tile-part's length leads to the
// next. A tile-part that runs to the end (or past it) ends the walk; so does anything that is
// not a tile-part, as the library stops reading tiles there too.
uint64_t tilesWithData(const unsigned char* data, size_t length, size_t at, uint64_t tiles) {
    size_t pos = at + 2;  // after SOC
    while (pos + 4 <= length && data[pos] == 0xFF && data[pos + 1] != 0x90) {
        pos += 2 + ((static_cast<size_t>(data[pos + 2]) << 8) | data[pos + 3]);
    }
    std::vector<bool> seen(static_cast<size_t>(std::min<uint64_t>(tiles, 65536)));
    uint64_t count = 0;
    while (pos + 12 <= length && data[pos] == 0xFF && data[pos + 1] == 0x90) {
        const size_t tile = (static_cast<size_t>(data[pos + 4]) << 8) | data[pos + 5];
        if (tile < seen.size() && !seen[tile]) {
            seen[tile] = true;
            count++;
        }
        const uint32_t psot = readU32(data + pos + 6);
        if (psot < 14 || psot > length - pos) break;
        pos += psot;
    }
    return count;
}

// The library builds the coding structures of every tile the codestream's size segment
// declares while it reads the main header, before any data: about 9 KB a tile and 1 KB more
// per component, whatever the data holds. A few bytes declaring tens of thousands of tiny tiles
// over a wide image cost hundreds of megabytes and seconds for an image that is all but empty.
// Tiles that hold no data may cost no more than the image's own samples (beyond what any image
// may spend on them). Tiles with data are paid for by the data; all of them together may cost
// up to twenty bytes a sample, room for sound tilings down to 24 x 24 grey or 16 x 16 colour,
// and never more than the largest grid a codestream can fill (65535 tiles of four components,
// under a gigabyte).
Gf_Error* checkTileGrid(const unsigned char* data, size_t length) {
    bool found = false;
    const size_t at = codestreamStart(data, length, &found);
    // SOC, then SIZ: marker, length, capabilities, then the sizes.
    if (!found || length - at < 42 || data[at + 2] != 0xFF || data[at + 3] != 0x51) return nullptr;
    const unsigned char* siz = data + at + 6;
    const uint64_t xsiz = readU32(siz + 2), ysiz = readU32(siz + 6), xosiz = readU32(siz + 10),
                   yosiz = readU32(siz + 14), xtsiz = readU32(siz + 18), ytsiz = readU32(siz + 22),
                   xtosiz = readU32(siz + 26), ytosiz = readU32(siz + 30);
    const uint64_t comps = static_cast<uint64_t>(siz[34]) << 8 | siz[35];
    // The library refuses these itself.
    if (xtsiz == 0 || ytsiz == 0 || xsiz <= xosiz || ysiz <= yosiz || xsiz <= xtosiz || ysiz <= ytosiz || comps == 0)
        return nullptr;
    const uint64_t tiles = ((xsiz - xtosiz + xtsiz - 1) / xtsiz) * ((ysiz - ytosiz + ytsiz - 1) / ytsiz);
    const uint64_t perTile = 9000 + 1100 * comps;
    // Both sides are below 2^32; with the components the count may pass 2^64, and is held at
    // 2^62 (the image limit refuses it later).
    const uint64_t area = (xsiz - xosiz) * (ysiz - yosiz);
    const uint64_t samples = area > (uint64_t(1) << 62) / comps ? uint64_t(1) << 62 : area * comps;
    const uint64_t floor = uint64_t(64) << 20;
    const uint64_t empty = tiles - tilesWithData(data, length, at, tiles);
    if (empty > std::max(floor, samples) / perTile) {
        return gf_SetError("Gf_ProcessJPXDec", __FILE__, __LINE__,
                           "ioerror: jpx: %llu of %llu tiles of %llu x %llu hold no data and would cost the decoder "
                           "more than the image itself",
                           static_cast<unsigned long long>(empty), static_cast<unsigned long long>(tiles),
                           static_cast<unsigned long long>(xtsiz), static_cast<unsigned long long>(ytsiz));
    }
    const uint64_t ceiling = uint64_t(1) << 30;
    const uint64_t allowed = std::max(floor, samples > ceiling / 20 ? ceiling : 20 * samples);
    if (tiles > allowed / perTile) {
        return gf_SetError("Gf_ProcessJPXDec", __FILE__, __LINE__,
                           "ioerror: jpx: %llu tiles of %llu x %llu would cost the decoder more than the image itself",
                           static_cast<unsigned long long>(tiles), static_cast<unsigned long long>(xtsiz),
                           static_cast<unsigned long long>(ytsiz));
    }
    return nullptr;
}

uint64_t componentSamples(const opj_image_t* image, const opj_image_comp_t& c) {
    if (c.dx == 0 || c.dy == 0) return 0;
    uint64_t w = (static_cast<uint64_t>(image->x1) + c.dx - 1) / c.dx - (static_cast<uint64_t>(image->x0) + c.dx - 1) / c.dx;
    uint64_t h = (static_cast<uint64_t>(image->y1) + c.dy - 1) / c.dy - (static_cast<uint64_t>(image->y0) + c.dy - 1) / c.dy;
    if (image->x1 < image->x0 || image->y1 < image->y0) return 0;
    return w * h;
}

Gf_Error* gf_JPXDecOpenSource(JpxFilter* f) {
    auto* d = new JpxDecoder();
    f->decoder = d;
    d->source = MemSource{f->block, f->length, 0};
    d->stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    if (!d->stream) return gf_outOfMemory;
    opj_stream_set_read_function(d->stream, memRead);
    opj_stream_set_skip_function(d->stream, memSkip);
    opj_stream_set_seek_function(d->stream, memSeek);
    opj_stream_set_user_data(d->stream, &d->source, nullptr);
    opj_stream_set_user_data_length(d->stream, f->length);
    // A JP2 or JPX file starts with its signature box; anything else is read as a bare
    // codestream.
    d->codec = opj_create_decompress(isJp2(f->block, f->length) ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    if (!d->codec) return gf_outOfMemory;
    opj_set_info_handler(d->codec, jpxQuiet, nullptr);
    opj_set_warning_handler(d->codec, jpxMessage, d);
    opj_set_error_handler(d->codec, jpxErrorMessage, d);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(d->codec, &parameters)) return jpxError(d, "cannot set up the decoder");
    return nullptr;
}

// Picks the channels to write from the decoded components: the colour ones, leaving out the
// opacity channels the file marks.
Gf_Error* chooseChannels(JpxDecoder* d) {
    opj_image_t* image = d->image;
    int colour[4];
    int n = 0;
    for (uint32_t i = 0; i < image->numcomps; ++i) {
        if (image->comps[i].alpha) continue;
        if (n == 4) {
            n = 5;  // too many to write
            break;
        }
        colour[n++] = static_cast<int>(i);
    }
    int want = n;
    switch (image->color_space) {
    case OPJ_CLRSPC_GRAY: want = 1; break;
    case OPJ_CLRSPC_SRGB: want = 3; break;
    case OPJ_CLRSPC_SYCC:
    case OPJ_CLRSPC_EYCC:
        want = 3;
        d->ycc = true;
        break;
    case OPJ_CLRSPC_CMYK: want = 4; break;
    default: break;
    }
    if (want > n || (want != 1 && want != 3 && want != 4)) {
        return gf_SetError("Gf_ProcessJPXDec", __FILE__, __LINE__,
                           "ioerror: jpx: %d colour channels in %u components cannot be written", n, image->numcomps);
    }
    d->channels = want;
    for (int i = 0; i < want; ++i) {
        const opj_image_comp_t& c = image->comps[colour[i]];
        if (!c.data || c.w == 0 || c.h == 0 || c.dx == 0 || c.dy == 0 || c.prec == 0 || c.prec > 31)
            return jpxError(d, "a component was not decoded");
        d->map[i] = colour[i];
    }
    // The finest of the channels sets the grid; coarser ones are spread over it.
    d->reference = d->map[0];
    for (int i = 1; i < want; ++i) {
        const opj_image_comp_t& c = image->comps[d->map[i]];
        const opj_image_comp_t& r = image->comps[d->reference];
        if (static_cast<uint64_t>(c.w) * c.h > static_cast<uint64_t>(r.w) * r.h) d->reference = d->map[i];
    }
    d->width = image->comps[d->reference].w;
    d->height = image->comps[d->reference].h;
    uint64_t bytes = static_cast<uint64_t>(d->width) * d->height * static_cast<uint64_t>(want);
    if (bytes > static_cast<uint64_t>(gf_CodecImageLimit))
        return gf_SetError("Gf_ProcessJPXDec", __FILE__, __LINE__, "ioerror: jpx: image too large (%u x %u)",
                           d->width, d->height);
    return nullptr;
}

Gf_Error* gf_JPXDecOpenCompositor(JpxFilter* f) {
    JpxDecoder* d = f->decoder;
    if (!opj_read_header(d->stream, d->codec, &d->image) || !d->image) return jpxError(d, "cannot read the header");
    // The library keeps every component as 32-bit samples: the size the header claims is
    // checked before any of that is allocated.
    uint64_t samples = 0;
    for (uint32_t i = 0; i < d->image->numcomps; ++i) samples += componentSamples(d->image, d->image->comps[i]);
    int palette = isJp2(f->block, f->length) ? paletteChannels(f->block, f->length) : 0;
    if (palette > 0 && d->image->numcomps > 0)
        samples += componentSamples(d->image, d->image->comps[0]) * static_cast<uint64_t>(palette);
    if (samples == 0 || samples > static_cast<uint64_t>(gf_CodecImageLimit)) {
        return gf_SetError("Gf_ProcessJPXDec", __FILE__, __LINE__,
                           "ioerror: jpx: image size out of range (%u x %u, %u components)", d->image->x1 - d->image->x0,
                           d->image->y1 - d->image->y0, d->image->numcomps);
    }
    if (!opj_decode(d->codec, d->stream, d->image)) return jpxError(d, "cannot decode the image");
    if (!opj_end_decompress(d->codec, d->stream)) return jpxError(d, "cannot finish decoding");
    return chooseChannels(d);
}

SampleScale scaleOf(const opj_image_comp_t& c) {
    SampleScale s;
    s.offset = c.sgnd ? int64_t(1) << (c.prec - 1) : 0;
    s.max = (int64_t(1) << c.prec) - 1;
    s.shift = c.prec > 8 ? static_cast<int>(c.prec) - 8 : 0;
    if (c.prec < 8)
        for (int64_t x = 0; x <= s.max; ++x) s.stretch[x] = static_cast<unsigned char>(x * 255 / s.max);
    s.plain = c.prec == 8 && !c.sgnd;
    return s;
}

// Under the fuzzer every comparison of a loop like this one calls back per sample, which costs
// more than the sample itself over hundreds of megapixels and tells the fuzzer nothing.
#if defined(__clang__)
#define JPX_SAMPLE_LOOP __attribute__((no_sanitize("coverage")))
#else
#define JPX_SAMPLE_LOOP
#endif

// One row of a component as 8-bit samples. The image may be hundreds of megapixels, so the
// scale is worked out once per component and the common case (unsigned 8 bits on the output's
// own grid) is a clamp alone.
JPX_SAMPLE_LOOP void convertRow(const SampleScale& s, const int32_t* line, const size_t* columns, uint32_t width,
                                unsigned char* out) {
    if (s.plain && !columns) {
        for (uint32_t x = 0; x < width; ++x) {
            const int32_t v = line[x];
            out[x] = static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
        return;
    }
    for (uint32_t x = 0; x < width; ++x) {
        int64_t v = static_cast<int64_t>(line[columns ? columns[x] : x]) + s.offset;
        v = v < 0 ? 0 : (v > s.max ? s.max : v);
        out[x] = s.max < 255 ? s.stretch[v] : static_cast<unsigned char>(v >> s.shift);
    }
}

inline unsigned char clamp8(double v) { return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v + 0.5)); }

// Which sample of component c lies under output position p of the reference component, along
// one axis: components may be sampled more coarsely than the reference one.
std::vector<size_t> sampleIndex(uint32_t count, uint32_t refStart, uint32_t refStep, uint32_t start, uint32_t step,
                                uint32_t size) {
    std::vector<size_t> index(count);
    for (uint32_t p = 0; p < count; ++p) {
        uint64_t at = (static_cast<uint64_t>(refStart) + p) * refStep / step;
        at = at > start ? at - start : 0;
        index[p] = static_cast<size_t>(at < size ? at : size - 1);
    }
    return index;
}

void gf_JPXDecPrepare(JpxDecoder* d) {
    ChannelReader* readers = d->readers;
    const opj_image_t* image = d->image;
    const opj_image_comp_t& ref = image->comps[d->reference];
    for (int i = 0; i < d->channels; ++i) {
        const opj_image_comp_t& c = image->comps[d->map[i]];
        readers[i].scale = scaleOf(c);
        if (c.dx == ref.dx && c.dy == ref.dy && c.x0 == ref.x0 && c.y0 == ref.y0 && c.w == d->width && c.h == d->height)
            continue;
        readers[i].columns = sampleIndex(d->width, ref.x0, ref.dx, c.x0, c.dx, c.w);
        readers[i].rows = sampleIndex(d->height, ref.y0, ref.dy, c.y0, c.dy, c.h);
    }
    if (d->channels > 1) d->spare.resize(static_cast<size_t>(d->width) * static_cast<size_t>(d->channels));
    d->row.resize(static_cast<size_t>(d->width) * static_cast<size_t>(d->channels));
    d->rowWritten = d->row.size();
    d->prepared = true;
}

// Output row y: one channel straight into out, several through a row each, interleaved from
// there.
void gf_JPXDecRenderRow(JpxDecoder* d, uint32_t y, unsigned char* out) {
    const ChannelReader* readers = d->readers;
    unsigned char* spare = d->spare.data();
    const opj_image_t* image = d->image;
    const int channels = d->channels;
    const size_t width = d->width;
    const unsigned char* r[4];
    for (int i = 0; i < channels; ++i) {
        const opj_image_comp_t& c = image->comps[d->map[i]];
        const ChannelReader& reader = readers[i];
        const bool own = reader.rows.empty();
        const int32_t* line = c.data + (own ? y : reader.rows[y]) * static_cast<size_t>(c.w);
        unsigned char* to = channels == 1 ? out : spare + i * width;
        convertRow(reader.scale, line, own ? nullptr : reader.columns.data(), d->width, to);
        r[i] = to;
    }
    if (channels == 1) return;
    if (d->ycc) {
        for (size_t x = 0; x < width; ++x) {
            const double yy = r[0][x], cb = r[1][x] - 128.0, cr = r[2][x] - 128.0;
            *out++ = clamp8(yy + 1.402 * cr);
            *out++ = clamp8(yy - 0.344136 * cb - 0.714136 * cr);
            *out++ = clamp8(yy + 1.772 * cb);
        }
    } else if (channels == 3) {
        for (size_t x = 0; x < width; ++x) {
            *out++ = r[0][x];
            *out++ = r[1][x];
            *out++ = r[2][x];
        }
    } else {
        for (size_t x = 0; x < width; ++x)
            for (int i = 0; i < channels; ++i) *out++ = r[i][x];
    }
}

void gf_JPXDecCloseCompositor(JpxDecoder* d) {
    if (d->image) opj_image_destroy(d->image);
    d->image = nullptr;
}

void gf_JPXDecCloseSource(JpxFilter* f) {
    JpxDecoder* d = f->decoder;
    if (!d) return;
    gf_JPXDecCloseCompositor(d);
    if (d->codec) opj_destroy_codec(d->codec);
    if (d->stream) opj_stream_destroy(d->stream);
    delete d;
    f->decoder = nullptr;
}

// Appends the available input to the block, which grows by half again whenever the data
// would come within 100 bytes of its end.
Gf_Error* collect(JpxFilter* f, Gf_Buffer* in) {
    size_t n = in->available();
    if (n == 0) return nullptr;
    if (f->length + n + 100 > f->capacity) {
        size_t capacity = f->capacity;
        while (f->length + n + 100 > capacity) {
            if (capacity > SIZE_MAX / 3) return gf_outOfMemory;
            capacity += capacity / 2;
        }
        auto* grown = static_cast<unsigned char*>(std::realloc(f->block, capacity));
        if (!grown) return gf_outOfMemory;
        f->block = grown;
        f->capacity = capacity;
    }
    std::memcpy(f->block + f->length, in->rp, n);
    f->length += n;
    in->rp += n;
    return nullptr;
}

Gf_Error* gf_JPXDecStep(JpxFilter* f, Gf_Buffer* in, Gf_Buffer* out) {
    if (f->finished) {
        out->eof = 1;
        return gf_ioDone;
    }
    if (f->failed) return jpxError(nullptr, "decoder already failed");
    if (!f->complete) {
        if (Gf_Error* e = collect(f, in)) return e;
        if (!in->eof) return gf_ioNeedIn;
        f->complete = 1;
    }
    if (!f->decoder) {
        Gf_Error* e = checkTileGrid(f->block, f->length);
        if (e) {
            f->failed = 1;
            return e;
        }
        e = gf_JPXDecOpenSource(f);
        if (!e) e = gf_JPXDecOpenCompositor(f);
        if (e) {
            // The error record holds its text already; the library's objects can go.
            gf_JPXDecCloseSource(f);
            f->failed = 1;
            return e;
        }
    }
    JpxDecoder* d = f->decoder;
    if (!d->prepared) gf_JPXDecPrepare(d);
    const size_t rowBytes = d->row.size();
    for (;;) {
        if (d->rowWritten < rowBytes) {
            // The rest of a row that did not fit.
            const size_t n = std::min(out->room(), rowBytes - d->rowWritten);
            std::memcpy(out->wp, d->row.data() + d->rowWritten, n);
            out->wp += n;
            d->rowWritten += n;
            if (d->rowWritten < rowBytes) return gf_ioNeedOut;
        }
        if (d->nextRow == d->height) break;
        if (out->room() >= rowBytes) {
            gf_JPXDecRenderRow(d, d->nextRow++, out->wp);
            out->wp += rowBytes;
        } else {
            if (out->room() == 0) return gf_ioNeedOut;
            gf_JPXDecRenderRow(d, d->nextRow++, d->row.data());
            d->rowWritten = 0;
        }
    }
    // The decoded image is done with: its memory goes now rather than with the filter.
    gf_JPXDecCloseSource(f);
    f->finished = 1;
    out->eof = 1;
    return gf_ioDone;
}

}  // namespace

Gf_Error* gf_NewJPXDec(Gf_Filter** out, Gf_ObjectR params) {
    *out = nullptr;
    params.release();
    JpxFilter* f = nullptr;
    if (gf_NewFilterRecord(&f, "JPXDec", Gf_ProcessJPXDec, gf_DropJPXDec)) return gf_outOfMemory;
    f->block = static_cast<unsigned char*>(std::malloc(kFirstBlock));
    if (!f->block) {
        std::free(f);
        return gf_outOfMemory;
    }
    f->capacity = kFirstBlock;
    *out = f;
    return nullptr;
}

Gf_Error* Gf_ProcessJPXDec(Gf_Filter* filter, Gf_Buffer* in, Gf_Buffer* out) {
    auto* f = static_cast<JpxFilter*>(filter);
    try {
        return gf_JPXDecStep(f, in, out);
    } catch (...) {
        // Only allocations throw in the glue.
        try {
            gf_JPXDecCloseSource(f);
        } catch (...) {
        }
        f->failed = 1;
        return gf_outOfMemory;
    }
}

void gf_DropJPXDec(Gf_Filter* filter) {
    auto* f = static_cast<JpxFilter*>(filter);
    try {
        gf_JPXDecCloseSource(f);
    } catch (...) {
    }
    std::free(f->block);
    f->block = nullptr;
}
