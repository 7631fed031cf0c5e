#include "resources/image.h"

#include <jpeglib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "base/stream.h"
#include "file/file.h"

namespace {

const char kLoad[] = "Pdf_Image::load";
const char kFilterStream[] = "Pdf_Image::loadSamplesFromFilterStream";
const char kDct[] = "Pdf_Image::loadDCTSamples";
const char kTile[] = "Pdf_Image::loadTile";
const char kSamples[] = "Pdf_Image::loadSamples";
// The largest first allocation for decoded samples; more data grows the buffer.
const int64_t kSampleHintLimit = 16 << 20;

bool isImage(const Pdf_Resource* r) { return dynamic_cast<const Pdf_Image*>(r) != nullptr; }

int depthScale(int bits) {
    switch (bits) {
    case 1: return 255;
    case 2: return 85;
    case 4: return 17;
    default: return 1;
    }
}

// ---- unpackers ---------------------------------------------------------------------------------

// Byte-at-a-time expansion of 1-bit data: eight output bytes per source byte, or sixteen with an
// opaque alpha byte before each sample.
struct OneBitTables {
    unsigned char plain[256][8];
    unsigned char padded[256][16];
    OneBitTables() {
        for (int b = 0; b < 256; ++b)
            for (int k = 0; k < 8; ++k) {
                unsigned char v = ((b >> (7 - k)) & 1) ? 255 : 0;
                plain[b][k] = v;
                padded[b][2 * k] = 255;
                padded[b][2 * k + 1] = v;
            }
    }
};

const OneBitTables& oneBitTables() {
    static const OneBitTables tables;
    return tables;
}

template <int Bits>
void unpackGeneric(const unsigned char* src, int srcStride, unsigned char* dst, int dstStride, int count, int rows,
                   int pad) {
    const int scale = depthScale(Bits);
    const int mask = (1 << Bits) - 1;
    for (int y = 0; y < rows; ++y) {
        const unsigned char* s = src + static_cast<size_t>(y) * static_cast<size_t>(srcStride);
        unsigned char* d = dst + static_cast<size_t>(y) * static_cast<size_t>(dstStride);
        for (int i = 0; i < count; ++i) {
            if (pad && i % pad == 0) *d++ = 255;
            int v;
            if (Bits == 8) {
                v = s[i];
            } else {
                size_t bit = static_cast<size_t>(i) * Bits;
                v = (s[bit >> 3] >> (8 - Bits - static_cast<int>(bit & 7))) & mask;
            }
            *d++ = static_cast<unsigned char>(v * scale);
        }
    }
}

void unpack1(const unsigned char* src, int srcStride, unsigned char* dst, int dstStride, int count, int rows,
             int pad) {
    if (pad > 1) {
        unpackGeneric<1>(src, srcStride, dst, dstStride, count, rows, pad);
        return;
    }
    const OneBitTables& t = oneBitTables();
    const int whole = count / 8;
    for (int y = 0; y < rows; ++y) {
        const unsigned char* s = src + static_cast<size_t>(y) * static_cast<size_t>(srcStride);
        unsigned char* d = dst + static_cast<size_t>(y) * static_cast<size_t>(dstStride);
        if (pad == 1) {
            for (int i = 0; i < whole; ++i, d += 16) std::memcpy(d, t.padded[s[i]], 16);
            for (int k = 0; k < count % 8; ++k) std::memcpy(d + 2 * k, &t.padded[s[whole]][2 * k], 2);
        } else {
            for (int i = 0; i < whole; ++i, d += 8) std::memcpy(d, t.plain[s[i]], 8);
            for (int k = 0; k < count % 8; ++k) d[k] = t.plain[s[whole]][k];
        }
    }
}

void unpack2(const unsigned char* s, int ss, unsigned char* d, int ds, int c, int r, int p) {
    unpackGeneric<2>(s, ss, d, ds, c, r, p);
}
void unpack4(const unsigned char* s, int ss, unsigned char* d, int ds, int c, int r, int p) {
    unpackGeneric<4>(s, ss, d, ds, c, r, p);
}
// Bytes are samples already: rows are copied, with an opaque alpha byte put before each group
// of pad samples. Three-component pixels, the common case by far, go as one group each.
void unpack8(const unsigned char* src, int srcStride, unsigned char* dst, int dstStride, int count, int rows,
             int pad) {
    if (count <= 0) return;
    for (int y = 0; y < rows; ++y) {
        const unsigned char* s = src + static_cast<size_t>(y) * static_cast<size_t>(srcStride);
        unsigned char* d = dst + static_cast<size_t>(y) * static_cast<size_t>(dstStride);
        if (pad <= 0) {
            std::memcpy(d, s, static_cast<size_t>(count));
            continue;
        }
        int i = 0;
        if (pad == 3)
            for (; i + 3 <= count; i += 3, s += 3, d += 4) {
                d[0] = 255;
                d[1] = s[0];
                d[2] = s[1];
                d[3] = s[2];
            }
        // Other widths, and a row that ends inside a group.
        for (int inGroup = 0; i < count; ++i, ++s) {
            if (inGroup == 0) *d++ = 255;
            *d++ = *s;
            if (++inGroup == pad) inGroup = 0;
        }
    }
}

// lohi holds (lo, hi) for every component of the pixmap from `first` on. A mapped value past
// the byte range is a colour past its end: it is clamped, not wrapped.
void decodeMap(Gf_Pixmap* pix, int first, const int64_t* lohi) {
    const int n = pix->n;
    const size_t pixels = static_cast<size_t>(pix->width) * static_cast<size_t>(pix->height);
    unsigned char* p = pix->samples;
    for (size_t i = 0; i < pixels; ++i, p += n)
        for (int k = first; k < n; ++k) {
            const int64_t lo = lohi[2 * (k - first)], hi = lohi[2 * (k - first) + 1];
            const int64_t v = lo + (((p[k] + 1) * (hi - lo)) >> 8);
            p[k] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
}

// A Decode value as the byte it stands for (v x 255 + 0.5, truncated), kept within +-2^40 so
// that the mapping's products stay far inside 64 bits; a value that is not a number is 0.
int64_t decodeByte(double v) {
    const double limit = 1099511627776.0;
    const double t = v * 255 + 0.5;
    if (std::isnan(t)) return 0;
    return static_cast<int64_t>(std::clamp(t, -limit, limit));
}

// The Decode ranges of a Lab image are given in L*, a* and b*: they become the space's
// component values.
void labDecode(const Pdf_ResourceR& space, double* decode) {
    auto* lab = space.cast<Pdf_LabColorSpace>();
    if (!lab) return;
    for (int k = 0; k < 3; ++k) {
        decode[2 * k] = lab->toComponent(k, decode[2 * k]);
        decode[2 * k + 1] = lab->toComponent(k, decode[2 * k + 1]);
    }
}

// Rows of packed samples whose data may stop early: a row past the data reads as fill bytes,
// made in a scratch row when it is asked for rather than stored.
class SampleRows {
public:
    SampleRows(const unsigned char* data, size_t have, size_t stride, unsigned char fill)
        : data_(data), have_(have), stride_(stride), fill_(fill) {}
    bool missing(int y) const { return static_cast<size_t>(y) * stride_ >= have_; }
    // slot chooses the scratch row, so that up to three made rows can be held at once.
    const unsigned char* row(int y, int slot) {
        const size_t at = static_cast<size_t>(y) * stride_;
        if (at + stride_ <= have_) return data_ + at;
        std::vector<unsigned char>& s = scratch_[slot];
        s.assign(stride_, fill_);
        if (at < have_) std::memcpy(s.data(), data_ + at, have_ - at);
        return s.data();
    }

private:
    const unsigned char* data_;
    size_t have_, stride_;
    unsigned char fill_;
    std::vector<unsigned char> scratch_[3];
};

// ---- libjpeg ---------------------------------------------------------------------------------------

struct JpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX > 201 ? JMSG_LENGTH_MAX : 201];
};

