#!/usr/bin/env bash
# A page whose Flate content goes bad part-way (a copy from too far back, after some drawing
# operators) or simply stops inside a block (cut short, with no final block and no checksum) is
# incomplete: `corran render` draws what decoded and exits 3 naming the stream and the fault,
# and `corran rewrite` keeps the page's content as it is ("page 1: kept: ..."), so that pdftoppm
# draws the rewritten file as it draws the original, which it reads as far as the data goes.
# The same when the damaged stream is a form XObject's, a tiling pattern's cell, a Type 3 glyph's
# procedure, or one of a Contents array (the streams after a cut one still start on an operator
# boundary and draw their own colours). Data that
# ends right after a flush (an empty stored block) is whole: the page renders with exit 0. With
# a corpus, the real file this was found on keeps its first page too.
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}"
CORPUS="${FOLIVANT_CORPUS_DIR:-$FOLIVANT_SOURCE_DIR/../shared/corpus}"
exec python3 - "$CORRAN" "$FOLIVANT_SOURCE_DIR/tests/fixtures" "$CORPUS" <<'PY'
import os
import subprocess
import sys
import tempfile
import zlib

corran, fixtures, corpus = sys.argv[1:4]
sys.path.insert(0, fixtures)
sys.path.insert(0, os.path.join(os.path.dirname(fixtures), "scripts"))
import ppm
from pdfwrite import write_pdf

work = tempfile.mkdtemp()
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL", what)


def run(args):
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def flate(content):
    data = zlib.compress(content)
    return b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream"


def damaged(content, marker):
    """content compressed against a preset dictionary holding marker, with a header that does not
    say so: its copy of marker reaches before the data's start, a fault for zlib, which keeps
    what came before it. pdftoppm reads past it."""
    c = zlib.compressobj(9, zlib.DEFLATED, -15, 9, zlib.Z_DEFAULT_STRATEGY, zdict=marker)
    data = b"\x78\xda" + c.compress(content) + c.flush() + zlib.adler32(content).to_bytes(4, "big")
    return b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream"


def cut_short(content):
    """content compressed, then cut at half its length: no final block, no checksum."""
    data = zlib.compress(content)
    data = data[:len(data) // 2]
    return b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream"


def flushed(content):
    """content compressed and flushed, without its final block: the data ends on an empty
    stored block, 00 00 FF FF, and holds all of the content."""
    c = zlib.compressobj(9)
    data = c.compress(content) + c.flush(zlib.Z_SYNC_FLUSH)
    return b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream"


def pattern(stream_object):
    """A coloured tiling pattern whose one cell covers the page, with the given stream."""
    return stream_object.replace(b"<< /Length", b"<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 200 200]"
                                 b" /XStep 200 /YStep 200 /Resources << >> /Length", 1)


# A Type 3 font whose glyph a (in units of the page at size 1000) is drawn by object 6.
TYPE3 = (b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 200 200] /FontMatrix [0.001 0 0 0.001 0 0] "
         b"/Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [200] "
         b"/CharProcs << /a 6 0 R >> /Resources << >> >>")


def form(stream_object):
    """A form XObject over the page with the given stream (a damaged one's text)."""
    return stream_object.replace(b"<< /Length", b"<< /Type /XObject /Subtype /Form /BBox [0 0 200 200]"
                                 b" /Resources << >> /Length", 1)


MARKER = b"Qz7Kp2Wm9Rx4"
BLUE = b"0 0 1 rg 10 10 80 80 re f\n"
# The copy of the marker is on a comment line of its own: whatever a reader puts there, the
# drawing after it is the same.
REST = b"%" + MARKER + b"\n1 0 0 rg 110 110 80 80 re f\n0 1 0 rg 10 110 80 80 re f\n"
# Four hundred small rectangles of random colours in the lower right quarter, as the line
# "r g b rg x y 9 9 re f" of a real page's content: cut at half its data, the cut falls among
# them, after the blue square and before the red one that ends the content.
seed = 7
FILLER = b""
for _ in range(400):
    values = []
    for _ in range(5):
        seed = (seed * 1103515245 + 12345) % 2 ** 31
        values.append(seed)
    r, g, b = ("%.3f" % (v % 1000 / 1000.0) for v in values[:3])
    FILLER += ("%s %s %s rg %d %d 9 9 re f\n" % (r, g, b, 110 + values[3] % 72, 10 + values[4] % 72)).encode()
