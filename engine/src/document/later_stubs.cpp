// Least stand-ins for the content interpreter, the inline-image cache and the
// page content writer, kept under their real names until the work that builds them replaces
// this file.
#include "document/later_stubs.h"

#include <new>

#include "document/page.h"
#include "resources/resource.h"

class Pdf_InlineImageCache {
public:
    int length = 0;
};

Gf_Error* pdf_NewInlineImageCache(Pdf_InlineImageCache** out) {
    *out = new (std::nothrow) Pdf_InlineImageCache();
    return *out ? nullptr : gf_outOfMemory;
}

void pdf_DropInlineImageCache(Pdf_InlineImageCache* cache) { delete cache; }

std::vector<std::string>& pdf_StubInterpreterRuns() {
    static std::vector<std::string> runs;
    return runs;
}

namespace {
std::string refText(const Gf_ObjectR& ref) {
    if (!ref.isType(GF_INDIRECT)) return "direct";
    return std::to_string(ref.toObjNum()) + " " + std::to_string(ref.toGenNum());
}
}  // namespace

Pdf_CSInterpreter::Pdf_CSInterpreter(int flag_) : flag(flag_) {
    initError = gf_NewDisplayTree(&tree);
    if (!initError) tree->root = new Gf_GroupNode();
}

Pdf_CSInterpreter::~Pdf_CSInterpreter() = default;  // the caller takes the tree

Gf_Error* Pdf_CSInterpreter::RunOne(Pdf_File*, Pdf_ResourceManager*, Gf_ObjectR, Gf_ObjectR contents) {
    if (initError) return initError;
    pdf_StubInterpreterRuns().push_back("RunOne " + refText(contents) + flagText());
    return nullptr;
}

Gf_Error* Pdf_CSInterpreter::RunMany(Pdf_File*, Pdf_ResourceManager*, Gf_ObjectR, Gf_ObjectR contentsArray) {
    if (initError) return initError;
    std::string line = "RunMany [";
    if (contentsArray.isType(GF_ARRAY)) {
        for (int i = 0; i < contentsArray.arraySize(); ++i) {
            if (i) line += ", ";
            line += refText(contentsArray.getAt(static_cast<unsigned>(i)));
        }
    }
    pdf_StubInterpreterRuns().push_back(line + "]" + flagText());
    return nullptr;
}

Gf_Error* Pdf_CSInterpreter::runContentStreamInterpreter(Pdf_File*, Pdf_ResourceManager*, Gf_ObjectR,
                                                         Gf_Stream* stream) {
    if (initError) return initError;
    int64_t n = 0;
    if (stream) {
        int64_t here = stream->tell();
        int64_t end = stream->seek(0, 2);
        if (here >= 0 && end >= here) n = end - here;
    }
    pdf_StubInterpreterRuns().push_back("content " + std::to_string(n) + " bytes" + flagText());
    return nullptr;
}

void Pdf_Page::saveContents() {}

