// Colour conversions: single colours through doubles, and pixmaps either through the byte fast
// paths between the shared device spaces or pixel by pixel through doubles.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/jobs.h"
#include "render/pixmap.h"
#include "resources/colorspace.h"
#include "resources/function.h"

namespace {

constexpr int kMax = Pdf_ColorSpace::kMaxComponents;

const Pdf_ColorSpace* space(const Pdf_ResourceR& r) { return r.cast<Pdf_ColorSpace>(); }

// The integer part of v x 255 + 0.5, with v first clamped to 0..1: a tint transform or a
// direct path may hand out values past the range, and a colour past white is white, not the
// low bits of a larger number. A value that is not a number becomes 0.
unsigned char toByte(double v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<unsigned char>(static_cast<int>(v * 255.0 + 0.5));
}

double clamp01(double v) { return v > 1 ? 1 : v >= 0 ? v : 0; }

size_t pixelCount(const Gf_Pixmap* p) {
    return p->width > 0 && p->height > 0 ? static_cast<size_t>(p->width) * static_cast<size_t>(p->height) : 0;
}

// Both pixmaps usable, with the component counts a byte path expects.
bool shapes(const Gf_Pixmap* src, int srcN, const Gf_Pixmap* dst, int dstN) {
    return src && dst && src->samples && dst->samples && src->n == srcN && dst->n == dstN &&
           pixelCount(src) == pixelCount(dst);
}

void blackGeneration(const double* rgb, double* cmyk) {
    double c = 1 - rgb[0], m = 1 - rgb[1], y = 1 - rgb[2];
    double k = std::min(c, std::min(m, y));
    cmyk[0] = c - k;
    cmyk[1] = m - k;
    cmyk[2] = y - k;
    cmyk[3] = k;
}

// RGB of the corners of the CMYK unit cube, indexed by C x 8 + M x 4 + Y x 2 + K.
const double kCorner[16][3] = {
    {1, 1, 1},                {0.1373, 0.1216, 0.1255}, {1, 0.9490, 0},           {0.1098, 0.1020, 0},
    {0.9255, 0, 0.5490},      {0.1412, 0, 0},           {0.9294, 0.1098, 0.1412}, {0.1333, 0, 0},
    {0, 0.6784, 0.9373},      {0, 0.0588, 0.1412},      {0, 0.6510, 0.3137},      {0, 0.0745, 0},
    {0.1804, 0.1922, 0.5725}, {0, 0, 0.0078},           {0.2118, 0.2119, 0.2235}, {0, 0, 0},
};

int cmykToRgbJob(void* record) {
    auto* job = static_cast<Pdf_CmykToRgbJob*>(record);
    const unsigned char* s = job->src;
    unsigned char* d = job->dst;
    // Images repeat colours along their rows: the interpolation runs once per run of equal inks.
    unsigned char last[4] = {0, 0, 0, 0};
    unsigned char out[3] = {255, 255, 255};
    for (long i = 0; i < job->pixels; ++i, s += 5, d += 4) {
        if (i == 0 || std::memcmp(last, s + 1, 4) != 0) {
            double rgb[3];
            pdf_CmykToRgb(s[1] / 255.0, s[2] / 255.0, s[3] / 255.0, s[4] / 255.0, rgb);
            for (int c = 0; c < 3; ++c) out[c] = static_cast<unsigned char>(static_cast<int>(rgb[c] * 255.0));
            std::memcpy(last, s + 1, 4);
        }
        d[0] = s[0];
        d[1] = out[0];
        d[2] = out[1];
        d[3] = out[2];
    }
    return 0;
}

}  // namespace

void pdf_CmykToRgb(double c, double m, double y, double k, double rgb[3]) {
    double ink[4] = {c, m, y, k};
    double r = 0, g = 0, b = 0;
    for (int corner = 0; corner < 16; ++corner) {
        double w = 1;
        for (int i = 0; i < 4; ++i) w *= (corner >> (3 - i)) & 1 ? ink[i] : 1 - ink[i];
        r += w * kCorner[corner][0];
        g += w * kCorner[corner][1];
        b += w * kCorner[corner][2];
    }
    rgb[0] = clamp01(r);
    rgb[1] = clamp01(g);
    rgb[2] = clamp01(b);
}

