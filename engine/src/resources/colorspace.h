// Colour spaces: loading them from a page's resources, and turning colour values or whole
// pixmaps from one space into another. The four shared spaces below are compared by handle
// identity wherever the engine asks whether a space is a device space.
#pragma once

#include <cstdint>

#include "base/buffer.h"
#include "base/error.h"
#include "objects/object.h"
#include "resources/resource.h"

class Pdf_File;
struct Gf_Pixmap;

// Made by the first pdf_InitColorSpaces and kept for the process. gLab also stands for the
// Pattern space.
extern Pdf_ResourceR gDeviceGray;
extern Pdf_ResourceR gDeviceRGB;
extern Pdf_ResourceR gDeviceCMYK;
extern Pdf_ResourceR gLab;

// Makes whichever of the four shared spaces does not exist yet; spaces that exist are kept, so
// every open document sees the same four.
void pdf_InitColorSpaces();

class Pdf_ColorSpace : public Pdf_Resource {
public:
    // A colour never has more components than this: the conversions' scratch rows hold this many.
    static constexpr int kMaxComponents = 32;

    Pdf_ColorSpace() { familyName[0] = 0; }
    ~Pdf_ColorSpace() override;

    // Fills out from a colour-space object (a name, an array, or a reference to either). On an
    // error out stays null.
    static Gf_Error* LoadColorSpace(Pdf_ResourceR& out, Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR obj);

    // The caller makes dstPix with the source's width and height. One-component pixmaps hold
    // the value alone; others hold alpha first, then the components.
    virtual void convertPixmap(Pdf_ResourceR dst, const Gf_Pixmap* srcPix, Gf_Pixmap* dstPix) const;
    // One colour into the destination's n bytes (v x 255 + 0.5, low 8 bits kept).
    virtual void convertColorToBytes(Pdf_ResourceR dst, const double* src, unsigned char* bytes) const;
    // One colour into the destination's n values.
    virtual void convertColor(Pdf_ResourceR dst, const double* src, double* out) const;
    virtual void toRGB(const double* src, double* rgb) const = 0;
    virtual void fromRGB(const double* rgb, double* out) const = 0;

    // n bounded to the scratch rows: an Indexed space's n is its table length, not a count of
    // components, and no conversion may run past kMaxComponents values.
    int components() const { return n < 0 ? 0 : n > kMaxComponents ? kMaxComponents : n; }

    char familyName[16];
    int32_t n = 0;
    int32_t cmykAlternate = 0;

protected:
    // The per-pixel path through doubles that every space can take.
    void convertPixmapGeneric(Pdf_ResourceR dst, const Gf_Pixmap* srcPix, Gf_Pixmap* dstPix) const;
};

class Pdf_DeviceColorSpace : public Pdf_ColorSpace {};

class Pdf_DeviceGrayColorSpace : public Pdf_DeviceColorSpace {
public:
    Pdf_DeviceGrayColorSpace() { n = 1; }
    void convertPixmap(Pdf_ResourceR dst, const Gf_Pixmap* srcPix, Gf_Pixmap* dstPix) const override;
    void convertColor(Pdf_ResourceR dst, const double* src, double* out) const override;
    void toRGB(const double* src, double* rgb) const override;
    void fromRGB(const double* rgb, double* out) const override;
};

class Pdf_DeviceRgbColorSpace : public Pdf_DeviceColorSpace {
public:
    Pdf_DeviceRgbColorSpace() { n = 3; }
    void convertPixmap(Pdf_ResourceR dst, const Gf_Pixmap* srcPix, Gf_Pixmap* dstPix) const override;
    void convertColor(Pdf_ResourceR dst, const double* src, double* out) const override;
    void toRGB(const double* src, double* rgb) const override;
    void fromRGB(const double* rgb, double* out) const override;
};

class Pdf_DeviceCmykColorSpace : public Pdf_DeviceColorSpace {
public:
    Pdf_DeviceCmykColorSpace() { n = 4; }
    void convertPixmap(Pdf_ResourceR dst, const Gf_Pixmap* srcPix, Gf_Pixmap* dstPix) const override;
    void convertColor(Pdf_ResourceR dst, const double* src, double* out) const override;
    void toRGB(const double* src, double* rgb) const override;
    void fromRGB(const double* rgb, double* out) const override;
};

