/*
 * Finds the fonts one page reaches and reports each once through a callback, and reads facts from
 * font dictionaries and loaded fonts for the listings. corranWalkPageFonts picks the page
 * dictionary, taken from the page tree for an XFA document and from the loaded page otherwise,
 * then hands its Resources and its Annots to one Walker. The Walker's resources() reports fonts,
 * follows Type 3 fonts' Resources and, through nested(), form XObjects and tiling patterns, each
 * one level deeper up to kMaxDepth. Its seen set spans the whole page, so a font reached from the
 * page and from an annotation is reported once. The remaining functions look at a single font and
 * walk nothing.
 */
#include "font_walk.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstring>
#include <set>

#include "document/page.h"
#include "document/pagetree.h"
#include "file/file.h"
#include "resources/type3.h"

namespace {

// Forms inside forms inside patterns... deeper than this are not followed.
constexpr int kMaxDepth = 32;

// One Walker serves one page: seen_ is shared by resources() and annotations(), so their order
// decides under which path a shared font is reported.
class Walker {
public:
    Walker(Pdf_File* file, const std::function<void(const CorranPageFont&)>& visit) : file_(file), visit_(visit) {}

    // Marks an object as seen on this page; false when it was seen before. Direct objects are
    // known by address, indirect ones by number and generation.
    bool firstVisit(const Gf_ObjectR& raw, const Gf_ObjectR& resolved) {
        // An indirect object's key is its number and generation, as "12 0"; a direct one's is "@"
        // and the resolved object's address, so the two kinds never collide.
        std::string key = raw.isType(GF_INDIRECT)
                              ? std::to_string(raw.toObjNum()) + " " + std::to_string(raw.toGenNum())
                              : "@" + std::to_string(reinterpret_cast<uintptr_t>(resolved.get()));
        return seen_.insert(key).second;
    }

    // Depth is 0 for the page's own Resources and 1 for an appearance stream's; levels past
    // kMaxDepth are dropped silently.
    void resources(const Gf_ObjectR& raw, const std::string& prefix, int depth) {
        if (depth > kMaxDepth) return;
        Gf_ObjectR res = file_->resolve(raw);
        // A missing, null or non-dictionary Resources ends the walk of this branch without an
        // error.
        if (!res.isType(GF_DICT)) return;

        Gf_ObjectR fonts = file_->resolve(res.getItem("Font"));
        if (fonts.isType(GF_DICT)) {
            for (const auto& kv : fonts.dict().items) {
                Gf_ObjectR dict = file_->resolve(kv.second);
                // The seen check comes after the type check, so an entry that is not a dictionary
                // is neither reported nor marked.
                if (!dict.isType(GF_DICT) || !firstVisit(kv.second, dict)) continue;
                // The path is the prefix and the resource name: "F1" on the page, "Fm0/F1" inside
                // form Fm0, "annot2/F1" in an annotation's appearance.
                visit_({prefix + kv.first, kv.second, dict});
                Gf_ObjectR subtype = file_->resolve(dict.getItem("Subtype"));
                // Only Type 3 fonts are followed further; the font is already marked seen, so a
                // Type 3 font reached twice is walked once.
                if (subtype.isType(GF_NAME) && std::string(subtype.toName()) == "Type3")
                    resources(dict.getItem("Resources"), prefix + kv.first + "/", depth + 1);
            }
        }
        // For XObjects the wanted kind is the name Form; for patterns a null want means
        // PatternType must be the number 1, so shading patterns are skipped.
        nested(file_->resolve(res.getItem("XObject")), prefix, depth, "Subtype", "Form");
        nested(file_->resolve(res.getItem("Pattern")), prefix, depth, "PatternType", nullptr);
    }

