// Adding objects to an open file (a JPEG image, an opacity state, an optional-content group) and
// stamping an image on a page as a watermark inside the group.
#pragma once

#include "base/error.h"
#include "objects/object.h"
#include "resources/resource.h"

class Pdf_File;
class Pdf_Page;

// What a JPEG file's headers tell before its pixels are decoded.
struct Pdf_JpegInfo {
    int width = 0;
    int height = 0;
    int components = 0;      // 1 gray, 3 colour, 4 CMYK (or YCCK)
    bool adobe = false;      // an Adobe APP14 segment is present (its CMYK is stored inverted)
    int densityUnit = 0;     // JFIF: 0 aspect ratio only, 1 dots per inch, 2 dots per centimetre
    int xDensity = 0;
    int yDensity = 0;
    bool complete = false;   // an end-of-image marker follows the first scan
};
// Reads the frame header (and the JFIF and Adobe segments before it) of the JPEG file at path.
// False when the file cannot be read, is not a JPEG file or has no frame header before its
// first scan. The completeness check reads on to the end of the file.
bool pdf_ReadJpegInfo(const char* path, Pdf_JpegInfo* out, bool checkComplete = false);

// The JPEG file's bytes, unchanged, as a DCT-encoded DeviceRGB image of the given size.
Gf_Error* pdf_AddJpegImage(Pdf_File* file, const char* path, double width, double height, Gf_ObjectR* out);
// An ExtGState with the fill and stroke alphas of a Pdf_ExtGState record.
Gf_Error* pdf_AddExtGState(Pdf_File* file, const Pdf_ResourceR& params, Gf_ObjectR* out);
// An optional-content group with the name and the View and Print states of a Pdf_Properties record.
Gf_Error* pdf_AddOCG(Pdf_File* file, const Pdf_ResourceR& params, Gf_ObjectR* out);

class Pdf_Watermark {
public:
    // Positions of the stamp on the page (x and y are margins unless said otherwise).
    enum Position {
        BottomLeft = 0,  // (x, y) is the centre when given to apply
        Centre = 1,
        TopLeft = 2,
        TopCentre = 3,
        TopRight = 4,
        MiddleLeft = 5,
        MiddleRight = 6,
        BottomLeftMargins = 7,
        BottomCentre = 8,
        BottomRight = 9,
        Diagonal = 10,  // centred; the diagonal's angle is reported
    };

    void setPage(Pdf_Page* p) { page = p; }
    // The centre of a stampW x stampH stamp on a pageW x pageH page.
    static void computePlacement(int type, double* outX, double x, double* outY, double y, double pageW, double pageH,
                                 double stampW, double stampH, double* outAngle);
    // Draws image at stampW x stampH points on the set page, last, through an opacity state and
    // inside marked content of a new "Watermark" group. angle only receives the placement's angle.
    Gf_Error* apply(Gf_ObjectR image, double stampW, double stampH, double angle, double opacity, int type, double x,
                    double y, int view, int print);

    Pdf_Page* page = nullptr;
};