void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    char text[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, text);
    std::snprintf(err->message, 201, "%s", text);
    std::longjmp(err->jump, 1);
}

void jpegSilent(j_common_ptr, int) {}

}  // namespace

const Pdf_UnpackEntry Pdf_UnpackTable[5] = {
    {decodeMap, nullptr}, {nullptr, unpack1}, {nullptr, unpack2}, {nullptr, unpack4}, {nullptr, unpack8},
};

Pdf_ResourceR Pdf_ResourceR::asImage() const { return as<Pdf_Image>(); }

Pdf_ResourceR Pdf_ResourceManager::takeImage(Pdf_File* file, const Gf_ObjectR& obj, const char* name) {
    return take(
        obj, isImage,
        [&](Pdf_ResourceR& out) -> Gf_Error* {
            auto* img = new Pdf_Image();
            out = Pdf_ResourceR(img);
            Gf_Error* e = img->load(file, this, obj, name);
            if (e && e != gf_GetError()) gf_CopyError(0, "", e);
            return e;
        },
        "Pdf_ResourceManager::takeImage");
}

size_t Pdf_ResourceManager::releaseUnheldImages() { return releaseUnheld(isImage); }

Pdf_Image::Pdf_Image() = default;

Pdf_Image::~Pdf_Image() {
    if (samples) gf_DropBuffer(samples);
    if (rawData) gf_DropBuffer(rawData);
    if (filter) gf_DropFilter(filter);
    dropDevicePixmap();
}

void Pdf_Image::dropDevicePixmap() {
    if (devicePixmap) gf_DropPixmap(devicePixmap);
    devicePixmap = nullptr;
    deviceColorSpace.release();
}

int64_t Pdf_Image::rowBytes() const {
    if (width < 0 || bitsPerComponent < 1 || bitsPerComponent > 32) return 0;
    int64_t per = indexedSpace ? 1 : static_cast<int64_t>(components) + alphaOnly;
    return (per * width * bitsPerComponent + 7) / 8;
}

void Pdf_Image::loadColorKeyMask(int32_t* ranges, int bits, bool isIndexed, Gf_ObjectR array) {
    gf_LogImage("keyed mask\n");
    const int scale = isIndexed ? 1 : depthScale(bits);
    int count = array.arraySize();
    // The ranges hold kColorKeyPairs pairs; entries past them have nowhere to go.
    if (count > 2 * kColorKeyPairs) count = 2 * kColorKeyPairs;
    for (int i = 0; i < count; ++i) {
        int64_t v = static_cast<int64_t>(gf_ToInt(array.getAt(static_cast<unsigned>(i)))) * scale;
        ranges[i] = static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v)));
    }
}

