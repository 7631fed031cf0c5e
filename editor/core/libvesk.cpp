/*
 * Turns an image file into a one-page PDF. The kind is read from the file's first bytes. JPEG data
 * is copied into the PDF as it stands, while BMP, GIF, PNG and TIFF are decoded with gdk-pixbuf
 * into 8-bit RGB flattened over white. BMP and GIF files are checked for truncation against their
 * own structure, and the pixel count is checked before any full decode. The resolution found (JFIF
 * density, BMP header or the decoder's dpi options) sets the page size in points, which writePdf
 * scales down to fit the side limit. Each step returns "" on success or the reason that
 * libimage2pdf keeps in error_.
 */
#include "core/libvesk.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <iterator>
#include <memory>
#include <vector>

#include "document/document.h"
#include "document/watermark.h"
#include "file/file.h"
#include "objects/packobj.h"

namespace editor {

namespace {

// Pages may not be larger than this many points on a side.
constexpr double kMaxPageSide = 14400;

// Releases the decoded pixbuf on every early return of decodedImage.
struct PixbufUnref {
    void operator()(GdkPixbuf* p) const {
        if (p) g_object_unref(p);
    }
};

// Reads at most count bytes from the start of path. The result is shorter when the file is shorter
// and empty when it cannot be opened, so callers check its size before indexing.
std::string readPrefix(const std::string& path, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    std::string out(count, '\0');
    in.read(out.data(), static_cast<std::streamsize>(count));
    out.resize(static_cast<std::size_t>(in.gcount()));
    return out;
}

// A resolution that makes sense, else 72 dpi.
double usableDpi(double dpi) { return std::isfinite(dpi) && dpi >= 1 && dpi <= 100000 ? dpi : 72; }

// Turns the decoder's option text for key into a number. It is 0 when the option is missing or not
// numeric, and the caller then keeps its own resolution.
double optionDpi(GdkPixbuf* pixbuf, const char* key) {
    const char* text = gdk_pixbuf_get_option(pixbuf, key);
    return text ? std::atof(text) : 0;
}

// These are little-endian reads; the caller must already know that the bytes up to at+3 (or at+1)
// lie inside b.
std::uint32_t le32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
unsigned le16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8;
}

// BMP keeps its resolution as pixels per metre in the info header, which the decoder does not
// report.
void bmpDpi(const std::string& path, double* x, double* y) {
    // Offset 14 is the info header's size. Offsets 38 and 42 hold signed pixels per metre, so 2835
    // per metre gives 2835 × 0.0254 = 72.009 dpi. Zero or negative values are left for usableDpi
    // to turn into 72.
    const std::string h = readPrefix(path, 46);
    if (h.size() < 46 || le32(h, 14) < 40) return;  // the old core header has no resolution
    *x = static_cast<std::int32_t>(le32(h, 38)) * 0.0254;
    *y = static_cast<std::int32_t>(le32(h, 42)) * 0.0254;
}

// The decoder fills the missing rows of a cut-off BMP or GIF file and reports success, so the
// files' own structure is checked first: an uncompressed BMP must hold all of its rows, a GIF
// must hold the whole data of its first image.
bool bmpComplete(const std::string& b) {
    // A header size of 12 means 16-bit width, height and bit count. A size of 40 or more means
    // signed 32-bit width and height plus a compression field. Any other header size is refused.
    if (b.size() < 26) return false;
    const std::uint32_t header = le32(b, 14);
    long long width = 0, height = 0;
    unsigned bits = 0;
    std::uint32_t compression = 0;
    if (header == 12) {
        width = le16(b, 18), height = le16(b, 20), bits = le16(b, 24);
    } else if (header >= 40 && b.size() >= 34) {
        width = static_cast<std::int32_t>(le32(b, 18)), height = static_cast<std::int32_t>(le32(b, 22));
        bits = le16(b, 28), compression = le32(b, 30);
    } else {
        return false;
    }
    if (compression != 0 && compression != 3) return true;  // run-length data: the decoder's word
    if (width <= 0 || height == 0 || bits == 0 || bits > 32) return false;
    // Rows are padded to a multiple of 4 bytes, so 10 pixels at 24 bits give (240 + 31) / 32 × 4 =
    // 32 bytes. Offset 10 is where the pixel data starts, and a negative height (rows stored
    // top-down) counts by its absolute value.
    const long long rowBytes = (width * bits + 31) / 32 * 4;
    return static_cast<long long>(b.size()) >= static_cast<long long>(le32(b, 10)) + rowBytes * std::llabs(height);
}

bool gifComplete(const std::string& b) {
    // The walk starts at byte 13, after the fixed header and screen descriptor. It succeeds only
    // when the first image's sub-blocks end with their zero terminator inside the file.
    std::size_t at = 13;
    if (b.size() < at) return false;
    // A colour table is present when the top bit is set, and it holds 3 × 2^(n+1) bytes, where n
    // is the low three bits. For example, n = 7 gives 3 << 8 = 768 bytes.
    auto skipTable = [&](unsigned packed) {
        if (packed & 0x80) at += 3u << ((packed & 7) + 1);
    };
    // Each sub-block is a length byte followed by that many bytes, and a zero length ends the run.
    // Reaching the end of b first means the file was cut off.
    auto skipBlocks = [&]() {
        while (at < b.size()) {
            const std::size_t n = static_cast<unsigned char>(b[at++]);
            if (n == 0) return true;
            at += n;
        }
        return false;
    };
    // Byte 10 is the screen descriptor's packed field, which tells whether a global colour table
    // follows.
    skipTable(static_cast<unsigned char>(b[10]));
    while (at < b.size()) {
        const unsigned char block = static_cast<unsigned char>(b[at++]);
        if (block == 0x21) {  // extension: label, then data blocks
            ++at;
            if (!skipBlocks()) return false;
        } else if (block == 0x2C) {  // image: descriptor, colour table, code size, data blocks
            if (at + 9 > b.size()) return false;
            // Byte 8 of the 9-byte image descriptor is its packed field for a local table. The
            // descriptor and the one code-size byte are then skipped. Images after the first are
            // not checked.
            skipTable(static_cast<unsigned char>(b[at + 8]));
            at += 9 + 1;
            return at <= b.size() && skipBlocks();
        } else {
            return false;  // the trailer before any image, or no block at all
        }
    }
    return false;
}

// Carries what jpegImage or decodedImage hand to writePdf. colorSpace and filter are written as
// PDF names, and the resolutions stay 72 unless the file gives its own.
struct ImageData {
    int width = 0;
    int height = 0;
    const char* colorSpace = "DeviceRGB";
    const char* filter = "FlateDecode";
    bool invertedCmyk = false;
    double xDpi = 72;
    double yDpi = 72;
    std::string bytes;  // the stream data: JPEG as it is, or raw RGB before compression
};

// The header is read first, so only whole files with 1, 3 or 4 components pass. The entire file is
// then copied unchanged into bytes for a DCTDecode stream.
std::string jpegImage(const std::string& path, ImageData* out) {
    Pdf_JpegInfo info;
    if (!pdf_ReadJpegInfo(path.c_str(), &info, true)) return "not a readable JPEG image";
    if (!info.complete) return "the JPEG image is incomplete";
    switch (info.components) {
    case 1: out->colorSpace = "DeviceGray"; break;
    case 3: out->colorSpace = "DeviceRGB"; break;
    case 4: out->colorSpace = "DeviceCMYK"; break;
    default: return "JPEG images with " + std::to_string(info.components) + " components are not supported";
    }
    // Adobe's applications store CMYK JPEG data inverted and mark it with their segment.
    out->invertedCmyk = info.components == 4 && info.adobe;
    out->width = info.width;
    out->height = info.height;
    out->filter = "DCTDecode";
    // Unit 1 is per inch and unit 2 is per centimetre, so 118 per centimetre gives 118 × 2.54 =
    // 299.72 dpi. Any other unit leaves 72 dpi.
    if (info.densityUnit == 1 || info.densityUnit == 2) {
        const double scale = info.densityUnit == 2 ? 2.54 : 1;
        out->xDpi = info.xDensity * scale;
        out->yDpi = info.yDensity * scale;
    }
    std::ifstream in(path, std::ios::binary);
    out->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reading to the end sets eof, so only a stop short of the end counts as a failure.
    if (!in.good() && !in.eof()) return "the JPEG image cannot be read";
    return std::string();
}

std::string decodedImage(const std::string& path, ImageKind kind, ImageData* out) {
    // The whole file is read for the structure check, because the decoder would fill in the
    // missing rows of a cut-off BMP or GIF.
    if (kind == ImageKind::Bmp || kind == ImageKind::Gif) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!(kind == ImageKind::Bmp ? bmpComplete(bytes) : gifComplete(bytes))) return "the image is incomplete";
    }
    int width = 0, height = 0;
    // Only the header is read at this point, so an image over kMaxPixels is refused before the
    // full decode allocates its pixels.
    if (!gdk_pixbuf_get_file_info(path.c_str(), &width, &height)) return "the image cannot be read";
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > LibveskStandIn::kMaxPixels)
        return "the image is too large";
    GError* error = nullptr;
    std::unique_ptr<GdkPixbuf, PixbufUnref> pixbuf(gdk_pixbuf_new_from_file(path.c_str(), &error));
    if (!pixbuf) {
        // The decoder's own message is kept when it gives one, and the GError is freed either way.
        std::string why = error && error->message ? error->message : "the image cannot be decoded";
        if (error) g_error_free(error);
        return why;
    }
    GdkPixbuf* p = pixbuf.get();
    // Only 8-bit RGB buffers are converted, because the copy below takes one byte per sample.
    if (gdk_pixbuf_get_bits_per_sample(p) != 8 || gdk_pixbuf_get_colorspace(p) != GDK_COLORSPACE_RGB)
        return "the image's samples are not supported";
    out->width = gdk_pixbuf_get_width(p);
    out->height = gdk_pixbuf_get_height(p);
    const int channels = gdk_pixbuf_get_n_channels(p);
    const bool alpha = gdk_pixbuf_get_has_alpha(p);
    const int stride = gdk_pixbuf_get_rowstride(p);
    if (channels < (alpha ? 4 : 3)) return "the image's samples are not supported";
    const guint8* pixels = gdk_pixbuf_read_pixels(p);
    // Rows are reached through the stride because a pixbuf row may be longer than width ×
    // channels. The output is packed RGB with no padding.
    out->bytes.resize(static_cast<std::size_t>(out->width) * out->height * 3);
    char* to = out->bytes.data();
    for (int y = 0; y < out->height; ++y) {
        const guint8* row = pixels + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < out->width; ++x) {
            const guint8* px = row + static_cast<std::size_t>(x) * channels;
            // Each sample is blended toward white with rounding. For example, sample 0 at alpha
            // 128 gives (0 + 255 × 127 + 127) / 255 = 127. Without alpha the sample is unchanged.
            const int a = alpha ? px[3] : 255;
            for (int c = 0; c < 3; ++c)
                *to++ = static_cast<char>((px[c] * a + 255 * (255 - a) + 127) / 255);  // over white
        }
    }
    // The decoder does not report a BMP's resolution, so it is read from the file's header. Other
    // kinds keep the decoder's dpi options only when they are positive.
    if (kind == ImageKind::Bmp) {
        bmpDpi(path, &out->xDpi, &out->yDpi);
    } else {
        const double x = optionDpi(p, "x-dpi"), y = optionDpi(p, "y-dpi");
        if (x > 0) out->xDpi = x;
        if (y > 0) out->yDpi = y;
    }
    return std::string();
}

