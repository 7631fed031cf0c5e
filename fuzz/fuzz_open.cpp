// Bytes opened as a document from memory, as a dropped file is: page count, the boxes of the
// first pages, the outline, then a save into the run's temporary folder.
#include <cstdio>
#include <string>

#include "document/document.h"
#include "document/page.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzsupport::guarded([&] {
        Pdf_Document doc;
        if (doc.load(reinterpret_cast<const char*>(data), static_cast<int>(size), "")) return;
        int count = doc.getPageCount();
        for (int i = 0; i < count && i < 64; ++i) {
            Pdf_Page* page = doc.getPage(i);
            if (!page) continue;
            double x0, y0, x1, y1;
            page->getPageBBox(&x0, &y0, &x1, &y1);
            page->getBBoxRecord();
        }
        doc.loadOutlines();
        std::string out = fuzzsupport::runFolder() + "/resaved.pdf";
        doc.save(out.c_str(), 0);
        std::remove(out.c_str());
    });
}
