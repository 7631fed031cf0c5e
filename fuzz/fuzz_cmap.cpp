// A CMap program, as an embedded CMap stream holds it; then the input's own bytes decoded
// through it and looked up both ways.
#include "base/stream.h"
#include "fuzz_support.h"
#include "resources/cmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzsupport::guarded([&] {
        Pdf_CMap cmap;
        Gf_StreamRef<Gf_Stream> in(new Gf_BufferInputStream(data, static_cast<int>(size)));
        if (cmap.parseCMap(in.get())) return;
        const unsigned char* p = data;
        const unsigned char* end = data + std::min<size_t>(size, 512);
        while (p < end) {
            int32_t code = 0;
            const unsigned char* next = cmap.decode(p, end, &code);
            if (next <= p || next > end) __builtin_trap();
            p = next;
            cmap.reverseLookup(cmap.lookup(code));
        }
        cmap.chainLength();
    });
}