class Pdf_LabColorSpace : public Pdf_ColorSpace {
public:
    // The shared instance (which stands for the Pattern space) has a white point of (1, 1, 1)
    // and the ranges -100..100; a space loaded from [/Lab dict] takes the dictionary's.
    Pdf_LabColorSpace();
    // Reads WhitePoint and Range from the array's dictionary; what is missing or unusable keeps
    // the defaults (the D50 white, -100..100).
    Gf_Error* Load(Pdf_File* file, Gf_ObjectR array);
    void convertPixmap(Pdf_ResourceR dst, const Gf_Pixmap* srcPix, Gf_Pixmap* dstPix) const override;
    // Components are L*, a* and b* each mapped onto 0..1 over its range (L* over 0..100), so
    // that samples and Decode defaults of images and shadings fit them as any other space's.
    void toRGB(const double* src, double* rgb) const override;
    void fromRGB(const double* rgb, double* out) const override;

    // L*, a* or b* (k = 0, 1, 2) as the component value, and back.
    double toComponent(int k, double v) const;
    double fromComponent(int k, double c) const;

    double whitePoint[3];
    double unused[3];
    double range[4];  // amin, amax, bmin, bmax

private:
    // XYZ under the white point to linear sRGB (the white adapted to D65), and back.
    void setWhitePoint(double x, double y, double z);
    double toLinear_[9];
    double fromLinear_[9];
};

class Pdf_ICCBasedColorSpace : public Pdf_ColorSpace {
public:
    ~Pdf_ICCBasedColorSpace() override;
    Gf_Error* Load(Pdf_File* file, Gf_ObjectR ref);
    void convertPixmap(Pdf_ResourceR dst, const Gf_Pixmap* srcPix, Gf_Pixmap* dstPix) const override;
    void convertColor(Pdf_ResourceR dst, const double* src, double* out) const override;
    void toRGB(const double* src, double* rgb) const override;
    void fromRGB(const double* rgb, double* out) const override;

    Pdf_ResourceR alternate;
    Gf_Buffer* profile = nullptr;
};

class Pdf_SeperationColorSpace : public Pdf_ColorSpace {
public:
    Gf_Error* Load(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR array);
    void convertPixmap(Pdf_ResourceR dst, const Gf_Pixmap* srcPix, Gf_Pixmap* dstPix) const override;
    void convertColor(Pdf_ResourceR dst, const double* src, double* out) const override;
    void toRGB(const double* src, double* rgb) const override;
    void fromRGB(const double* rgb, double* out) const override;

    Pdf_ResourceR alternate;
    Pdf_ResourceR tintTransform;

protected:
    // Both families load the same way; only the function name of their errors differs.
    Gf_Error* loadCommon(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR array, const char* who);
    // Runs the tint transform into out (the alternate's components); false when it failed,
    // after a warning.
    bool tint(const double* src, double* out) const;
};

class Pdf_DeviceNColorSpace : public Pdf_SeperationColorSpace {
public:
    Gf_Error* Load(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR array);
};

class Pdf_IndexedColorSpace : public Pdf_ColorSpace {
public:
    ~Pdf_IndexedColorSpace() override;
    Gf_Error* Load(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR array);
    void toRGB(const double* src, double* rgb) const override;
    void fromRGB(const double* rgb, double* out) const override;
    Pdf_ResourceR getBase() const { return base; }

    Pdf_ResourceR base;
    int32_t hival = 0;
    // n bytes: entry i is the base's n bytes from i x (the base's n).
    unsigned char* lookup = nullptr;
};

// CMYK to RGB by multilinear interpolation between the colours of the unit cube's corners.
void pdf_CmykToRgb(double c, double m, double y, double k, double rgb[3]);

// One row band of a CMYK-to-RGB pixmap conversion.
struct Pdf_CmykToRgbJob {
    const unsigned char* src;
    unsigned char* dst;
    long pixels;
};
// Cuts the conversion into bands (4 from a height of 128 rows, else 1) and returns their count.
int pdf_SplitCmykToRgbJobs(const Gf_Pixmap* src, Gf_Pixmap* dst, Pdf_CmykToRgbJob jobs[4]);

// The device fast paths on bytes (pixels alpha first).
void gf_GrayToRgbPixmap(const Gf_Pixmap* src, Gf_Pixmap* dst);
void gf_GrayToCmykPixmap(const Gf_Pixmap* src, Gf_Pixmap* dst);
void gf_RgbToGrayPixmap(const Gf_Pixmap* src, Gf_Pixmap* dst);
void gf_RgbToCmykPixmap(const Gf_Pixmap* src, Gf_Pixmap* dst);
void gf_CmykToGrayPixmap(const Gf_Pixmap* src, Gf_Pixmap* dst);
void gf_CmykToRgbPixmap(const Gf_Pixmap* src, Gf_Pixmap* dst);
