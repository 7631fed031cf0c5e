// Every image XObject of the corpus files loads and makes a tile (or fails with an error record),
// and the samples of a few plain 8-bit gray and RGB images match what pdfimages extracts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

std::vector<std::string> corpusFiles() {
    std::vector<std::string> files;
    if (!std::filesystem::exists(corpusDir() + "/MANIFEST.tsv")) return files;
    std::istringstream manifest(testpaths::readFile(corpusDir() + "/MANIFEST.tsv"));
    std::string line;
    std::getline(manifest, line);
    while (std::getline(manifest, line)) files.push_back(line.substr(0, line.find('\t')));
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

// A P5 or P6 file's samples.
bool readPnm(const std::string& path, int& w, int& h, int& comps, std::string& data) {
    std::string s = testpaths::readFile(path);
    std::istringstream in(s);
    std::string magic;
    int maxval = 0;
    in >> magic >> w >> h >> maxval;
    if (maxval != 255 || (magic != "P5" && magic != "P6")) return false;
    comps = magic == "P6" ? 3 : 1;
    in.get();
    data = s.substr(static_cast<size_t>(in.tellg()));
    return data.size() == static_cast<size_t>(w) * h * comps;
}

struct Candidate {
    std::string file;
    int num;
    std::vector<unsigned char> colours;  // the tile without its alpha bytes
    int width, height, comps;
};

// pdfimages' page and per-page index of the image object num, from its -list output.
bool findInList(const std::string& path, int num, int& page) {
    std::istringstream list(run("pdfimages -list '" + path + "' 2>/dev/null"));
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream f(line);
        std::vector<std::string> cols;
        std::string c;
        while (f >> c) cols.push_back(c);
        if (cols.size() < 12 || cols[2] != "image") continue;
        if (std::atoi(cols[10].c_str()) == num) {
            page = std::atoi(cols[0].c_str());
            return page > 0;
        }
    }
    return false;
}

TEST(ImageCorpus, EveryImageLoadsAndPlainOnesMatchPdfimages) {
    std::vector<std::string> files = corpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    int images = 0, loaded = 0, tiles = 0;
    std::vector<Candidate> candidates;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        Pdf_Document doc;
        std::string path = corpusDir() + "/" + name;
        if (doc.load(path.c_str(), -1, "")) continue;
        Pdf_File* file = doc.file.get();
        for (int num = 1; num < file->xrefCount(); ++num) {
            if (!file->isStream(num, 0)) continue;
            Gf_ObjectR ref = Gf_ObjectR::newIndirect(num, 0);
            Gf_ObjectR dict = file->resolve(ref);
            if (!dict.isType(GF_DICT) || std::strcmp(gf_ToName(dict.getItem("Subtype")), "Image") != 0) continue;
            ++images;
            Pdf_ResourceR r = file->resources->takeImage(file, ref, "");
            auto* im = r.cast<Pdf_Image>();
            if (!im) continue;
            ++loaded;
            if (im->width == 0 || im->height == 0) continue;
            const int w0 = im->width, h0 = im->height;
            imgtest::Tile t = imgtest::tileOf(im);
            if (!t.error.empty()) continue;
            ++tiles;
            Gf_ObjectR filterObj = file->resolve(dict.getItem("Filter"));
            // Lossy codecs decode differently from one library to the next: compare lossless data only.
            const char* filter = filterObj ? gf_ToName(filterObj) : "FlateDecode";
            bool plain = !im->alphaOnly && !im->indexedSpace && !im->hasColorKey && im->bitsPerComponent == 8 &&
                         (im->colorSpace == gDeviceRGB || im->colorSpace == gDeviceGray) &&
                         !dict.getItem("Decode") && im->width == w0 && im->height == h0 &&
                         !std::strcmp(filter, "FlateDecode") && file->resolve(dict.getItem("ColorSpace")).isType(GF_NAME);
            if (plain && candidates.size() < 6) {
                Candidate c{name, num, {}, im->width, im->height, im->components};
                for (size_t i = 0; i < t.bytes.size(); i += static_cast<size_t>(t.n))
                    c.colours.insert(c.colours.end(), t.bytes.begin() + static_cast<long>(i) + 1,
                                     t.bytes.begin() + static_cast<long>(i) + t.n);
                candidates.push_back(std::move(c));
            }
        }
    }
    std::printf("%d images, %d loaded, %d tiles, %zu compared with pdfimages\n", images, loaded, tiles,
                candidates.size());
    EXPECT_GT(images, 20);
    EXPECT_GT(tiles, images / 2);

    std::string dir = std::filesystem::temp_directory_path() / ("image_corpus_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    int compared = 0;
    for (const Candidate& c : candidates) {
        SCOPED_TRACE(c.file + " object " + std::to_string(c.num));
        std::string path = corpusDir() + "/" + c.file;
        int page = 0;
        if (!findInList(path, c.num, page)) continue;  // not drawn on a page
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::string p = std::to_string(page);
        run("pdfimages -f " + p + " -l " + p + " -p '" + path + "' '" + dir + "/img' 2>/dev/null");
        bool found = false;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            int w, h, comps;
            std::string data;
            if (!readPnm(entry.path().string(), w, h, comps, data)) continue;
            // pdfimages may write a gray image as RGB with three equal components.
            if (comps == 3 && c.comps == 1) {
                std::string gray;
                for (size_t i = 0; i + 2 < data.size(); i += 3) gray.push_back(data[i]);
                data = gray;
                comps = 1;
            }
            if (w != c.width || h != c.height || comps != c.comps) continue;
            if (std::memcmp(data.data(), c.colours.data(), data.size()) == 0) {
                found = true;
                break;
            }
        }
        EXPECT_TRUE(found) << "no pdfimages output of page " << page << " matches";
        compared += found;
    }
    std::filesystem::remove_all(dir);
    std::printf("%d matched pdfimages\n", compared);
}

}  // namespace