RED_LAST = b"1 0 0 rg 110 110 80 80 re f\n"
GREEN = b"0 1 0 rg 10 110 80 80 re f\n"
WHITE = (255, 255, 255)
# The pixels (column, row at 72 dpi of a 200-pt page) and the colours each part draws.
BLUE_AT, RED_AT, GREEN_AT = (50, 150), (150, 50), (50, 50)
SPOTS = [(BLUE_AT, (0, 0, 255)), (RED_AT, (255, 0, 0)), (GREEN_AT, (0, 255, 0))]
CUT_SPOTS = [(BLUE_AT, (0, 0, 255)), (RED_AT, WHITE)]
# Past a copy from too far back pdftoppm reads on; we keep what came before the fault.
DAMAGED_OURS = [(BLUE_AT, (0, 0, 255)), (RED_AT, WHITE), (GREEN_AT, WHITE)]

PAGE = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources %s /Contents %s >>"
FORM_PAGE = PAGE % (b"<< /XObject << /Fm0 5 0 R >> >>", b"4 0 R")
PATTERN_PAGE = PAGE % (b"<< /Pattern << /P0 5 0 R >> >>", b"4 0 R")
TYPE3_PAGE = PAGE % (b"<< /Font << /F0 5 0 R >> >>", b"4 0 R")
DAMAGED = "inflate: invalid distance too far back"
CUT = "the compressed data ends before its last block, after "
# name, objects from 3 on, the damaged stream ("" for none), its fault, the spots pdftoppm draws,
# the spots we draw.
WHOLE = [(BLUE_AT, (0, 0, 255)), (RED_AT, (255, 0, 0))]
cases = [
    ("one-stream", [PAGE % (b"<< >>", b"4 0 R"), damaged(BLUE + REST, MARKER)], "4 0", DAMAGED, SPOTS,
     DAMAGED_OURS),
    ("second-of-two", [PAGE % (b"<< >>", b"[4 0 R 5 0 R]"), flate(BLUE), damaged(b"q Q\n" + REST, MARKER)],
     "5 0", DAMAGED, SPOTS, DAMAGED_OURS),
    ("cut-short", [PAGE % (b"<< >>", b"4 0 R"), cut_short(BLUE + FILLER + RED_LAST)], "4 0", CUT, CUT_SPOTS,
     CUT_SPOTS),
    ("cut-first-of-two", [PAGE % (b"<< >>", b"[4 0 R 5 0 R]"), cut_short(BLUE + FILLER + RED_LAST), flate(GREEN)],
     "4 0", CUT, CUT_SPOTS, CUT_SPOTS + [(GREEN_AT, (0, 255, 0))]),
    ("form-cut-short", [FORM_PAGE, flate(b"/Fm0 Do\n"), form(cut_short(BLUE + FILLER + RED_LAST))], "5 0", CUT,
     CUT_SPOTS, CUT_SPOTS),
    ("form-damaged", [FORM_PAGE, flate(b"/Fm0 Do\n"), form(damaged(BLUE + REST, MARKER))], "5 0", DAMAGED, SPOTS,
     DAMAGED_OURS),
    ("pattern-cell-cut-short", [PATTERN_PAGE, flate(b"/Pattern cs /P0 scn 0 0 200 200 re f\n"),
                                pattern(cut_short(BLUE + FILLER + RED_LAST))], "5 0", CUT, CUT_SPOTS, CUT_SPOTS),
    ("type3-glyph-cut-short", [TYPE3_PAGE, flate(b"BT /F0 1000 Tf 0 0 Td (a) Tj ET\n"), TYPE3,
                               cut_short(b"200 0 d0\n" + BLUE + FILLER + RED_LAST)], "6 0", CUT, CUT_SPOTS, CUT_SPOTS),
    ("flushed", [PAGE % (b"<< >>", b"4 0 R"), flushed(BLUE + FILLER + RED_LAST)], "", "", WHOLE, WHOLE),
]


