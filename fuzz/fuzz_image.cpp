// An image XObject taken from a small file: its samples decoded and laid out as a pixmap,
// with its soft mask or mask.
#include "fuzz_support.h"
#include "render/pixmap.h"
#include "resources/image.h"
#include "resources/resource.h"

namespace {

// Pixmaps larger than this are not made here: the renderer asks for tiles of what it draws.
constexpr long long kPixmapCap = 64LL << 20;

void decode(Pdf_Image* im) {
    if (!im || im->loadSamples()) return;
    int n = im->alphaOnly ? 1 : 1 + im->components;
    if (im->width <= 0 || im->height <= 0 || static_cast<long long>(im->width) * im->height * n > kPixmapCap) return;
    Gf_Pixmap pix;
    if (pix.create(0, 0, im->width, im->height, n)) return;
    im->loadTile(&pix);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzsupport::guarded([&] {
        fuzzsupport::MiniFile f(data, size);
        if (!f.ok() || !f.rootRef) return;
        Pdf_ResourceR r = f->resources->takeImage(f.file.get(), f.rootRef, "Im0");
        Pdf_Image* im = r.cast<Pdf_Image>();
        decode(im);
        if (im && im->mask) decode(im->mask.cast<Pdf_Image>());
    });
}
