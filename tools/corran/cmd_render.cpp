// corran render FILE PAGE OUT [--dpi N] [--password PW] [--time]: renders pages to PNG (8-bit
// RGB) or PPM (P6) files. PAGE is N or FIRST-LAST; a range writes one file per page through
// the one %d in OUT. The page box (CropBox, else MediaBox) is rendered at N dpi (150 by
// default), rotated clockwise by the page's Rotate, on white.
//
// Exit status: 0 done, every piece of every page drawn (maybe with warnings, a font drawn with
// a substitute say); 3 when a page is incomplete: its content stopped with an error, or a piece
// of it was left out (an operator, an image, a shading). What could be drawn is drawn and
// written; the first cause is printed as "corran: page N: MESSAGE" ahead of the page's
// warnings, the others as warnings. 1 when the file cannot be opened, a page is out of range,
// the image would be too large or a file cannot be written, in which case no file is left for
// that page.
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "command.h"
#include "content/displaytree.h"
#include "document/document.h"
#include "document/page.h"
#include "file/file.h"
#include "page_report.h"
#include "pdf_open.h"
#include "render/pixmap.h"
#include "render/renderer.h"
#include "resources/colorspace.h"
#include "resources/resource.h"

namespace {

constexpr int kGlyphCacheBytes = 1 << 20;

struct RenderArgs {
    CorranPdfArgs pdf;
    double dpi = 150;
    bool time = false;
};

bool parseNumber(const std::string& text, int* out) {
    auto r = std::from_chars(text.data(), text.data() + text.size(), *out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool parseArgs(const std::vector<std::string>& args, RenderArgs& out, std::string& err) {
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--dpi") {
            if (i + 1 >= args.size()) {
                err = "--dpi needs a value";
                return false;
            }
            const std::string& v = args[++i];
            double dpi = 0;
            auto r = std::from_chars(v.data(), v.data() + v.size(), dpi);
            if (r.ec != std::errc() || r.ptr != v.data() + v.size() || !(dpi > 0) || !std::isfinite(dpi)) {
                err = "bad resolution '" + v + "'";
                return false;
            }
            out.dpi = dpi;
        } else if (args[i] == "--time") {
            out.time = true;
        } else {
            rest.push_back(args[i]);
        }
    }
    if (!corranParsePdfArgs(rest, false, out.pdf, err)) return false;
    if (out.pdf.positional.size() != 2) {
        err = "usage: corran render FILE PAGE OUT [--dpi N] [--password PW] [--time]";
        return false;
    }
    return true;
}

// The file name of one page: OUT itself for a single page, else OUT with its one %d replaced.
// Only that one conversion is accepted, so that a name never acts as a format of its own.
bool outputName(const std::string& pattern, bool range, int page, std::string& name, std::string& err) {
    if (!range) {
        name = pattern;
        return true;
    }
    const size_t at = pattern.find('%');
    if (at == std::string::npos || pattern.compare(at, 2, "%d") != 0 || pattern.find('%', at + 2) != std::string::npos) {
        err = "OUT must hold exactly one %d for a page range";
        return false;
    }
    name = pattern.substr(0, at) + std::to_string(page) + pattern.substr(at + 2);
    return true;
}

bool isLittleEndian() {
    const uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

bool endsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// ---- writing ----------------------------------------------------------------------------------

// A temporary file beside the target, renamed over it only when complete.
class TempFile {
public:
    explicit TempFile(const std::string& target) : target_(target) {
        std::string pattern = target + ".tmp-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        const int fd = mkstemp(buf.data());
        if (fd < 0) return;
        path_ = buf.data();
        file_ = fdopen(fd, "wb");
        if (!file_) {
            close(fd);
            unlink(path_.c_str());
            path_.clear();
        }
    }
    ~TempFile() {
        if (file_) std::fclose(file_);
        if (!path_.empty()) unlink(path_.c_str());
    }
    FILE* file() const { return file_; }
    // Closes and renames; false (and no file left) on any failure.
    bool commit() {
        FILE* f = file_;
        file_ = nullptr;
        const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
        const bool closed = std::fclose(f) == 0;
        if (!flushed || !closed || std::rename(path_.c_str(), target_.c_str()) != 0) return false;
        path_.clear();
        return true;
    }

private:
    std::string target_, path_;
    FILE* file_ = nullptr;
};

// The rendered pixmap holds alpha first, then RGB premultiplied; on the opaque white background
// every pixel has alpha 255, so the colour bytes are the RGB values.
void rgbRow(const Gf_Pixmap* p, int y, unsigned char* out) {
    const unsigned char* s = p->samples + static_cast<size_t>(y) * p->stride();
    const int n = p->width;
    if (n <= 0) return;
    // A pixel at a time as one word: its three colour bytes and a spare byte are stored
    // together, and the next pixel's store covers the spare one. The last pixel is stored as
    // three bytes, so nothing is written past the row.
    const bool little = isLittleEndian();
    for (int x = 0; x < n - 1; ++x, s += 4, out += 3) {
        uint32_t v;
        std::memcpy(&v, s, 4);
        v = little ? v >> 8 : v << 8;
        std::memcpy(out, &v, 4);
    }
    out[0] = s[1];
    out[1] = s[2];
    out[2] = s[3];
}

// A PPM goes out in blocks of whole rows, a few large writes instead of one per row; the block
// is the run's, so that it is not allocated (and faulted in) again for every page.
constexpr size_t kPpmBlockBytes = 1 << 18;

bool writePpm(FILE* f, const Gf_Pixmap* p, std::vector<unsigned char>& block) {
    if (std::fprintf(f, "P6\n%d %d\n255\n", p->width, p->height) < 0) return false;
    const size_t rowBytes = static_cast<size_t>(p->width) * 3;
    if (rowBytes == 0 || p->height <= 0) return true;
    const int rowsPerBlock = static_cast<int>(std::min<size_t>(std::max<size_t>(1, kPpmBlockBytes / rowBytes),
                                                               static_cast<size_t>(p->height)));
    if (block.size() < rowBytes * static_cast<size_t>(rowsPerBlock))
        block.resize(rowBytes * static_cast<size_t>(rowsPerBlock));
    for (int y = 0; y < p->height;) {
        const int rows = std::min(rowsPerBlock, p->height - y);
        for (int r = 0; r < rows; ++r) rgbRow(p, y + r, block.data() + static_cast<size_t>(r) * rowBytes);
        const size_t bytes = rowBytes * static_cast<size_t>(rows);
        if (std::fwrite(block.data(), 1, bytes, f) != bytes) return false;
        y += rows;
    }
    return true;
}

bool writePng(FILE* f, const Gf_Pixmap* p) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<unsigned char> row(static_cast<size_t>(p->width) * 3);
    // libpng reports failures by longjmp; nothing with a destructor is created after this point.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(p->width), static_cast<png_uint_32>(p->height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < p->height; ++y) {
        rgbRow(p, y, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- one page ---------------------------------------------------------------------------------

// The matrix from the page's user space to the image: the box's top-left corner at the origin,
// y down, dpi / 72 device pixels per unit, then the page's rotation clockwise.
Gf_Matrix pageMatrix(const Gf_Rect& box, int rotate, double scale) {
    const double s = scale;
    switch (rotate) {
    case 90: return Gf_Matrix(0, s, s, 0, -box.y0 * s, -box.x0 * s);
    case 180: return Gf_Matrix(-s, 0, 0, s, box.x1 * s, -box.y0 * s);
    case 270: return Gf_Matrix(0, -s, -s, 0, box.y1 * s, box.x1 * s);
    default: return Gf_Matrix(s, 0, 0, -s, -box.x0 * s, box.y1 * s);
    }
}

int normalisedRotate(int r) {
    r %= 360;
    if (r < 0) r += 360;
    return r % 90 == 0 ? r : 0;
}

// What the pages of one run share: the target, reused while the page size stays the same, one
// renderer whose glyph cache carries the glyphs from page to page, the fonts that cache has
// seen (it names them by address, so none of them may be freed while the run goes on; they
// are held until after the renderer is gone) and the block the PPM rows go out through.
struct RunState {
    std::vector<Pdf_ResourceR> fonts;
    std::set<const Pdf_Resource*> fontSeen;
    Gf_PixmapRef target;
    std::unique_ptr<Gf_Renderer> renderer;
    std::vector<unsigned char> block;

    // Holds every font the tree's strings draw with.
    void keepFonts(Gf_DisplayTree* tree) {
        std::vector<Gf_Node*> pending;
        if (tree && tree->root) pending.push_back(tree->root);
        while (!pending.empty()) {
            Gf_Node* node = pending.back();
            pending.pop_back();
            if (node->kind == Gf_Node::TextString) {
                const Pdf_ResourceR& font = static_cast<Gf_TextString*>(node)->text.font;
                if (font && fontSeen.insert(font.get()).second) fonts.push_back(font);
            }
            for (Gf_Node* child = node->firstChild; child; child = child->nextSibling) pending.push_back(child);
        }
    }
};

// Renders one page into OUT. Returns the exit status for it.
int renderPage(Pdf_Document& doc, int pageNumber, const std::string& out, const RenderArgs& a, RunState& run,
               CorranPageReport& report) {
    Pdf_Page* page = doc.getTreePage(pageNumber - 1);
    if (!page) {
        const Gf_Error* e = gf_GetError();
        return corranFail(e && e->message[0] ? e->message : "page " + std::to_string(pageNumber) + " cannot be found");
    }
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (Gf_Error* e = page->getPageBBox(&x0, &y0, &x1, &y1)) return corranFail(e->message);
    const Gf_Rect box(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1), 0);
    const int rotate = normalisedRotate(page->getRotate());
    const double scale = a.dpi / 72.0;
    const double fw = std::ceil((box.x1 - box.x0) * scale - 0.001), fh = std::ceil((box.y1 - box.y0) * scale - 0.001);
    double w = fw, h = fh;
    if (rotate == 90 || rotate == 270) std::swap(w, h);
    if (!std::isfinite(w) || !std::isfinite(h) || w * h * 4 > 2147483648.0)
        return corranFail("page " + std::to_string(pageNumber) + ": RangeCheck: image too large");
    if (!(w >= 1) || !(h >= 1)) return corranFail("page " + std::to_string(pageNumber) + ": the page box is empty");

    // Content coordinates are scaled by UserUnit as the box was.
    double unit = 1;
    if (page->file) {
        Gf_ObjectR u = page->pageDict.isType(GF_DICT) ? page->file->resolve(page->pageDict.getItem("UserUnit")) : Gf_ObjectR();
        if (u.isType(GF_NUMERIC)) unit = u.toInt();
    }
    Gf_Matrix m = pageMatrix(box, rotate, scale);
    Gf_Matrix units(unit, 0, 0, unit, 0, 0);
    units.concat(m, m);

    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    Gf_DisplayTree* tree = nullptr;
    Gf_Error* interpretError = page->runContents(&tree);
    std::string message = interpretError ? interpretError->message : "";
    const auto t1 = Clock::now();

    Gf_PixmapRef& pixmap = run.target;
    const int iw = static_cast<int>(w), ih = static_cast<int>(h);
    Gf_Error* renderError = nullptr;
    if (!pixmap || pixmap->width != iw || pixmap->height != ih) {
        pixmap.reset();  // freed first, so that two targets are never held at once
        renderError = gf_NewPixmap(pixmap.out(), 0, 0, iw, ih, 4);
    }
    if (!renderError && !run.renderer) {
        run.renderer.reset(new (std::nothrow) Gf_Renderer(gDeviceRGB, 0, kGlyphCacheBytes));
        if (!run.renderer) renderError = gf_outOfMemory;
    }
    if (tree && tree->leftOut > 0) report.cause(tree->firstLeftOut, true);
    if (interpretError) report.cause(message, false);
    if (!renderError) {
        run.keepFonts(tree);
        renderError = run.renderer->renderTreeInto(pixmap.get(), tree, m, true);
        if (!renderError && run.renderer->leftOut > 0) report.cause(run.renderer->firstLeftOut, true);
    }
    if (tree) gf_DropDisplayTree(tree);
    // The page's images, decoded and converted, are held by nobody now but the file's cache:
    // a later page that draws one of them again decodes it anew rather than every image of the
    // run staying in memory.
    if (page->file && page->file->resources) page->file->resources->releaseUnheldImages();
    const auto t2 = Clock::now();
    if (renderError || !pixmap) {
        const std::string why = renderError ? renderError->message : "nothing rendered";
        pixmap.reset();
        return corranFail("page " + std::to_string(pageNumber) + ": " + why);
    }

    if (a.time) {
        using Ms = std::chrono::milliseconds;
        std::fprintf(stderr, "page %d: interpret %lld ms, render %lld ms\n", pageNumber,
                     static_cast<long long>(std::chrono::duration_cast<Ms>(t1 - t0).count()),
                     static_cast<long long>(std::chrono::duration_cast<Ms>(t2 - t1).count()));
    }

    TempFile tmp(out);
    if (!tmp.file()) return corranFail("cannot write '" + out + "'");
    const bool written = endsWith(out, ".png") ? writePng(tmp.file(), pixmap.get()) : writePpm(tmp.file(), pixmap.get(), run.block);
    if (!written || !tmp.commit()) return corranFail("cannot write '" + out + "'");
    return report.finish(pageNumber);
}

int runRender(const std::vector<std::string>& args) {
    RenderArgs a;
    std::string err;
    if (!parseArgs(args, a, err)) return corranFail(err);
    const std::string& pageText = a.pdf.positional[0];
    const std::string& out = a.pdf.positional[1];
    if (!endsWith(out, ".png") && !endsWith(out, ".ppm")) return corranFail("OUT must end in .png or .ppm");

    int first = 0, last = 0;
    const size_t dash = pageText.find('-');
    const bool range = dash != std::string::npos;
    if (range) {
        if (!parseNumber(pageText.substr(0, dash), &first) || !parseNumber(pageText.substr(dash + 1), &last) ||
            first < 1 || last < first)
            return corranFail("bad page range '" + pageText + "'");
    } else {
        if (!parseNumber(pageText, &first) || first < 1) return corranFail("bad page number '" + pageText + "'");
        last = first;
    }
    std::string name;
    if (!outputName(out, range, first, name, err)) return corranFail(err);

    CorranPageReport report;
    Pdf_Document doc;
    if (Gf_Error* e = doc.load(a.pdf.path.c_str(), -1, a.pdf.password.c_str())) return corranFail(e->message);
    // The pages the file holds, an XFA document's included: its form is not drawn.
    const int count = doc.getTreePageCount();
    if (count < 0) return corranFail(gf_GetError()->message);
    if (last > count)
        return corranFail("page " + std::to_string(last) + " out of range (" + std::to_string(count) + " pages)");

    corranKeepFreedMemory();

    int status = 0;
    RunState run;
    for (int p = first; p <= last; ++p) {
        outputName(out, range, p, name, err);
        const int r = renderPage(doc, p, name, a, run, report);
        if (r == 1) return 1;
        if (r != 0) status = r;
    }
    return status;
}

}  // namespace

CORRAN_COMMAND(render, "render", "render FILE PAGE OUT [--dpi N] [--password PW] [--time]", runRender);
