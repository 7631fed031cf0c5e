#include "content/fontmetrics.h"

#include "resources/font.h"

bool gf_FontIsVertical(const Pdf_ResourceR& font) {
    auto* f = font.cast<Pdf_Font>();
    return f && f->wMode == 1;
}

int gf_FontHMetric(const Pdf_ResourceR& font, int cid) {
    auto* f = font.cast<Pdf_Font>();
    return f ? f->getHMetric(cid) : 0;
}

Gf_VMetric gf_FontVMetric(const Pdf_ResourceR& font, int cid) {
    if (auto* f = font.cast<Pdf_Font>()) {
        const Pdf_VMetric v = f->getVMetric(cid);
        return Gf_VMetric{v.x, v.y, v.w};
    }
    return Gf_VMetric{0, 880, -1000};
}

Gf_Rect gf_FontBBox(const Pdf_ResourceR& font) {
    Gf_Rect r(0, 0, 1000, 1000, 0);
    if (auto* f = font.cast<Pdf_Font>()) f->getDescriptor(&r);
    return r;
}

bool gf_FontSyntheticBold(const Pdf_ResourceR& font) {
    auto* f = font.cast<Pdf_Font>();
    return f && f->syntheticBold;
}
