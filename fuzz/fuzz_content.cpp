// A page's content streams run through the content interpreter with the page's Resources, the
// display tree drawn at a small size, then written back as the page's content as page editing
// saves it, read again, and the tree read back written once more: the page dictionary is the
// first object of a small file that also holds its contents and resources (fonts, images,
// forms, patterns, shadings, inline images).
#include <algorithm>
#include <cmath>
#include <memory>

#include "base/geometry.h"
#include "content/displaytree.h"
#include "content/interpret.h"
#include "document/page.h"
#include "document/page_write.h"
#include "fuzz_support.h"
#include "objects/parser.h"
#include "render/content_writer.h"
#include "render/pixmap.h"
#include "render/renderer.h"
#include "resources/colorspace.h"

namespace {

// The longer side of the drawing, in pixels: small enough to keep runs fast, large enough
// that every drawing path is taken.
constexpr double kSide = 64;

// The page's MediaBox (a letter page without one), mapped with its top edge up onto a drawing
// whose longer side is kSide.
Gf_Matrix smallPage(Pdf_File* file, const Gf_ObjectR& page, int* width, int* height) {
    Gf_Rect box(0, 0, 612, 792, 0);
    Gf_ObjectR media = file->resolve(page.getItem("MediaBox"));
    if (media.isType(GF_ARRAY) && media.arraySize() >= 4) box = pdf_ToRect(media);
    double w = box.x1 - box.x0, h = box.y1 - box.y0;
    if (!(w > 0.01) || !(h > 0.01) || !std::isfinite(w) || !std::isfinite(h)) box = Gf_Rect(0, 0, 612, 792, 0), w = 612, h = 792;
    double s = kSide / std::max(w, h);
    *width = std::max(1, static_cast<int>(std::ceil(w * s)));
    *height = std::max(1, static_cast<int>(std::ceil(h * s)));
    return Gf_Matrix(s, 0, 0, -s, -box.x0 * s, box.y1 * s);
}

// The tree becomes the page's new content through the page's own save (the writer, then a new
// Flate stream in the file), that content is run again as the page would be when next shown,
// and the tree it gives is written again, as the writer's round trip does. The page takes the
// tree and drops it.
void saveAndReread(const fuzzsupport::MiniFile& f, const Gf_ObjectR& resources, Gf_DisplayTree* tree) {
    Pdf_Page page;
    page.file = f.file.get();
    page.pageDict = f.root;
    page.pageRef = f.rootRef;
    page.resources = resources;
    page.tree = tree;
    page.modified = true;
    if (page.saveContents()) return;
    Gf_DisplayTree* read = nullptr;
    pdf_RunPageContents(&read, page.pageDict.getItem("Contents"), resources, page.file);
    std::unique_ptr<Gf_DisplayTree, void (*)(Gf_DisplayTree*)> again(read, gf_DropDisplayTree);
    if (!again) return;
    Pdf_PageWriteContext context(&page);
    std::string text;
    pdf_WriteContents(text, again.get(), &context);
}

}  // namespace

namespace {

// The file lends the interpreter its inline-image cache while the page runs; the cache goes back
// however the run ends, an exception of the engine included.
struct LentCache {
    explicit LentCache(Pdf_File* f) : file(f) {}
    ~LentCache() {
        pdf_DropInlineImageCache(file->inlineImageCache);
        file->inlineImageCache = nullptr;
    }
    Pdf_File* file;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzsupport::guarded([&] {
        fuzzsupport::MiniFile f(data, size);
        if (!f.ok() || !f.root.isType(GF_DICT)) return;
        Gf_ObjectR resources = f->resolve(f.root.getItem("Resources")).asDict();
        if (pdf_NewInlineImageCache(&f->inlineImageCache)) return;
        LentCache lent(f.file.get());
        Gf_DisplayTree* read = nullptr;
        pdf_RunPageContents(&read, f.root.getItem("Contents"), resources, f.file.get());
        std::unique_ptr<Gf_DisplayTree, void (*)(Gf_DisplayTree*)> tree(read, gf_DropDisplayTree);
        if (!tree) return;
        int width = 0, height = 0;
        Gf_Matrix m = smallPage(f.file.get(), f.root, &width, &height);
        std::unique_ptr<Gf_Renderer> renderer(new Gf_Renderer(gDeviceRGB, 0, 1 << 20));
        Gf_PixmapRef pixmap;
        renderer->renderTree(pixmap.out(), tree.get(), m, Gf_IRect(0, 0, width, height), true);
        renderer.reset();
        saveAndReread(f, resources, tree.release());
    });
}
