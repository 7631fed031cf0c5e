/*
 * Reads a JPEG file's headers for its size, components, JFIF density and Adobe segment, and stamps
 * an image on a page. pdf_ReadJpegInfo walks the marker segments up to the first scan, and can
 * then read on looking for the end-of-image marker. Pdf_Watermark::apply registers an opacity
 * state, the image and a "Watermark" optional-content group with the page. It then finds the stamp
 * centre with computePlacement in the page as displayed and appends content that maps the unit
 * image square onto the stamp. Numbers reach the content in a fixed six-decimal form that the
 * locale cannot change.
 */
#include "document/watermark.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/geometry.h"
#include "document/page.h"
#include "resources/extgstate.h"
#include "resources/properties.h"

namespace {

// A number as printf's "%f" writes it (six decimals), whatever the process locale.
void appendFixed(std::string& out, double v) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    // 400 bytes hold any finite double in fixed form (up to 309 integer digits plus sign, point
    // and six decimals); if to_chars still fails, nothing is appended.
    out.append(buf, r.ec == std::errc() ? r.ptr : buf);
}

// A multiple of 90 in 0..270; other values are not valid page rotations and draw as 0.
int normalRotation(int r) {
    // C++ % keeps the sign of r, so -90 gives -90 and then 270; 450 gives 90; 45 is no multiple of
    // 90 and gives 0.
    r %= 360;
    if (r < 0) r += 360;
    return r % 90 == 0 ? r : 0;
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

// After the first scan's header: entropy-coded data never holds 0xFF followed by 0xD9 (a data
// 0xFF is followed by 0x00 or a restart marker), so finding that pair means the image ends.
bool endMarkerFollows(std::FILE* f) {
    int previous = 0;
    for (int c; (c = std::fgetc(f)) != EOF; previous = c)
        if (previous == 0xFF && c == 0xD9) return true;
    return false;
}

}  // namespace

bool pdf_ReadJpegInfo(const char* path, Pdf_JpegInfo* out, bool checkComplete) {
    *out = Pdf_JpegInfo();
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) return false;
    std::FILE* f = file.get();
    auto byte = [f]() { return std::fgetc(f); };
    auto word = [&]() {
        const int hi = byte(), lo = byte();
        return hi == EOF || lo == EOF ? -1 : (hi << 8) | lo;
    };
    // A JPEG file must open with the SOI marker FF D8.
    if (byte() != 0xFF || byte() != 0xD8) return false;
    bool frame = false;
    for (;;) {
        int c = byte();
        if (c != 0xFF) return frame;  // the end of the file, or bytes where a marker belongs
        while (c == 0xFF) c = byte();  // fill bytes
        if (c == EOF) return frame;
        if (c == 0xD8 || c == 0x01 || (c >= 0xD0 && c <= 0xD7)) continue;  // no length follows
        if (c == 0xD9) return frame;
        // SOS ends the header walk; the result is whether a frame header came before the first
        // scan.
        if (c == 0xDA) {
            if (frame && checkComplete) out->complete = endMarkerFollows(f);
            return frame;
        }
        const long length = word();
        // The length counts its own two bytes, so anything below 2 is malformed; word() gives -1
        // at end of file, which also stops here.
        if (length < 2) return frame;
        long rest = length - 2;
        // SOF markers are C0 to CF except DHT (C4), JPG (C8) and DAC (CC).
        const bool sof = c >= 0xC0 && c <= 0xCF && c != 0xC4 && c != 0xC8 && c != 0xCC;
        unsigned char head[14] = {};
        // An SOF needs precision, height, width and component count (6 bytes); APP0 and APP14 need
        // 12 to reach the JFIF densities or the Adobe tag. got is capped by the segment so a short
        // segment never reads into the next.
        const long want = sof ? 6 : (c == 0xE0 || c == 0xEE) ? 12 : 0;
        const long got = want < rest ? want : rest;
        if (got > 0 && std::fread(head, 1, static_cast<size_t>(got), f) != static_cast<size_t>(got)) return frame;
        rest -= got;
        // Only the first frame header counts: bytes 08 01 E0 02 80 03 give height 0x01E0 = 480,
        // width 0x0280 = 640 and 3 components.
        if (sof && !frame && got == 6) {
            out->height = (head[1] << 8) | head[2];
            out->width = (head[3] << 8) | head[4];
            out->components = head[5];
            // A zero height (given later by a DNL segment) cannot be stamped or placed.
            if (out->width <= 0 || out->height <= 0) return false;
            frame = true;
        } else if (c == 0xE0 && got >= 12 && std::memcmp(head, "JFIF\0", 5) == 0) {
            out->densityUnit = head[7];
            out->xDensity = (head[8] << 8) | head[9];
            out->yDensity = (head[10] << 8) | head[11];
        } else if (c == 0xEE && got >= 5 && std::memcmp(head, "Adobe", 5) == 0) {
            out->adobe = true;
        }
        // Skips whatever the segment holds beyond the bytes read into head.
        if (rest > 0 && std::fseek(f, rest, SEEK_CUR) != 0) return frame;
    }
}

