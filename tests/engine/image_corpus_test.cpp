// Every image XObject that pdfimages extracts from a corpus file (encrypted files opened with
// the manifest's password) loads and makes a tile, unless it is one of the refusals listed
// below with its reason. Every image of two encrypted files, and a few plain images of the
// others, tile like pdfimages' output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "document/document.h"
#include "file/file.h"
#include "image_fixture.h"
#include "paths.h"

namespace {

std::string corpusDir() {
    const char* env = std::getenv("FOLIVANT_CORPUS_DIR");
    return env && *env ? env : testpaths::corpusDir();
}

struct CorpusFile {
    std::string name;
    std::string password;  // the user password the manifest gives
    bool openable = true;  // false: encrypted with a password nobody knows
};

std::vector<CorpusFile> corpusFiles() {
    std::vector<CorpusFile> files;
    if (!std::filesystem::exists(corpusDir() + "/MANIFEST.tsv")) return files;
    std::istringstream manifest(testpaths::readFile(corpusDir() + "/MANIFEST.tsv"));
    std::string line;
    std::getline(manifest, line);
    const std::regex userPw("user pw '([^']*)'");
    while (std::getline(manifest, line)) {
        std::vector<std::string> cols;
        std::istringstream fields(line);
        std::string c;
        while (std::getline(fields, c, '\t')) cols.push_back(c);
        CorpusFile f{cols.empty() ? line : cols[0], "", true};
        if (cols.size() > 7 && cols[7].rfind("yes", 0) == 0) {
            std::smatch m;
            if (std::regex_search(cols[7], m, userPw)) f.password = m[1];
            else f.openable = false;
        }
        files.push_back(f);
    }
    return files;
}

std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// One row of pdfimages -list: an image as drawn on a page (XObjects only).
struct Listed {
    int page = 0, num = 0;
    std::string type;  // image, stencil, smask, mask
    int width = 0, height = 0;
    std::string enc;
    int object = 0;  // the image XObject; for smask and mask rows, the image they belong to
    bool inlineImage = false;  // kept only for the numbering of a page's extracted files
};

std::vector<Listed> pdfimagesList(const std::string& path, const std::string& password) {
    std::vector<Listed> rows;
    // A decompression bomb keeps pdfimages busy far longer than the whole test may take; the
    // bound still leaves room for a loaded machine, where a cut list would shift the sample.
    std::istringstream list(run("timeout 10 pdfimages -list -upw " + quoted(password) + " " + quoted(path) +
                                " 2>/dev/null"));
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream f(line);
        std::vector<std::string> cols;
        std::string c;
        while (f >> c) cols.push_back(c);
        if (cols.size() < 12 || cols[0].find_first_not_of("0123456789") != std::string::npos) continue;
        Listed r;
        r.page = std::atoi(cols[0].c_str());
        r.num = std::atoi(cols[1].c_str());
        r.type = cols[2];
        r.width = std::atoi(cols[3].c_str());
        r.height = std::atoi(cols[4].c_str());
        r.enc = cols[8];
        r.inlineImage = cols[10].find_first_not_of("0123456789") != std::string::npos;  // "[inline]"
        if (!r.inlineImage) r.object = std::atoi(cols[10].c_str());
        rows.push_back(r);
    }
    return rows;
}

// Refusals: images that pdfimages extracts but the engine declines, and why. An object of 0
// stands for every image of the file.
struct Refusal {
    const char* file;
    int object;
    const char* reason;
};
const Refusal kRefusals[] = {
    // Files made to test readers against a predictor whose Columns (1, given or by default)
    // does not match the image: the rows then start with PNG tags above 4, which the predictor
    // does not decode. Their first image has 16-bit samples besides, which are not tiled.
    {"193-image-bpc-16-png-filters-1-column.pdf", 0, "PNG predictor row tags above 4 (Columns 1)"},
    {"194-image-bpc-16-png-filters-no-columns.pdf", 0, "PNG predictor row tags above 4 (no Columns)"},
};

const Refusal* refusalOf(const std::string& file, int object) {
    for (const Refusal& r : kRefusals)
        if (file == r.file && (r.object == 0 || r.object == object)) return &r;
    return nullptr;
}