// ---- base operations ------------------------------------------------------------------------------

void Pdf_ColorSpace::convertColor(Pdf_ResourceR dst, const double* src, double* out) const {
    const Pdf_ColorSpace* d = space(dst);
    if (!d) return;
    if (d == this) {
        std::copy(src, src + components(), out);
        return;
    }
    double rgb[3] = {0, 0, 0};
    toRGB(src, rgb);
    d->fromRGB(rgb, out);
    for (int i = 0; i < d->components(); ++i) out[i] = std::min(1.0, std::max(0.0, out[i]));
}

void Pdf_ColorSpace::convertColorToBytes(Pdf_ResourceR dst, const double* src, unsigned char* bytes) const {
    const Pdf_ColorSpace* d = space(dst);
    if (!d) return;
    double values[kMax] = {};
    convertColor(dst, src, values);
    for (int i = 0; i < d->components(); ++i) bytes[i] = toByte(values[i]);
}

void Pdf_ColorSpace::convertPixmap(Pdf_ResourceR dst, const Gf_Pixmap* srcPix, Gf_Pixmap* dstPix) const {
    convertPixmapGeneric(dst, srcPix, dstPix);
}

// One-component pixmaps hold the value alone; wider ones alpha first and then components. The
// layouts are read from the pixmaps themselves, so that no pixel is read or written past its
// end whatever the spaces' component counts are.
void Pdf_ColorSpace::convertPixmapGeneric(Pdf_ResourceR dst, const Gf_Pixmap* srcPix, Gf_Pixmap* dstPix) const {
    if (!space(dst) || !srcPix || !dstPix || !srcPix->samples || !dstPix->samples || srcPix->n < 1 || dstPix->n < 1)
        return;
    size_t count = std::min(pixelCount(srcPix), pixelCount(dstPix));
    int sn = srcPix->n, dn = dstPix->n;
    int inComps = sn == 1 ? 1 : std::min(sn - 1, kMax);
    int outComps = dn == 1 ? 1 : std::min(dn - 1, kMax);
    const unsigned char* s = srcPix->samples;
    unsigned char* d = dstPix->samples;
    double in[kMax] = {};
    double out[kMax];
    for (size_t p = 0; p < count; ++p, s += sn, d += dn) {
        const unsigned char* comps = sn == 1 ? s : s + 1;
        for (int i = 0; i < inComps; ++i) in[i] = comps[i] / 255.0;
        std::fill(out, out + kMax, 0.0);
        convertColor(dst, in, out);
        if (dn == 1) {
            d[0] = toByte(out[0]);
        } else {
            d[0] = sn == 1 ? 255 : s[0];
            for (int i = 0; i < outComps; ++i) d[1 + i] = toByte(out[i]);
        }
    }
}

// ---- byte fast paths ----------------------------------------------------------------------------

void gf_GrayToRgbPixmap(const Gf_Pixmap* src, Gf_Pixmap* dst) {
    const unsigned char* s = src->samples;
    unsigned char* d = dst->samples;
    for (size_t i = pixelCount(src); i > 0; --i, s += 2, d += 4) {
        d[0] = s[0];
        d[1] = d[2] = d[3] = s[1];
    }
}

void gf_GrayToCmykPixmap(const Gf_Pixmap* src, Gf_Pixmap* dst) {
    const unsigned char* s = src->samples;
    unsigned char* d = dst->samples;
    for (size_t i = pixelCount(src); i > 0; --i, s += 2, d += 5) {
        d[0] = s[0];
        d[1] = d[2] = d[3] = 0;
        d[4] = static_cast<unsigned char>(255 - s[1]);
    }
}

void gf_RgbToGrayPixmap(const Gf_Pixmap* src, Gf_Pixmap* dst) {
    const unsigned char* s = src->samples;
    unsigned char* d = dst->samples;
    for (size_t i = pixelCount(src); i > 0; --i, s += 4, d += 2) {
        d[0] = s[0];
        d[1] = static_cast<unsigned char>((77 * s[1] + 150 * s[2] + 28 * s[3] + 255) >> 8);
    }
}

