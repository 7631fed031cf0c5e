// Image painting: a device-ready pixmap of each image (decoded and converted once, kept in the
// image), reduced to its device size by the scaler, then drawn under the image's matrix by
// nearest-sample lookup in 16.16 fixed point, in row bands.
#pragma once

#include "base/geometry.h"
#include "render/pixmap.h"

// The size at which an image of iw x ih samples appears under (a, b, c, d): the lengths of the
// matrix columns when either is below the image's own size, else the image's size.
void gf_ImageDeviceSize(double a, double b, double c, double d, int iw, int ih, int* w, int* h);
// An image matrix that keeps axes, moved to whole pixels: each side's two edges are rounded
// alike (a side of half a pixel or more keeps at least one). Any other matrix is returned as it
// is.
Gf_Matrix gf_SnapImageMatrix(const Gf_Matrix& m);
// The pixmap reduced to its device size, with m rewritten so that an axis-aligned or quarter
// turned image lands one sample per pixel; null when nothing was scaled. Never enlarges.
Gf_Pixmap* gf_PrescaleImage(const Gf_Pixmap* pixmap, Gf_Matrix& m, int w, int h);

// Draw the source over the target's extent within clip. Source and target have the same
// component count; a mask has one component and paints colour (alpha byte first).
void gf_DrawImage(Gf_Pixmap* target, Gf_IRect clip, const Gf_Pixmap* source, const Gf_Matrix& m, int alpha);
void gf_DrawImageMasked(Gf_Pixmap* target, Gf_IRect clip, const Gf_Pixmap* mask, const Gf_Matrix& m,
                        const unsigned char* colour);

// One row band of an image drawing.
struct Gf_ImageJob {
    Gf_Pixmap* target;
    int x0, y0, x1, y1;
    const Gf_Pixmap* source;
    Gf_Matrix m;
    const unsigned char* colour;  // null for a colour image
    int alpha;
};

enum : int { GF_IMAGE_BANDS = 6, GF_IMAGE_BAND_MIN_ROWS = 128 };

// Cuts the area into bands (one below 128 rows, else six, the last taking the remainder) and
// returns their count.
int gf_SplitImageBands(Gf_ImageJob bands[GF_IMAGE_BANDS], Gf_Pixmap* target, const Gf_IRect& area,
                       const Gf_Pixmap* source, const Gf_Matrix& m, const unsigned char* colour, int alpha);
void gf_DrawImageBanded(Gf_Pixmap* target, const Gf_IRect& area, const Gf_Pixmap* source, const Gf_Matrix& m,
                        const unsigned char* colour, int alpha);
int gf_DrawImageBandJob(void* record);
