#include "content/fontmetrics.h"

// Fonts cannot be loaded yet: every string measures as it would without a font.
bool gf_FontIsVertical(const Pdf_ResourceR&) { return false; }

int gf_FontHMetric(const Pdf_ResourceR&, int) { return 0; }

Gf_VMetric gf_FontVMetric(const Pdf_ResourceR& font, int cid) { return Gf_VMetric{gf_FontHMetric(font, cid) / 2, 880, -1000}; }

Gf_Rect gf_FontBBox(const Pdf_ResourceR&) { return Gf_Rect(0, 0, 1000, 1000, 0); }

bool gf_FontSyntheticBold(const Pdf_ResourceR&) { return false; }