// The image that a list row stands for: the XObject, or the mask of it for smask and mask rows.
Pdf_ResourceR takeListed(Pdf_File* file, const Listed& row, std::string& error) {
    Pdf_ResourceR r = file->resources->takeImage(file, Gf_ObjectR::newIndirect(row.object, 0), "");
    if (!r) {
        error = gf_GetError() ? gf_GetError()->message : "no image";
        return r;
    }
    if (row.type == "smask" || row.type == "mask") {
        Pdf_ResourceR m = r.cast<Pdf_Image>()->mask;
        if (!m) error = "the image has no mask";
        return m;
    }
    return r;
}

// A PBM, PGM or PPM file as one byte per sample (PBM bits as 0 or 255).
struct Pnm {
    int width = 0, height = 0, comps = 0;
    std::vector<unsigned char> data;
    bool bits = false;
};

bool readPnm(const std::string& path, Pnm& p) {
    std::string s = testpaths::readFile(path);
    std::istringstream in(s);
    std::string magic;
    in >> magic >> p.width >> p.height;
    int maxval = 1;
    if (magic != "P4") in >> maxval;
    in.get();
    const size_t at = static_cast<size_t>(in.tellg());
    const size_t pixels = static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
    if (magic == "P4") {
        const size_t stride = (static_cast<size_t>(p.width) + 7) / 8;
        if (s.size() < at + stride * p.height) return false;
        p.comps = 1;
        p.bits = true;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                unsigned char byte = static_cast<unsigned char>(s[at + y * stride + x / 8]);
                p.data.push_back((byte >> (7 - x % 8)) & 1 ? 255 : 0);
            }
        return true;
    }
    if (maxval != 255 || (magic != "P5" && magic != "P6")) return false;
    p.comps = magic == "P6" ? 3 : 1;
    if (s.size() < at + pixels * p.comps) return false;
    p.data.assign(s.begin() + static_cast<long>(at), s.begin() + static_cast<long>(at + pixels * p.comps));
    return true;
}

// How far a tile lies from pdfimages' output of the same image: the largest and the mean
// difference of the samples, or a reason why they cannot be compared.
struct Difference {
    std::string mismatch;
    int largest = 0;
    double mean = 0;
};

Difference compare(const imgtest::Tile& t, Pdf_Image* im, const Pnm& p) {
    Difference d;
    if (p.width != im->width || p.height != im->height) {
        d.mismatch = "size " + std::to_string(p.width) + "x" + std::to_string(p.height) + " against " +
                     std::to_string(im->width) + "x" + std::to_string(im->height);
        return d;
    }
    // The tile's colours (or its coverage), one row of samples per pixel as pdfimages writes
    // them; a gray tile may meet an RGB file of three equal samples.
    const int first = im->alphaOnly ? 0 : 1;
    const int colours = t.n - first;
    if (colours != p.comps && !(colours == 1 && p.comps == 3)) {
        d.mismatch = std::to_string(p.comps) + " samples a pixel against " + std::to_string(colours);
        return d;
    }
    const size_t pixels = static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
    long long sum = 0;
    for (size_t i = 0; i < pixels; ++i)
        for (int k = 0; k < p.comps; ++k) {
            int ours = t.bytes[i * static_cast<size_t>(t.n) + first + (colours == 1 ? 0 : k)];
            // A stencil's painted samples are the set bits of pdfimages' PBM.
            if (p.bits) ours = 255 - ours;
            int diff = std::abs(ours - p.data[i * static_cast<size_t>(p.comps) + k]);
            sum += diff;
            if (diff > d.largest) d.largest = diff;
        }
    d.mean = static_cast<double>(sum) / static_cast<double>(pixels * p.comps);
    return d;
}

// pdfimages' files of one page, by their number in the list.
std::map<int, std::string> extractPage(const std::string& path, const std::string& password, int page,
                                       const std::string& dir) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string p = std::to_string(page);
    run("pdfimages -f " + p + " -l " + p + " -p -upw " + quoted(password) + " " + quoted(path) + " " +
        quoted(dir + "/img") + " 2>/dev/null");
    std::map<int, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // img-PPP-NNN.ext
        std::string stem = entry.path().stem().string();
        size_t dash = stem.rfind('-');
        if (dash != std::string::npos) files[std::atoi(stem.c_str() + dash + 1)] = entry.path().string();
    }
    return files;
}

// Lossless data must match exactly; DCT data decodes a little differently from one decoder
// to the next (the engine's direct path uses the fast integer transform).
void expectLike(const std::string& label, const Listed& row, const imgtest::Tile& t, Pdf_Image* im, const Pnm& p) {
    Difference d = compare(t, im, p);
    ASSERT_EQ(d.mismatch, "") << label;
    if (row.enc == "jpeg") {
        EXPECT_LE(d.mean, 2.0) << label;
        EXPECT_LE(d.largest, 96) << label;
    } else {
        EXPECT_EQ(d.largest, 0) << label << " (mean difference " << d.mean << ")";
    }
}

