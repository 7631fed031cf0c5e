// Helpers of the shading tests: a small file whose objects are shadings, patterns and
// functions, shadings taken through its resource manager, and access to mesh vertices.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "file_fixture.h"
#include "resources/colorspace.h"
#include "resources/resource.h"
#include "resources/shade.h"

namespace shadetest {

class ShadeFile : public filetest::ObjectFile<ShadeFile> {
public:
    ShadeFile() { pdf_InitColorSpaces(); }

    Pdf_ResourceR take(int num) { return manager()->takeShade(file(), Gf_ObjectR::newIndirect(num, 0), ""); }

    // Loads object num, which must succeed.
    Pdf_Shade* load(int num) {
        held_ = take(num);
        EXPECT_TRUE(held_) << "object " << num << ": " << (gf_GetError() ? gf_GetError()->message : "");
        return held_.cast<Pdf_Shade>();
    }

    // The live record's message after a take of object num that must fail.
    std::string failure(int num) {
        Pdf_ResourceR s = take(num);
        EXPECT_FALSE(s) << "object " << num << " loaded";
        return s ? std::string() : std::string(gf_GetError()->message);
    }

private:
    Pdf_ResourceR held_;
};

// Mesh shading data: values packed most significant bit first; pad() ends a vertex or a patch
// on a byte.
class MeshBits {
public:
    MeshBits& put(uint32_t value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            acc_ = static_cast<unsigned char>((acc_ << 1) | ((value >> i) & 1));
            if (++n_ == 8) flush();
        }
        return *this;
    }
    MeshBits& pad() {
        while (n_) put(0, 1);
        return *this;
    }
    std::string bytes() const { return out_; }

private:
    void flush() {
        out_.push_back(static_cast<char>(acc_));
        acc_ = 0;
        n_ = 0;
    }
    std::string out_;
    unsigned char acc_ = 0;
    int n_ = 0;
};

// Clears the live error record's message, so that a later message is known to be new.
inline void clearMessage() { gf_GetError()->message[0] = 0; }
inline std::string lastMessage() { return gf_GetError()->message; }

// Doubles per vertex of a shading's mesh.
inline int stride(const Pdf_Shade* s) { return 2 + (s->useFunction ? 1 : s->components()); }

// Component k (0 = x, 1 = y, 2... = colour data) of vertex v.
inline double at(const Pdf_Shade* s, int v, int k) { return s->mesh[static_cast<size_t>(v * stride(s) + k)]; }

// The mesh holds exactly triangleCount triangles and every value in it is finite.
inline void expectSoundMesh(const Pdf_Shade* s) {
    ASSERT_EQ(s->mesh.size(), static_cast<size_t>(s->triangleCount) * 3 * static_cast<size_t>(stride(s)));
    for (double v : s->mesh) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace shadetest
