// A colour-space object taken from a small file, then colours and a small pixmap converted
// from it into the device spaces.
#include <vector>

#include "fuzz_support.h"
#include "render/pixmap.h"
#include "resources/colorspace.h"
#include "resources/resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzsupport::guarded([&] {
        fuzzsupport::MiniFile f(data, size);
        if (!f.ok() || !f.rootRef) return;
        Pdf_ResourceManager* rm = f->resources;
        // The file's root object is read as a colour space, and any input that does not give one
        // ends the run at the next check.
        Pdf_ResourceR cs = rm->takeColorSpace(f.file.get(), f.rootRef);
        Pdf_ColorSpace* space = cs.cast<Pdf_ColorSpace>();
        if (!space) return;
        int n = space->components();
        double src[Pdf_ColorSpace::kMaxComponents] = {};
        double out[Pdf_ColorSpace::kMaxComponents] = {};
        unsigned char bytes[Pdf_ColorSpace::kMaxComponents] = {};
        for (const char* name : {"DeviceGray", "DeviceRGB", "DeviceCMYK"}) {
            Pdf_ResourceR dst = rm->takeColorSpace(f.file.get(), Gf_ObjectR::newName(name));
            Pdf_ColorSpace* d = dst.cast<Pdf_ColorSpace>();
            if (!d) continue;
            for (double v : {0.0, 0.5, 1.0, 255.0, -1.0}) {
                // Every component gets the same value, and the loop's values include ones outside
                // 0 to 1.
                for (int i = 0; i < n; ++i) src[i] = v;
                space->convertColor(dst, src, out);
                space->convertColorToBytes(dst, src, bytes);
            }
            // Every byte value of every component, along a row.
            Gf_Pixmap from, to;
            int width = 256;
            // A single-component pixmap has one byte a pixel, and any other has one more than its
            // components: a three-component space gives four. If either pixmap cannot be made,
            // that target is skipped.
            if (from.create(0, 0, width, 1, n == 1 ? 1 : n + 1) || to.create(0, 0, width, 1, d->components() == 1 ? 1 : d->components() + 1))
                continue;
            // Each sample is x + 37·c cut to a byte, so across 256 pixels every channel takes
            // every byte value. For x = 250 and c = 1, 287 wraps to 31.
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < from.n; ++c) from.samples[x * from.n + c] = static_cast<unsigned char>(x + c * 37);
            space->convertPixmap(dst, &from, &to);
        }
    });
}
