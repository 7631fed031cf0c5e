// A short seeded mutation run over real object text: the lexer and parsers must neither crash
// nor hang, and whatever parses must survive a round trip through the tight form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "base/stream.h"
#include "objects/lexer.h"
#include "objects/packobj.h"
#include "objects/parser.h"
#include "objects/serialize.h"
#include "paths.h"

namespace {

const int kSize = 65536;

// The first call, with a null buffer, measures the length n. The second writes into n + 1 bytes,
// leaving room for the terminator, which is then cut off.
std::string tight(const Gf_ObjectR& o) {
    int n = gf_SprintObject(nullptr, 0, o, true);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    gf_SprintObject(&s[0], n + 1, o, true);
    s.resize(static_cast<size_t>(n));
    return s;
}

// Numbers compare within the six significant digits (or eight decimals) the tight form keeps.
bool sameTree(const Gf_ObjectR& a, const Gf_ObjectR& b, std::string* why) {
    // A null matches only another null.
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    // Integer and real forms compare as reals. A non-finite first value counts as 0. The tolerance
    // is relative 1e-5 plus absolute 1e-8, so 123456.7 and 123457 (a difference of 0.3) match.
    if (a.isType(GF_NUMERIC) && b.isType(GF_NUMERIC)) {
        double x = a.toReal(), y = b.toReal();
        if (!std::isfinite(x)) x = 0;
        bool ok = std::fabs(x - y) <= 1e-5 * std::max(std::fabs(x), std::fabs(y)) + 1e-8;
        if (!ok) *why = "number " + std::to_string(x) + " vs " + std::to_string(y);
        return ok;
    }
    if (a->type != b->type) {
        *why = "type " + std::to_string(a->type) + " vs " + std::to_string(b->type);
        return false;
    }
    switch (a->type) {
    case GF_BOOL: return a.toBool() == b.toBool();
    case GF_STRING:
        return a.toStrLen() == b.toStrLen() &&
               std::equal(a.toStrBuf(), a.toStrBuf() + a.toStrLen(), b.toStrBuf());
    case GF_NAME: return std::string(a.toName()) == b.toName();
    case GF_INDIRECT: return a.toObjNum() == b.toObjNum() && a.toGenNum() == b.toGenNum();
    case GF_ARRAY: {
        if (a.arraySize() != b.arraySize()) return false;
        for (int i = 0; i < a.arraySize(); ++i)
            if (!sameTree(a.getAt(i), b.getAt(i), why)) return false;
        return true;
    }
    case GF_DICT: {
        // Both maps are walked in step, so the keys must come out in the same order on both sides.
        const Gf_Dict::Map& x = a.dict().items;
        const Gf_Dict::Map& y = b.dict().items;
        if (x.size() != y.size()) return false;
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
            if (i->first != j->first) {
                *why = "key " + i->first + " vs " + j->first;
                return false;
            }
            if (!sameTree(i->second, j->second, why)) return false;
        }
        return true;
    }
    // Remaining types are equal once their types agree.
    default: return true;
    }
}

// Object text of a few corpus files, expanded by qpdf so that objects stand in plain text.
std::vector<std::string> corpusText() {
    std::vector<std::string> texts;
    // The variable lets a checkout outside the usual layout point at the corpus.
    const char* env = std::getenv("FOLIVANT_CORPUS_DIR");
    std::string dir = env && *env ? env : testpaths::corpusDir();
    // Without the corpus directory or a qpdf on the path, the empty result makes the test skip.
    if (!std::filesystem::is_directory(dir) || std::system("command -v qpdf >/dev/null 2>&1") != 0) return texts;
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".pdf" && e.file_size() < 300000) files.push_back(e.path().string());
    // Sorting fixes the file order, so the seeded run picks the same files on every machine.
    std::sort(files.begin(), files.end());
    std::string tmp = testpaths::tempDir();
    // Every fifth file, for variety across the corpus' themes.
    for (size_t i = 0; i < files.size() && texts.size() < 14; i += 5) {
        std::string out = tmp + "/expanded.pdf";
        std::string cmd = "qpdf --qdf --object-streams=disable '" + files[i] + "' '" + out + "' >/dev/null 2>&1";
        int rc = std::system(cmd.c_str());
        if (rc != 0 && WEXITSTATUS(rc) != 3) continue;  // 3: written with warnings
        std::string text = testpaths::readFile(out);
        // Texts are capped at 200000 bytes to bound the run time.
        if (text.size() > 200000) text.resize(200000);
        texts.push_back(text);
    }
    return texts;
}

// Offsets where an indirect object starts ("N G obj" at the start of a line).
std::vector<size_t> objectStarts(const std::string& text) {
    std::vector<size_t> starts;
    // Each " obj\n" marks an object header. The start of its line is recorded, or offset 0 when no
    // newline precedes it.
    for (size_t p = text.find(" obj\n"); p != std::string::npos; p = text.find(" obj\n", p + 1)) {
        size_t line = text.rfind('\n', p);
        starts.push_back(line == std::string::npos ? 0 : line + 1);
    }
    return starts;
}