void gf_RgbToCmykPixmap(const Gf_Pixmap* src, Gf_Pixmap* dst) {
    const unsigned char* s = src->samples;
    unsigned char* d = dst->samples;
    for (size_t i = pixelCount(src); i > 0; --i, s += 4, d += 5) {
        int c = 255 - s[1], m = 255 - s[2], y = 255 - s[3];
        int k = std::min(c, std::min(m, y));
        d[0] = s[0];
        d[1] = static_cast<unsigned char>(c - k);
        d[2] = static_cast<unsigned char>(m - k);
        d[3] = static_cast<unsigned char>(y - k);
        d[4] = static_cast<unsigned char>(k);
    }
}

void gf_CmykToGrayPixmap(const Gf_Pixmap* src, Gf_Pixmap* dst) {
    const unsigned char* s = src->samples;
    unsigned char* d = dst->samples;
    for (size_t i = pixelCount(src); i > 0; --i, s += 5, d += 2) {
        int sum = ((78 * s[1]) >> 8) + ((151 * s[2]) >> 8) + ((29 * s[3]) >> 8) + s[4];
        d[0] = s[0];
        d[1] = static_cast<unsigned char>(sum < 255 ? 255 - sum : 0);
    }
}

int pdf_SplitCmykToRgbJobs(const Gf_Pixmap* src, Gf_Pixmap* dst, Pdf_CmykToRgbJob jobs[4]) {
    int bands = src->height >= 128 ? 4 : 1;
    int rows = src->height / bands;
    size_t width = src->width > 0 ? static_cast<size_t>(src->width) : 0;
    size_t total = pixelCount(src);
    size_t first = 0;
    for (int i = 0; i < bands; ++i) {
        size_t pixels = i < bands - 1 ? static_cast<size_t>(rows) * width : total - first;
        jobs[i].src = src->samples + first * 5;
        jobs[i].dst = dst->samples + first * 4;
        jobs[i].pixels = static_cast<long>(pixels);
        first += pixels;
    }
    return bands;
}

void gf_CmykToRgbPixmap(const Gf_Pixmap* src, Gf_Pixmap* dst) {
    Pdf_CmykToRgbJob jobs[4];
    int bands = pdf_SplitCmykToRgbJobs(src, dst, jobs);
    gf_RunJobs(cmykToRgbJob, jobs, sizeof jobs[0], bands);
}

// ---- DeviceGray --------------------------------------------------------------------------------

void Pdf_DeviceGrayColorSpace::convertColor(Pdf_ResourceR dst, const double* src, double* out) const {
    if (dst == gDeviceRGB) {
        out[0] = out[1] = out[2] = src[0];
    } else if (dst == gDeviceCMYK) {
        out[0] = out[1] = out[2] = 0;
        out[3] = 1 - src[0];
    } else {
        Pdf_ColorSpace::convertColor(dst, src, out);
    }
}

void Pdf_DeviceGrayColorSpace::toRGB(const double* src, double* rgb) const { rgb[0] = rgb[1] = rgb[2] = src[0]; }

void Pdf_DeviceGrayColorSpace::fromRGB(const double* rgb, double* out) const {
    out[0] = 0.30 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2];
}

void Pdf_DeviceGrayColorSpace::convertPixmap(Pdf_ResourceR dst, const Gf_Pixmap* srcPix, Gf_Pixmap* dstPix) const {
    if (dst == gDeviceRGB && shapes(srcPix, 2, dstPix, 4)) gf_GrayToRgbPixmap(srcPix, dstPix);
    else if (dst == gDeviceCMYK && shapes(srcPix, 2, dstPix, 5)) gf_GrayToCmykPixmap(srcPix, dstPix);
    else convertPixmapGeneric(dst, srcPix, dstPix);
}

// ---- DeviceRGB ---------------------------------------------------------------------------------

void Pdf_DeviceRgbColorSpace::convertColor(Pdf_ResourceR dst, const double* src, double* out) const {
    if (dst == gDeviceGray) out[0] = 0.30 * src[0] + 0.59 * src[1] + 0.11 * src[2];
    else if (dst == gDeviceCMYK) blackGeneration(src, out);
    else Pdf_ColorSpace::convertColor(dst, src, out);
}

void Pdf_DeviceRgbColorSpace::toRGB(const double* src, double* rgb) const { std::copy(src, src + 3, rgb); }

void Pdf_DeviceRgbColorSpace::fromRGB(const double* rgb, double* out) const { std::copy(rgb, rgb + 3, out); }

