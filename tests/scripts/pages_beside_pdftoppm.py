#!/usr/bin/env python3
"""Made-up pages of the shapes real files have, drawn, read and rewritten beside pdftoppm.

Each case is one small page. For each:
  * `corran render` at 72 dpi exits as the case says. Exit 3 (the page is incomplete) prints
    the first cause as the first stderr line, "corran: page 1: MESSAGE", and nothing but
    warnings after it; `corran content` agrees about the content. Exit 0 may warn.
  * where the case draws, the image matches pdftoppm's (tools/pixdiff, MAD and bad fraction),
    and the pixels the case names have the colour it names in both;
  * `corran content` lists the line the case names;
  * `corran rewrite` exits 0 and says "page 1: rewritten" or "page 1: kept: MESSAGE", with the
    warnings the case names; the rewritten file draws in pdftoppm as the source does (and, where
    the case says, inks as many pixels at a higher resolution), keeps its images (pdfimages
    -list) and its text (pdftotext).

Usage: pages_beside_pdftoppm.py CORRAN PIXDIFF SOURCE_DIR
"""

import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

corran, pixdiff, source = sys.argv[1:4]
sys.path.insert(0, os.path.join(source, "tests", "fixtures"))
sys.path.insert(0, os.path.join(source, "tests", "scripts"))
import ppm  # noqa: E402
from pdfwrite import stream, write_pdf  # noqa: E402

with open(os.path.join(source, "tests", "fixtures", "codecs", "dct-rgb.jpg"), "rb") as f:
    JPEG = f.read()  # 41 x 29 samples, RGB


HELVETICA = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
RED_BLUE = (b"<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>")


def document(content, resources=b"<< >>", objects=(), catalog=b"", size=300):
    """Objects 1-4 are the catalog, page tree, page and content; the case's own start at 5."""
    objs = [b"<< /Type /Catalog /Pages 2 0 R " + catalog + b" >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources " % (size, size) + resources +
            b" /Contents 4 0 R >>",
            stream(b"", content)]
    return objs + list(objects)


# A form drawn at (150, 150) whose square is filled with a pattern of its own: pattern space is
# the form's space there, not the page's.
def form_with_pattern(pattern):
    form = stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Pattern << /P0 6 0 R >> >>",
                  b"/Pattern cs /P0 scn 0 0 100 100 re f")
    return document(b"q 1 0 0 1 150 150 cm /Fm1 Do Q", b"<< /XObject << /Fm1 5 0 R >> >>", [form, pattern])


AXIAL = (b"<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
         b"/Function " + RED_BLUE + b" /Extend [true true] >> >>")
# Cells of 20 units: red in the lower left quarter, blue in the upper right one. Placed from
# the page's origin instead of the form's, they would be half a cell off (150 = 7.5 cells).
TILING = stream(b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
                b"/Resources << >>", b"1 0 0 rg 0 0 10 10 re f 0 0 1 rg 10 10 10 10 re f")

# Text in a font that cannot be loaded as given, a line in Helvetica, and a filled square.
def font_page(shown):
    return b"BT /F1 36 Tf 20 220 Td " + shown + b" Tj ET BT /F2 36 Tf 20 150 Td (Shown) Tj ET 0 0 1 rg 20 20 100 80 re f"



CID_WITHOUT_DESCRIPTOR = (b"<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H "
                          b"/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial "
                          b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>] >>")
REJECTED_PROGRAM = [b"<< /Type /Font /Subtype /TrueType /BaseFont /Lorem /FontDescriptor 7 0 R >>",
                    HELVETICA,
                    b"<< /Type /FontDescriptor /FontName /Lorem /Flags 32 /FontBBox [0 -200 1000 900] "
                    b"/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>",
                    stream(b"", b"this is no TrueType program")]
FONTS = b"<< /Font << /F1 5 0 R /F2 6 0 R >> >>"

LAYERS = b"/OCProperties << /OCGs [6 0 R] /D << /OFF [6 0 R] >> >>"
LAYER_TEXT = [HELVETICA, b"<< /Type /OCG /Name (Hidden) >>"]
LAYER_RES = b"<< /Font << /F1 5 0 R >> /Properties << /L1 6 0 R >> >>"

# A black bar, then a form or image in a layer of its own (/OC), which the catalog turns off:
# object 5 is the XObject, 6 the group, 7 a membership dictionary of it.
LAYER_OFF = b"/OCProperties << /OCGs [6 0 R] /D << /OFF [6 0 R] >> >>"


def own_layer(oc, groups=b"6 0 R", image=False):
    if image:
        xobject = stream(b"/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB "
                         b"/BitsPerComponent 8 /OC " + oc, b"\xff\x00\x00")
        drawn = b"q 100 0 0 100 100 100 cm /X Do Q"
    else:
        xobject = stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /OC " + oc,
                         b"1 0 0 rg 0 0 100 100 re f")
        drawn = b"q 1 0 0 1 100 100 cm /X Do Q"
    return document(b"0 g 0 0 300 20 re f " + drawn, b"<< /XObject << /X 5 0 R >> >>",
                    [xobject, b"<< /Type /OCG /Name (Off) >>", b"<< /Type /OCMD /OCGs " + groups + b" /P /AllOn >>"],
                    LAYER_OFF)


SIXTEEN_BITS = stream(b"/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB "
                      b"/BitsPerComponent 16", bytes.fromhex("ffff00000000" "0000ffff0000"))