TEST(ImageCorpus, EveryExtractedImageTiles) {
    std::vector<CorpusFile> files = corpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    if (run("pdfimages -v 2>&1").empty()) GTEST_SKIP() << "pdfimages missing";
    const std::set<std::string> compareAll = {"088-aes128-bug1815476.pdf", "098-aes128-minimal-signed-restricted.pdf"};
    const std::string dir = testpaths::tempDir() + "/pdfimages";
    int listed = 0, tiled = 0, refused = 0, comparedAll = 0, comparedPlain = 0;
    std::set<const Refusal*> refusalsSeen;
    for (const CorpusFile& cf : files) {
        if (!cf.openable) continue;
        SCOPED_TRACE(cf.name);
        const std::string path = corpusDir() + "/" + cf.name;
        std::vector<Listed> rows = pdfimagesList(path, cf.password);
        if (rows.empty()) continue;
        Pdf_Document doc;
        Gf_Error* loadError = doc.load(path.c_str(), -1, cf.password.c_str());
        const std::string loadMessage = loadError ? loadError->message : "";
        std::set<std::pair<int, std::string>> seen;
        std::map<int, std::vector<std::pair<Listed, imgtest::Tile>>> toCompare;  // by page
        for (const Listed& row : rows) {
            if (row.inlineImage) continue;
            const bool asMask = row.type == "smask" || row.type == "mask";
            if (!seen.insert({row.object, asMask ? "mask" : "image"}).second) continue;
            ++listed;
            const std::string label = "object " + std::to_string(row.object) + " (" + row.type + ")";
            std::string error = loadMessage;
            imgtest::Tile t;
            Pdf_ResourceR r;
            if (!loadError) r = takeListed(doc.file.get(), row, error);
            if (r) {
                t = imgtest::tileOf(r.cast<Pdf_Image>());
                error = t.error;
            }
            if (const Refusal* refusal = refusalOf(cf.name, row.object)) {
                EXPECT_NE(error, "") << label << " is listed as refused (" << refusal->reason << ") but tiles";
                refusalsSeen.insert(refusal);
                ++refused;
                continue;
            }
            if (!error.empty()) {
                ADD_FAILURE() << label << " does not tile: " << error;
                continue;
            }
            ++tiled;
            auto* im = r.cast<Pdf_Image>();
            const bool plain = !asMask && !im->alphaOnly && !im->indexedSpace && !im->hasColorKey &&
                               im->bitsPerComponent == 8 && row.enc == "image" &&
                               (im->colorSpace == gDeviceRGB || im->colorSpace == gDeviceGray);
            if (compareAll.count(cf.name) || (plain && comparedPlain < 6)) {
                toCompare[row.page].push_back({row, std::move(t)});
                if (!compareAll.count(cf.name)) ++comparedPlain;
            }
        }
        for (auto& [page, items] : toCompare) {
            std::map<int, std::string> extracted = extractPage(path, cf.password, page, dir);
            // The list numbers images through the whole file; one page's files start at 0, inline
            // images included.
            int firstOfPage = -1;
            for (const Listed& row : rows)
                if (row.page == page && (firstOfPage < 0 || row.num < firstOfPage)) firstOfPage = row.num;
            for (auto& [row, tile] : items) {
                const std::string label = "object " + std::to_string(row.object) + " (" + row.type + ")";
                auto it = extracted.find(row.num - firstOfPage);
                Pnm p;
                if (it == extracted.end() || !readPnm(it->second, p)) {
                    ADD_FAILURE() << label << ": no pdfimages output";
                    continue;
                }
                std::string error;
                Pdf_ResourceR r = takeListed(doc.file.get(), row, error);
                expectLike(label, row, tile, r.cast<Pdf_Image>(), p);
                if (compareAll.count(cf.name)) ++comparedAll;
            }
        }
    }
    EXPECT_EQ(refusalsSeen.size(), std::size(kRefusals)) << "a listed refusal no longer occurs in the corpus";
    std::printf("%d images listed by pdfimages, %d tiled, %d refused; %d compared in full, %d plain ones\n", listed,
                tiled, refused, comparedAll, comparedPlain);
    EXPECT_GT(comparedAll, 5);
    EXPECT_GT(comparedPlain, 2);
}

}  // namespace