    void annotations(const Gf_ObjectR& annots) {
        if (!annots.isType(GF_ARRAY)) return;
        int n = annots.arraySize();
        // k counts every element of Annots, skipped ones too, so "annot3" is always the fourth
        // element.
        for (int k = 0; k < n; ++k) {
            Gf_ObjectR annot = file_->resolve(annots.getAt(static_cast<unsigned>(k)));
            if (!annot.isType(GF_DICT)) continue;
            Gf_ObjectR ap = file_->resolve(annot.getItem("AP"));
            if (!ap.isType(GF_DICT)) continue;
            // The unresolved N is kept: only a reference can show that it is a stream, and it is
            // the key for firstVisit.
            Gf_ObjectR rawN = ap.getItem("N");
            Gf_ObjectR normal = file_->resolve(rawN);
            std::string prefix = "annot" + std::to_string(k) + "/";
            // A stream N is the single normal appearance; otherwise a dictionary N maps appearance
            // states such as On and Off to streams.
            if (isStream(rawN)) {
                if (firstVisit(rawN, normal)) resources(normal.getItem("Resources"), prefix, 1);
            } else if (normal.isType(GF_DICT)) {
                // Appearance states, one stream each.
                for (const auto& kv : normal.dict().items) {
                    Gf_ObjectR state = file_->resolve(kv.second);
                    // Each state's fonts get the state name in the path, as "annot0/On/F1"; a
                    // state that is not an indirect stream is passed over.
                    if (isStream(kv.second) && firstVisit(kv.second, state))
                        resources(state.getItem("Resources"), prefix + kv.first + "/", 1);
                }
            }
        }
    }

private:
    // Streams in PDF are always indirect objects, so a direct value is never taken for one.
    bool isStream(const Gf_ObjectR& raw) {
        return raw.isType(GF_INDIRECT) && file_->isStream(raw.toObjNum(), raw.toGenNum()) &&
               file_->resolve(raw).isType(GF_DICT);
    }

    // Form XObjects (Subtype Form) and tiling patterns (PatternType 1) carry Resources of
    // their own.
    void nested(const Gf_ObjectR& dict, const std::string& prefix, int depth, const char* key, const char* want) {
        if (!dict.isType(GF_DICT)) return;
        for (const auto& kv : dict.dict().items) {
            Gf_ObjectR obj = file_->resolve(kv.second);
            if (!obj.isType(GF_DICT)) continue;
            Gf_ObjectR kind = file_->resolve(obj.getItem(key));
            // The name test compares the whole name; the numeric test reads the value as an
            // integer.
            bool wanted = want ? kind.isType(GF_NAME) && std::string(kind.toName()) == want
                               : kind.isType(GF_NUMERIC) && kind.toInt() == 1;
            // Marking only wanted objects means an image XObject never hides a form that shares
            // its key.
            if (!wanted || !firstVisit(kv.second, obj)) continue;
            resources(obj.getItem("Resources"), prefix + kv.first + "/", depth + 1);
        }
    }

    Pdf_File* file_;
    // Held by reference: the callback must outlive the Walker, which corranWalkPageFonts keeps on
    // its stack.
    const std::function<void(const CorranPageFont&)>& visit_;
    std::set<std::string> seen_;
};

}  // namespace

int corranFontPageCount(Pdf_Document& doc) {
    // An XFA document counts the page tree's PDF pages; any other takes the engine's own count.
    if (doc.isXfa && doc.pageTree) return doc.pageTree->count;
    return doc.getPageCount();
}

namespace {

// A page's Resources, from the page or its nearest ancestor that has them.
Gf_ObjectR inheritedResources(Pdf_File* file, const Gf_ObjectR& page) {
    // The address set breaks a Parent cycle and kMaxParentDepth bounds a long chain; a page
    // without Resources whose Pages parent has them gets the parent's entry, returned unresolved.
    std::set<const Gf_Object*> seen;
    Gf_ObjectR node = page;
    for (int depth = 0; node.isType(GF_DICT) && depth < Pdf_Page::kMaxParentDepth; ++depth) {
        if (!seen.insert(node.get()).second) break;
        Gf_ObjectR res = node.getItem("Resources");
        // A Resources entry that is the null object counts as absent, and the search goes on to
        // the parent.
        if (res && !res.isNullObject()) return res;
        node = file->resolve(node.getItem("Parent"));
    }
    // Nothing found gives an empty reference, which resources() passes over at its dictionary
    // check.
    return Gf_ObjectR();
}

}  // namespace