UNKNOWN_FILTER = stream(b"/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                        b"/BitsPerComponent 8 /Filter /FooDecode", b"\x00\x40\x80\xc0")

WHITE, RED, GREEN, BLUE = (255, 255, 255), (255, 0, 0), (0, 255, 0), (0, 0, 255)

# An alias of a standard font, not embedded, whose Widths give the space alone: every other code
# advances by the descriptor's MissingWidth.
ALIAS_FONT = [b"<< /Type /Font /Subtype /TrueType /BaseFont /Arial-ItalicMT /FirstChar 32 /LastChar 32 "
              b"/Widths [278] /FontDescriptor 6 0 R >>",
              b"<< /Type /FontDescriptor /FontName /Arial-ItalicMT /Flags 96 /FontBBox [-517 -325 1082 998] "
              b"/ItalicAngle -12 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 /MissingWidth 750 >>"]


def type3(name, box, first, names, widths, procs, resources=b"<< >>"):
    """A Type 3 font of glyph space in thousandths of text space."""
    return (b"<< /Type /Font /Subtype /Type3 /Name /" + name + b" /FontBBox " + box +
            b" /FontMatrix [0.001 0 0 0.001 0 0] /Encoding << /Differences [%d " % first + names +
            b"] >> /FirstChar %d /LastChar %d /Widths " % (first, first + len(widths.split()) - 1) +
            widths + b" /CharProcs " + procs + b" /Resources " + resources + b" >>")


# Glyphs that begin with d0 paint with their own colours: a blue, b red, c in the text's green.
D0_FONT = [type3(b"T", b"[0 0 1000 1000]", 97, b"/a /b /c", b"[1000 1000 1000]",
                 b"<< /a 6 0 R /b 7 0 R /c 8 0 R >>"),
           stream(b"", b"1000 0 d0 0 0 1 rg 100 0 800 800 re f"),
           stream(b"", b"1000 0 d0 1 0 0 rg 100 0 800 400 re f"),
           stream(b"", b"1000 0 d0 100 0 800 600 re f")]
# Font A's glyph x shows "abc" in font B, whose glyphs draw beyond their advances of 500; A's
# FontBBox holds a and b while x draws c up to 2000.
B_GLYPHS = [b"500 0 0 0 700 800 d1 100 0 600 800 re f", b"500 0 0 0 700 400 d1 100 0 600 400 re f",
            b"500 0 0 0 1000 800 d1 0 0 m 500 800 l 1000 0 l f"]
TYPE3_IN_TYPE3 = [type3(b"A", b"[0 0 1000 1000]", 120, b"/x", b"[2000]", b"<< /x 10 0 R >>",
                        b"<< /Font << /FB 6 0 R >> >>"),
                  type3(b"B", b"[0 0 0 0]", 97, b"/a /b /c", b"[500 500 500]", b"<< /a 7 0 R /b 8 0 R /c 9 0 R >>"),
                  *[stream(b"", g) for g in B_GLYPHS],
                  stream(b"", b"2000 0 d0 BT /FB 1000 Tf 0 0 Td (abc) Tj ET")]


# A 5 x 5 dark blue image, and images of it that abut: strips stacked every `step` units in four
# columns (a step that is no whole number of pixels rounds each strip's edges), and a tiling
# pattern whose 4.5-pixel cells each draw it whole.
DARK = stream(b"/Type /XObject /Subtype /Image /Width 5 /Height 5 /ColorSpace /DeviceRGB /BitsPerComponent 8",
              bytes([0, 0, 160] * 25))


def abutting_strips():
    content = b""
    for column, step in enumerate((4.5, 4.4, 2.25, 10.5)):
        y = 0.0
        while y < 200:
            content += b"q 50 0 0 %g %d %g cm /Im Do Q\n" % (step, 50 * column, y)
            y += step
    return document(content, b"<< /XObject << /Im 5 0 R >> >>", [DARK], size=200)


IMAGE_CELLS = stream(b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5 "
                     b"/Matrix [0.9 0 0 0.9 0 0] /Resources << /XObject << /Im 6 0 R >> >>", b"q 5 0 0 5 0 0 cm /Im Do Q")
# Red to blue along x from 50 to 250.
AXIAL_ALONG = (b"<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [50 0 250 0] "
               b"/Function " + RED_BLUE + b" /Extend [true true] >> >>")
LAB = b"[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-128 127 -128 127] >>]"
LAB_D50 = b"[/Lab << /WhitePoint [0.9642 1 0.8249] >>]"
# Lab samples (L*, a*, b* over the Decode ranges) and a Lab shading from green to blue.
LAB_IMAGE = stream(b"/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace 7 0 R /BitsPerComponent 8 "
                   b"/Decode [0 100 -128 127 -128 127]", bytes([128, 108, 68, 200, 128, 128, 60, 200, 60, 230, 100, 250]))
LAB_SHADING = (b"<< /ShadingType 2 /ColorSpace 8 0 R /Coords [150 0 290 0] /Function << /FunctionType 2 "
               b"/Domain [0 1] /C0 [80 -60 70] /C1 [40 50 -90] /N 1 >> /Extend [false false] >>")

# Indexed images whose Decode turns the index round (8 bits over a palette of (i, 255 - i, 128),
# 4 bits over one of (17 i, 255 - 17 i, 128)), and ones whose colour key hides entries: index 0
# of an 8-bit image and 1 to 2 of a 2-bit one, over a black bar. The inline images are the same.
def palette(count, step):
    return b"<" + b"".join(b"%02X%02X80" % (step * i, 255 - step * i) for i in range(count)) + b">"


PALETTE8 = b"[/Indexed /DeviceRGB 255 " + palette(256, 1) + b"]"
PALETTE4 = b"[/Indexed /DeviceRGB 15 " + palette(16, 17) + b"]"


def indexed(entries, data):
    return stream(b"/Type /XObject /Subtype /Image /Height 1 " + entries, data)


def indexed_page(images, inline):
    drawn = b"".join(b"q %d 0 0 %d 50 %d cm /I%d Do Q " % (w, h, y, i) for i, (_, w, h, y) in enumerate(images))
    res = b"<< /XObject << " + b"".join(b"/I%d %d 0 R " % (i, 8 + i) for i in range(len(images))) + \
        b">> /ColorSpace << /P8 5 0 R /P4 6 0 R >> >>"
    return document(b"0 g 0 130 300 40 re f " + drawn + inline, res,
                    [PALETTE8, PALETTE4, b"null"] + [img for img, _, _, _ in images])


INDEXED_DECODE = indexed_page([
    (indexed(b"/Width 4 /BitsPerComponent 8 /ColorSpace 5 0 R /Decode [255 0]", bytes([0, 80, 160, 240])), 120, 40, 240),
    (indexed(b"/Width 4 /BitsPerComponent 4 /ColorSpace 6 0 R /Decode [15 0]", bytes([0x05, 0xAF])), 120, 40, 190)],
    b"q 120 0 0 40 50 20 cm BI /W 4 /H 1 /BPC 4 /CS /P4 /D [15 0] ID \x05\xaf EI Q")
INDEXED_KEYED = indexed_page([
    (stream(b"/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace 5 0 R /Mask [0 0]",
            bytes([0, 200, 0, 200] * 2 + [200, 0, 200, 0] * 2)), 200, 200, 50)],
    b"q 40 0 0 200 255 50 cm BI /W 1 /H 4 /BPC 2 /CS /P4 /Mask [1 2] ID \x00\x40\x80\xc0 EI Q")

# Layers of a configuration that starts with every group off: group 6 is named on, 7 is not.
# Red content in 7 (marked content, a form, an image) is hidden; blue in 6 is shown.
HIDDEN_BY_BASE = b"/OCProperties << /OCGs [6 0 R 7 0 R] /D << /BaseState /OFF /ON [6 0 R] >> >>"
BASE_STATE_OFF = document(
    b"/OC /A BDC 0 0 1 rg 20 20 100 100 re f EMC /OC /B BDC 1 0 0 rg 150 20 100 100 re f EMC "
    b"q 1 0 0 1 20 170 cm /Fm Do Q q 100 0 0 100 150 170 cm /Im Do Q",
    b"<< /Properties << /A 6 0 R /B 7 0 R >> /XObject << /Fm 5 0 R /Im 8 0 R >> >>",
    [stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /OC 7 0 R", b"1 0 0 rg 0 0 100 100 re f"),
     b"<< /Type /OCG /Name (A) >>", b"<< /Type /OCG /Name (B) >>",
     stream(b"/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
            b"/OC 7 0 R", b"\xff\x00\x00")],
    HIDDEN_BY_BASE)
# Memberships of group 6 (off) decided by their visibility expressions rather than by /P.
VISIBILITY_EXPRESSIONS = document(
    b"/OC /M1 BDC 0 0 1 rg 20 20 100 100 re f EMC /OC /M2 BDC 1 0 0 rg 150 20 100 100 re f EMC",
    b"<< /Properties << /M1 7 0 R /M2 8 0 R >> >>",
    [b"null", b"<< /Type /OCG /Name (A) >>",
     b"<< /Type /OCMD /OCGs [6 0 R] /P /AllOn /VE [/Not 6 0 R] >>",
     b"<< /Type /OCMD /OCGs [6 0 R] /P /AllOff /VE [/Or 6 0 R [/And 6 0 R [/Not 6 0 R]]] >>"],
    b"/OCProperties << /OCGs [6 0 R] /D << /OFF [6 0 R] >> >>")

# A hundred and twenty dark images side by side, 0.9 units wide, under a scale of 1.5: some of
# the edges that fall on half a pixel are sums that differ in their last bits from the next
# image's origin.
SEAM_ROW = document(
    b"q 1.5 0 0 1.5 0 0 cm " +
    b"".join(b"q 0.9 0 0 100 %s 50 cm /Im Do Q " % (b"%.4f" % (0.9 * k)).rstrip(b"0").rstrip(b".")
             for k in range(120)) + b"Q",
    b"<< /XObject << /Im 5 0 R >> >>", [DARK], size=300)

# A font set through an ExtGState on a page whose Font resources are no dictionary.
FONT_BY_STATE = document(b"/GS1 gs BT 20 150 Td (Shown) Tj ET 0 0 1 rg 20 20 50 50 re f",
                         b"<< /Font 12 /ExtGState << /GS1 << /Font [5 0 R 30] >> >> >>", [HELVETICA])

# Uncoloured cells of 10 units, a 5-unit square in the lower-left and upper-right quarters,
# painted in the colour given with the pattern; one whose cell strokes a line, repeated with
# TilingType 3.
UNCOLOURED = (b"/PatternType 1 /PaintType 2 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >> "
              b"/TilingType ")
UNCOLOURED_SQUARES = stream(UNCOLOURED + b"1", b"0 0 5 5 re f 5 5 5 5 re f")
UNCOLOURED_LINE = stream(UNCOLOURED + b"3", b"2 w 0 2.5 m 10 2.5 l S")
HELVETICA_BOLD = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>"


def tiling(box, step, cell, entries=b""):
    """A coloured tiling pattern of the BBox, steps and cell given."""
    return stream(b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox " + box + b" /XStep %g /YStep %g " % step +
                  entries + b" /Resources << >>", cell)


# Cells placed by their steps: a 5-unit square every 10 units (a quarter of the area inked), a
# strip cut to a 10-unit box every 12 (dashes with gaps), a line across a box twice the steps
# (hatching twice as dense as the box), and a checkerboard whose lattice is turned or skewed.
SPARSE = tiling(b"[0 0 5 5]", (10, 10), b"0.2 0.6 0.1 rg 0 0 5 5 re f")
GAPPED = tiling(b"[0 0 10 10]", (12, 12), b"-2 -2 14 3 re f")
HATCH = tiling(b"[0 0 20 20]", (10, 10), b"0 0 1 RG 1 w 0 0 m 20 20 l S")


def checkerboard(matrix):
    return document(b"/Pattern cs /P scn 20 20 160 160 re f", b"<< /Pattern << /P 5 0 R >> >>",
                    [tiling(b"[0 0 10 10]", (10, 10), b"0 0 5 5 re f 5 5 5 5 re f", b"/Matrix [" + matrix + b"]")],
                    size=200)


# Cells of one unit filled whole with a dark grey, under a scale that makes them finer than a
# pixel or a fraction of pixels apart: the area keeps the grey, with no lighter seams.
def grey_cells(matrix):
    return document(b"/Pattern cs /P scn 10 10 180 180 re f", b"<< /Pattern << /P 5 0 R >> >>",
                    [tiling(b"[0 0 1 1]", (1, 1), b"0.15 g 0 0 1 1 re f", b"/Matrix [" + matrix + b"]")], size=200)


# A 4 x 4 RGB image whose diagonal samples are (0, 0, 0), keyed out by /Mask, the rest
# (255, 0, 0); Decode inverts every component, so the rest paints cyan, over a blue bar. The
# inline image beside it is the same.
KEYED_SAMPLES = bytes(sum(([0, 0, 0] if x == y else [255, 0, 0] for y in range(4) for x in range(4)), []))
KEYED_ENTRIES = b"/Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [1 0 1 0 1 0] /Mask [0 0 0 0 0 0]"
KEYED_INVERTED = document(
    b"0 0 1 rg 0 130 300 40 re f q 120 0 0 120 20 90 cm /Im Do Q q 120 0 0 120 160 90 cm "
    b"BI /W 4 /H 4 /CS /RGB /BPC 8 /D [1 0 1 0 1 0] /Mask [0 0 0 0 0 0] /F /AHx ID " +
    KEYED_SAMPLES.hex().encode() + b"> EI Q",
    b"<< /XObject << /Im 5 0 R >> >>", [stream(b"/Type /XObject /Subtype /Image " + KEYED_ENTRIES, KEYED_SAMPLES)])
CYAN = (0, 255, 255)
HUGE = b"1" + b"0" * 200
MOSS = (51, 153, 25)

# name: the file's objects, render exit, the first stderr line on exit 3 (its start), the largest
# MAD and bad fraction against pdftoppm (None: not compared, the page is refused) outside the
# box `unlike`, pixels (x, y from the top left at 72 dpi) and their colours in both renderings,
# boxes that must hold ink or none, a box inked in every pixel (`full`), a warning render must
# print and the font row `corran fonts` must show, a line `corran content` must list, the rewrite
# line and a warning rewrite must print, and the resolution at which pdftoppm must ink as many
# pixels of the rewritten page as of the source.
CASES = {
    "shading-in-form-under-cm": dict(
        objs=form_with_pattern(AXIAL), exit=0, peer=(1.0, 0.01),
        pixels=[((152, 100), RED), ((248, 100), BLUE), ((100, 100), WHITE)]),
    "tiling-in-form-under-cm": dict(
        objs=form_with_pattern(TILING), exit=0, cells_within_a_row=True, peer=(1.0, 0.01),
        pixels=[((155, 145), RED), ((165, 135), BLUE), ((165, 145), WHITE)]),
    "type0-without-font-descriptor": dict(
        # pdftoppm reads the CIDs of the identity collection as Unicode; the substitute here
        # draws them as its glyph numbers: the glyphs differ, the line is compared for ink.
        objs=document(font_page(b"<0024004500460047>"), FONTS, [CID_WITHOUT_DESCRIPTOR, HELVETICA]),
        exit=0, peer=(0.5, 0.001), unlike=(0, 40, 300, 100),
        warn="corran: warning: Syntax Error: Missing font descriptor", fonts="Syntax Error: Missing font descriptor",
        pixels=[((60, 240), BLUE), ((2, 2), WHITE)], ink=(15, 70, 200, 120)),
    "truetype-program-refused": dict(
        objs=document(font_page(b"(Lorem)"), FONTS, REJECTED_PROGRAM), exit=0, peer=(1.0, 0.002),
        warn="corran: warning: freetype could not load embedded font: 0x", fonts="freetype could not load embedded font",
        pixels=[((60, 240), BLUE)], ink=(15, 70, 200, 120)),
    "bad-operator-skipped": dict(
        objs=document(b"/CSp CS SCN 10 w 20 20 m 280 280 l S 0 1 0 rg 50 150 100 100 re f",
                      b"<< /ColorSpace << /CSp /DeviceRGB >> >>"),
        exit=3, first="corran: page 1: Syntax Error: in content stream: 'SCN'", peer=(1.0, 0.01),
        pixels=[((100, 100), GREEN), ((150, 150), (0, 0, 0))],
        rewrite="page 1: kept: Syntax Error: in content stream: 'SCN'"),
    "inline-jpeg-after-cr-lf": dict(
        objs=document(b"q 123 0 0 87 20 20 cm BI /W 41 /H 29 /BPC 8 /CS /RGB /F /DCT ID\r\n" + JPEG +
                      b"\r\nEI Q 0 0 1 rg 200 200 50 50 re f"),
        exit=0, peer=(3.0, 0.001), pixels=[((225, 75), BLUE)]),
    # Without a filter the LF after CR is the first sample, as in pdftoppm.
    "inline-samples-after-cr-lf": dict(
        objs=document(b"q 200 0 0 100 50 100 cm BI /W 2 /H 1 /BPC 8 /CS /G ID\r\n\x00\xff EI Q"),
        exit=0, peer=(1.0, 0.01), pixels=[((100, 150), (10, 10, 10)), ((200, 150), (0, 0, 0))]),
    "sixteen-bit-image-refused": dict(
        objs=document(b"q 200 0 0 100 50 100 cm /Im1 Do Q 0 0 1 rg 10 10 20 20 re f",
                      b"<< /XObject << /Im1 5 0 R >> >>", [SIXTEEN_BITS]),
        exit=3, first="corran: page 1: RangeCheck: unsupported bit depth: 16", peer=None,
        pixels=[((20, 280), BLUE)], images=1),
    "layer-inside-text-hidden-first": dict(
        objs=document(b"BT /F1 48 Tf 10 200 Td /OC /L1 BDC (HIDDEN) Tj EMC 0 -60 Td (SHOWN) Tj ET",
                      LAYER_RES, LAYER_TEXT, LAYERS),
        exit=0, peer=(1.0, 0.001), blank=(10, 60, 250, 105), ink=(10, 110, 250, 160)),
    "layer-inside-text-hidden-last": dict(
        objs=document(b"BT /F1 48 Tf 10 200 Td (SHOWN) Tj 0 -60 Td /OC /L1 BDC (HIDDEN) Tj EMC ET",
                      LAYER_RES, LAYER_TEXT, LAYERS),
        exit=0, peer=(1.0, 0.001), blank=(10, 120, 250, 165), ink=(10, 50, 250, 100)),
    "image-that-does-not-load": dict(
        objs=document(b"q 200 0 0 200 50 50 cm /Im1 Do Q 0 0 1 rg 10 10 20 20 re f",
                      b"<< /XObject << /Im1 5 0 R >> >>", [UNKNOWN_FILTER]),
        exit=3, first="corran: page 1: ", peer=None, pixels=[((20, 280), BLUE)], images=1,
        rewrite="page 1: kept: "),
    # Images that share an edge share it on the device: no white row between them.
    "abutting-image-strips": dict(
        objs=abutting_strips(), exit=0, peer=(1.0, 0.001), full=(0, 0, 200, 200)),
    "pattern-cells-of-whole-images": dict(
        objs=document(b"/Pattern cs /P0 scn 0 0 200 200 re f", b"<< /Pattern << /P0 5 0 R >> >>",
                      [IMAGE_CELLS, DARK], size=200),
        exit=0, peer=(1.0, 0.001), full=(0, 0, 200, 200)),
    # A stroke painted with a shading or tiling pattern shows the paint along its outline.
    "stroke-with-shading-pattern": dict(
        objs=document(b"/Pattern CS /P1 SCN 10 w 50 150 m 250 150 l 250 250 l S", b"<< /Pattern << /P1 5 0 R >> >>",
                      [AXIAL_ALONG]),
        exit=0, peer=(1.0, 0.001), pixels=[((55, 150), RED), ((245, 150), BLUE), ((150, 150), (128, 0, 128)),
                                            ((150, 160), WHITE)]),
    "stroke-with-tiling-pattern": dict(
        objs=document(b"/Pattern CS /P1 SCN 20 w 40 150 m 260 150 l S", b"<< /Pattern << /P1 5 0 R >> >>", [TILING]),
        exit=0, peer=(1.0, 0.001), pixels=[((45, 155), RED), ((55, 145), BLUE), ((55, 155), WHITE)]),
    # Lab colours through their white point and ranges: a fill, an image with a Decode array in
    # L*, a* and b*, and a shading whose function gives L*, a* and b*.
    "lab-fill-image-shading": dict(
        objs=document(b"/L0 cs 50 -20 -60 sc 10 10 100 100 re f q 100 0 0 100 10 150 cm /Im Do Q "
                      b"q 150 150 140 140 re W n /Sh sh Q",
                      b"<< /ColorSpace << /L0 7 0 R >> /XObject << /Im 5 0 R >> /Shading << /Sh 6 0 R >> >>",
                      [LAB_IMAGE, LAB_SHADING, LAB, LAB_D50]),
        exit=0, peer=(1.0, 0.001), pixels=[((60, 240), (0, 134, 221)), ((35, 75), (0, 135, 222)),
                                            ((35, 125), (97, 0, 162)), ((85, 125), (226, 238, 0)),
                                            ((155, 70), (123, 203, 89))]),
    "form-in-a-hidden-layer": dict(
        objs=own_layer(b"6 0 R"), exit=0, peer=(1.0, 0.001), pixels=[((150, 150), WHITE), ((150, 290), (0, 0, 0))],
        listing="xobject X 1,0,0,1,0,0 oc=6 0 R hidden"),
    "form-in-a-hidden-membership": dict(
        objs=own_layer(b"7 0 R"), exit=0, peer=(1.0, 0.001), pixels=[((150, 150), WHITE)],
        listing="xobject X 1,0,0,1,0,0 oc=7 0 R hidden"),
    "form-in-a-hidden-membership-array": dict(
        objs=own_layer(b"7 0 R", b"[6 0 R]"), exit=0, peer=(1.0, 0.001), pixels=[((150, 150), WHITE)]),
    "image-in-a-hidden-layer": dict(
        objs=own_layer(b"6 0 R", image=True), exit=0, peer=(1.0, 0.001), pixels=[((150, 150), WHITE)],
        listing="xobject X 1,0,0,1,0,0 oc=6 0 R hidden"),
    # Rules thinner than 0.65: rewrite writes them at the size given, so that every reader
    # draws the rewritten page as the source.
    "hairline-rectangles": dict(
        objs=document(b"0 g 50 100 200 0.72 re f 1 g 50 99.94 200 0.06 re f 0 g 50 60 0.3 40 re f"),
        exit=0, peer=(1.0, 0.01), ink=(50, 198, 250, 201), rewrite_ink=300),
    "marked-content-dropped": dict(
        objs=document(b"/Span << /ActualText (Hello) >> BDC BT /F1 24 Tf 20 200 Td (H3llo) Tj ET EMC "
                      b"/P << /MCID 0 >> BDC BT /F1 24 Tf 20 150 Td (World) Tj ET EMC",
                      b"<< /Font << /F1 5 0 R >> >>", [HELVETICA]),
        exit=0, peer=(1.0, 0.001), text=False,
        rewarn="corran: warning: page 1: marked content dropped (ActualText, MCID)"),
    # Decode turns an Indexed image's index round; its colour key hides index samples.
    "indexed-image-decode": dict(
        objs=INDEXED_DECODE, exit=0, peer=(1.0, 0.001),
        pixels=[((65, 40), (255, 0, 128)), ((95, 40), (175, 80, 128)), ((155, 40), (15, 240, 128)),
                ((65, 90), (255, 0, 128)), ((95, 90), (170, 85, 128)), ((155, 90), (0, 255, 128)),
                ((65, 260), (255, 0, 128)), ((155, 260), (0, 255, 128))]),
    "indexed-image-colour-key": dict(
        objs=INDEXED_KEYED, exit=0, peer=(1.0, 0.001),
        pixels=[((75, 75), WHITE), ((125, 75), (200, 55, 128)), ((75, 140), (0, 0, 0)), ((125, 140), (200, 55, 128)),
                ((75, 225), (200, 55, 128)), ((125, 225), WHITE), ((275, 75), (0, 255, 128)), ((275, 120), WHITE),
                ((275, 160), (0, 0, 0)), ((275, 225), (51, 204, 128))]),
    "layers-off-by-base-state": dict(
        objs=BASE_STATE_OFF, exit=0, peer=(1.0, 0.001),
        pixels=[((70, 230), BLUE), ((200, 230), WHITE), ((70, 80), WHITE), ((200, 80), WHITE)]),
    "layers-by-visibility-expression": dict(
        objs=VISIBILITY_EXPRESSIONS, exit=0, peer=(1.0, 0.001), pixels=[((70, 230), BLUE), ((200, 230), WHITE)]),
    "image-row-edge-on-half-a-pixel": dict(
        objs=SEAM_ROW, exit=0, peer=(1.0, 0.001), full=(0, 80, 162, 220)),
    "extgstate-font-without-font-resources": dict(
        objs=FONT_BY_STATE, exit=0, peer=(1.0, 0.001), ink=(20, 120, 120, 155), pixels=[((40, 260), BLUE)]),
    "alias-font-missing-width": dict(
        objs=document(b"BT /F1 12 Tf 20 150 Td (Hello, 864847) Tj ET", b"<< /Font << /F1 5 0 R >> >>", ALIAS_FONT),
        exit=0, peer=(1.0, 0.001), ink=(100, 140, 130, 155)),
    "type3-glyphs-keep-their-colours": dict(
        objs=document(b"BT /F1 50 Tf 20 150 Td 0 1 0 rg (abc) Tj ET", b"<< /Font << /F1 5 0 R >> >>", D0_FONT),
        exit=0, peer=(1.0, 0.002), pixels=[((45, 140), BLUE), ((95, 145), RED), ((145, 140), GREEN)]),
    "type3-inside-type3": dict(
        objs=document(b"BT /FA 30 Tf 10 150 Td (xxx) Tj ET", b"<< /Font << /FA 5 0 R >> >>", TYPE3_IN_TYPE3),
        exit=0, peer=(1.0, 0.002), ink=(58, 140, 68, 150)),
    # An uncoloured pattern paints in the colour scn or SCN gives, in the space under Pattern
    # (given in the resources or as an indirect object, an Indexed one too). pdftoppm's cells
    # here lie a row low and a little wider (a light row above each square), so the mean
    # difference is larger than the shapes' agreement (no bad pixel) says.
    "uncoloured-pattern-takes-its-colour": dict(
        objs=document(b"/CSP cs 0.2 0.6 0.1 /P scn 20 20 160 60 re f /CSP CS 0.2 0.6 0.1 /P SCN 10 w 20 200 m 280 200 l S "
                      b"/CSI cs 1 /L scn 200 20 80 80 re f",
                      b"<< /ColorSpace << /CSP [/Pattern /DeviceRGB] /CSI 7 0 R >> /Pattern << /P 5 0 R /L 6 0 R >> >>",
                      [UNCOLOURED_SQUARES, UNCOLOURED_LINE, b"[/Pattern 8 0 R]", b"[/Indexed /DeviceRGB 1 <000000 339919>]"]),
        exit=0, cells_within_a_row=True, peer=(2.0, 0.001), pixels=[((22, 277), MOSS), ((27, 272), MOSS), ((27, 277), WHITE),
                                            ((22, 97), MOSS), ((27, 97), WHITE), ((202, 277), MOSS), ((202, 274), WHITE)]),
    # Render modes 1 and 2: the letters' outlines stroked with the stroke colour and pen, the
    # second line filled in the fill colour first.
    "outlined-text": dict(
        objs=document(b"0 0 1 RG 1 0 0 rg 2 w BT /F1 70 Tf 1 Tr 10 200 Td (Wave) Tj 2 Tr 0 -120 Td (Wave) Tj ET",
                      b"<< /Font << /F1 5 0 R >> >>", [HELVETICA_BOLD]),
        exit=0, peer=(1.0, 0.005), ink=(10, 40, 200, 100), blank=(250, 0, 300, 300)),
    # A stroke under a matrix that stretches: the pen of user space carried through it.
    "pen-under-a-stretch": dict(
        objs=document(b"0 0 1 RG 0.3 0 0 0.1 0 0 cm 50 w 100 100 m 300 700 l S", size=100),
        exit=0, peer=(1.0, 0.01), pixels=[((95, 31), BLUE), ((84, 30), BLUE), ((84, 27), WHITE)]),
    # The cells of a tiling pattern lie on the lattice of their steps, however the BBox compares
    # with them, in fills, strokes and text.
    "pattern-cells-at-their-steps": dict(
        objs=document(b"/Pattern cs /P scn 20 20 160 60 re f /Pattern CS /P SCN 20 w 20 130 m 180 130 l S "
                      b"/Pattern cs /P scn BT /F1 48 Tf 20 150 Td (HIH) Tj ET",
                      b"<< /Pattern << /P 5 0 R >> /Font << /F1 6 0 R >> >>", [SPARSE, HELVETICA_BOLD], size=200),
        exit=0, cells_within_a_row=True, peer=(1.0, 0.001),
        pixels=[((22, 179), MOSS), ((22, 175), MOSS), ((27, 177), WHITE), ((22, 174), WHITE), ((22, 79), MOSS),
                ((27, 77), WHITE)]),
    "pattern-cells-gapped-by-their-steps": dict(
        objs=document(b"/Pattern cs /P scn 20 20 160 60 re f", b"<< /Pattern << /P 5 0 R >> >>", [GAPPED], size=200),
        exit=0, cells_within_a_row=True, peer=(1.0, 0.001),
        pixels=[((30, 175), (0, 0, 0)), ((35, 175), WHITE), ((30, 170), WHITE), ((30, 163), (0, 0, 0))]),
    "pattern-cells-overlapping": dict(
        objs=document(b"/Pattern cs /P scn 20 20 160 160 re f", b"<< /Pattern << /P 5 0 R >> >>", [HATCH], size=200),
        exit=0, cells_within_a_row=True, peer=(1.0, 0.01), tone=((20, 20, 180, 180), 3)),
    # A turned or skewed lattice covers the whole area: the checkerboard keeps half its tone.
    "pattern-lattice-turned-45": dict(
        objs=checkerboard(b"0.7071 0.7071 -0.7071 0.7071 0 0"), exit=0, peer=None, tone=((20, 20, 180, 180), 20)),
    "pattern-lattice-turned-30": dict(
        objs=checkerboard(b"0.866 0.5 -0.5 0.866 0 0"), exit=0, peer=None, tone=((20, 20, 180, 180), 20)),
    "pattern-lattice-skewed": dict(
        objs=checkerboard(b"1 0 0.5 1 0 0"), exit=0, peer=None, tone=((20, 20, 180, 180), 20)),
    "pattern-cells-finer-than-a-pixel": dict(
        objs=grey_cells(b"0.9 0 0 0.9 0 0"), exit=0, peer=(1.0, 0.001), pixels=[((100, 100), (38, 38, 38))],
        tone=((20, 20, 180, 180), 2)),
    "pattern-cells-at-fractional-steps": dict(
        objs=grey_cells(b"3.3 0 0 3.3 0.5 0.5"), exit=0, dpi=150, peer=(1.0, 0.001),
        pixels=[((200, 200), (38, 38, 38))], tone=((40, 40, 360, 360), 2)),
    # Under a matrix that stretches, the pen keeps its width along the stretch when its narrow
    # side is under a pixel, and that side alone is widened to the least width.
    "pen-narrow-under-a-stretch": dict(
        objs=document(b"0.2 0 0 8 0 0 cm 0 0 1 RG 1 w 50 12.5 m 950 12.5 l S", size=200),
        exit=0, peer=(1.0, 0.001), pixels=[((100, 97), BLUE), ((100, 102), BLUE), ((100, 94), WHITE),
                                            ((100, 106), WHITE)]),
    "pen-thin-under-a-stretch": dict(
        objs=document(b"20 0 0 0.05 0 0 cm 0 0 1 RG 1 w 2 2010 m 8 2010 l S", size=200),
        exit=0, peer=(1.0, 0.005), ink=(50, 98, 150, 101), blank=(50, 101, 150, 110)),
    "colour-key-before-decode": dict(
        objs=KEYED_INVERTED, exit=0, peer=(1.0, 0.001),
        pixels=[((65, 140), BLUE), ((35, 140), CYAN), ((35, 105), WHITE), ((95, 160), BLUE), ((125, 160), CYAN),
                ((205, 140), BLUE), ((175, 140), CYAN), ((175, 105), WHITE)]),
    "dash-array-of-odd-length": dict(
        objs=document(b"0 0 1 RG 4 w [10 5 3] 0 d 10 100 m 190 100 l S", size=200),
        exit=0, peer=(1.0, 0.001), pixels=[((15, 99), BLUE), ((22, 99), WHITE), ((26, 99), BLUE), ((33, 99), WHITE),
                                            ((40, 99), BLUE), ((44, 99), WHITE), ((50, 99), BLUE)]),
    # An uncoloured pattern set without its colour has nothing to be painted in: scn is left
    # out, and the fill after it paints nothing (pdftoppm paints black).
    "uncoloured-pattern-without-its-colour": dict(
        objs=document(b"/CSP cs /P scn 20 20 160 60 re f 0 1 0 rg 50 150 100 40 re f",
                      b"<< /ColorSpace << /CSP [/Pattern /DeviceRGB] >> /Pattern << /P 5 0 R >> >>",
                      [UNCOLOURED_SQUARES], size=200),
        exit=3, first="corran: page 1: Syntax Error: in content stream: 'scn'", peer=None,
        pixels=[((22, 177), WHITE), ((100, 30), GREEN)], rewrite="page 1: kept: Syntax Error: in content stream: 'scn'"),
    "dash-phase": dict(
        objs=document(b"0 0 1 RG 4 w [12 12] 6 d 10 100 m 190 100 l S", size=200),
        exit=0, peer=(1.0, 0.001), pixels=[((12, 99), BLUE), ((20, 99), WHITE), ((30, 99), BLUE), ((42, 99), WHITE)]),
    # Coordinates that overflow on their way to the device draw nothing undefined, and the
    # page goes on.
    "coordinates-that-overflow": dict(
        objs=document(b"q " + b" ".join([HUGE, HUGE, HUGE, b"-" + HUGE]) + b" 0 0 cm 0 0 m " + HUGE + b" " + HUGE +
                      b" l " + HUGE + b" 0 l h f 0 G 2 w 0 0 m " + HUGE + b" " + HUGE + b" l S Q "
                      b"0 0 1 rg 150 150 20 20 re f"),
        exit=0, peer=None, pixels=[((160, 140), BLUE)]),
}


def run(args):
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("utf-8", "replace")


def whitened(image, box, path):
    """The image with box painted white, written to path."""
    w, h, data = image
    data = bytearray(data[:w * h * 3])
    x0, y0, x1, y1 = box
    for y in range(y0, y1):
        data[(y * w + x0) * 3:(y * w + x1) * 3] = b"\xff" * ((x1 - x0) * 3)
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h) + bytes(data))
    return path