Gf_Error* Pdf_Image::load(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR obj, const char* name) {
    Gf_LapTimer timer;
    timer.start();
    dropDevicePixmap();
    setName(name);
    source = obj;
    Gf_ObjectR dict = file->resolve(obj);
    gf_LogImage("load image '%s'' {\n", name ? name : "");
    if (!dict.isType(GF_DICT))
        return gf_SetError(kLoad, __FILE__, __LINE__, "Syntax Error: image is not a dictionary");

    Gf_ObjectR w = file->resolve(dict.getItem("Width"));
    Gf_ObjectR h = file->resolve(dict.getItem("Height"));
    if (!w.isType(GF_NUMERIC) || !h.isType(GF_NUMERIC))
        return gf_SetError(kLoad, __FILE__, __LINE__, "Syntax Error: image Width or Height is not a number");
    const int wv = gf_ToInt(w), hv = gf_ToInt(h);
    if (wv == 0 || hv == 0) {
        gf_LogImage("}\n");
        return nullptr;
    }
    if (wv < 0 || hv < 0)
        return gf_SetError(kLoad, __FILE__, __LINE__, "RangeCheck: image size %dx%d", wv, hv);

    Gf_ObjectR bpc = file->resolve(dict.getItem("BitsPerComponent"));
    int bits = bpc ? gf_ToInt(bpc) : 8;
    gf_LogImage("size %dx%d %d\n", wv, hv, bits);

    Pdf_ResourceR cs;
    Gf_ObjectR csObj = file->resolve(dict.getItemAlt("ColorSpace", "CS"));
    Gf_ObjectR csKey = dict.getItemAlt("ColorSpace", "CS");
    if (csObj) {
        cs = rm->takeColorSpace(file, csKey);
        if (!cs) return gf_SetError(kLoad, __FILE__, __LINE__, "Failed to load Color Space.");
        if (auto* ix = cs.cast<Pdf_IndexedColorSpace>()) {
            gf_LogImage("indexed\n");
            indexedSpace = cs;
            cs = ix->getBase();
            if (!cs.cast<Pdf_ColorSpace>())
                return gf_SetError(kLoad, __FILE__, __LINE__, "Failed to load Color Space.");
        }
    } else {
        cs = rm->takeColorSpace(file, Gf_ObjectR::newName("DeviceRGB"));
        if (!cs) return gf_SetError(kLoad, __FILE__, __LINE__, "Failed to load Color Space.");
    }
    auto* space = cs.cast<Pdf_ColorSpace>();
    if (!space) return gf_SetError(kLoad, __FILE__, __LINE__, "Failed to load Color Space.");
    components = space->components();
    gf_LogImage("colorspace '%s' with %d components\n", space->familyName, space->n);

    if (gf_ToBool(file->resolve(dict.getItemAlt("ImageMask", "IM")))) {
        gf_LogImage("is mask\n");
        bits = 1;
        components = 0;
        alphaOnly = 1;
        imageMask = 1;
        // A stencil has no colours to look up.
        indexedSpace.release();
    }
    if (bits < 1 || bits > 32)
        return gf_SetError(kLoad, __FILE__, __LINE__, "RangeCheck: unsupported bit depth: %d", bits);

    // The decoded size must be addressable: rows of stride bytes, height of them. The tile's
    // size is not checked here: a large image is reduced when it is decoded, and a tile that
    // is still too large fails when its pixmap is made.
    {
        const int64_t per = indexedSpace ? 1 : static_cast<int64_t>(components) + alphaOnly;
        const int64_t row = (per * wv * bits + 7) / 8;
        if (row > INT_MAX || row * hv > INT_MAX)
            return gf_SetError(kLoad, __FILE__, __LINE__, "RangeCheck: image too large: %dx%d", wv, hv);
    }

    Gf_ObjectR smask = dict.getItem("SMask");
    if (smask.isType(GF_INDIRECT)) {
        gf_LogImage("has soft mask\n");
        Pdf_ResourceR m = rm->takeImage(file, smask, "");
        auto* mi = m.cast<Pdf_Image>();
        if (!mi) return gf_SetError(kLoad, __FILE__, __LINE__, "Error: LoadResource for mask image failed.");
        if (mi->colorSpace != gDeviceGray || mi->indexedSpace)
            return gf_SetError(kLoad, __FILE__, __LINE__, "Syntax Error: SMask must be DeviceGray");
        // A mask that was already decoded as gray keeps its samples: one gray channel and one
        // alpha channel have the same layout.
        mi->alphaOnly = 1;
        mi->components = 0;
        mi->dropDevicePixmap();
        mask = m;
    }

    Gf_ObjectR maskObj = file->resolve(dict.getItem("Mask"));
    if (maskObj.isType(GF_ARRAY)) {
        hasColorKey = 1;
        loadColorKeyMask(colorKey, bits, static_cast<bool>(indexedSpace), maskObj);
    } else if (dict.getItem("Mask").isType(GF_INDIRECT)) {
        gf_LogImage("has mask\n");
        Pdf_ResourceR m = rm->takeImage(file, dict.getItem("Mask"), "");
        if (!m.cast<Pdf_Image>())
            return gf_SetError(kLoad, __FILE__, __LINE__, "Error: LoadResource for mask image failed.");
        mask = m;
    }

    const int decodeCount = indexedSpace ? 2 : 2 * (components + alphaOnly);
    Gf_ObjectR dec = file->resolve(dict.getItemAlt("Decode", "D"));
    for (int i = 0; i < decodeCount; ++i) decode[i] = i & 1;
    if (indexedSpace) decode[1] = bits >= 31 ? 2147483647.0 : static_cast<double>((1LL << bits) - 1);
    if (dec.isType(GF_ARRAY)) {
        gf_LogImage("decode array\n");
        // A short array keeps the defaults for the rest; a long one is read up to its use.
        const int have = std::min(dec.arraySize(), decodeCount);
        for (int i = 0; i < have; ++i) decode[i] = gf_ToReal(file->resolve(dec.getAt(static_cast<unsigned>(i))));
        if (!indexedSpace && !imageMask) labDecode(cs, decode);
    }

    colorSpace = cs;
    bitsPerComponent = bits;
    width = wv;
    height = hv;
    timer.addLap("Prepare stream obj");

    const int num = gf_ToObjNum(obj);
    const int gen = gf_ToGenNum(obj);
    // The raw bytes are read decrypted, so the chain that decodes them must not decrypt again.
    if (Gf_Error* e = file->loadRawStream(&rawData, num, gen, true)) return e;
    if (Gf_Error* e = file->buildFilter(&filter, dict, num, gen, false)) return e;

    Gf_ObjectR f = file->resolve(dict.getItemAlt("Filter", "F"));
    if (f.isType(GF_NAME)) {
        if (!std::strcmp(gf_ToName(f), "DCTDecode")) {
            directDct = 1;
            Gf_ObjectR p = file->resolve(dict.getItemAlt("DecodeParms", "DP"));
            dctParams = p.isType(GF_DICT) ? p : Gf_ObjectR::newDict();
        }
        gf_LogImage("Filter: %s\n", gf_ToName(f));
    }
    if (!directDct && filter) gf_LogImage("Filter type: %s\n", filter->name ? filter->name : "");

    timer.addLap("Load raw stream");
    // The samples are decoded when a tile is first asked for, so that a page whose images are
    // never drawn pays only for their raw bytes.
    timer.addLap("Load samples");
    timer.stop();
    gf_LogImage("Loading raw stream %dms, prepare %dms, samples %dms and total %dms\n", timer.lapTime(1),
                timer.lapTime(0), timer.lapTime(2), timer.total());
    gf_LogImage("}\n");
    return nullptr;
}

