// corran glyphs FILE PAGE [--password PW] [--size PX]: per font of the page (named by the same
// PATH as the fonts listing) and per code: PATH CODE GID ADVANCE WIDTH BOX, where BOX is
// "X Y W H" of the glyph drawn at PX pixels per em (64 by default).
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "document/page.h"
#include "file/numtext.h"
#include "font_walk.h"
#include "pdf_open.h"

namespace {

bool positiveNumber(const std::string& text, int limit, int* out) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    int64_t v = numtext::leadingInt(text.c_str());
    if (v < 1 || v > limit) return false;
    *out = static_cast<int>(v);
    return true;
}

int runGlyphs(const std::vector<std::string>& argsIn) {
    // --size is this command's own; the rest are the common file arguments.
    std::vector<std::string> args;
    int size = 64;
    for (size_t i = 0; i < argsIn.size(); ++i) {
        if (argsIn[i] == "--size") {
            if (i + 1 >= argsIn.size() || !positiveNumber(argsIn[i + 1], 4096, &size))
                return corranFail("--size needs a number of pixels from 1 to 4096");
            ++i;
        } else {
            args.push_back(argsIn[i]);
        }
    }
    CorranPdfArgs a;
    std::string err;
    if (!corranParsePdfArgs(args, false, a, err)) return corranFail(err);
    if (a.positional.size() != 1) return corranFail("usage: corran glyphs FILE PAGE [--password PW] [--size PX]");
    int pageNumber = 0;
    if (!positiveNumber(a.positional[0], INT32_MAX - 1, &pageNumber))
        return corranFail("bad page number '" + a.positional[0] + "'");

    Pdf_Document doc;
    if (!corranOpenDocument(doc, a.path, a.password, err)) return corranFail(err);
    if (pageNumber > corranFontPageCount(doc))
        return corranFail("page " + std::to_string(pageNumber) + " is not in the file");

    std::string out, pageError;
    bool found = corranWalkPageFonts(doc, pageNumber - 1, [&](const CorranPageFont& pf) {
        std::string error;
        Pdf_ResourceR held = corranTakeFont(doc, pf, error);
        auto* font = held.cast<Pdf_Font>();
        if (!font) {
            out += pf.path + "\terror: " + error + "\n";
            return;
        }
        for (int code : corranGlyphCodes(doc.file.get(), font)) {
            out += pf.path + "\t" + std::to_string(code) + "\t" + std::to_string(font->getGlyphIndex(code)) + "\t";
            out += (font->face ? std::to_string(font->getGlyphAdvance(code)) : std::string("-")) + "\t";
            out += std::to_string(font->getHMetric(code)) + "\t";
            Gf_GlyphBitmap bm;
            if (!corranHasProgram(font)) {
                out += "-\n";
            } else if (Gf_Error* e = font->render(&bm, code, size, 0, 0, size, 0, 0, 0)) {
                out += std::string("error: ") + e->message + "\n";
            } else {
                out += std::to_string(bm.x) + " " + std::to_string(bm.y) + " " + std::to_string(bm.width) + " " +
                       std::to_string(bm.rows) + "\n";
            }
        }
    }, pageError);
    if (!found) return corranFail(pageError);
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) != 0) return corranFail("cannot write standard output");
    return 0;
}

}  // namespace

CORRAN_COMMAND(glyphs, "glyphs", "glyphs FILE PAGE [--password PW] [--size PX]", runGlyphs);
