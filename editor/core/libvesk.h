// Our image library: a JPEG, PNG, BMP, GIF or TIFF file becomes a one-page PDF file with the
// image filling the page at the image's own resolution (72 dpi when it stores none).
#pragma once

#include <string>

#include "core/create_pdf.h"

namespace editor {

// The image kinds told apart by their first bytes.
enum class ImageKind { None, Jpeg, Png, Bmp, Gif, Tiff };
ImageKind ImageKindOf(const std::string& path);

class LibveskStandIn : public Libvesk {
public:
    // JPEG data goes into the file as it is (DCTDecode; gray, RGB or CMYK by its component
    // count). The other kinds are decoded to 8-bit RGB, transparency painted over white, and
    // written Flate-compressed. 0 when target was written, 1 for anything else (not an image
    // of these kinds, unreadable, truncated, too large); target is then left alone.
    int libimage2pdf(const std::string& source, const std::string& target) override;
    // Why the last call returned 1 ("" after success).
    const std::string& lastError() const { return error_; }

    // Decoded images larger than this many pixels are refused.
    static constexpr long long kMaxPixels = 100LL * 1000 * 1000;

private:
    std::string error_;
};

}  // namespace editor