// Writes fixed notation with 4 decimals, independent of the locale. The result is an empty string
// if the value does not fit the buffer.
std::string number(double v) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 4);
    return std::string(buffer, r.ec == std::errc() ? r.ptr : buffer);
}

std::string writePdf(const ImageData& image, const std::string& target) {
    // Points are pixels × 72 / dpi, so 600 pixels at 300 dpi give 144. If the longer side exceeds
    // 14400, both sides are divided by the same factor, so 20000 × 10000 pixels at 72 dpi become
    // 14400 × 7200.
    double pageW = image.width * 72.0 / usableDpi(image.xDpi);
    double pageH = image.height * 72.0 / usableDpi(image.yDpi);
    const double shrink = std::max(pageW, pageH) / kMaxPageSide;
    if (shrink > 1) pageW /= shrink, pageH /= shrink;
    // Stream lengths are passed as int, so data longer than INT32_MAX bytes is refused.
    if (image.bytes.size() > static_cast<std::size_t>(INT32_MAX)) return "the image is too large";

    Pdf_Document doc;
    auto why = [](Gf_Error* e) { return std::string("the PDF file cannot be made: ") + e->message; };
    if (Gf_Error* e = doc.create()) return why(e);
    Pdf_File* file = doc.file.get();

    Gf_ObjectR dict;
    if (Gf_Error* e = packobj(dict, "<< /Type /XObject /Subtype /Image /Width %i /Height %i /ColorSpace %n "
                                    "/BitsPerComponent 8 /Filter %n >>",
                              image.width, image.height, image.colorSpace, image.filter))
        return why(e);
    // The Decode array maps each of the four components from 1 down to 0, which reverses the
    // inverted storage.
    if (image.invertedCmyk) {
        Gf_ObjectR decode;
        if (Gf_Error* e = packobj(decode, "[1 0 1 0 1 0 1 0]")) return why(e);
        if (Gf_Error* e = dict.putItem("Decode", decode)) return why(e);
    }
    int num = 0, gen = 0;
    const int length = static_cast<int>(image.bytes.size());
    // JPEG data is already compressed, so its object is allocated and its stream written with an
    // explicit Length. Raw RGB is instead handed to addCompressedStream.
    if (std::strcmp(image.filter, "DCTDecode") == 0) {
        if (Gf_Error* e = file->allocobj(&num, &gen)) return why(e);
        if (Gf_Error* e = dict.putItem("Length", Gf_ObjectR::newInt(length))) return why(e);
        if (Gf_Error* e = file->updateStreamData(num, gen, image.bytes.data(), length)) return why(e);
        if (Gf_Error* e = file->updateObject(num, gen, dict)) return why(e);
    } else if (Gf_Error* e = file->addCompressedStream(dict, image.bytes.data(), length, &num, &gen)) {
        return why(e);
    }

    // The locale may use a decimal comma; PDF numbers never do.
    const std::string stream = "q " + number(pageW) + " 0 0 " + number(pageH) + " 0 0 cm /Im0 Do Q\n";
    Gf_ObjectR contentDict = Gf_ObjectR::newDict(1);
    int cnum = 0, cgen = 0;
    if (Gf_Error* e = file->addCompressedStream(contentDict, stream.data(), static_cast<int>(stream.size()), &cnum, &cgen))
        return why(e);
    if (Gf_Error* e = contentDict.putItem("Filter", Gf_ObjectR::newName("FlateDecode"))) return why(e);

    // The page names the image /Im0, and the content stream scales it to the MediaBox's width and
    // height so that it fills the page.
    Gf_ObjectR page;
    if (Gf_Error* e = packobj(page, "<< /Type /Page /MediaBox [0 0 %f %f] /Resources << /XObject << /Im0 %r >> >> "
                                    "/Contents %r >>",
                              pageW, pageH, num, gen, cnum, cgen))
        return why(e);
    // The page becomes its own object, is added to the page list and the tree is rebuilt before
    // saving. close is reached only after every step succeeded.
    int pnum = 0, pgen = 0;
    if (Gf_Error* e = file->allocobj(&pnum, &pgen)) return why(e);
    if (Gf_Error* e = file->updateObject(pnum, pgen, page)) return why(e);
    if (Gf_Error* e = doc.pageRefs.pushItem(Gf_ObjectR::newIndirect(pnum, pgen))) return why(e);
    if (Gf_Error* e = doc.rebuildPageTree()) return why(e);
    if (Gf_Error* e = doc.save(target.c_str(), 0)) return why(e);
    doc.close();
    return std::string();
}

}  // namespace

