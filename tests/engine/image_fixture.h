// Helpers of the image tests: a small file whose objects are image XObjects, images taken
// through its resource manager, and tiles made from them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "file_fixture.h"
#include "render/pixmap.h"
#include "resources/colorspace.h"
#include "resources/image.h"
#include "resources/resource.h"

namespace imgtest {

class ImageFile : public filetest::ObjectFile<ImageFile> {
public:
    ImageFile() { pdf_InitColorSpaces(); }
    // An image stream: entries go inside the dictionary after /Type /XObject /Subtype /Image.
    ImageFile& image(int num, const std::string& entries, const std::string& data) {
        return stream(num, "/Type /XObject /Subtype /Image " + entries, data);
    }
    Pdf_ResourceR take(int num) { return manager()->takeImage(file(), Gf_ObjectR::newIndirect(num, 0), "Im1"); }
    Pdf_Image* img(int num) {
        held_.push_back(take(num));
        return held_.back().cast<Pdf_Image>();
    }
    std::string failure(int num) {
        Pdf_ResourceR r = take(num);
        EXPECT_FALSE(r) << "object " << num << " loaded";
        return r ? std::string() : std::string(gf_GetError()->message);
    }

private:
    std::vector<Pdf_ResourceR> held_;
};

// The tile of an image as bytes (empty and the error text in `error` when it fails).
struct Tile {
    std::vector<unsigned char> bytes;
    std::string error;
    int n = 0;
};

inline Tile tileOf(Pdf_Image* im) {
    Tile t;
    if (!im) {
        t.error = "no image";
        return t;
    }
    if (Gf_Error* e = im->loadSamples()) {
        t.error = e->message;
        return t;
    }
    t.n = im->alphaOnly ? 1 : 1 + im->components;
    Gf_Pixmap pix;
    if (Gf_Error* e = pix.create(0, 0, im->width, im->height, t.n)) {
        t.error = e->message;
        return t;
    }
    if (Gf_Error* e = im->loadTile(&pix)) {
        t.error = e->message;
        return t;
    }
    t.bytes.assign(pix.samples, pix.samples + pix.size());
    return t;
}

inline std::string firstWord(const std::string& s) { return s.substr(0, s.find(' ')); }

inline std::string bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s.push_back(static_cast<char>(b));
    return s;
}

inline std::vector<unsigned char> vec(std::initializer_list<int> v) {
    std::vector<unsigned char> out;
    for (int b : v) out.push_back(static_cast<unsigned char>(b));
    return out;
}

}  // namespace imgtest