Gf_Error* Pdf_Image::loadSamples() {
    if (samples) return nullptr;
    if (width <= 0 || height <= 0)
        return gf_SetError(kSamples, __FILE__, __LINE__, "RangeCheck: image has no samples");
    bool done = false;
    if (directDct && !loadDCTSamples()) {
        done = true;
        if (filter) gf_DropFilter(filter);
        filter = nullptr;
    }
    if (!done) {
        if (Gf_Error* e = loadSamplesFromFilterStream()) return e;
    }
    return fixSamples();
}

Gf_Error* Pdf_Image::loadSamplesFromFilterStream() {
    if (!rawData || !filter)
        return gf_SetError(kFilterStream, __FILE__, __LINE__, "RangeCheck: image data is gone");
    Gf_StreamRef<> in, fs;
    try {
        in.reset(new Gf_BufferInputStream(rawData));
        fs.reset(new Gf_FilterInputStream(filter, in.get()));
    } catch (const std::exception& ex) {
        return gf_SetError(kFilterStream, __FILE__, __LINE__, "%s", ex.what());
    }
    gf_DropFilter(filter);
    filter = nullptr;
    gf_DropBuffer(rawData);
    rawData = nullptr;
    // The declared size is only a first guess of the decoded one: a few bytes may declare a
    // huge image, so the guess is bounded and the buffer grows with the data.
    int64_t hint = static_cast<int64_t>(components) * width * height;
    if (hint > kSampleHintLimit) hint = kSampleHintLimit;
    Gf_Buffer* out = nullptr;
    if (fs->readAll(&out, static_cast<int>(hint)) < 0) {
        Gf_Error* e = fs->takeError();
        if (out) gf_DropBuffer(out);
        // Without an error of the stream, the data outgrew what one buffer may hold.
        return e ? e : gf_outOfMemory;
    }
    samples = out;
    return nullptr;
}

Gf_Error* Pdf_Image::loadDCTSamples() {
    gf_LogImage("Loading DCT samples.\n");
    if (!rawData) return gf_SetError(kDct, __FILE__, __LINE__, "ioerror in dctd: no data");
    Gf_ObjectR ct = dctParams ? dctParams.getItem("ColorTransform") : Gf_ObjectR();
    const int transform = ct ? gf_ToInt(ct) : 1;
    const int64_t samplesIn = static_cast<int64_t>(components) * width * height;

    jpeg_decompress_struct cinfo;
    JpegError err;
    err.message[0] = 0;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegErrorExit;
    err.pub.emit_message = jpegSilent;
    // Held outside the jump's reach so that an error exit can free it.
    Gf_Buffer* volatile out = nullptr;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        if (out) gf_DropBuffer(out);
        return gf_SetError(kDct, __FILE__, __LINE__, "ioerror in dctd: %s", err.message);
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, rawData->base, static_cast<unsigned long>(rawData->wp - rawData->base));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;
    if (samplesIn >= 9437185)
        cinfo.scale_denom = 3;
    else if (samplesIn >= 4194305)
        cinfo.scale_denom = 2;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    if (!cinfo.saw_Adobe_marker) {
        if (cinfo.num_components == 3) cinfo.jpeg_color_space = transform ? JCS_YCbCr : JCS_RGB;
        if (cinfo.num_components == 4) cinfo.jpeg_color_space = transform ? JCS_YCCK : JCS_CMYK;
    }
    jpeg_calc_output_dimensions(&cinfo);
    const int64_t row = static_cast<int64_t>(cinfo.output_width) * cinfo.output_components;
    const int64_t total = row * cinfo.output_height;
    if (row <= 0 || total > INT_MAX || cinfo.output_width > INT_MAX || cinfo.output_height > INT_MAX) {
        std::snprintf(err.message, 201, "image too large");
        jpeg_destroy_decompress(&cinfo);
        return gf_SetError(kDct, __FILE__, __LINE__, "ioerror in dctd: %s", err.message);
    }
    Gf_Buffer* b = nullptr;
    if (gf_NewBuffer(&b, static_cast<int>(total))) {
        jpeg_destroy_decompress(&cinfo);
        return gf_outOfMemory;
    }
    out = b;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW line = b->base + static_cast<size_t>(row) * cinfo.output_scanline;
        if (jpeg_read_scanlines(&cinfo, &line, 1) != 1) break;
    }
    b->wp = b->base + static_cast<size_t>(row) * cinfo.output_scanline;
    jpeg_finish_decompress(&cinfo);
    width = static_cast<int32_t>(cinfo.output_width);
    height = static_cast<int32_t>(cinfo.output_height);
    stride = static_cast<int32_t>(row);
    jpeg_destroy_decompress(&cinfo);
    samples = b;
    gf_DropBuffer(rawData);
    rawData = nullptr;
    gf_LogImage("width(%d) x height(%d)\n", width, height);
    return nullptr;
}

