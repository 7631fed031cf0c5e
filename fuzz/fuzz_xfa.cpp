// An AcroForm XFA entry (one stream or an array of names and streams) taken from a small file,
// joined and parsed as the document's form package.
#include "document/xfa.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzsupport::guarded([&] {
        fuzzsupport::MiniFile f(data, size);
        if (!f.ok() || !f.root) return;
        Pdf_XfaPackage package;
        // The first object is either the XFA value itself or an AcroForm that holds it.
        Gf_ObjectR xfa = f.root.isType(GF_DICT) && f.root.getItem("XFA") ? f.root.getItem("XFA") : f.rootRef;
        package.load(f.file.get(), xfa);
    });
}