void Pdf_DeviceRgbColorSpace::convertPixmap(Pdf_ResourceR dst, const Gf_Pixmap* srcPix, Gf_Pixmap* dstPix) const {
    if (dst == gDeviceGray && shapes(srcPix, 4, dstPix, 2)) {
        gf_RgbToGrayPixmap(srcPix, dstPix);
    } else if (dst == gDeviceCMYK && shapes(srcPix, 4, dstPix, 5)) {
        gf_RgbToCmykPixmap(srcPix, dstPix);
    } else if (dst.get() == this && srcPix && dstPix && srcPix->samples && dstPix->samples &&
               srcPix->n == dstPix->n && pixelCount(srcPix) == pixelCount(dstPix)) {
        // A space older than the current shared one is not this destination: it takes the
        // per-pixel path, with the same result.
        std::memcpy(dstPix->samples, srcPix->samples, srcPix->size());
    } else {
        convertPixmapGeneric(dst, srcPix, dstPix);
    }
}

// ---- DeviceCMYK --------------------------------------------------------------------------------

void Pdf_DeviceCmykColorSpace::convertColor(Pdf_ResourceR dst, const double* src, double* out) const {
    if (dst == gDeviceGray) out[0] = 1 - std::min(1.0, 0.30 * src[0] + 0.59 * src[1] + 0.11 * src[2] + src[3]);
    else if (dst == gDeviceRGB) pdf_CmykToRgb(src[0], src[1], src[2], src[3], out);
    else Pdf_ColorSpace::convertColor(dst, src, out);
}

void Pdf_DeviceCmykColorSpace::toRGB(const double* src, double* rgb) const {
    pdf_CmykToRgb(src[0], src[1], src[2], src[3], rgb);
}

// Nothing converts into CMYK through RGB in practice; black generation is the natural inverse
// of the direct RGB path.
void Pdf_DeviceCmykColorSpace::fromRGB(const double* rgb, double* out) const { blackGeneration(rgb, out); }

void Pdf_DeviceCmykColorSpace::convertPixmap(Pdf_ResourceR dst, const Gf_Pixmap* srcPix, Gf_Pixmap* dstPix) const {
    if (dst == gDeviceGray && shapes(srcPix, 5, dstPix, 2)) gf_CmykToGrayPixmap(srcPix, dstPix);
    else if (dst == gDeviceRGB && shapes(srcPix, 5, dstPix, 4)) gf_CmykToRgbPixmap(srcPix, dstPix);
    else convertPixmapGeneric(dst, srcPix, dstPix);
}

// ---- Lab ---------------------------------------------------------------------------------------

namespace {

// XYZ (D65) to linear sRGB, and the Bradford cone responses used to bring a white point to D65.
const double kXyzToSrgb[9] = {3.2404542, -1.5371385, -0.4985314, -0.9692660, 1.8760108,
                              0.0415560, 0.0556434,  -0.2040259, 1.0572252};
const double kBradford[9] = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
const double kD65[3] = {0.95047, 1.0, 1.08883};

void multiply3(const double* a, const double* b, double* out) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
}

void apply3(const double* m, const double* v, double* out) {
    for (int r = 0; r < 3; ++r) out[r] = m[3 * r] * v[0] + m[3 * r + 1] * v[1] + m[3 * r + 2] * v[2];
}

// The inverse of a 3 x 3 matrix; false when it has none.
bool invert3(const double* m, double* out) {
    const double c0 = m[4] * m[8] - m[5] * m[7], c1 = m[5] * m[6] - m[3] * m[8], c2 = m[3] * m[7] - m[4] * m[6];
    const double det = m[0] * c0 + m[1] * c1 + m[2] * c2;
    if (!(std::fabs(det) > 1e-12)) return false;
    const double k = 1 / det;
    out[0] = c0 * k;
    out[1] = (m[2] * m[7] - m[1] * m[8]) * k;
    out[2] = (m[1] * m[5] - m[2] * m[4]) * k;
    out[3] = c1 * k;
    out[4] = (m[0] * m[8] - m[2] * m[6]) * k;
    out[5] = (m[2] * m[3] - m[0] * m[5]) * k;
    out[6] = c2 * k;
    out[7] = (m[1] * m[6] - m[0] * m[7]) * k;
    out[8] = (m[0] * m[4] - m[1] * m[3]) * k;
    return true;
}

