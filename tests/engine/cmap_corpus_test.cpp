// Every CMap of the corpus files that carry them: embedded encoding CMaps and ToUnicode streams
// parse without error, named encodings load from the CMap folder, and the text pdftotext reads
// from a page is made of characters that the page's ToUnicode maps give.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cmap_fixture.h"
#include "resources/tounicode.h"

using namespace cmaptest;

namespace {

// FOLIVANT_CORPUS_DIR, when set and not empty, takes the place of the built-in corpus folder.
std::string corpusDir() {
    const char* env = std::getenv("FOLIVANT_CORPUS_DIR");
    return env && *env ? env : testpaths::corpusDir();
}

// Files whose features name CMaps or ToUnicode maps, without the encrypted ones.
std::vector<std::string> corpusFilesWithCMaps() {
    std::vector<std::string> files;
    // Without a manifest the list is empty, and the tests using it skip.
    if (!std::filesystem::exists(corpusDir() + "/MANIFEST.tsv")) return files;
    std::istringstream manifest(testpaths::readFile(corpusDir() + "/MANIFEST.tsv"));
    std::string line;
    while (std::getline(manifest, line)) {
        std::vector<std::string> cols;
        std::istringstream row(line);
        for (std::string c; std::getline(row, c, '\t');) cols.push_back(c);
        // Skips short rows and the header row, whose first column is "file". It also skips rows
        // whose eighth column is not "no", then keeps only rows whose ninth column names a cmap-
        // or tounicode feature.
        if (cols.size() < 9 || cols[0] == "file" || cols[7] != "no") continue;
        if (cols[8].find("cmap-") == std::string::npos && cols[8].find("tounicode") == std::string::npos) continue;
        files.push_back(cols[0]);
    }
    return files;
}

// Every value a CMap chain maps some code to (runs cut at 64K values each).
void collectValues(const Pdf_CMap* m, std::set<int32_t>& out) {
    // Walks the usecmap chain through each parent in turn, so inherited mappings count too.
    for (; m; m = m->parent.cast<Pdf_CMap>()) {
        for (const auto& r : m->ranges) {
            // A sequence keeps its length at table[value] and its n values right after it, so
            // every unit of the sequence is added.
            if (r.kind == Pdf_CMap::Sequence) {
                int32_t n = m->table[static_cast<size_t>(r.value)];
                for (int32_t i = 1; i <= n; ++i) out.insert(m->table[static_cast<size_t>(r.value + i)]);
            } else {
                // Other ranges map low..high onto value up to value + (high - low). For example,
                // low 0x20, high 0x7E and value 0x20 add 0x20..0x7E. The span is capped at 0xFFFF,
                // so one range adds at most 65536 values.
                int64_t span = std::min<int64_t>(static_cast<int64_t>(r.high) - r.low, 0xFFFF);
                for (int64_t i = 0; i <= span; ++i) out.insert(static_cast<int32_t>(r.value + i));
            }
        }
    }
}

struct CMapsOfFile {
    int embedded = 0, named = 0, toUnicode = 0;
    std::set<int32_t> unicode;  // everything the ToUnicode maps of the file give
};

CMapsOfFile loadAll(filetest::OpenFile& f, const std::string& label) {
    CMapsOfFile result;
    // Keyed by object and generation number, so a stream shared by several fonts is loaded and
    // counted once.
    std::set<std::pair<int, int>> seen;
    auto embedded = [&](const Gf_ObjectR& ref, bool isToUnicode) {
        // Only indirect references lead to streams; a missing entry or a name is not loaded here.
        if (!ref.isType(GF_INDIRECT)) return;
        if (!seen.insert({ref.toObjNum(), ref.toGenNum()}).second) return;
        Pdf_CMap fresh;
        Gf_Error* e = fresh.LoadEmbeddedCMap(f.file.get(), f->resources, ref);
        // The one damaged stream of the corpus: its Flate data does not inflate.
        bool expectedFailure = label == "056-broken-patchelf.pdf" && ref.toObjNum() == 9;
        if (expectedFailure) {
            EXPECT_NE(e, nullptr);
        } else {
            EXPECT_EQ(e, nullptr) << label << " object " << ref.toObjNum() << ": " << (e ? e->message : "");
        }
        ++result.embedded;
        // Encoding CMaps are only parsed. ToUnicode streams are loaded a second time as a font's
        // Unicode map, and their values are gathered.
        if (!isToUnicode) return;
        Pdf_FontUnicode u;
        EXPECT_EQ(u.loadToUnicode(f.file.get(), f->resources, nullptr, nullptr, ref), nullptr);
        // An ASSERT inside the lambda returns from the lambda only, so scanning goes on with the
        // next object.
        ASSERT_TRUE(u.toUnicode.cast<Pdf_CMap>());
        collectValues(u.toUnicode.cast<Pdf_CMap>(), result.unicode);
        ++result.toUnicode;
    };
    // Scans every xref entry from object 1 whose type is 'n' or 'o'. Entries that fail to load or
    // are not dictionaries are skipped.
    for (int num = 1; num < f->xrefCount(); ++num) {
        char t = f->entry(num).type;
        if (t != 'n' && t != 'o') continue;
        Gf_ObjectR obj;
        if (f->loadObject(num, f->entry(num).gen, obj) || !obj.isType(GF_DICT)) continue;
        embedded(obj.getItem("ToUnicode"), true);
        Gf_ObjectR subtype = obj.getItem("Subtype");
        // Only Type0 fonts have their Encoding checked as a CMap.
        if (!subtype.isType(GF_NAME) || std::string(subtype.toName()) != "Type0") continue;
        Gf_ObjectR enc = obj.getItem("Encoding");
        if (enc.isType(GF_INDIRECT)) {
            embedded(enc, false);
        } else if (enc.isType(GF_NAME) && std::string(enc.toName()).rfind("Identity-", 0) != 0) {
            Pdf_ResourceR m = f->resources->takeSystemCMap(enc.toName());
            EXPECT_TRUE(m) << label << " /" << enc.toName() << ": " << gf_GetError()->message;
            ++result.named;
        }
    }
    return result;
}

TEST(CMapCorpus, EveryCMapLoads) {
    std::vector<std::string> files = corpusFilesWithCMaps();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    if (!haveSystemCMaps()) GTEST_SKIP() << "no CMap files installed";
    CMapDir dir(kSystemFolder);
    int embedded = 0, named = 0, toUnicode = 0;
    for (const std::string& name : files) {
        filetest::OpenFile f(testpaths::readFile(corpusDir() + "/" + name));
        ASSERT_EQ(f.loadError, nullptr) << name << ": " << f.loadMessage;
        CMapsOfFile c = loadAll(f, name);
        embedded += c.embedded;
        named += c.named;
        toUnicode += c.toUnicode;
    }
    // Lower bounds on what the corpus holds, so that a scan that finds nearly nothing fails.
    EXPECT_GT(embedded, 20);
    EXPECT_GT(toUnicode, 20);
    EXPECT_GT(named, 3);
}

// UTF-8 text to code points.
std::vector<int32_t> codePoints(const std::string& s) {
    std::vector<int32_t> out;
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: below 0x80 one byte, below 0xE0 two, below 0xF0 three,
        // otherwise four. Each following byte adds six bits. For C3 A9, v starts as 0x03 and
        // becomes (0x03 << 6) | 0x29 = 0xE9. A sequence cut off at the end keeps the bits it has.
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        int32_t v = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < n && i + k < s.size(); ++k) v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(v);
        i += static_cast<size_t>(n);
    }
    return out;
}

TEST(CMapCorpus, ToUnicodeMapsCoverTheExtractedText) {
    const std::string name = "152-lzw-us-constitution.pdf";
    std::string path = corpusDir() + "/" + name;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
    // Skips when pdftotext cannot be run.
    if (std::system("pdftotext -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftotext";
    filetest::OpenFile f(testpaths::readFile(path));
    ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
    CMapsOfFile c = loadAll(f, name);
    ASSERT_GT(c.toUnicode, 0);

    std::string out;
    // Extracts page 1 only, as UTF-8, to standard output, with its error output discarded.
    FILE* p = popen(("pdftotext -q -enc UTF-8 -f 1 -l 1 '" + path + "' - 2>/dev/null").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
    pclose(p);
    int checked = 0;
    for (int32_t cp : codePoints(out)) {
        // Spaces and control characters, the form feed after the page among them, come from layout
        // rather than from any map.
        if (cp <= 0x20 || cp == 0x0C) continue;
        EXPECT_TRUE(c.unicode.count(cp)) << "U+" << std::hex << cp << " is in no ToUnicode map";
        ++checked;
    }
    // At least six characters must have been checked, so that an empty extraction cannot pass.
    EXPECT_GT(checked, 5) << out;
}

}  // namespace