def inked(image, box):
    x0, y0, x1, y1 = box
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if sum(ppm.pixel(image, x, y)) < 600)


def mad(a, b):
    """pixdiff's mean absolute difference of two images (infinite when they cannot be compared)."""
    rc, out, _ = run([pixdiff, a, b])
    m = re.search(r"mad ([0-9.]+)", out)
    return float(m.group(1)) if rc == 0 and m else float("inf")


def tone(image, box):
    """The mean grey of the box."""
    x0, y0, x1, y1 = box
    return sum(sum(ppm.pixel(image, x, y)) for y in range(y0, y1) for x in range(x0, x1)) / 3 / ((x1 - x0) * (y1 - y0))


def images(pdf):
    rc, out, _ = run(["pdfimages", "-list", pdf])
    return len(out.splitlines()[2:]) if rc == 0 else None


def render_check(name, case, pdf, work, label, failures):
    """Renders pdf with corran and pdftoppm and checks them against the case."""
    ours = os.path.join(work, name + "-" + label + ".ppm")
    dpi = str(case.get("dpi", 72))
    rc, _, err = run([corran, "render", pdf, "1", ours, "--dpi", dpi])
    lines = err.splitlines()
    if rc != case["exit"]:
        failures.append(f"{name} ({label}): render exit {rc}, wanted {case['exit']}: {err.strip()}")
        return
    if rc == 3:
        if not lines or not lines[0].startswith(case["first"]) or len(lines[0]) == len("corran: page 1: "):
            failures.append(f"{name} ({label}): first stderr line {lines[:1]}, wanted {case['first']!r}")
        if any(not l.startswith("corran: warning: ") for l in lines[1:]):
            failures.append(f"{name} ({label}): lines after the first that are no warnings: {lines[1:]}")
        crc, _, cerr = run([corran, "content", pdf, "1"])
        clines = cerr.splitlines()
        if "rewrite" in case and (crc != 3 or not clines or clines[0] != lines[0]):
            failures.append(f"{name} ({label}): content exit {crc}, {clines[:1]} beside render's {lines[:1]}")
    if "warn" in case and not any(l.startswith(case["warn"]) for l in lines):
        failures.append(f"{name} ({label}): no warning {case['warn']!r} in {lines}")
    peer_stem = os.path.join(work, name + "-" + label + "-peer")
    prc, _, perr = run(["pdftoppm", "-r", dpi, "-singlefile", pdf, peer_stem])
    if prc != 0:
        failures.append(f"{name} ({label}): pdftoppm exit {prc}: {perr.strip()}")
        return
    peer = peer_stem + ".ppm"
    ours_img, peer_img = ppm.read(ours), ppm.read(peer)
    if case.get("cells_within_a_row") and case["peer"]:
        # pdftoppm may draw tiling cells a device row below where it draws the same shapes
        # filled on the page, depending on the area filled (40 150 1 1 re f lands on row 49 at
        # 72 dpi; a cell of that square placed there, filling the page, on row 50): its cells
        # are compared where they are and one row up, and the nearer is kept.
        w, h, data = peer_img
        up = (w, h, data[w * 3:w * h * 3] + b"\xff" * (w * 3))
        up_path = whitened(up, (0, 0, 0, 0), peer + "-row-up.ppm")
        if mad(ours, up_path) < mad(ours, peer):
            peer_img, peer = up, up_path
    if case["peer"]:
        a, b = ours, peer
        if "unlike" in case:
            a = whitened(ours_img, case["unlike"], ours + "-part.ppm")
            b = whitened(peer_img, case["unlike"], peer + "-part.ppm")
        drc, dout, derr = run([pixdiff, a, b])
        m = re.search(r"mad ([0-9.]+) bad ([0-9.]+)", dout)
        if drc != 0 or not m:
            failures.append(f"{name} ({label}): pixdiff exit {drc}: {dout.strip()} {derr.strip()}")
        elif float(m.group(1)) > case["peer"][0] or float(m.group(2)) > case["peer"][1]:
            failures.append(f"{name} ({label}): differs from pdftoppm: {dout.strip()}")
    for (x, y), want in case.get("pixels", []):
        for who, img in (("corran", ours_img), ("pdftoppm", peer_img)):
            if who == "pdftoppm" and not case["peer"]:
                continue
            got = ppm.pixel(img, x, y)
            if any(abs(a - b) > 40 for a, b in zip(got, want)):
                failures.append(f"{name} ({label}): {who} at ({x}, {y}) gives {got}, wanted {want}")
    if "full" in case:
        x0, y0, x1, y1 = case["full"]
        for who, img in (("corran", ours_img), ("pdftoppm", peer_img)):
            if inked(img, case["full"]) != (x1 - x0) * (y1 - y0):
                failures.append(f"{name} ({label}): {who} leaves {(x1 - x0) * (y1 - y0) - inked(img, case['full'])} "
                                f"pixels of {case['full']} white")
    if "tone" in case:
        box, most = case["tone"]
        ours_tone, peer_tone = tone(ours_img, box), tone(peer_img, box)
        if abs(ours_tone - peer_tone) > most:
            failures.append(f"{name} ({label}): mean grey {ours_tone:.1f} in {box}, pdftoppm's {peer_tone:.1f}")
    for key, want_ink in (("ink", True), ("blank", False)):
        if key in case:
            for who, img in (("corran", ours_img), ("pdftoppm", peer_img)):
                if (inked(img, case[key]) > 20) != want_ink:
                    failures.append(f"{name} ({label}): {who} {'draws nothing' if want_ink else 'draws'} in "
                                    f"{case[key]}")