double srgbEncode(double v) {
    v = clamp01(v);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

double srgbDecode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// sRGB bytes of linear values in 0..1, by steps of 1/4096 (within a byte of the curve).
constexpr int kEncodeSteps = 4096;
const unsigned char* srgbEncodeTable() {
    static const std::vector<unsigned char> table = [] {
        std::vector<unsigned char> t(kEncodeSteps + 1);
        for (int i = 0; i <= kEncodeSteps; ++i) t[static_cast<size_t>(i)] = toByte(srgbEncode(double(i) / kEncodeSteps));
        return t;
    }();
    return table.data();
}

}  // namespace

Pdf_LabColorSpace::Pdf_LabColorSpace() : whitePoint{1, 1, 1}, unused{0, 0, 0}, range{-100, 100, -100, 100} {
    n = 3;
    setWhitePoint(1, 1, 1);
}

void Pdf_LabColorSpace::setWhitePoint(double x, double y, double z) {
    whitePoint[0] = x;
    whitePoint[1] = y;
    whitePoint[2] = z;
    // Bradford: the cone responses of the white point scaled to those of D65.
    double src[3], dst[3], scale[9] = {}, inverse[9], adapt[9], tmp[9];
    apply3(kBradford, whitePoint, src);
    apply3(kBradford, kD65, dst);
    for (int i = 0; i < 3; ++i) scale[4 * i] = src[i] != 0 ? dst[i] / src[i] : 1;
    invert3(kBradford, inverse);
    multiply3(scale, kBradford, tmp);
    multiply3(inverse, tmp, adapt);
    multiply3(kXyzToSrgb, adapt, toLinear_);
    if (!invert3(toLinear_, fromLinear_)) std::fill(fromLinear_, fromLinear_ + 9, 0.0);
}

double Pdf_LabColorSpace::toComponent(int k, double v) const {
    if (k == 0) return v / 100;
    const double lo = range[2 * (k - 1)], hi = range[2 * (k - 1) + 1];
    return hi > lo ? (v - lo) / (hi - lo) : 0;
}

double Pdf_LabColorSpace::fromComponent(int k, double c) const {
    if (k == 0) return 100 * c;
    const double lo = range[2 * (k - 1)], hi = range[2 * (k - 1) + 1];
    return hi > lo ? lo + c * (hi - lo) : lo;
}

