// What text geometry asks of a string's font: writing mode, widths, vertical metrics and box,
// in thousandths of text space. A string without a font (or a font that cannot answer) is
// horizontal with zero widths and the default box.
#pragma once

#include "base/geometry.h"
#include "resources/resource.h"

// A vertical metric: the position vector (x, y) and the vertical advance w.
struct Gf_VMetric {
    int x, y, w;
};

bool gf_FontIsVertical(const Pdf_ResourceR& font);
int gf_FontHMetric(const Pdf_ResourceR& font, int cid);
Gf_VMetric gf_FontVMetric(const Pdf_ResourceR& font, int cid);
Gf_Rect gf_FontBBox(const Pdf_ResourceR& font);
bool gf_FontSyntheticBold(const Pdf_ResourceR& font);
