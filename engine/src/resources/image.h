// Image XObjects as resources: the dictionary is read at load, the samples are decoded on
// first need and unpacked into pixmaps of one byte per component for the renderer.
#pragma once

#include <cstdint>
#include <vector>

#include "base/buffer.h"
#include "base/error.h"
#include "base/stream.h"
#include "filters/filter.h"
#include "objects/object.h"
#include "render/pixmap.h"
#include "resources/colorspace.h"
#include "resources/resource.h"

class Pdf_File;

// (source, source stride, destination, destination stride, samples per row, rows, pad)
typedef void (*Pdf_UnpackFn)(const unsigned char* src, int srcStride, unsigned char* dst, int dstStride,
                             int samplesPerRow, int rows, int pad);
// The Decode mapping: (pixmap, first component, lo/hi byte pairs per component). Decode values
// come from the file and may lie far outside 0..1, so the pairs are 64-bit.
typedef void (*Pdf_DecodeFn)(Gf_Pixmap* pixmap, int first, const int64_t* lohi);

// [0] is the Decode mapping, [1]..[4] the unpackers for 1, 2, 4 and 8 bits.
struct Pdf_UnpackEntry {
    Pdf_DecodeFn decode;
    Pdf_UnpackFn unpack;
};
extern const Pdf_UnpackEntry Pdf_UnpackTable[5];

class Pdf_Image : public Pdf_Resource {
public:
    // Decode holds two values for every component and the alpha channel of a mask; a colour
    // space may have up to kMaxComponents of them.
    static constexpr int kDecodeSize = 2 * (Pdf_ColorSpace::kMaxComponents + 1);
    static constexpr int kColorKeyPairs = 32;
    // Above this many samples an image is reduced while it is decoded.
    static constexpr int64_t kReduceAbove = 4194304;

    Pdf_Image();
    ~Pdf_Image() override;

    Gf_Error* load(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR obj, const char* name);
    Gf_Error* loadSamples();
    Gf_Error* loadSamplesFromFilterStream();
    Gf_Error* loadDCTSamples();
    // pixmap: the image's width and height, 1 component for an alphaOnly image, else
    // 1 + components.
    Gf_Error* loadTile(Gf_Pixmap* pixmap);
    void loadColorKeyMask(int32_t* ranges, int bits, bool isIndexed, Gf_ObjectR array);

    bool isMask() const { return imageMask || !colorSpace; }
    bool hasSMask() const { return static_cast<bool>(mask); }
    // The bytes per row the stride rule gives for the current size and depth (0 when the
    // numbers are out of range).
    int64_t rowBytes() const;

    Gf_ObjectR source;
    Pdf_ResourceR colorSpace;
    Gf_Pixmap* devicePixmap = nullptr;
    Pdf_ResourceR deviceColorSpace;
    int32_t bitsPerComponent = 0;
    Pdf_ResourceR mask;
    int32_t hasColorKey = 0;
    int32_t colorKey[2 * kColorKeyPairs] = {};
    Pdf_ResourceR indexedSpace;
    double decode[kDecodeSize] = {};
    int32_t stride = 0;
    Gf_Buffer* samples = nullptr;
    Gf_Buffer* rawData = nullptr;
    Gf_Filter* filter = nullptr;
    int32_t width = 0, height = 0;
    int32_t components = 0;
    int32_t alphaOnly = 0;
    int32_t imageMask = 0;
    int32_t directDct = 0;
    Gf_ObjectR dctParams;
    // An inline image: its samples are read with the content; the dictionary is kept in
    // source and its ColorSpace entry as given (a device name, a resource name or an array),
    // so that the image can be written back.
    int32_t isInline = 0;
    Gf_ObjectR inlineColorSpace;
    // A 1-bit image with a colour key that was reduced while it was decoded: the share of each
    // reduced pixel's samples the key leaves, 0 to 255 (empty otherwise). The samples then hold
    // the colour of the samples left, and the key has been matched.
    std::vector<unsigned char> keptByKey;

private:
    Gf_Error* fixSamples();
    void dropDevicePixmap();
};

// An inline image: the dictionary read between BI and ID, the data read from the content stream,
// which stands just after the white-space byte that follows ID. Names in ColorSpace are looked up
// in the Resources. Declared sizes are checked before anything is allocated.
Gf_Error* pdf_LoadInlineImage(Pdf_ResourceR* out, Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR resources,
                              Gf_ObjectR dict, Gf_Stream* stream);
