// A shading dictionary, shading stream or shading pattern taken from a small file: its
// function sampled, its mesh read, its box measured.
#include "fuzz_support.h"
#include "resources/resource.h"
#include "resources/shade.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzsupport::guarded([&] {
        fuzzsupport::MiniFile f(data, size);
        if (!f.ok() || !f.rootRef) return;
        Pdf_ResourceR r = f->resources->takeShade(f.file.get(), f.rootRef, "Sh0");
        Pdf_Shade* shade = r.cast<Pdf_Shade>();
        if (!shade) return;
        shade->getBBox(Gf_Matrix());
        shade->components();
    });
}
