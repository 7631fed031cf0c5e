// pixdiff A B: compares two renders of the same page (PNG or binary PPM/PGM) and prints
//   size WAxHA WBxHB mad M bad F
// M is the mean absolute difference per channel over the area both images cover; F is the
// fraction of pixels of that area that have a channel more than 64 away from the same channel
// of every pixel in the 3x3 neighbourhood of B, so that edges moved by a pixel (anti-aliasing,
// rounding of positions) do not count while missing or wrongly coloured shapes do.
// Exit 0 after a comparison, 2 when an image cannot be read or the sizes differ by more than
// one pixel, 1 on bad usage.
#include <png.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTolerance = 64;
// Neither side may be larger than this many pixels: a header may claim anything.
constexpr uint64_t kMaxPixels = 1ull << 28;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // 3 bytes a pixel, rows top to bottom
};

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool sizeAllowed(uint64_t w, uint64_t h) { return w > 0 && h > 0 && w * h <= kMaxPixels; }

// ---- PNM (P5 gray, P6 colour; maxval up to 65535) ----

// Skips white space and comments, then reads a decimal number.
bool pnmNumber(std::FILE* f, uint64_t* out) {
    int c = std::fgetc(f);
    for (;;) {
        if (c == '#') {
            while (c != EOF && c != '\n') c = std::fgetc(f);
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            c = std::fgetc(f);
        } else {
            break;
        }
    }
    if (c < '0' || c > '9') return false;
    uint64_t v = 0;
    while (c >= '0' && c <= '9') {
        v = v * 10 + static_cast<uint64_t>(c - '0');
        if (v > (1u << 30)) return false;
        c = std::fgetc(f);
    }
    *out = v;
    // Exactly one white-space byte ends the header's last number; c is it.
    return c != EOF;
}

bool readPnm(std::FILE* f, Image& img, std::string& err) {
    char magic[2];
    if (std::fread(magic, 1, 2, f) != 2 || magic[0] != 'P' || (magic[1] != '5' && magic[1] != '6')) {
        err = "not a binary PPM or PGM";
        return false;
    }
    const int channels = magic[1] == '6' ? 3 : 1;
    uint64_t w = 0, h = 0, maxval = 0;
    if (!pnmNumber(f, &w) || !pnmNumber(f, &h) || !pnmNumber(f, &maxval) || maxval < 1 || maxval > 65535) {
        err = "bad PNM header";
        return false;
    }
    if (!sizeAllowed(w, h)) {
        err = "image size out of range";
        return false;
    }
    const size_t bytesPer = maxval > 255 ? 2 : 1;
    const size_t rowBytes = static_cast<size_t>(w) * channels * bytesPer;
    std::vector<unsigned char> row(rowBytes);
    img.width = static_cast<int>(w);
    img.height = static_cast<int>(h);
    img.rgb.resize(static_cast<size_t>(w) * h * 3);
    for (uint64_t y = 0; y < h; ++y) {
        if (std::fread(row.data(), 1, rowBytes, f) != rowBytes) {
            err = "PNM data ends early";
            return false;
        }
        unsigned char* d = img.rgb.data() + static_cast<size_t>(y) * w * 3;
        for (uint64_t x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                const size_t at = (static_cast<size_t>(x) * channels + (channels == 3 ? c : 0)) * bytesPer;
                unsigned v = bytesPer == 2 ? (row[at] << 8 | row[at + 1]) : row[at];
                d[x * 3 + c] = static_cast<unsigned char>((v * 255 + maxval / 2) / maxval);
            }
        }
    }
    return true;
}

// ---- PNG through libpng, as 8-bit RGB; alpha is composed over white ----

struct PngError {
    char message[256];
};

void pngError(png_structp png, png_const_charp msg) {
    auto* e = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(e->message, sizeof e->message, "%s", msg);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

bool readPng(std::FILE* f, Image& img, std::string& err) {
    PngError pe;
    pe.message[0] = 0;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &pe, pngError, pngWarning);
    if (!png) {
        err = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Owned outside the jump's reach, so that an error exit frees them.
    std::vector<unsigned char> rgba;
    std::vector<png_bytep> rows;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        err = pe.message[0] ? pe.message : "bad PNG";
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (!sizeAllowed(w, h)) png_error(png, "image size out of range");
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) png_error(png, "unexpected PNG layout");
    rgba.resize(static_cast<size_t>(w) * h * 4);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = rgba.data() + static_cast<size_t>(y) * w * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);

    img.width = static_cast<int>(w);
    img.height = static_cast<int>(h);
    img.rgb.resize(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i) {
        const unsigned a = rgba[i * 4 + 3];
        for (int c = 0; c < 3; ++c)
            img.rgb[i * 3 + c] = static_cast<unsigned char>((rgba[i * 4 + c] * a + 255 * (255 - a) + 127) / 255);
    }
    return true;
}

bool readImage(const char* path, Image& img, std::string& err) {
    File f(std::fopen(path, "rb"));
    if (!f) {
        err = std::strerror(errno);
        return false;
    }
    unsigned char sig[8] = {};
    const size_t got = std::fread(sig, 1, sizeof sig, f.get());
    std::rewind(f.get());
    if (got == sizeof sig && png_sig_cmp(sig, 0, sizeof sig) == 0) return readPng(f.get(), img, err);
    return readPnm(f.get(), img, err);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pixdiff A B\n");
        return 1;
    }
    Image a, b;
    std::string err;
    if (!readImage(argv[1], a, err)) {
        std::fprintf(stderr, "pixdiff: %s: %s\n", argv[1], err.c_str());
        return 2;
    }
    if (!readImage(argv[2], b, err)) {
        std::fprintf(stderr, "pixdiff: %s: %s\n", argv[2], err.c_str());
        return 2;
    }
    const int w = a.width < b.width ? a.width : b.width;
    const int h = a.height < b.height ? a.height : b.height;
    uint64_t sum = 0, bad = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned char* pa = &a.rgb[(static_cast<size_t>(y) * a.width + x) * 3];
            const unsigned char* pb = &b.rgb[(static_cast<size_t>(y) * b.width + x) * 3];
            for (int c = 0; c < 3; ++c) sum += static_cast<uint64_t>(std::abs(pa[c] - pb[c]));
            bool isBad = false;
            for (int c = 0; c < 3 && !isBad; ++c) {
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy) {
                    const int ny = y + dy;
                    if (ny < 0 || ny >= b.height) continue;
                    for (int dx = -1; dx <= 1 && !near; ++dx) {
                        const int nx = x + dx;
                        if (nx < 0 || nx >= b.width) continue;
                        const int v = b.rgb[(static_cast<size_t>(ny) * b.width + nx) * 3 + c];
                        near = std::abs(pa[c] - v) <= kTolerance;
                    }
                }
                isBad = !near;
            }
            if (isBad) ++bad;
        }
    }
    const double pixels = static_cast<double>(w) * h;
    const double mad = pixels > 0 ? static_cast<double>(sum) / (pixels * 3) : 0;
    const double fraction = pixels > 0 ? static_cast<double>(bad) / pixels : 0;
    std::printf("size %dx%d %dx%d mad %.4f bad %.6f\n", a.width, a.height, b.width, b.height, mad, fraction);
    if (std::fflush(stdout) != 0) return 1;
    const int dw = a.width - b.width, dh = a.height - b.height;
    if (dw > 1 || dw < -1 || dh > 1 || dh < -1) {
        std::fprintf(stderr, "pixdiff: sizes differ by more than one pixel\n");
        return 2;
    }
    return 0;
}
