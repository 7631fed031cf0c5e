// corran fonts FILE [--password PW]: one tab-separated line per font reached from each page:
// PAGE PATH REF NAME TYPE EMB ENC UNI GLYPHS PROGRAM STATUS. STATUS is "error: MESSAGE" for a
// font that did not load, and for one whose own program could not be had (PROGRAM then names
// the substitute that draws it); else "ok".
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "document/page.h"
#include "file/file.h"
#include "font_walk.h"
#include "pdf_open.h"
#include "resources/cmap.h"

namespace {

// ok, or the error of a font that did not load, or of its own program when a substitute draws
// it.
std::string status(const Pdf_Font* font, const std::string& error) {
    if (!font) return "error: " + error;
    return font->programError.empty() ? "ok" : "error: " + font->programError;
}

int runFonts(const std::vector<std::string>& args) {
    CorranPdfArgs a;
    std::string err;
    if (!corranParsePdfArgs(args, false, a, err)) return corranFail(err);
    if (!a.positional.empty()) return corranFail("unexpected argument '" + a.positional[0] + "'");
    Pdf_Document doc;
    if (!corranOpenDocument(doc, a.path, a.password, err)) return corranFail(err);
    Pdf_File* file = doc.file.get();

    int pages = corranFontPageCount(doc);
    if (pages > 0)
        if (Gf_Error* e = doc.collectPageRefs()) return corranFail(e->message);
    // A damaged file's Count may claim far more pages than its tree holds: the listing ends
    // after the last page there is.
    const int held = doc.pageRefs.isType(GF_ARRAY) ? doc.pageRefs.arraySize() : 0;
    int met = 0;
    for (int i = 0; i < pages && met < held; ++i) {
        std::string out, pageError;
        bool found = corranWalkPageFonts(doc, i, [&](const CorranPageFont& pf) {
            CorranFontFacts facts = corranFontFacts(file, pf.dict);
            std::string error;
            Pdf_ResourceR held = corranTakeFont(doc, pf, error);
            auto* font = held.cast<Pdf_Font>();
            std::string ref = pf.entry.isType(GF_INDIRECT)
                                  ? std::to_string(pf.entry.toObjNum()) + " " + std::to_string(pf.entry.toGenNum())
                                  : "direct";
            std::string glyphs = font ? corranGlyphCount(font) : "-";
            std::string program = font ? corranProgramText(font) : "-";
            // An embedded CMap stream without a CMapName entry is known by the name its
            // program gives itself.
            if (facts.encoding == "embedded:" && font && font->encodingCMap())
                facts.encoding += font->encodingCMap()->cmapName;
            out += std::to_string(i + 1) + "\t" + pf.path + "\t" + ref + "\t" + facts.name + "\t" + facts.type +
                   "\t" + (facts.embedded ? "yes" : "no") + "\t" + facts.encoding +
                   "\t" + (facts.toUnicode ? "yes" : "no") + "\t" + glyphs + "\t" + program + "\t" +
                   status(font, error) + "\n";
        }, pageError);
        if (found) ++met;
        else std::fprintf(stderr, "corran: page %d: %s\n", i + 1, pageError.c_str());
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    if (std::fflush(stdout) != 0) return corranFail("cannot write standard output");
    return 0;
}

}  // namespace

CORRAN_COMMAND(fonts, "fonts", "fonts FILE [--password PW]", runFonts);