bool corranWalkPageFonts(Pdf_Document& doc, int index, const std::function<void(const CorranPageFont&)>& visit,
                         std::string& error) {
    Pdf_File* file = doc.file.get();
    Gf_ObjectR pageDict, resources, annots;
    // For XFA, getPage would give the form's page, so the PDF page's dictionary comes from the
    // page tree and its Resources are searched up the Parent chain here.
    if (doc.isXfa && doc.pageTree) {
        pageDict = doc.pageTree->getPageDict(index);
        resources = inheritedResources(file, pageDict);
        if (pageDict.isType(GF_DICT)) annots = file->resolve(pageDict.getItem("Annots"));
    } else if (Pdf_Page* page = doc.getPage(index)) {
        pageDict = page->pageDict;
        // Here only the page dictionary's own Resources entry is read; annotations come from the
        // loaded page.
        resources = pageDict.isType(GF_DICT) ? pageDict.getItem("Resources") : Gf_ObjectR();
        annots = page->annots;
    }
    // An empty pageDict also covers getPage returning null; the message is the engine's error
    // record when one is set.
    if (!pageDict.isType(GF_DICT)) {
        error = gf_GetError() ? gf_GetError()->message : "page not found";
        return false;
    }
    Walker w(file, visit);
    w.resources(resources, "", 0);
    w.annotations(annots);
    return true;
}

Pdf_ResourceR corranTakeFont(Pdf_Document& doc, const CorranPageFont& font, std::string& error) {
    Pdf_File* file = doc.file.get();
    // Only a reference is passed on as the key; a direct font dictionary goes with an empty one.
    Gf_ObjectR key = font.entry.isType(GF_INDIRECT) ? font.entry : Gf_ObjectR();
    Pdf_ResourceR f = file->resources->takeFont(file, font.dict, key, 1).asFont();
    // A null result, a failed take or a resource that is not a font alike, leaves the engine's
    // message or "font not loaded" in error.
    if (!f) error = gf_GetError() ? gf_GetError()->message : "font not loaded";
    return f;
}

namespace {

std::string nameText(const Gf_ObjectR& v) {
    if (!v.isType(GF_NAME)) return "[none]";
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(v.toName()); *p; ++p) {
        // Bytes outside 0x21 to 0x7E become #XX: "Arial Bold" prints as "Arial#20Bold"; hex holds
        // '#', two digits and the terminator.
        if (*p >= 0x21 && *p <= 0x7E) {
            out += static_cast<char>(*p);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "#%02X", *p);
            out += hex;
        }
    }
    return out;
}

bool namesStream(Pdf_File* file, const Gf_ObjectR& raw) {
    return raw.isType(GF_INDIRECT) && file->isStream(raw.toObjNum(), raw.toGenNum()) &&
           file->resolve(raw).isType(GF_DICT);
}

// Returns an empty object when dict is not a dictionary, so chained lookups through missing
// objects stay empty instead of failing.
Gf_ObjectR entry(Pdf_File* file, const Gf_ObjectR& dict, const char* key) {
    return dict.isType(GF_DICT) ? file->resolve(dict.getItem(key)) : Gf_ObjectR();
}

}  // namespace

CorranFontFacts corranFontFacts(Pdf_File* file, const Gf_ObjectR& dict) {
    CorranFontFacts f;
    f.name = nameText(entry(file, dict, "BaseFont"));
    Gf_ObjectR subtype = entry(file, dict, "Subtype");
    f.type = subtype.isType(GF_NAME) ? subtype.toName() : "-";

    Gf_ObjectR described = dict;
    if (f.type == "Type0") {
        Gf_ObjectR kids = entry(file, dict, "DescendantFonts");
        // A Type 0 font is described by its first descendant: type reads "Type0/CIDFontType2", or
        // "Type0/-" when no descendant or Subtype is there.
        described = kids.isType(GF_ARRAY) && kids.arraySize() > 0 ? file->resolve(kids.getAt(0)) : Gf_ObjectR();
        Gf_ObjectR sub = entry(file, described, "Subtype");
        f.type += std::string("/") + (sub.isType(GF_NAME) ? sub.toName() : "-");
    }
    if (f.type == "Type3") {
        // Type 3 glyphs are drawn by procedures inside the file, so such a font always counts as
        // embedded.
        f.embedded = true;
    } else {
        Gf_ObjectR desc = entry(file, described, "FontDescriptor");
        // Any one of the three keys naming a stream sets embedded; a missing descriptor leaves it
        // false.
        if (desc.isType(GF_DICT))
            for (const char* key : {"FontFile", "FontFile2", "FontFile3"})
                if (namesStream(file, desc.getItem(key))) f.embedded = true;
    }

    // Encoding is also read unresolved, because namesStream needs the reference.
    Gf_ObjectR rawEnc = dict.isType(GF_DICT) ? dict.getItem("Encoding") : Gf_ObjectR();
    Gf_ObjectR enc = file->resolve(rawEnc);
    if (enc.isType(GF_NAME)) {
        f.encoding = enc.toName();
    } else if (namesStream(file, rawEnc)) {
        Gf_ObjectR cmapName = entry(file, enc, "CMapName");
        f.encoding = std::string("embedded:") + (cmapName.isType(GF_NAME) ? cmapName.toName() : "");
    } else if (enc.isType(GF_DICT)) {
        // Any encoding dictionary reads as "Differences", with "/WinAnsiEncoding" or the like when
        // it names a BaseEncoding.
        f.encoding = "Differences";
        Gf_ObjectR base = entry(file, enc, "BaseEncoding");
        if (base.isType(GF_NAME)) f.encoding += std::string("/") + base.toName();
    } else {
        f.encoding = "-";
    }
    f.toUnicode = namesStream(file, dict.isType(GF_DICT) ? dict.getItem("ToUnicode") : Gf_ObjectR());
    return f;
}