Gf_Error* Pdf_Image::fixSamples() {
    const int64_t pixels = static_cast<int64_t>(width) * height;
    // 1. RGB data stored as four bytes a pixel under an Indexed space of that base.
    if (indexedSpace && bitsPerComponent == 8 && components == 3 && decode[1] == 255 &&
        static_cast<int64_t>(samples->wp - samples->base) == pixels * 4) {
        for (int i = 0; i < 6; ++i) decode[i] = i & 1;
        indexedSpace.release();
    }
    const int64_t row = rowBytes();
    if (row <= 0 || row > INT_MAX || row * height > INT_MAX)
        return gf_SetError(kSamples, __FILE__, __LINE__, "RangeCheck: image too large: %dx%d", width, height);
    stride = static_cast<int32_t>(row);

    const bool large = pixels * components > kReduceAbove;
    const bool halve = large && bitsPerComponent == 8 && width >= 2 && height >= 2;
    const bool third = large && !halve && bitsPerComponent == 1 && components == 1 && !alphaOnly &&
                       !indexedSpace && width >= 3 && height >= 3;

    // 2. Missing data reads as white. An image that is reduced below makes its missing rows
    // only as the reduction reads them: a few bytes that declare a huge image must not cost the
    // memory of the declaration.
    const size_t need = static_cast<size_t>(row) * static_cast<size_t>(height);
    size_t have = static_cast<size_t>(samples->wp - samples->base);
    if (have < need && !halve && !third) {
        Gf_Buffer* b = nullptr;
        if (gf_NewBuffer(&b, static_cast<int>(need))) return gf_outOfMemory;
        if (have) std::memcpy(b->base, samples->base, have);
        std::memset(b->base + have, 255, need - have);
        b->wp = b->base + need;
        gf_DropBuffer(samples);
        samples = b;
        have = need;
    }
    unsigned char* data = samples->base;
    unsigned char fill = 255;

    // 3. Bring 1-bit data to "bit 1 is bright" (for masks: "bit 0 paints"). The samples of an
    // Indexed image, or of one with a colour key, stay as they are: the key is matched against
    // them.
    if (bitsPerComponent == 1) {
        const int pairs = components + alphaOnly;
        bool inverted = !imageMask && !indexedSpace && !hasColorKey && pairs > 0;
        for (int i = 0; i < pairs && inverted; ++i) inverted = decode[2 * i] == 1 && decode[2 * i + 1] == 0;
        if (inverted)
            for (int i = 0; i < pairs; ++i) {
                decode[2 * i] = 0;
                decode[2 * i + 1] = 1;
            }
        if (inverted || imageMask) {
            for (size_t i = 0; i < have; ++i) data[i] = static_cast<unsigned char>(~data[i]);
            fill = 0;
        }
    }

    // 4. Reduce large images once.
    if (!halve && !third) return nullptr;
    SampleRows rows(data, std::min(have, need), static_cast<size_t>(stride), fill);
    Gf_BufferRef b;
    try {
        if (halve) {
            const int nw = width / 2, nh = height / 2;
            const int per = indexedSpace ? 1 : components + alphaOnly;
            const size_t ns = static_cast<size_t>(nw) * static_cast<size_t>(per);
            if (gf_NewBuffer(b.out(), static_cast<int>(ns * static_cast<size_t>(nh)))) return gf_outOfMemory;
            for (int y = 0; y < nh; ++y) {
                unsigned char* d = b->base + static_cast<size_t>(y) * ns;
                if (rows.missing(2 * y)) {
                    std::memset(d, fill, ns);
                    continue;
                }
                const unsigned char* s = rows.row(2 * y, 0);
                for (int x = 0; x < nw; ++x)
                    std::memcpy(d + static_cast<size_t>(x) * per, s + static_cast<size_t>(2 * x) * per,
                                static_cast<size_t>(per));
            }
            b->wp = b->base + ns * static_cast<size_t>(nh);
            width = nw;
            height = nh;
            stride = static_cast<int32_t>(ns);
        } else {
            const int nw = width / 3, nh = height / 3;
            if (gf_NewBuffer(b.out(), nw * nh)) return gf_outOfMemory;
            // A colour key is matched on the samples themselves: a block keeps the share of its
            // nine samples the key leaves, in their colour. Matched on the averages instead, a
            // block of keyed and kept samples would paint opaque.
            const bool keyZero = hasColorKey && colorKey[0] <= 0 && colorKey[1] >= 0;
            const bool keyOne = hasColorKey && colorKey[0] <= 255 && colorKey[1] >= 255;
            std::vector<unsigned char> kept;
            if (hasColorKey) kept.resize(static_cast<size_t>(nw) * static_cast<size_t>(nh));
            auto put = [&](unsigned char* d, size_t at, int ones) {
                if (!hasColorKey) {
                    *d = static_cast<unsigned char>(ones * 255 / 9);
                    return;
                }
                const int keptOnes = keyOne ? 0 : ones, left = keptOnes + (keyZero ? 0 : 9 - ones);
                *d = static_cast<unsigned char>(left ? (keptOnes * 255 + left / 2) / left : 0);
                kept[at] = static_cast<unsigned char>((left * 255 + 4) / 9);
            };
            for (int y = 0; y < nh; ++y) {
                unsigned char* d = b->base + static_cast<size_t>(y) * nw;
                const size_t at = static_cast<size_t>(y) * static_cast<size_t>(nw);
                if (rows.missing(3 * y)) {
                    // Three rows of fill: nine set bits or none in every block.
                    for (int x = 0; x < nw; ++x) put(d + x, at + static_cast<size_t>(x), fill ? 9 : 0);
                    continue;
                }
                const unsigned char* s[3] = {rows.row(3 * y, 0), rows.row(3 * y + 1, 1), rows.row(3 * y + 2, 2)};
                for (int x = 0; x < nw; ++x) {
                    int count = 0;
                    for (int dy = 0; dy < 3; ++dy)
                        for (int dx = 0; dx < 3; ++dx) {
                            const int bx = 3 * x + dx;
                            count += (s[dy][bx >> 3] >> (7 - (bx & 7))) & 1;
                        }
                    put(d + x, at + static_cast<size_t>(x), count);
                }
            }
            keptByKey = std::move(kept);
            b->wp = b->base + static_cast<size_t>(nw) * nh;
            width = nw;
            height = nh;
            stride = nw;
            bitsPerComponent = 8;
        }
    } catch (const std::bad_alloc&) {
        return gf_outOfMemory;  // a scratch row
    }
    gf_DropBuffer(samples);
    samples = b.release();
    return nullptr;
}

