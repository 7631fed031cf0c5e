// folivant-render: draws one page of a PDF file for the viewer panel, in a process of its own,
// so that a page that takes forever or asks for unbounded memory costs only this process: the
// panel starts it with CPU-time and memory limits and ends it when the user moves on.
//
//   folivant-render FILE NUM GEN ZOOM ROTATION
//
// The page is named by its object, NUM GEN, as the file's page tree lists it: readers count the
// kids of a damaged tree each their own way (a kid that is no page, a node without kids), and a
// number would let the drawing library show another page under the one the caller means. The
// drawing library's page whose object that is gets drawn; none, and nothing is drawn. ZOOM is
// the factor (1 = 100 %: one pixel per point). ROTATION (0, 90, 180 or 270) is added to the
// page's own. The password, when the file needs one, comes on standard input: never in argv,
// which every user of the machine can read. The picture goes to standard output as a binary
// PPM: "P6\n<width> <height>\n255\n", then the rows of RGB samples. A picture that would be
// larger than kMaxSide pixels a side is drawn at a lower resolution.
//
// Exit status: 0 drawn; 1 bad arguments; 2 the file cannot be opened or the password is wrong;
// 3 the page cannot be drawn; 4 out of memory; 5 the picture could not be written; 6 the drawing
// library lists no page that is object NUM GEN.
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
// The library's core, for the page list as its page tree gives it: each page's object.
#include <Catalog.h>
#include <PDFDoc.h>
#include <goo/GooString.h>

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

enum Exit { kOk = 0, kUsage = 1, kCannotOpen = 2, kCannotDraw = 3, kNoMemory = 4, kCannotWrite = 5, kNoSuchPage = 6 };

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

// The library's index (from 0) of the page whose object is num gen, as its page tree lists it;
// -1 when it lists none. The library's document must be open: its parameters serve this reading
// too, which numbers the pages the same way.
int pageIndexOf(const std::string& file, const std::string& password, int num, int gen) {
    PDFDoc core(std::make_unique<GooString>(file), GooString(password), GooString(password));
    if (!core.isOk() || !core.getCatalog() || !core.getCatalog()->isOk()) return -1;
    const int found = core.getCatalog()->findPage(Ref{num, gen});
    return found > 0 ? found - 1 : -1;
}

int render(const std::string& file, int num, int gen, double zoom, int rotation, const std::string& password) {
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(file, password, password));
    if (!doc) return fail(kCannotOpen, "the file cannot be opened");
    if (doc->is_locked()) return fail(kCannotOpen, "the password is wrong");
    const int pageIndex = pageIndexOf(file, password, num, gen);
    if (pageIndex < 0 || pageIndex >= doc->pages()) return fail(kNoSuchPage, "no page of the file is that object");
    std::unique_ptr<poppler::page> page(doc->create_page(pageIndex));
    if (!page) return fail(kCannotDraw, "the page cannot be read");
    const poppler::rectf box = page->page_rect(poppler::crop_box);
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
    int num = 0, gen = 0, rotation = 0;
    double zoom = 0;
    if (argc != 6 || !parseInt(argv[2], &num) || !parseInt(argv[3], &gen) || !parseDouble(argv[4], &zoom) ||
        !parseInt(argv[5], &rotation) || num <= 0 || gen < 0 || !(zoom > 0) ||
        (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270)) {
        std::fputs("usage: folivant-render FILE NUM GEN ZOOM ROTATION  (the password, if any, on standard input)\n",
                   stderr);
        return kUsage;
    }
    const std::string password = readPassword();
    try {
        return render(argv[1], num, gen, zoom, rotation, password);
    } catch (const std::bad_alloc&) {
        return fail(kNoMemory, "out of memory");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "folivant-render: %s\n", e.what());
        return kCannotDraw;
    }
}
