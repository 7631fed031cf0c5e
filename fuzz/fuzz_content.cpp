// A page's content streams run through the content interpreter with the page's Resources: the
// page dictionary is the first object of a small file that also holds its contents and
// resources (fonts, images, forms, patterns, shadings, inline images).
#include "content/displaytree.h"
#include "content/interpret.h"
#include "document/page.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzsupport::guarded([&] {
        fuzzsupport::MiniFile f(data, size);
        if (!f.ok() || !f.root.isType(GF_DICT)) return;
        Gf_ObjectR resources = f->resolve(f.root.getItem("Resources")).asDict();
        if (pdf_NewInlineImageCache(&f->inlineImageCache)) return;
        Gf_DisplayTree* tree = nullptr;
        pdf_RunPageContents(&tree, f.root.getItem("Contents"), resources, f.file.get());
        if (tree) gf_DropDisplayTree(tree);
        pdf_DropInlineImageCache(f->inlineImageCache);
        f->inlineImageCache = nullptr;
    });
}