Gf_Error* Pdf_Image::loadTile(Gf_Pixmap* pixmap) {
    if (Gf_Error* e = loadSamples()) return e;
    int idx;
    switch (bitsPerComponent) {
    case 1: idx = 1; break;
    case 2: idx = 2; break;
    case 4: idx = 3; break;
    case 8: idx = 4; break;
    default:
        return gf_SetError(kTile, __FILE__, __LINE__, "RangeCheck: unsupported bit depth: %d", bitsPerComponent);
    }
    auto* ix = indexedSpace.cast<Pdf_IndexedColorSpace>();
    const int outN = alphaOnly ? 1 : 1 + components;
    if (!pixmap || !pixmap->samples || pixmap->width != width || pixmap->height != height || pixmap->n != outN)
        return gf_SetError(kTile, __FILE__, __LINE__, "RangeCheck: tile does not match the image (%dx%d, %d)", width,
                           height, outN);
    if (static_cast<int64_t>(stride) * height > static_cast<int64_t>(samples->wp - samples->base) ||
        rowBytes() > stride)
        return gf_SetError(kTile, __FILE__, __LINE__, "RangeCheck: image samples are short");
    const Pdf_UnpackFn unpack = Pdf_UnpackTable[idx].unpack;
    const int dstStride = width * outN;

    if (!ix) {
        const int count = (alphaOnly + components) * width;
        unpack(samples->base, stride, pixmap->samples, dstStride, count, height, alphaOnly ? 0 : components);
        const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
        // A reduced keyed image was matched when it was reduced; its share is laid on below.
        const bool keptKnown = !keptByKey.empty() && keptByKey.size() == pixels && outN == 2;
        if (hasColorKey && !keptKnown) {
            unsigned char* p = pixmap->samples;
            for (size_t i = 0; i < pixels; ++i, p += outN) {
                bool inside = true;
                for (int k = 1; k < outN && inside; ++k)
                    inside = p[k] >= colorKey[2 * (k - 1)] && p[k] <= colorKey[2 * (k - 1) + 1];
                if (inside) std::memset(p, 0, static_cast<size_t>(outN));
            }
        }
        const int first = alphaOnly ? 0 : 1;
        const int mapped = outN - first;
        int64_t lohi[2 * (Pdf_ColorSpace::kMaxComponents + 1)];
        bool identity = true;
        for (int k = 0; k < mapped; ++k) {
            lohi[2 * k] = decodeByte(decode[2 * k]);
            lohi[2 * k + 1] = decodeByte(decode[2 * k + 1]);
            if (lohi[2 * k] != 0 || lohi[2 * k + 1] != 255) identity = false;
        }
        if (!identity) Pdf_UnpackTable[0].decode(pixmap, first, lohi);
        // The key was matched against the samples before Decode; a keyed pixel stays
        // transparent whatever Decode made of its colour.
        if (hasColorKey && !identity && first == 1 && !keptKnown) {
            unsigned char* p = pixmap->samples;
            for (size_t i = 0; i < pixels; ++i, p += outN)
                if (p[0] == 0) std::memset(p, 0, static_cast<size_t>(outN));
        }
        if (keptKnown) {
            // The colour came through Decode as the samples left gave it; the share they keep
            // is its alpha, and the colour is carried premultiplied as every tile's is.
            unsigned char* p = pixmap->samples;
            for (size_t i = 0; i < pixels; ++i, p += 2) {
                const unsigned a = keptByKey[i];
                p[0] = static_cast<unsigned char>(a);
                p[1] = static_cast<unsigned char>((p[1] * a + 127) / 255);
            }
        }
        return nullptr;
    }

    auto* base = ix->getBase().cast<Pdf_ColorSpace>();
    const int bn = base ? base->components() : 0;
    if (bn != components)
        return gf_SetError(kTile, __FILE__, __LINE__, "RangeCheck: Indexed base does not match the image");
    Gf_Pixmap tmp;
    if (Gf_Error* e = tmp.create(0, 0, width, height, 1)) return e;
    unpack(samples->base, stride, tmp.samples, width, width, height, 0);
    const int scale = depthScale(bitsPerComponent);
    // The palette entry of every sample value: the colour key is matched against the sample
    // itself, and Decode maps the sample to the index, rounded and kept within the palette.
    int entry[256];
    const int top = (1 << bitsPerComponent) - 1;
    for (int v = 0; v <= top; ++v) {
        if (hasColorKey && v >= colorKey[0] && v <= colorKey[1]) {
            entry[v] = -1;
            continue;
        }
        const double at = std::floor(decode[0] + v * (decode[1] - decode[0]) / top + 0.5);
        entry[v] = !(at > 0) ? 0 : at > ix->hival ? ix->hival : static_cast<int>(at);
    }
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    unsigned char* d = pixmap->samples;
    for (size_t i = 0; i < pixels; ++i, d += outN) {
        const int index = entry[tmp.samples[i] / scale];
        if (index < 0) {
            std::memset(d, 0, static_cast<size_t>(outN));
            continue;
        }
        d[0] = 255;
        std::memcpy(d + 1, ix->lookup + static_cast<size_t>(index) * bn, static_cast<size_t>(bn));
    }
    return nullptr;
}

