// Every colour space named in the page resources of the corpus files (the ColorSpace entries and
// the image XObjects' ColorSpace) loads through the resource manager of the open document.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/page.h"
#include "paths.h"
#include "resources/colorspace.h"

namespace {

// A set, non-empty environment variable takes the place of testpaths::corpusDir(); an unset or
// empty one falls back to it.
std::string corpusDir() {
    const char* env = std::getenv("FOLIVANT_CORPUS_DIR");
    return env && *env ? env : testpaths::corpusDir();
}

// Builds the list of file names from the manifest: its first line is skipped as a header, and each
// following line gives the text before its first tab, or the whole line if it has no tab. A
// missing manifest gives an empty list, which the test turns into a skip.
std::vector<std::string> corpusFiles() {
    std::vector<std::string> files;
    if (!std::filesystem::exists(corpusDir() + "/MANIFEST.tsv")) return files;
    std::istringstream manifest(testpaths::readFile(corpusDir() + "/MANIFEST.tsv"));
    std::string line;
    std::getline(manifest, line);  // the header
    while (std::getline(manifest, line)) files.push_back(line.substr(0, line.find('\t')));
    return files;
}

// Shared by every document in the run. spaces counts each entry tried and failed counts those
// whose take returned null. families gathers distinct family names, with "(shared)" standing for
// spaces whose familyName is empty. failures keeps one located message per failed entry.
struct Tally {
    int spaces = 0;
    int failed = 0;
    std::set<std::string> families;
    std::vector<std::string> failures;
};

// Takes each value of a colour-space dictionary through the file's resource manager. Anything that
// is not a dictionary, such as a missing entry that resolved to nothing, adds nothing to the
// tally.
void takeAll(Pdf_File* file, const Gf_ObjectR& dict, Tally& t, const std::string& where) {
    if (!dict.isType(GF_DICT)) return;
    for (const auto& kv : dict.dict().items) {
        Pdf_ResourceR r = file->resources->takeColorSpace(file, kv.second);
        ++t.spaces;
        if (!r) {
            ++t.failed;
            // gf_GetError() is read at once, before any other call can replace the live record.
            t.failures.push_back(where + " /" + kv.first + ": " + gf_GetError()->message);
            continue;
        }
        auto* cs = r.cast<Pdf_ColorSpace>();
        t.families.insert(cs->familyName[0] ? cs->familyName : "(shared)");
        // Every space converts a colour of its own to the renderer's spaces.
        double in[Pdf_ColorSpace::kMaxComponents] = {};
        unsigned char bytes[4];
        // Indexed spaces are left out of the conversion calls.
        if (!r.asIndexedColorSpace()) {
            cs->convertColorToBytes(gDeviceRGB, in, bytes);
            cs->convertColorToBytes(gDeviceGray, in, bytes);
        }
    }
}

TEST(ColorSpaceCorpus, EveryPageColourSpaceLoads) {
    std::vector<std::string> files = corpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    Tally t;
    int documents = 0;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        Pdf_Document doc;
        std::string path = corpusDir() + "/" + name;
        // A non-zero result from load means the file did not open; it is skipped before documents
        // is counted.
        if (doc.load(path.c_str(), -1, "")) continue;  // files that do not open are another test's
        ++documents;
        Pdf_File* file = doc.file.get();
        int pages = doc.getPageCount();
        // The page count was read before the page references were collected; a failure there drops
        // the document after it has already been counted.
        if (doc.collectPageRefs()) continue;
        // A damaged file's Count may claim far more pages than its tree holds: the walk stops
        // after the last page there is.
        const int held = doc.pageRefs.isType(GF_ARRAY) ? doc.pageRefs.arraySize() : 0;
        // met counts the pages that had a dictionary, so the loop ends once as many have been met
        // as the tree holds.
        int met = 0;
        // Keyed on the resolved object, so a Resources dictionary shared by several pages is taken
        // only once.
        std::set<const Gf_Object*> seen;
        for (int i = 0; i < pages && met < held; ++i) {
            Pdf_Page* page = doc.getPage(i);
            if (!page || !page->pageDict.isType(GF_DICT)) continue;
            ++met;
            Gf_ObjectR res = file->resolve(page->pageDict.getItem("Resources"));
            if (!res.isType(GF_DICT) || !seen.insert(res.get()).second) continue;
            std::string where = name + " page " + std::to_string(i + 1);
            takeAll(file, file->resolve(res.getItem("ColorSpace")), t, where);
            Gf_ObjectR xobjects = file->resolve(res.getItem("XObject"));
            if (!xobjects.isType(GF_DICT)) continue;
            // A fresh dictionary that maps each image's XObject name to its ColorSpace entry, so
            // takeAll can walk it like the page's own ColorSpace dictionary; images without a
            // ColorSpace entry are left out.
            Gf_ObjectR images = Gf_ObjectR::newDict();
            for (const auto& kv : xobjects.dict().items) {
                Gf_ObjectR x = file->resolve(kv.second);
                if (!x.isType(GF_DICT) || std::string(gf_ToName(x.getItem("Subtype"))) != "Image") continue;
                Gf_ObjectR space = x.getItem("ColorSpace");
                if (space) images.putItem(kv.first.c_str(), space);
            }
            takeAll(file, images, t, where + " image");
        }
    }
    std::string families;
    for (const std::string& f : t.families) families += " " + f;
    std::printf("%d documents, %d colour spaces, %d failed; families:%s\n", documents, t.spaces, t.failed,
                families.c_str());
    // The summary is printed first; each failure then becomes its own non-fatal test failure.
    for (const std::string& f : t.failures) ADD_FAILURE() << f;
    // At least 51 spaces and each of these four families must turn up, so a corpus without them
    // fails the test.
    EXPECT_GT(t.spaces, 50);
    for (const char* f : {"ICCBased", "Indexed", "Separation", "DeviceN"}) EXPECT_TRUE(t.families.count(f)) << f;
}

}  // namespace
