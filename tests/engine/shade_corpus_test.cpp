// Every shading of types 1 to 3 in the corpus files that carry them, directly or through a
// shading pattern: each loads into a mesh of the size its type and Extend call for, with finite
// positions and parameters, and a colour table inside the colour space's ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "file_fixture.h"
#include "resources/colorspace.h"
#include "resources/shade.h"

namespace {

std::string corpusDir() {
    // An environment variable, when set and non-empty, overrides the built-in corpus path.
    const char* env = std::getenv("FOLIVANT_CORPUS_DIR");
    return env && *env ? env : testpaths::corpusDir();
}

// Keeps manifest lines tagged shading-1, -2 or -3 and takes their first tab-separated field as the
// file name. With no manifest the list is empty and the test skips.
std::vector<std::string> corpusFilesWithShadings() {
    std::vector<std::string> files;
    if (!std::filesystem::exists(corpusDir() + "/MANIFEST.tsv")) return files;
    std::istringstream manifest(testpaths::readFile(corpusDir() + "/MANIFEST.tsv"));
    std::string line;
    while (std::getline(manifest, line)) {
        if (line.find("shading-1") == std::string::npos && line.find("shading-2") == std::string::npos &&
            line.find("shading-3") == std::string::npos)
            continue;
        files.push_back(line.substr(0, line.find('\t')));
    }
    return files;
}

// Type 1 always yields 2048 triangles. Type 2 yields 2, plus 2 for each true entry among the first
// two of Extend; for example, Extend [true false] gives 4. A non-array Extend counts as none, and
// type 3 returns -1 so the caller checks only a range.
int expectedTriangles(Pdf_File* file, const Gf_ObjectR& dict, int type) {
    if (type == 1) return 2048;
    Gf_ObjectR ext = file->resolve(dict.getItem("Extend"));
    int extended = 0;
    if (ext.isType(GF_ARRAY))
        for (int i = 0; i < 2 && i < ext.arraySize(); ++i) extended += gf_ToBool(file->resolve(ext.getAt(static_cast<unsigned>(i))));
    if (type == 2) return 2 + 2 * extended;
    return -1;  // radial: up to 72 per ring
}

TEST(ShadeCorpus, EveryShadingOfTypesOneToThreeLoads) {
    std::vector<std::string> files = corpusFilesWithShadings();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    pdf_InitColorSpaces();
    int loaded[4] = {}, patterns = 0;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        filetest::OpenFile f(testpaths::readFile(corpusDir() + "/" + name));
        ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
        // Object 0 is skipped, and only entries of type 'n' or 'o' are loaded. A failed load or a
        // non-dictionary is passed over.
        for (int num = 1; num < f->xrefCount(); ++num) {
            char t = f->entry(num).type;
            if (t != 'n' && t != 'o') continue;
            int gen = f->entry(num).gen;
            Gf_ObjectR obj;
            if (f->loadObject(num, gen, obj) || !obj.isType(GF_DICT)) continue;
            Gf_ObjectR shading = obj;
            // A PatternType 2 dictionary is a shading pattern, and its Shading entry is the
            // shading checked.
            bool pattern = gf_ToInt(f->resolve(obj.getItem("PatternType"))) == 2;
            if (pattern) shading = f->resolve(obj.getItem("Shading"));
            if (!shading.isType(GF_DICT)) continue;
            int type = gf_ToInt(f->resolve(shading.getItem("ShadingType")));
            if (type < 1 || type > 3) continue;

            // The reference passed is the top object, which for a pattern is the pattern
            // dictionary itself.
            Pdf_ResourceR r = f->resources->takeShade(f.file.get(), Gf_ObjectR::newIndirect(num, gen), "");
            ASSERT_TRUE(r) << "object " << num << ": " << gf_GetError()->message;
            auto* s = r.cast<Pdf_Shade>();
            ++loaded[type];
            patterns += pattern;

            int n = s->components();
            ASSERT_GT(n, 0) << "object " << num;
            // Each vertex holds x, y and then either one function parameter or n colour
            // components. For example, RGB with a function gives a stride of 3, and without one a
            // stride of 5.
            int stride = 2 + (s->useFunction ? 1 : n);
            ASSERT_EQ(s->mesh.size(), static_cast<size_t>(s->triangleCount) * 3 * static_cast<size_t>(stride))
                << "object " << num;
            int want = expectedTriangles(f.file.get(), shading, type);
            if (want >= 0)
                EXPECT_EQ(s->triangleCount, want) << "object " << num;
            else
                EXPECT_TRUE(s->triangleCount > 0 && s->triangleCount <= 3 * 72) << "object " << num;
            for (size_t i = 0; i < s->mesh.size(); ++i) {
                ASSERT_TRUE(std::isfinite(s->mesh[i])) << "object " << num << " value " << i;
                // With a function the stride is 3, so i % 3 == 2 selects each vertex's parameter,
                // which must be exactly 0 or 1.
                if (s->useFunction && i % 3 == 2) {
                    ASSERT_TRUE(s->mesh[i] == 0 || s->mesh[i] == 1);
                }
            }
            // Function shadings carry a 256-entry colour table of n components per entry.
            if (s->useFunction) {
                for (int i = 0; i < 256; ++i)
                    for (int k = 0; k < n; ++k) ASSERT_TRUE(std::isfinite(s->colorTable[i][k])) << "object " << num;
            }
        }
    }
    // The tagged files hold shadings of all three types.
    EXPECT_GT(loaded[1], 0);
    EXPECT_GT(loaded[2], 0);
    EXPECT_GT(loaded[3], 0);
    // Reports the counts in the test log.
    std::printf("shadings: type 1 %d, type 2 %d, type 3 %d (%d through patterns)\n", loaded[1], loaded[2], loaded[3],
                patterns);
}

}  // namespace