std::string corranGlyphCount(const Pdf_Font* font) {
    // A Type 3 font counts its glyph procedures; any other font needs a FreeType face, without one
    // it is "-".
    if (auto* t3 = dynamic_cast<const Pdf_Type3Font*>(font)) return std::to_string(t3->glyphCount());
    if (font->face) return std::to_string(font->face->num_glyphs);
    return "-";
}

std::string corranProgramText(const Pdf_Font* font) {
    if (dynamic_cast<const Pdf_Type3Font*>(font)) return "type3";
    return font->programSource.empty() ? "-" : font->programSource;
}

std::vector<int> corranGlyphCodes(Pdf_File* file, const Pdf_Font* font) {
    std::vector<int> codes;
    // The font dictionary a CIDFont keeps is its descendant's.
    Gf_ObjectR subtype = entry(file, font->fontDict, "Subtype");
    // The first 11 bytes match both "CIDFontType0" and "CIDFontType2".
    bool composite = subtype.isType(GF_NAME) && !std::strncmp(subtype.toName(), "CIDFontType", 11);
    // W is read only for its presence; the ranges themselves come from the loaded font's hMetrics.
    Gf_ObjectR w = entry(file, font->fontDict, "W");
    if (!composite) {
        for (int c = 0; c < 256; ++c) codes.push_back(c);
        return codes;
    }
    // A CIDFont: the CIDs its width ranges name, else every glyph of the program.
    constexpr int kMaxCodes = 65536;
    // Each range is marked in a table of 65536 flags and read back in order, so codes come out
    // ascending and once each: ranges 1-3 and 2-5 give 1 to 5.
    if (w.isType(GF_ARRAY) && w.arraySize() > 0) {
        std::vector<bool> named(kMaxCodes, false);
        for (const Pdf_HMetric& m : font->hMetrics)
            for (int c = m.low; c <= m.high; ++c) named[static_cast<size_t>(c)] = true;
        for (int c = 0; c < kMaxCodes; ++c)
            if (named[static_cast<size_t>(c)]) codes.push_back(c);
        return codes;
    }
    // With no W, or an empty one, codes run from 0 to the face's glyph count less one, at most
    // 65536; a font without a face gets none.
    long n = font->face ? font->face->num_glyphs : 0;
    for (long c = 0; c < n && c < kMaxCodes; ++c) codes.push_back(static_cast<int>(c));
    return codes;
}

bool corranHasProgram(const Pdf_Font* font) {
    return font->face != nullptr || dynamic_cast<const Pdf_Type3Font*>(font) != nullptr;
}

bool corranOpenDocument(Pdf_Document& doc, const std::string& path, const std::string& password, std::string& err) {
    if (Gf_Error* e = doc.load(path.c_str(), -1, password.c_str())) {
        err = e->message;
        return false;
    }
    // A page count below zero means the document loaded but its pages could not be counted; the
    // engine's error record gives the message.
    if (doc.getPageCount() < 0) {
        err = gf_GetError()->message;
        return false;
    }
    return true;
}