// ---- inline images ---------------------------------------------------------------------------------------

namespace {

const char kInline[] = "pdf_LoadInlineImage";
// No inline image may declare more data than this.
constexpr int64_t kMaxInlineBytes = 256LL * 1024 * 1024;
// Filtered data may run on past the declared size by this much (discarded); beyond it the data
// cannot belong to the image.
constexpr int64_t kMaxInlineExcess = 1024 * 1024;

Gf_ObjectR inlineValue(Pdf_File* file, const Gf_ObjectR& dict, const char* key, const char* abbreviation) {
    Gf_ObjectR v = dict.getItemAlt(key, abbreviation);
    return file ? file->resolve(v) : v;
}

Gf_Error* corrupt(int line) { return gf_SetError(kInline, __FILE__, line, "Syntax Error: corrupt inline image"); }

// Reads exactly need bytes of unfiltered data. A stream whose whole content is in memory is
// checked first, so that a lying size allocates nothing; others are read in growing pieces.
Gf_Error* readPlain(Gf_Stream* stream, int64_t need, Gf_Buffer** out) {
    *out = nullptr;
    Gf_Buffer* src = stream->buffer;
    if (src->eof && static_cast<int64_t>(src->available()) < need) return corrupt(__LINE__);
    Gf_BufferRef b;
    const int64_t first = src->eof ? need : std::min<int64_t>(need, 1 << 20);
    if (gf_NewBuffer(b.out(), static_cast<int>(std::max<int64_t>(first, 1)))) return gf_outOfMemory;
    int64_t have = 0;
    while (have < need) {
        if (b->wp >= b->end && gf_GrowBuffer(b.get())) return gf_outOfMemory;
        const int64_t room = std::min<int64_t>(static_cast<int64_t>(b->room()), need - have);
        const int got = stream->read(b->wp, static_cast<int>(room));
        if (got < 0) {
            Gf_Error* e = stream->takeError();
            return e ? e : gf_SetError(kInline, __FILE__, __LINE__, "ioerror: cannot read inline image");
        }
        if (got == 0) return corrupt(__LINE__);
        b->wp += got;
        have += got;
    }
    *out = b.release();
    return nullptr;
}

// Decodes filtered data to the decoder's end. The first need bytes are kept; what follows them
// is read and dropped, so that the content goes on after the data.
Gf_Error* readFiltered(Gf_Stream* stream, const Gf_ObjectR& dict, int64_t need, Gf_Buffer** out) {
    *out = nullptr;
    Gf_FilterRef filter;
    if (Gf_Error* e = pdf_BuildInlineImageFilter(filter.out(), dict)) return e;
    Gf_StreamRef<> fs;
    try {
        fs.reset(new Gf_FilterInputStream(filter.get(), stream));
    } catch (const std::exception& ex) {
        return gf_SetError(kInline, __FILE__, __LINE__, "%s", ex.what());
    }
    filter.reset();
    Gf_BufferRef b;
    if (gf_NewBuffer(b.out(), static_cast<int>(std::min<int64_t>(std::max<int64_t>(need, 1), 1 << 20))))
        return gf_outOfMemory;
    int64_t have = 0, dropped = 0;
    unsigned char scratch[4096];
    for (;;) {
        int got;
        if (have < need) {
            if (b->wp >= b->end && gf_GrowBuffer(b.get())) return gf_outOfMemory;
            const int64_t room = std::min<int64_t>(static_cast<int64_t>(b->room()), need - have);
            got = fs->read(b->wp, static_cast<int>(room));
            if (got > 0) {
                b->wp += got;
                have += got;
            }
        } else {
            got = fs->read(scratch, sizeof scratch);
            if (got > 0) dropped += got;
            if (dropped > kMaxInlineExcess) return corrupt(__LINE__);
        }
        if (got < 0) {
            Gf_Error* e = fs->takeError();
            return e ? e : gf_SetError(kInline, __FILE__, __LINE__, "ioerror: cannot read inline image");
        }
        if (got == 0) break;
    }
    // Short data reads as white, as it does for image objects.
    if (have < need) {
        while (static_cast<int64_t>(b->capacity()) < need)
            if (gf_GrowBuffer(b.get())) return gf_outOfMemory;
        std::memset(b->wp, 255, static_cast<size_t>(need - have));
        b->wp += need - have;
    }
    *out = b.release();
    return nullptr;
}

}  // namespace

