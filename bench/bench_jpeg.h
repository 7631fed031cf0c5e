// Baseline RGB JPEG data made with libjpeg, for the benchmarks that need DCT images.
#pragma once

#include <jpeglib.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace benchutil {

// A width x height RGB JPEG at the given quality; pixel(x, y, rgb) writes each pixel's three
// bytes.
template <typename PixelFn>
std::string rgbJpeg(int width, int height, int quality, PixelFn pixel) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    jpeg_mem_dest(&c, &mem, &memSize);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    while (c.next_scanline < c.image_height) {
        const int y = static_cast<int>(c.next_scanline);
        for (int x = 0; x < width; ++x) pixel(x, y, &row[3 * static_cast<size_t>(x)]);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::string out(reinterpret_cast<char*>(mem), memSize);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

}  // namespace benchutil