// The kind is told from at most the first 8 bytes. A file shorter than a signature, or matching
// none, is None. TIFF gets no completeness check before decoding.
ImageKind ImageKindOf(const std::string& path) {
    const std::string h = readPrefix(path, 8);
    auto starts = [&](const char* sig, std::size_t n) { return h.size() >= n && std::memcmp(h.data(), sig, n) == 0; };
    if (starts("\xFF\xD8\xFF", 3)) return ImageKind::Jpeg;
    if (starts("\x89PNG\r\n\x1A\n", 8)) return ImageKind::Png;
    if (starts("BM", 2)) return ImageKind::Bmp;
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return ImageKind::Gif;
    if (starts("II*\0", 4) || starts("MM\0*", 4)) return ImageKind::Tiff;
    return ImageKind::None;
}

// error_ is cleared first so that lastError reports only this call. The first step that fails
// supplies the reason and makes the result 1.
int LibveskStandIn::libimage2pdf(const std::string& source, const std::string& target) {
    error_.clear();
    const ImageKind kind = ImageKindOf(source);
    if (kind == ImageKind::None) {
        error_ = "not an image of a supported kind";
        return 1;
    }
    ImageData image;
    error_ = kind == ImageKind::Jpeg ? jpegImage(source, &image) : decodedImage(source, kind, &image);
    if (error_.empty()) error_ = writePdf(image, target);
    return error_.empty() ? 0 : 1;
}

}  // namespace editor