namespace {

// Linear sRGB of Lab components: L*a*b* to XYZ under the white point, then to D65 and sRGB.
void labToLinear(const Pdf_LabColorSpace& lab, const double* toLinear, const double* c, double* linear) {
    const double L = std::max(0.0, std::min(100.0, lab.fromComponent(0, c[0])));
    // a* and b* are held to their ranges; the lower bound wins when a range is empty.
    auto bound = [&](int k) {
        const double lo = lab.range[2 * (k - 1)], hi = lab.range[2 * (k - 1) + 1];
        return hi > lo ? std::max(lo, std::min(hi, lab.fromComponent(k, c[k]))) : lo;
    };
    const double a = bound(1), b = bound(2);
    const double fy = (L + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
    auto g = [](double t) {
        return t >= 0.20689655172413793 ? t * t * t : (t - 0.13793103448275862) * 0.12841854934601665;
    };
    const double xyz[3] = {lab.whitePoint[0] * g(fx), lab.whitePoint[1] * g(fy), lab.whitePoint[2] * g(fz)};
    apply3(toLinear, xyz, linear);
}

}  // namespace

void Pdf_LabColorSpace::toRGB(const double* src, double* rgb) const {
    double linear[3];
    labToLinear(*this, toLinear_, src, linear);
    for (int i = 0; i < 3; ++i) rgb[i] = srgbEncode(linear[i]);
}

void Pdf_LabColorSpace::fromRGB(const double* rgb, double* out) const {
    double linear[3], xyz[3];
    for (int i = 0; i < 3; ++i) linear[i] = srgbDecode(clamp01(rgb[i]));
    apply3(fromLinear_, linear, xyz);
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    const double fx = f(xyz[0] / whitePoint[0]), fy = f(xyz[1] / whitePoint[1]), fz = f(xyz[2] / whitePoint[2]);
    out[0] = toComponent(0, 116 * fy - 16);
    out[1] = toComponent(1, 500 * (fx - fy));
    out[2] = toComponent(2, 200 * (fy - fz));
}

void Pdf_LabColorSpace::convertPixmap(Pdf_ResourceR dst, const Gf_Pixmap* srcPix, Gf_Pixmap* dstPix) const {
    // Pixmaps in the Pattern space (the shared instance) are already alpha plus RGB.
    if (dst == gDeviceRGB && shapes(srcPix, 4, dstPix, 4) && gLab.cast<Pdf_LabColorSpace>() == this) {
        std::memcpy(dstPix->samples, srcPix->samples, srcPix->size());
        return;
    }
    if (!(dst == gDeviceRGB && shapes(srcPix, 4, dstPix, 4))) {
        convertPixmapGeneric(dst, srcPix, dstPix);
        return;
    }
    // Images repeat colours along their rows: the conversion runs once per run of equal samples.
    const unsigned char* encode = srgbEncodeTable();
    const unsigned char* s = srcPix->samples;
    unsigned char* d = dstPix->samples;
    unsigned char last[3] = {}, out[3] = {};
    for (size_t i = 0, count = pixelCount(srcPix); i < count; ++i, s += 4, d += 4) {
        if (i == 0 || std::memcmp(last, s + 1, 3) != 0) {
            const double c[3] = {s[1] / 255.0, s[2] / 255.0, s[3] / 255.0};
            double linear[3];
            labToLinear(*this, toLinear_, c, linear);
            for (int k = 0; k < 3; ++k) out[k] = encode[static_cast<int>(clamp01(linear[k]) * kEncodeSteps + 0.5)];
            std::memcpy(last, s + 1, 3);
        }
        d[0] = s[0];
        // A sample a colour key masked out stays wholly transparent.
        if (s[0] == 0) std::memset(d + 1, 0, 3);
        else std::memcpy(d + 1, out, 3);
    }
}

// ---- ICCBased ----------------------------------------------------------------------------------

void Pdf_ICCBasedColorSpace::convertColor(Pdf_ResourceR dst, const double* src, double* out) const {
    if (dst == gDeviceRGB && space(alternate)) space(alternate)->convertColor(gDeviceRGB, src, out);
    else Pdf_ColorSpace::convertColor(dst, src, out);
}

void Pdf_ICCBasedColorSpace::convertPixmap(Pdf_ResourceR dst, const Gf_Pixmap* srcPix, Gf_Pixmap* dstPix) const {
    if (dst == gDeviceRGB && space(alternate)) space(alternate)->convertPixmap(gDeviceRGB, srcPix, dstPix);
    else convertPixmapGeneric(dst, srcPix, dstPix);
}

void Pdf_ICCBasedColorSpace::toRGB(const double* src, double* rgb) const {
    if (space(alternate)) space(alternate)->toRGB(src, rgb);
    else rgb[0] = rgb[1] = rgb[2] = 0;
}

// Nothing converts into these spaces; zeros keep the callers' rows defined.
void Pdf_ICCBasedColorSpace::fromRGB(const double*, double* out) const { std::fill(out, out + components(), 0.0); }

// ---- Separation and DeviceN ---------------------------------------------------------------------

bool Pdf_SeperationColorSpace::tint(const double* src, double* out) const {
    const auto* f = tintTransform.cast<Pdf_Function>();
    const Pdf_ColorSpace* alt = space(alternate);
    if (!f || !alt) return false;
    double row[kMax] = {};
    if (Gf_Error* e = f->evaluate(src, n, row, alt->components())) {
        gf_Warn("separation: %s", e->message);
        return false;
    }
    std::copy(row, row + alt->components(), out);
    return true;
}

void Pdf_SeperationColorSpace::toRGB(const double* src, double* rgb) const {
    double values[kMax] = {};
    if (!tint(src, values)) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    space(alternate)->toRGB(values, rgb);
}

void Pdf_SeperationColorSpace::fromRGB(const double*, double* out) const { std::fill(out, out + components(), 0.0); }

void Pdf_SeperationColorSpace::convertColor(Pdf_ResourceR dst, const double* src, double* out) const {
    const Pdf_ColorSpace* alt = space(alternate);
    if (dst != gDeviceRGB || !alt) {
        Pdf_ColorSpace::convertColor(dst, src, out);
        return;
    }
    // A failing transform is only warned about: the alternate then converts zeros.
    double values[kMax] = {};
    tint(src, values);
    alt->convertColor(gDeviceRGB, values, out);
}

namespace {

// The alternate bytes a tint transform gives for a pixel's tint bytes. Inputs are bytes, so
// each distinct input is evaluated once: one colorant has at most 256 of them, all kept; several
// go through a cache of the inputs seen last at each slot, which holds the flat areas and the
// few inks of a real separation image. An entry is made exactly as a pixel was made on its own
// (tints v / 255, outputs zeroed, a failing transform leaving them so, each output rounded), so
// the pixels are the same.
class TintBytes {
public:
    TintBytes(const Pdf_Function* f, int n, int altN)
        : f_(f), n_(n), altN_(altN), slots_(n == 1 ? 256 : kCacheSlots),
          entries_(static_cast<size_t>(slots_) * static_cast<size_t>(n + altN)), filled_(static_cast<size_t>(slots_), 0) {}

