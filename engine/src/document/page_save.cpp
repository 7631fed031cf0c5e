// A modified page's display tree written back as its content.
#include <climits>
#include <cstring>
#include <string>

#include "document/page.h"
#include "document/page_write.h"
#include "file/file.h"
#include "resources/colorspace.h"
#include "resources/font.h"

namespace {

// The category dictionary of the page's Resources, null when there is none.
Gf_ObjectR category(Pdf_Page* page, const char* key) {
    if (!page->file) return Gf_ObjectR();
    Gf_ObjectR res = page->file->resolve(page->pageDict.getItem("Resources"));
    if (!res.isType(GF_DICT)) return Gf_ObjectR();
    Gf_ObjectR d = page->file->resolve(res.getItem(key));
    return d.isType(GF_DICT) ? d : Gf_ObjectR();
}

// Whether entry (a Font resource entry or an ExtGState's font reference) is font.
bool isFont(Pdf_Page* page, const Gf_ObjectR& entry, const Pdf_ResourceR& font) {
    if (entry.isType(GF_INDIRECT) && page->file->resources && page->file->resources->findByRef(entry) == font)
        return true;
    auto* f = font.cast<Pdf_Font>();
    if (!f || !f->fontDict) return false;
    Gf_ObjectR resolved = page->file->resolve(entry);
    return resolved.get() == f->fontDict.get();
}

}  // namespace

Gf_Error* Pdf_PageWriteContext::fontName(const Pdf_TextState& text, std::string* name) {
    *name = text.fontName;
    if (!text.font || !page_->file) return nullptr;
    Gf_ObjectR fonts = category(page_, "Font");
    if (!text.fontName.empty() && fonts && fonts.getItem(text.fontName.c_str())) return nullptr;
    auto known = fontNames_.find(text.font.get());
    if (known != fontNames_.end()) {
        *name = known->second;
        return nullptr;
    }
    // The name of an earlier Tf would be wrong: an ExtGState may have switched fonts since.
    const int n = fonts ? fonts.dictSize() : 0;
    for (int i = 0; i < n; ++i) {
        if (!isFont(page_, fonts.valueAt(i), text.font)) continue;
        *name = fonts.keyAt(i).toName();
        fontNames_[text.font.get()] = *name;
        return nullptr;
    }
    if (!text.fontName.empty()) return nullptr;
    // A font from an ExtGState: its reference is in the ExtGState's Font entry.
    Gf_ObjectR states = category(page_, "ExtGState");
    const int m = states ? states.dictSize() : 0;
    for (int i = 0; i < m; ++i) {
        Gf_ObjectR gs = page_->file->resolve(states.valueAt(i));
        Gf_ObjectR entry = gs.isType(GF_DICT) ? page_->file->resolve(gs.getItem("Font")) : Gf_ObjectR();
        if (!entry.isType(GF_ARRAY) || entry.arraySize() < 1) continue;
        Gf_ObjectR ref = entry.getAt(0);
        if (!ref.isType(GF_INDIRECT) || !isFont(page_, ref, text.font)) continue;
        char fresh[13] = {};
        if (Gf_Error* e = page_->addFont(ref, fresh)) return e;
        *name = fresh;
        fontNames_[text.font.get()] = *name;
        return nullptr;
    }
    return gf_SetError("Pdf_PageWriteContext::fontName", __FILE__, __LINE__,
                       "Syntax Error: the font of a text string is not among the page's resources");
}

int Pdf_PageWriteContext::patternComponents(const std::string& colorSpaceName) {
    auto known = components_.find(colorSpaceName);
    if (known != components_.end()) return known->second;
    int n = -1;
    Gf_ObjectR spaces = category(page_, "ColorSpace");
    Gf_ObjectR space = spaces ? page_->file->resolve(spaces.getItem(colorSpaceName.c_str())) : Gf_ObjectR();
    if (colorSpaceName == "Pattern") {
        n = 0;
    } else if (space.isType(GF_NAME) && !std::strcmp(space.toName(), "Pattern")) {
        n = 0;
    } else if (space.isType(GF_ARRAY) && space.arraySize() >= 1 && space.getAt(0).isType(GF_NAME) &&
               !std::strcmp(space.getAt(0).toName(), "Pattern")) {
        n = 0;
        if (space.arraySize() >= 2 && page_->file->resources) {
            Pdf_ResourceR under = page_->file->resources->takeColorSpace(page_->file, space.getAt(1));
            if (auto* cs = under.cast<Pdf_ColorSpace>()) n = cs->components();
        }
    }
    components_[colorSpaceName] = n;
    return n;
}

Gf_Error* Pdf_Page::saveContents() {
    if (!file || !pageDict.isType(GF_DICT))
        return gf_SetError("Pdf_Page::saveContents", __FILE__, __LINE__, "Syntax Error: the page has no dictionary");
    // A page marked modified before its content was read has no tree yet. One whose content
    // does not read is left as it is: writing the part read would lose the rest.
    if (!tree && loadContents()) {
        modified = false;
        return nullptr;
    }
    std::string text;
    Pdf_PageWriteContext context(this);
    if (Gf_Error* e = pdf_WriteContents(text, tree, &context)) return e;
    if (text.size() > static_cast<size_t>(INT_MAX))
        return gf_SetError("Pdf_Page::saveContents", __FILE__, __LINE__, "RangeCheck: page content too large");
    return replaceContents(text.data(), static_cast<int>(text.size()));
}