Gf_Error* pdf_LoadInlineImage(Pdf_ResourceR* out, Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR resources,
                              Gf_ObjectR dict, Gf_Stream* stream) {
    out->release();
    if (!dict.isType(GF_DICT) || !stream) return corrupt(__LINE__);
    Gf_ObjectR w = inlineValue(file, dict, "Width", "W");
    Gf_ObjectR h = inlineValue(file, dict, "Height", "H");
    Gf_ObjectR im = inlineValue(file, dict, "ImageMask", "IM");
    Gf_ObjectR filterObj = inlineValue(file, dict, "Filter", "F");
    Gf_ObjectR dec = inlineValue(file, dict, "Decode", "D");
    const int width = w.isType(GF_NUMERIC) ? w.toInt() : 0;
    const int height = h.isType(GF_NUMERIC) ? h.toInt() : 0;
    const bool maskInDict = im.isType(GF_BOOL) && im.toBool();

    auto* img = new (std::nothrow) Pdf_Image();
    if (!img) return gf_outOfMemory;
    Pdf_ResourceR held(img);
    gf_LogImage("load inline image %p {\n", static_cast<void*>(img));

    Gf_ObjectR bpc = inlineValue(file, dict, "BitsPerComponent", "BPC");
    Gf_ObjectR csObj = dict.getItemAlt("ColorSpace", "CS");
    int bits = bpc.isType(GF_NUMERIC) ? bpc.toInt() : 0;
    img->isInline = 1;
    img->source = dict;
    img->inlineColorSpace = csObj;
    gf_LogImage("size %dx%d %d\n", width, height, bits);

    if (maskInDict) {
        gf_LogImage("is mask\n");
        img->components = 0;
        img->imageMask = 1;
        img->alphaOnly = 1;
        bits = 1;
    }
    if (csObj) {
        Gf_ObjectR cs = file ? file->resolve(csObj) : csObj;
        Pdf_ResourceR space;
        if (cs.isType(GF_NAME)) {
            const char* name = cs.toName();
            if (!std::strcmp(name, "DeviceGray") || !std::strcmp(name, "G")) space = gDeviceGray;
            else if (!std::strcmp(name, "DeviceRGB") || !std::strcmp(name, "RGB")) space = gDeviceRGB;
            else if (!std::strcmp(name, "DeviceCMYK") || !std::strcmp(name, "CMYK")) space = gDeviceCMYK;
            else if (!std::strcmp(name, "Pattern")) space = gLab;
            else {
                Gf_ObjectR spaces = resources.isType(GF_DICT) ? resources.getItem("ColorSpace") : Gf_ObjectR();
                if (file) spaces = file->resolve(spaces);
                Gf_ObjectR entry = spaces.isType(GF_DICT) ? spaces.getItem(name) : Gf_ObjectR();
                if (entry && rm) space = rm->takeColorSpace(file, entry);
                if (!space)
                    return gf_SetError(kInline, __FILE__, __LINE__, "Syntax Error: Missing colorspace resource");
            }
        } else if (cs.isType(GF_ARRAY) && rm) {
            space = rm->takeColorSpace(file, cs);
        }
        if (!space) return gf_SetError(kInline, __FILE__, __LINE__, "Failed to load Color Space.");
        if (auto* ix = space.cast<Pdf_IndexedColorSpace>()) {
            gf_LogImage("indexed\n");
            img->indexedSpace = space;
            space = ix->getBase();
        }
        auto* c = space.cast<Pdf_ColorSpace>();
        if (!c) return gf_SetError(kInline, __FILE__, __LINE__, "Failed to load Color Space.");
        gf_LogImage("colorspace '%s' with %d components\n", c->familyName, c->n);
        img->colorSpace = space;
        img->components = c->components();
        img->imageMask = 0;
        img->alphaOnly = 0;
    } else if (!maskInDict) {
        // Neither colours nor a stencil: the data's length cannot be known.
        return corrupt(__LINE__);
    }
    if (width < 1 || height < 1 || (bits != 1 && bits != 2 && bits != 4 && bits != 8)) return corrupt(__LINE__);
    img->width = width;
    img->height = height;
    img->bitsPerComponent = bits;

    const bool indexed = static_cast<bool>(img->indexedSpace);
    const int per = indexed ? 1 : img->components + img->alphaOnly;
    const int decodeCount = indexed ? 2 : 2 * per;
    for (int i = 0; i < decodeCount; ++i) img->decode[i] = i & 1;
    if (indexed) img->decode[1] = static_cast<double>((1 << bits) - 1);
    if (dec.isType(GF_ARRAY)) {
        gf_LogImage("decode array\n");
        for (int i = 0; i < decodeCount; ++i) {
            Gf_ObjectR v = dec.getAt(static_cast<unsigned>(i));
            img->decode[i] = v.isType(GF_NUMERIC) ? v.toReal() : 0;
        }
        if (!indexed && !img->imageMask) labDecode(img->colorSpace, img->decode);
    }
    // A colour key as an image object has it; a stencil has no colours to match.
    Gf_ObjectR key = inlineValue(file, dict, "Mask", "Mask");
    if (key.isType(GF_ARRAY) && !img->imageMask) {
        img->hasColorKey = 1;
        img->loadColorKeyMask(img->colorKey, bits, indexed, key);
    }

    // Both factors are below 2^31 once the row is checked: the product fits in 64 bits.
    const int64_t stride = (static_cast<int64_t>(per) * width * bits + 7) / 8;
    if (stride > kMaxInlineBytes || stride * height > kMaxInlineBytes)
        return gf_SetError(kInline, __FILE__, __LINE__, "RangeCheck: inline image too large");
    const int64_t need = stride * height;

    Gf_Buffer* data = nullptr;
    const bool filtered = filterObj.isType(GF_NAME) || (filterObj.isType(GF_ARRAY) && filterObj.arraySize() > 0);
    if (Gf_Error* e = filtered ? readFiltered(stream, dict, need, &data) : readPlain(stream, need, &data)) return e;
    // Bytes beyond the declared size are not the image's.
    data->wp = data->base + need;
    if (maskInDict)
        for (unsigned char* p = data->base; p < data->wp; ++p) *p = static_cast<unsigned char>(~*p);
    img->samples = data;
    img->stride = static_cast<int32_t>(stride);
    gf_LogImage("}\n");
    *out = held;
    return nullptr;
}
