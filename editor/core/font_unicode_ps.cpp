#include "core/font_unicode_ps.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <utility>
#include <vector>

#include "base/wide.h"
#include "document/document.h"
#include "file/file.h"
#include "resources/cmap.h"
#include "resources/resource.h"

namespace editor {

namespace {

// pdftops builds each font of the PDF file with a call like
//   /F9_0 /BAAAAA+DejaVuSans 1 1
//   [ /c00/c01 ... /cff]
//   pdfMakeFont
// where 9 0 is the font's object; the array gives the glyph name of each code.
constexpr const char* kMakeFontCall = "]\npdfMakeFont\n";

// The UTF-16 units of each code (0 to 255) of a simple font, from its ToUnicode map; an empty
// entry where the map has none.
using CodeText = std::vector<std::vector<int32_t>>;

CodeText codeText(Pdf_CMap& cmap) {
    CodeText out(256);
    for (const Pdf_CMap* c = &cmap; c; c = c->parent.cast<Pdf_CMap>()) {
        for (const Pdf_CMap::Range& r : c->ranges) {
            for (int64_t code = std::max<int64_t>(r.low, 0); code <= std::min<int64_t>(r.high, 255); ++code) {
                std::vector<int32_t>& units = out[static_cast<std::size_t>(code)];
                // A map is searched before its parents.
                if (!units.empty()) continue;
                if (r.kind == Pdf_CMap::Sequence) {
                    const std::size_t at = static_cast<std::size_t>(r.value);
                    if (at >= c->table.size() || c->table[at] < 0) continue;
                    const std::size_t n = static_cast<std::size_t>(c->table[at]);
                    if (n > c->table.size() - at - 1) continue;
                    units.assign(c->table.begin() + static_cast<std::ptrdiff_t>(at + 1),
                                 c->table.begin() + static_cast<std::ptrdiff_t>(at + 1 + n));
                } else {
                    units.push_back(static_cast<int32_t>(r.value + (code - r.low)));
                }
            }
        }
    }
    return out;
}

class PdfFonts {
public:
    explicit PdfFonts(const std::string& path) {
        const std::wstring wide = gf_Utf8ToWide(path.c_str());
        readable_ = doc_.loadW(wide.c_str(), "") == nullptr && doc_.file;
    }
    // The text of font num gen's codes; null when it has no usable ToUnicode map.
    const CodeText* text(int num, int gen) {
        const auto key = std::make_pair(num, gen);
        auto hit = cache_.find(key);
        if (hit == cache_.end()) hit = cache_.emplace(key, load(num, gen)).first;
        return hit->second.empty() ? nullptr : &hit->second;
    }

private:
    CodeText load(int num, int gen) {
        if (!readable_ || !doc_.file->inRange(num)) return {};
        Gf_ObjectR font;
        if (doc_.file->loadObject(num, gen, font) || !font.isType(GF_DICT)) return {};
        const Gf_ObjectR ref = font.getItem("ToUnicode");
        if (!ref.isType(GF_INDIRECT)) return {};
        Pdf_ResourceR cmap = rm_.takeEmbeddedCMap(doc_.file.get(), ref);
        Pdf_CMap* c = cmap.cast<Pdf_CMap>();
        if (!c) return {};
        c->sortRanges();
        return codeText(*c);
    }

    Pdf_Document doc_;
    Pdf_ResourceManager rm_;
    bool readable_ = false;
    std::map<std::pair<int, int>, CodeText> cache_;
};

std::vector<std::string> glyphNames(const std::string& array) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while ((at = array.find('/', at)) != std::string::npos) {
        std::size_t end = at + 1;
        while (end < array.size() && array[end] != '/' && array[end] != ' ' && array[end] != '\n' &&
               array[end] != '\r' && array[end] != '\t' && array[end] != ']')
            ++end;
        names.push_back(array.substr(at + 1, end - at - 1));
        at = end;
    }
    return names;
}

// The PostScript that gives the font name (defined just before) the table: a copy of the font
// with its FontInfo extended, defined under the same name.
std::string tableCode(const std::string& fontName, const std::vector<std::string>& names, const CodeText& text) {
    std::map<std::string, std::string> entries;
    std::map<std::string, bool> conflicting;
    for (std::size_t code = 0; code < names.size() && code < text.size(); ++code) {
        const std::string& name = names[code];
        if (text[code].empty() || name.empty() || name == ".notdef") continue;
        const std::string value = GlyphUnicodeValue(text[code]);
        const auto [it, added] = entries.emplace(name, value);
        // One glyph name shown for two codes that mean different text cannot say either.
        if (!added && it->second != value) conflicting[name] = true;
    }
    std::string table;
    for (const auto& [name, value] : entries)
        if (!conflicting.count(name)) table += "/" + name + " " + value + "\n";
    if (table.empty()) return std::string();
    return "/" + fontName + " dup findfont dup length 1 add dict begin\n"
           "{ 1 index /FID ne { def } { pop pop } ifelse } forall\n"
           "/FontInfo currentdict /FontInfo known { FontInfo dup length 1 add dict copy } { 1 dict } ifelse\n"
           "dup /GlyphNames2Unicode <<\n" +
           table + ">> put def\ncurrentdict end definefont pop\n";
}

}  // namespace

std::string GlyphUnicodeValue(const std::vector<int32_t>& units) {
    if (units.size() == 1) return std::to_string(units[0]);
    static const char* hex = "0123456789ABCDEF";
    std::string out = "<";
    for (const int32_t u : units)
        for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 0xF];
    return out + ">";
}

int AddGlyphUnicodeTables(std::string& postscript, const std::string& pdfPath) {
    int added = 0;
    // The result grows piece by piece: inserting into a file of many megabytes once per font
    // would move all of it each time.
    std::string out;
    std::size_t copied = 0;
    try {
        PdfFonts fonts(pdfPath);
        const std::string call = kMakeFontCall;
        std::size_t at = 0;
        while ((at = postscript.find(call, at)) != std::string::npos) {
            const std::size_t close = at, after = at + call.size();
            at = after;
            const std::size_t open = postscript.rfind('[', close);
            // The header is the line before the array's.
            if (open == std::string::npos || open < 2 || postscript[open - 1] != '\n') continue;
            const std::size_t newline = postscript.rfind('\n', open - 2);
            const std::size_t headerStart = newline == std::string::npos ? 0 : newline + 1;
            const std::string header = postscript.substr(headerStart, open - 1 - headerStart);
            int num = 0, gen = 0;
            char name[64] = {};
            if (std::sscanf(header.c_str(), "/F%d_%d", &num, &gen) != 2 || std::sscanf(header.c_str(), "/%63s", name) != 1)
                continue;
            const CodeText* text = fonts.text(num, gen);
            if (!text) continue;
            const std::string code = tableCode(name, glyphNames(postscript.substr(open, close - open)), *text);
            if (code.empty()) continue;
            out.append(postscript, copied, after - copied);
            copied = after;
            out += code;
            ++added;
        }
    } catch (const Gf_ObjectR::TypeInvalid&) {
        // A font the engine cannot read keeps pdftops's form: the pages still print.
    } catch (const std::exception&) {
    }
    if (added > 0) {
        out.append(postscript, copied, std::string::npos);
        postscript.swap(out);
    }
    return added;
}

}  // namespace editor
