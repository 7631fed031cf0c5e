// Helpers of the colour-space tests: a small file whose objects are colour spaces, functions
// and lookup streams, spaces taken through its resource manager, and pixmaps over byte rows.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "file_fixture.h"
#include "render/pixmap.h"
#include "resources/colorspace.h"
#include "resources/resource.h"

namespace cstest {

// Objects are added as "num" => text, with stream data when given; object 1 is a catalog so
// that the file opens through its table. The shared spaces are made before the file opens.
class SpaceFile : public filetest::ObjectFile<SpaceFile> {
public:
    SpaceFile() { pdf_InitColorSpaces(); }
    SpaceFile& obj(int num, const std::string& body) { return dict(num, body); }

    Pdf_ResourceR take(int num) { return manager()->takeColorSpace(file(), Gf_ObjectR::newIndirect(num, 0)); }
    Pdf_ResourceR take(const Gf_ObjectR& obj) { return manager()->takeColorSpace(file(), obj); }

    // The live record's message after a take of object num that must fail.
    std::string failure(int num) {
        Pdf_ResourceR cs = take(num);
        EXPECT_FALSE(cs) << "object " << num << " loaded";
        return cs ? std::string() : std::string(gf_GetError()->message);
    }
};

inline Pdf_ColorSpace* cs(const Pdf_ResourceR& r) { return r.cast<Pdf_ColorSpace>(); }

// The first line of a chained message: the record of the innermost failure follows it.
inline std::string firstLine(const std::string& message) { return message.substr(0, message.find('\n')); }

// A pixmap over a copy of the given bytes, one row of pixels unless a height is given.
struct Pix {
    std::vector<unsigned char> bytes;
    Gf_Pixmap pixmap;
    Pix(std::vector<unsigned char> b, int n, int height = 1)
        : bytes(std::move(b)),
          pixmap(bytes.data(), 0, 0, static_cast<int>(bytes.size()) / n / height, height, n) {}
    // An output pixmap of the given shape, filled with a marker byte.
    static Pix blank(int pixels, int n, int height = 1) {
        return Pix(std::vector<unsigned char>(static_cast<size_t>(pixels * n), 0xAB), n, height);
    }
};

}  // namespace cstest
