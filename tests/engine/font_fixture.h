// Helpers of the font tests: a small file whose objects are font dictionaries, descriptors and
// font programs, fonts taken through its resource manager, and the fixture fonts.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "file_fixture.h"
#include "paths.h"
#include "resources/font.h"
#include "resources/resource.h"
#include "scoped_env.h"

namespace fonttest {

class FontFile : public filetest::ObjectFile<FontFile> {
public:
    Pdf_ResourceR take(int num) {
        Gf_ObjectR ref = Gf_ObjectR::newIndirect(num, 0);
        return manager()->takeFont(file(), file()->resolve(ref), ref, 1);
    }

    // Loads object num, which must succeed; the font stays held by the fixture.
    Pdf_Font* load(int num) {
        held_ = take(num);
        EXPECT_TRUE(held_) << "object " << num << ": " << (gf_GetError() ? gf_GetError()->message : "");
        return held_.cast<Pdf_Font>();
    }

    // The live record's message after a take of object num that must fail.
    std::string failure(int num) {
        Pdf_ResourceR f = take(num);
        EXPECT_FALSE(f) << "object " << num << " loaded";
        return f ? std::string() : std::string(gf_GetError()->message);
    }

private:
    Pdf_ResourceR held_;
};

// A corpus file opened as the document loader opens it; null when the corpus is not there.
inline std::unique_ptr<filetest::OpenFile> openCorpusFile(const std::string& name) {
    std::string bytes;
    try {
        bytes = testpaths::readFile(testpaths::corpusDir() + "/" + name);
    } catch (...) {
        return nullptr;
    }
    return std::unique_ptr<filetest::OpenFile>(new filetest::OpenFile(bytes));
}

// A fixture font program of tests/fixtures/fonts.
inline std::string fontFixture(const std::string& name) { return testpaths::readFile(testpaths::fixture("fonts/" + name)); }

using testenv::ScopedEnv;

}  // namespace fonttest