void mutate(std::string& s, std::mt19937& rng) {
    static const std::string syntax = "()<>[]{}/\\%#R 0123456789.-+\r\nobjendstreamnull";
    // Between one and eight edits per window.
    int count = 1 + static_cast<int>(rng() % 8);
    // The loop stops once the string is empty, since the span would be zero and the modulo would
    // divide by zero.
    for (int k = 0; k < count && !s.empty(); ++k) {
        // Mostly near the start, where the object that gets parsed stands.
        size_t span = rng() % 4 ? std::min<size_t>(s.size(), 300) : s.size();
        size_t at = rng() % span;
        // Edits, in order: a random byte, a syntax character, deleting up to 16 bytes, duplicating
        // up to 64 following bytes, inserting up to 700 copies of one opener, and truncating at
        // the position.
        switch (rng() % 6) {
        case 0: s[at] = static_cast<char>(rng() & 0xFF); break;
        case 1: s[at] = syntax[rng() % syntax.size()]; break;
        case 2: s.erase(at, std::min<size_t>(s.size() - at, 1 + rng() % 16)); break;
        case 3: s.insert(at, s.substr(at, std::min<size_t>(s.size() - at, 1 + rng() % 64))); break;
        case 4: s.insert(at, std::string(1 + rng() % 700, "[(<{"[rng() % 4])); break;
        case 5: s.resize(at); break;
        }
    }
}

// Lexes to the end; an error token that consumed nothing is stepped over.
void lexToEnd(const std::string& text) {
    Gf_StreamRef<> in(new Gf_BufferInputStream(text.data(), static_cast<int>(text.size())));
    std::vector<char> buf(kSize);
    int len;
    // Each pass consumes at least one byte, so text.size() + 1 passes are enough to reach the end.
    // Running out means the lexer stalled.
    for (size_t guard = 0; guard <= text.size() + 1; ++guard) {
        int64_t before = in->tell();
        int tok = pdf_Lex(in.get(), buf.data(), kSize, &len);
        ASSERT_GE(len, 0);
        ASSERT_LE(len, kSize);
        if (tok == PDF_TOK_EOF) return;
        // Only an error token may consume nothing. readByte forces progress past it.
        if (in->tell() == before) {
            ASSERT_EQ(tok, PDF_TOK_ERROR);
            in->readByte();
        }
    }
    FAIL() << "the lexer did not reach the end";
}

void parseAndRoundTrip(const std::string& text, int* parsed) {
    Gf_StreamRef<> in(new Gf_BufferInputStream(text.data(), static_cast<int>(text.size())));
    std::vector<char> buf(kSize);
    Gf_ObjectR obj;
    int num, gen;
    int64_t offset;
    // On failure any partial object is still printed, to exercise printing of incomplete trees.
    if (pdf_ParseIndirectObject(obj, in.get(), buf.data(), kSize, &num, &gen, &offset)) {
        if (obj) gf_SprintObject(nullptr, 0, obj, false);
        return;
    }
    ++*parsed;
    EXPECT_GE(offset, 0);
    EXPECT_LE(offset, static_cast<int64_t>(text.size()));
    // The tight form is what is parsed back. The loose print only has to finish.
    std::string first = tight(obj);
    gf_SprintObject(nullptr, 0, obj, false);
    // A bare reference is checked against its printed form instead of being parsed back.
    if (obj.isType(GF_INDIRECT)) {
        EXPECT_EQ(first, std::to_string(obj.toObjNum()) + " " + std::to_string(obj.toGenNum()) + " R");
        return;
    }
    Gf_StreamRef<> again(new Gf_BufferInputStream(first.data(), static_cast<int>(first.size())));
    Gf_ObjectR back;
    Gf_Error* e = pdf_ParseStreamObject(back, again.get(), buf.data(), kSize);
    ASSERT_EQ(e, nullptr) << first.substr(0, 200);
    std::string why;
    EXPECT_TRUE(sameTree(obj, back, &why)) << why << "\n" << first.substr(0, 300);
}

void templatesToEnd(const std::string& text) {
    std::string copy = text.c_str();  // templates end at the first NUL
    const char* p = copy.c_str();
    Gf_ObjectR o;
    // The loop is capped at 10000 objects and stops at an error. Otherwise each parse must advance
    // the pointer without passing the copy's end.
    for (int i = 0; i < 10000 && *p; ++i) {
        const char* before = p;
        if (parseobj(o, &p, nullptr)) break;
        ASSERT_GT(p, before);
        ASSERT_LE(p, copy.c_str() + copy.size());
    }
}

TEST(ParserMutation, SeededRunOverCorpusObjects) {
    std::vector<std::string> texts = corpusText();
    if (texts.empty()) GTEST_SKIP() << "no corpus or no qpdf";
    // A fixed seed makes any failure repeatable.
    std::mt19937 rng(20240601);
    int windows = 0, parsed = 0;
    for (const std::string& text : texts) {
        std::vector<size_t> starts = objectStarts(text);
        if (starts.empty()) continue;
        for (int k = 0; k < 40; ++k) {
            size_t start = starts[rng() % starts.size()];
            // Windows run from 512 to 4607 bytes from an object start, or to the end of the text.
            std::string window = text.substr(start, 512 + rng() % 4096);
            // Unmutated windows must round-trip as well; they anchor the run in valid input.
            if (k % 4) mutate(window, rng);
            lexToEnd(window);
            parseAndRoundTrip(window, &parsed);
            templatesToEnd(window);
            ++windows;
            // The first fatal failure ends the run, so one bad window does not flood the report.
            if (HasFatalFailure()) return;
        }
    }
    // Fewer than one window in eight parsing would mean the mutations drowned the valid input.
    EXPECT_GT(parsed, windows / 8) << "too few windows parsed for the run to mean much";
}

}  // namespace
