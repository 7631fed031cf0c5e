// A font dictionary taken from a small file (simple, Type 0 with its CIDFont and CMaps, Type 3,
// embedded programs of every format): then the advance and a small rendering of the glyphs of
// the first codes.
#include "fuzz_support.h"
#include "resources/font.h"
#include "resources/resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzsupport::guarded([&] {
        fuzzsupport::MiniFile f(data, size);
        if (!f.ok() || !f.root.isType(GF_DICT)) return;
        Pdf_ResourceR r = f->resources->takeFont(f.file.get(), f.root, f.rootRef, 1);
        Pdf_Font* font = r.cast<Pdf_Font>();
        if (!font) return;
        for (int code = 0; code < 128; ++code) {
            font->getGlyphIndex(code);
            font->getGlyphAdvance(code);
            font->getHMetric(code);
            font->getVMetric(code);
            Gf_GlyphBitmap glyph;
            font->render(&glyph, code, 12, 0, 0, 12, 0.25, 0.5, code % 3 == 0 ? 1 : 0);
        }
    });
}