    const unsigned char* lookup(const unsigned char* tint) {
        size_t slot = tint[0];
        if (n_ > 1) {
            uint32_t h = 2166136261u;
            for (int i = 0; i < n_; ++i) h = (h ^ tint[i]) * 16777619u;
            slot = (h ^ (h >> 15)) & (kCacheSlots - 1);
        }
        unsigned char* key = entries_.data() + slot * static_cast<size_t>(n_ + altN_);
        unsigned char* out = key + n_;
        if (!filled_[slot] || (n_ > 1 && std::memcmp(key, tint, static_cast<size_t>(n_)) != 0)) {
            std::memcpy(key, tint, static_cast<size_t>(n_));
            double in[kMax];
            double values[kMax];
            for (int i = 0; i < n_; ++i) in[i] = tint[i] / 255.0;
            std::fill(values, values + kMax, 0.0);
            f_->evaluate(in, n_, values, altN_);  // a failure leaves the outputs at zero
            for (int i = 0; i < altN_; ++i) out[i] = toByte(values[i]);
            filled_[slot] = 1;
        }
        return out;
    }

private:
    static constexpr size_t kCacheSlots = 4096;
    const Pdf_Function* f_;
    int n_, altN_;
    size_t slots_;
    std::vector<unsigned char> entries_;  // per slot: the n tint bytes, then the altN outputs
    std::vector<unsigned char> filled_;
};

}  // namespace

void Pdf_SeperationColorSpace::convertPixmap(Pdf_ResourceR dst, const Gf_Pixmap* srcPix, Gf_Pixmap* dstPix) const {
    const Pdf_ColorSpace* alt = space(alternate);
    const auto* f = tintTransform.cast<Pdf_Function>();
    if (dst != gDeviceRGB || !alt || !f || !srcPix || !dstPix || !srcPix->samples || srcPix->n != n + 1 || n < 1 ||
        n > kMax) {
        convertPixmapGeneric(dst, srcPix, dstPix);
        return;
    }
    int altN = alt->components();
    int stride = altN + 1;
    size_t count = pixelCount(srcPix);
    std::vector<unsigned char> buffer(count * static_cast<size_t>(stride));
    const unsigned char* s = srcPix->samples;
    unsigned char* d = buffer.data();
    TintBytes tint(f, n, altN);
    for (size_t p = 0; p < count; ++p, s += srcPix->n, d += stride) {
        d[0] = s[0];
        std::memcpy(d + 1, tint.lookup(s + 1), static_cast<size_t>(altN));
    }
    Gf_Pixmap temporary(buffer.data(), srcPix->x, srcPix->y, srcPix->width, srcPix->height, stride);
    alt->convertPixmap(gDeviceRGB, &temporary, dstPix);
}

// ---- Indexed -----------------------------------------------------------------------------------

// Indexed colours are looked up in the table by their users; these are never reached.
void Pdf_IndexedColorSpace::toRGB(const double*, double* rgb) const { rgb[0] = rgb[1] = rgb[2] = 0; }

void Pdf_IndexedColorSpace::fromRGB(const double*, double* out) const { std::fill(out, out + components(), 0.0); }