def peer_image(pdf, base):
    rc, _, err = run(["pdftoppm", "-r", "72", "-f", "1", "-l", "1", pdf, base])
    check(rc == 0, "pdftoppm %s: %s" % (pdf, err.strip()))
    found = [f for f in os.listdir(os.path.dirname(base)) if f.startswith(os.path.basename(base) + "-")]
    return ppm.read(os.path.join(os.path.dirname(base), found[0])) if rc == 0 and found else None


def differing(a, b):
    if a is None or b is None or a[:2] != b[:2]:
        return -1
    return sum(1 for i in range(0, len(a[2]), 3) if a[2][i:i + 3] != b[2][i:i + 3])


for name, objs, stream, fault, spots, ours_spots in cases:
    src = os.path.join(work, name + ".pdf")
    write_pdf(src, [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"] + objs,
              b"/Root 1 0 R")
    before = peer_image(src, os.path.join(work, name + "-in"))
    for (x, y), colour in spots:
        check(before is not None and ppm.pixel(before, x, y) == colour,
              "%s: pdftoppm does not draw %r at %d,%d: the fixture is not what it means" % (name, colour, x, y))

    rc, out, err = run([corran, "render", src, "1", os.path.join(work, name + ".ppm"), "--dpi", "72"])
    if stream:
        want = "corran: page 1: ioerror: content stream %s is damaged: %s" % (stream, fault)
        check(rc == 3 and err.startswith(want), "%s: render exit %d: %s" % (name, rc, err.strip()))
    else:
        check(rc == 0 and not err.strip(), "%s: render exit %d: %s" % (name, rc, err.strip()))
    if rc in (0, 3):
        ours = ppm.read(os.path.join(work, name + ".ppm"))
        for (x, y), colour in ours_spots:
            check(ppm.pixel(ours, x, y) == colour,
                  "%s: render draws %r at %d,%d, not %r" % (name, ppm.pixel(ours, x, y), x, y, colour))

    dst = os.path.join(work, name + "-rewritten.pdf")
    rc, out, err = run([corran, "rewrite", src, dst])
    if stream:
        check(rc == 0 and out.startswith("page 1: kept: ioerror: content stream %s is damaged" % stream),
              "%s: rewrite exit %d: %s %s" % (name, rc, out.strip(), err.strip()))
    else:
        check(rc == 0 and "kept" not in out, "%s: rewrite exit %d: %s %s" % (name, rc, out.strip(), err.strip()))
    if rc == 0:
        n = differing(before, peer_image(dst, os.path.join(work, name + "-out")))
        check(n == 0, "%s: pdftoppm draws the rewritten page otherwise (%d pixels)" % (name, n))

# The real file: page 1's stream goes bad 79 bytes in; pdftoppm draws its text all the same.
real = os.path.join(corpus, "050-broken-498264.pdf")
if not os.path.exists(real):
    print("skip: no corpus file 050-broken-498264.pdf")
else:
    dst = os.path.join(work, "real.pdf")
    rc, out, err = run([corran, "rewrite", real, dst])
    check(rc == 0 and out.startswith("page 1: kept: ioerror: content stream"),
          "corpus: rewrite exit %d: %s %s" % (rc, out.strip()[:300], err.strip()[:300]))
    if rc == 0:
        n = differing(peer_image(real, os.path.join(work, "real-in")), peer_image(dst, os.path.join(work, "real-out")))
        check(n == 0, "corpus: pdftoppm draws page 1 of the rewritten file otherwise (%d pixels)" % n)

print("%d cases, %d failures" % (len(cases), len(failures)))
sys.exit(1 if failures else 0)
PY