def check(name, case, work):
    """The failures of one case."""
    failures = []
    src = os.path.join(work, name + ".pdf")
    write_pdf(src, case["objs"], b"/Root 1 0 R")
    render_check(name, case, src, work, "source", failures)
    if "fonts" in case:
        rc, out, err = run([corran, "fonts", src])
        row = [l.split("\t") for l in out.splitlines() if l.split("\t")[1:2] == ["F1"]]
        if rc != 0 or not row or not row[0][10].startswith("error: " + case["fonts"]) or \
                not row[0][9].startswith("builtin:"):
            failures.append(f"{name}: corran fonts gives {row}, exit {rc} {err.strip()}")
    if "listing" in case:
        rc, out, err = run([corran, "content", src, "1"])
        if rc != case["exit"] or case["listing"] not in [l.strip() for l in out.splitlines()]:
            failures.append(f"{name}: corran content lists no {case['listing']!r} (exit {rc}): {out}{err.strip()}")
    out = os.path.join(work, name + "-rewritten.pdf")
    rc, said, err = run([corran, "rewrite", src, out])
    want = case.get("rewrite", "page 1: rewritten")
    if rc != 0 or not said.startswith(want) or len(said.splitlines()) != 1:
        failures.append(f"{name}: rewrite exit {rc}: {said.strip()!r} (wanted {want!r}) {err.strip()}")
        return failures
    rewarn = case.get("rewarn")
    if rewarn and rewarn not in err.splitlines():
        failures.append(f"{name}: rewrite prints no {rewarn!r}: {err.strip()!r}")
    if not rewarn and "marked content" in err:
        failures.append(f"{name}: rewrite warns of marked content: {err.strip()!r}")
    if "images" in case and images(out) != case["images"]:
        failures.append(f"{name}: pdfimages lists {images(out)} images after rewrite, {case['images']} before")
    if case["peer"]:
        a, b = os.path.join(work, name + "-a"), os.path.join(work, name + "-b")
        run(["pdftoppm", "-r", "72", "-singlefile", src, a])
        run(["pdftoppm", "-r", "72", "-singlefile", out, b])
        drc, dout, _ = run([pixdiff, b + ".ppm", a + ".ppm"])
        m = re.search(r"mad ([0-9.]+) bad ([0-9.]+)", dout)
        if drc != 0 or not m or float(m.group(1)) > 0.5 or float(m.group(2)) > 0.001:
            failures.append(f"{name}: the rewritten page draws otherwise in pdftoppm: {dout.strip()}")
        if "rewrite_ink" in case:
            dpi = str(case["rewrite_ink"])
            run(["pdftoppm", "-r", dpi, "-singlefile", src, a + "-ink"])
            run(["pdftoppm", "-r", dpi, "-singlefile", out, b + "-ink"])
            ia, ib = ppm.read(a + "-ink.ppm"), ppm.read(b + "-ink.ppm")
            na, nb = inked(ia, (0, 0, ia[0], ia[1])), inked(ib, (0, 0, ib[0], ib[1]))
            if abs(na - nb) > na // 100:
                failures.append(f"{name}: pdftoppm at {dpi} dpi inks {nb} pixels after rewrite, {na} before")
        ta, tb = run(["pdftotext", src, "-"])[1], run(["pdftotext", out, "-"])[1]
        if case.get("text", True) and ta.split() != tb.split():
            failures.append(f"{name}: pdftotext gives {tb.split()} after rewrite, {ta.split()} before")
    return failures


def main():
    work = tempfile.mkdtemp()
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            results = pool.map(lambda item: check(item[0], item[1], work), CASES.items())
            failures = [f for r in results for f in r]
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL", f)
    print(f"{len(CASES)} pages, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
