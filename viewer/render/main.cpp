// folivant-render: draws one page of a PDF file for the viewer panel, in a process of its own,
// so that a page that takes forever or asks for unbounded memory costs only this process: the
// panel starts it with CPU-time and memory limits and ends it when the user moves on.
//
//   folivant-render FILE PAGE ZOOM ROTATION [WIDTH HEIGHT]
//
// PAGE counts from 0, among the pages the file's page tree holds (a kid that is no page takes
// no number). WIDTH and HEIGHT, when given, are the size in points (the page's own rotation
// applied) that the page found there must have: the caller numbers pages otherwise where the
// tree lists pages that cannot be had, and a page of another size is another page. ZOOM is the factor (1 = 100 %: one pixel per point). ROTATION (0, 90, 180
// or 270) is added to the page's own. The password, when the file needs one, comes on standard
// input: never in argv, which every user of the machine can read. The picture goes to standard
// output as a binary PPM: "P6\n<width> <height>\n255\n", then the rows of RGB samples. A picture
// that would be larger than kMaxSide pixels a side is drawn at a lower resolution.
//
// Exit status: 0 drawn; 1 bad arguments; 2 the file cannot be opened or the password is wrong;
// 3 the page cannot be drawn; 4 out of memory; 5 the picture could not be written; 6 the page
// found at PAGE is not of the size WIDTH HEIGHT.
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kMaxSide = 4096;
// Passwords are at most 127 bytes in a PDF file; anything longer is cut like the engine does.
constexpr std::size_t kMaxPassword = 127;

enum Exit { kOk = 0, kUsage = 1, kCannotOpen = 2, kCannotDraw = 3, kNoMemory = 4, kCannotWrite = 5, kOtherPage = 6 };

// How far a page's size may be from the one expected and still be that page (points): the
// two readers round boxes their own way.
constexpr double kSizeTolerance = 1.0;

// The size a page is expected to have; zero when any page will do.
struct Expected {
    double width = 0;
    double height = 0;
};

bool parseInt(const char* text, int* out) {
    const char* end = text + std::strlen(text);
    const auto r = std::from_chars(text, end, *out);
    return r.ec == std::errc() && r.ptr == end;
}

// Locale-independent, so that "1.5" means the same under every user locale.
bool parseDouble(const char* text, double* out) {
    const char* end = text + std::strlen(text);
    const auto r = std::from_chars(text, end, *out);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(*out);
}

std::string readPassword() {
    std::string out;
    char buf[256];
    while (true) {
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > 4096) break;  // nobody types that much: stop reading
    }
    if (out.size() > kMaxPassword) out.resize(kMaxPassword);
    return out;
}

poppler::rotation_enum rotationOf(int degrees) {
    switch (degrees) {
    case 90: return poppler::rotate_90;
    case 180: return poppler::rotate_180;
    case 270: return poppler::rotate_270;
    default: return poppler::rotate_0;
    }
}

bool writeAll(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(1, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int fail(int code, const char* message) {
    std::fprintf(stderr, "folivant-render: %s\n", message);
    return code;
}

int render(const std::string& file, int pageIndex, double zoom, int rotation, const Expected& expected,
           const std::string& password) {
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(file, password, password));
    if (!doc) return fail(kCannotOpen, "the file cannot be opened");
    if (doc->is_locked()) return fail(kCannotOpen, "the password is wrong");
    if (pageIndex < 0 || pageIndex >= doc->pages()) return fail(kCannotDraw, "no such page");
    std::unique_ptr<poppler::page> page(doc->create_page(pageIndex));
    if (!page) return fail(kCannotDraw, "the page cannot be read");
    const poppler::rectf box = page->page_rect(poppler::crop_box);
    if (expected.width > 0) {
        double w = std::fabs(box.width()), h = std::fabs(box.height());
        const poppler::page::orientation_enum turn = page->orientation();
        if (turn == poppler::page::landscape || turn == poppler::page::seascape) std::swap(w, h);
        if (std::fabs(w - expected.width) > kSizeTolerance || std::fabs(h - expected.height) > kSizeTolerance)
            return fail(kOtherPage, "the page found there is another one");
    }
    double dpi = 72.0 * zoom;
    const double side = std::max(std::fabs(box.width()), std::fabs(box.height())) * zoom;
    if (side > kMaxSide) dpi *= kMaxSide / side;

    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_image_format(poppler::image::format_argb32);
    const poppler::image picture = renderer.render_page(page.get(), dpi, dpi, -1, -1, -1, -1, rotationOf(rotation));
    if (!picture.is_valid() || picture.format() != poppler::image::format_argb32)
        return fail(kCannotDraw, "the page cannot be drawn");
    const int w = picture.width(), h = picture.height();
    if (w <= 0 || h <= 0 || w > kMaxSide + 1 || h > kMaxSide + 1) return fail(kCannotDraw, "the picture has no usable size");

    const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    if (!writeAll(header.data(), header.size())) return fail(kCannotWrite, "the picture cannot be written");
    std::vector<char> row(static_cast<std::size_t>(w) * 3);
    const char* data = picture.const_data();
    const int stride = picture.bytes_per_row();
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const unsigned char*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            // ARGB32 pixels are native-order 32-bit words, whatever the machine's byte order.
            std::uint32_t pixel;
            std::memcpy(&pixel, in + 4 * x, 4);
            row[3 * x] = static_cast<char>((pixel >> 16) & 0xff);
            row[3 * x + 1] = static_cast<char>((pixel >> 8) & 0xff);
            row[3 * x + 2] = static_cast<char>(pixel & 0xff);
        }
        if (!writeAll(row.data(), row.size())) return fail(kCannotWrite, "the picture cannot be written");
    }
    return kOk;
}

}  // namespace

int main(int argc, char** argv) {
    int page = 0, rotation = 0;
    double zoom = 0;
    Expected expected;
    const bool sized = argc == 7;
    if ((argc != 5 && !sized) || !parseInt(argv[2], &page) || !parseDouble(argv[3], &zoom) ||
        !parseInt(argv[4], &rotation) || !(zoom > 0) ||
        (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) ||
        (sized && (!parseDouble(argv[5], &expected.width) || !parseDouble(argv[6], &expected.height) ||
                   !(expected.width > 0) || !(expected.height > 0)))) {
        std::fputs("usage: folivant-render FILE PAGE ZOOM ROTATION [WIDTH HEIGHT]  (the password, if any, on standard "
                   "input)\n",
                   stderr);
        return kUsage;
    }
    const std::string password = readPassword();
    try {
        return render(argv[1], page, zoom, rotation, expected, password);
    } catch (const std::bad_alloc&) {
        return fail(kNoMemory, "out of memory");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "folivant-render: %s\n", e.what());
        return kCannotDraw;
    }
}