void Pdf_Watermark::computePlacement(int type, double* outX, double x, double* outY, double y, double pageW,
                                     double pageH, double stampW, double stampH, double* outAngle) {
    // For a 612 x 792 page, a 100 x 50 stamp and margins x = 20, y = 30: left 70, right 542,
    // bottom 55, top 737, mid 306 and 396.
    const double left = x + stampW / 2, right = pageW - x - stampW / 2, midX = pageW / 2;
    const double bottom = y + stampH / 2, top = pageH - y - stampH / 2, midY = pageH / 2;
    switch (type) {
        case 0:
        case 7: *outX = left, *outY = bottom; break;
        case 1: *outX = midX, *outY = midY; break;
        case 2: *outX = left, *outY = top; break;
        case 3: *outX = midX, *outY = top; break;
        case 4: *outX = right, *outY = top; break;
        case 5: *outX = left, *outY = midY; break;
        case 6: *outX = right, *outY = midY; break;
        case 8: *outX = midX, *outY = bottom; break;
        case 9: *outX = right, *outY = bottom; break;
        // Diagonal is the only case that writes outAngle: the angle of the page's diagonal from
        // the page's height over its width.
        case 10:
            *outX = midX, *outY = midY;
            *outAngle = std::atan(pageH / pageW) * 180 / 3.14;
            break;
        // Any other type takes (x, y) as the centre itself.
        default: *outX = x, *outY = y; break;
    }
}

Gf_Error* Pdf_Watermark::apply(Gf_ObjectR image, double stampW, double stampH, double angle, double opacity, int type,
                               double x, double y, int view, int print) {
    const char* fn = "Pdf_Watermark::apply";
    if (!page || !page->file || !page->pageDict.isType(GF_DICT))
        return gf_SetError(fn, __FILE__, __LINE__, "Syntax Error: no page to stamp");
    // These numbers are written into the content as they are.
    for (double v : {stampW, stampH, opacity, x, y})
        if (!std::isfinite(v)) return gf_SetError(fn, __FILE__, __LINE__, "RangeCheck: stamp value is not a number");

    char gsName[16], imageName[16], ocName[16];
    {
        auto* gs = new Pdf_ExtGState();
        Pdf_ResourceR params(gs);
        gs->fillAlpha = gs->strokeAlpha = opacity;
        gs->has[Pdf_ExtGState::HasFillAlpha] = gs->has[Pdf_ExtGState::HasStrokeAlpha] = 1;
        // Both alphas are flagged in has so the state writes them; setOpacity fills gsName with
        // the name the content uses.
        if (Gf_Error* e = page->setOpacity(params, gsName)) return e;
    }
    if (Gf_Error* e = page->addXObject(image, imageName)) return e;

    // A /Rotate of -90 becomes 270; an invalid value such as 45 is drawn as 0.
    const int rotate = normalRotation(page->getRotate());
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Without a box there is nowhere to put the stamp.
    if (Gf_Error* e = page->getPageBBox(&x0, &y0, &x1, &y1)) return e;
    double pageW = std::fabs(x1 - x0), pageH = std::fabs(y1 - y0);
    // Under a quarter turn the displayed width is the box's height, so placement is reckoned in
    // the page as seen.
    if (rotate == 90 || rotate == 270) std::swap(pageW, pageH);

    double cx = 0, cy = 0;
    // For BottomLeft, (x, y) is the centre: passing x - stampW/2 makes left = x - stampW/2 +
    // stampW/2 = x.
    if (type == 0)
        computePlacement(type, &cx, x - stampW / 2, &cy, y - stampH / 2, pageW, pageH, stampW, stampH, &angle);
    else
        computePlacement(type, &cx, x, &cy, y, pageW, pageH, stampW, stampH, &angle);

    {
        auto* props = new Pdf_Properties();
        Pdf_ResourceR params(props);
        // Any nonzero view or print becomes 1.
        props->view = static_cast<unsigned char>(view ? 1 : 0);
        props->print = static_cast<unsigned char>(print ? 1 : 0);
        std::strcpy(props->groupName, "Watermark");
        Gf_ObjectR ocg;
        if (Gf_Error* e = pdf_AddOCG(page->file, params, &ocg)) return e;
        if (Gf_Error* e = page->addOCProperties(ocg, ocName)) return e;
    }

    // m turns the content by the page's rotation; tx and ty are the stamp's lower-left corner
    // after that turn, so that with no rotation and x0 = 0, cx = 306, stampW = 100 gives tx = 256.
    Gf_Matrix m;
    m.rotate(rotate);
    double tx = 0, ty = 0;
    switch (rotate) {
        case 90: tx = y0 + cx - stampW / 2, ty = cy - x1 - stampH / 2; break;
        case 180: tx = cx - x1 - stampW / 2, ty = cy - y1 - stampH / 2; break;
        case 270: tx = cx - y1 - stampW / 2, ty = x0 + cy - stampH / 2; break;
        default: tx = x0 + cx - stampW / 2, ty = y0 + cy - stampH / 2; break;
    }

    // The first two cm operators rotate and then translate; the third scales the image's unit
    // square to stampW x stampH. q and Q keep the matrix and the opacity from reaching content
    // added later, and BDC and EMC bind the drawing to the group.
    std::string text = "/OC /";
    text += ocName;
    text += " BDC q\n ";
    for (double v : {m.a, m.b, m.c, m.d, m.e, m.f}) appendFixed(text, v), text += ' ';
    text += "cm 1 0 0 1 ";
    appendFixed(text, tx), text += ' ';
    appendFixed(text, ty);
    text += " cm ";
    appendFixed(text, stampW);
    text += " 0 0 ";
    appendFixed(text, stampH);
    text += " 0 0 cm \n /";
    text += gsName;
    text += " gs\n /";
    text += imageName;
    text += " Do \n Q EMC\n";
    return page->addContent(text.data(), static_cast<int>(text.size()));
}
