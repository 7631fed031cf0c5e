#include "core/document_info.h"

#include <exception>

#include "base/wide.h"
#include "document/docutil.h"
#include "document/document.h"
#include "objects/object.h"

namespace editor {

Gf_Error* RewriteProgramInfo(const std::string& infoPath, const std::string& targetPath, const ProgramInfo& info,
                             const char* caller) {
    Pdf_Document doc;
    try {
        const std::wstring source = gf_Utf8ToWide(infoPath.c_str());
        const std::wstring target = gf_Utf8ToWide(targetPath.c_str());
        if (Gf_Error* e = doc.loadW(source.c_str(), "")) return e;
        doc.loadPageTree();
        doc.loadOutlines();
        // The title is looked at, never copied: a kept title is the file's own string object,
        // bytes and encoding untouched.
        const Gf_ObjectR title = pdfdoc::dictGetResolved(doc.file.get(), doc.getInfoDict(), "Title");
        const bool hasTitle = title.isType(GF_STRING) && title.toStrLen() > 0;
        if (Gf_Error* e = doc.setInfo("Creator", info.creator)) return e;
        if (Gf_Error* e = doc.setInfo("Producer", info.creator)) return e;
        if (!hasTitle)
            if (Gf_Error* e = doc.setInfo("Title", info.defaultTitle)) return e;
        if (Gf_Error* e = doc.saveW(target.c_str(), 0)) return e;
        return doc.close();
    } catch (const Gf_ObjectR::TypeInvalid&) {
        return gf_SetError(caller, __FILE__, __LINE__, "Invalid object type");
    } catch (const std::exception& e) {
        // Out of memory or a container's own failure on a hostile file.
        return gf_SetError(caller, __FILE__, __LINE__, "%s", e.what());
    }
}

}  // namespace editor
