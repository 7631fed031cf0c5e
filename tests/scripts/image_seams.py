#!/usr/bin/env python3
"""Rows and columns of dark images that abut, drawn by `corran render` and by pdftoppm at
several resolutions: no white line runs between two images of ours where pdftoppm has none.

Each page holds fifteen bands, one for each image width (0.9, 3.3, 4.5, 7.3 and 10.7 units)
and offset (0, 0.37 and 0.5 units: where the band's first image starts, from the page's edge);
a band is a run of images side by side (a row) or stacked (a column), each placed by its own
`cm` with the numbers written as a producer writes them (131.4, not 131.39999999999998). The images are 1 x 1 or 5 x 5 samples,
so that they are drawn enlarged or first reduced by the scaler. A line is white when every
pixel of it inside the band (less a pixel at either side) is light.

Usage: image_seams.py CORRAN
"""

import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

corran = sys.argv[1]
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "fixtures"))
sys.path.insert(0, here)
import ppm  # noqa: E402
from pdfwrite import write_pdf  # noqa: E402

WIDTHS = (0.9, 3.3, 4.5, 7.3, 10.7)
OFFSETS = (0, 0.37, 0.5)
RESOLUTIONS = (72, 96, 100, 110, 150)
RUN = 180      # length of a run of images, in units
DEPTH = 20     # the other side of each image
PITCH = 28     # from one band to the next
MARGIN = 20


def number(v):
    return (b"%.4f" % v).rstrip(b"0").rstrip(b".")


def image(samples):
    data = bytes([20, 20, 40] * samples * samples)
    return (b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
            b"/BitsPerComponent 8 /Length %d >>\nstream\n" % (samples, samples, len(data)) + data + b"\nendstream")


def bands():
    """(width, offset, start along the run, start across it) of each band."""
    out = []
    for i, (w, off) in enumerate((w, off) for w in WIDTHS for off in OFFSETS):
        out.append((w, off, off, MARGIN + PITCH * i))
    return out


def page(samples, vertical):
    """The PDF objects of one page and its size in units (width, height)."""
    content = []
    for w, _, along, across in bands():
        count = int(RUN / w + 0.5)
        for k in range(count):
            at = number(along + k * w)
            if vertical:
                content.append(b"q %d 0 0 %s %d %s cm /Im Do Q" % (DEPTH, number(w), across, at))
            else:
                content.append(b"q %s 0 0 %d %s %d cm /Im Do Q" % (number(w), DEPTH, at, across))
    data = b"\n".join(content)
    long_side = MARGIN + RUN + 12
    short_side = 2 * MARGIN + PITCH * len(bands())
    size = (short_side, long_side) if vertical else (long_side, short_side)
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /XObject << /Im 5 0 R >> >> "
            b"/Contents 4 0 R >>" % size,
            b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream",
            image(samples)]
    return objs, size


def light(img, x, y):
    return min(ppm.pixel(img, x, y)) > 192


def white_lines(img, dpi, size, vertical):
    """{(band index, device line)} of the lines that cross a band white."""
    s = dpi / 72.0
    found = set()
    for b, (w, _, along, across) in enumerate(bands()):
        count = int(RUN / w + 0.5)
        start, end = along * s, (along + count * w) * s
        lo, hi = across * s, (across + DEPTH) * s
        # Device rows run down the page: a run along y is flipped.
        if vertical:
            first, last = int(size[1] * s - end) + 2, int(size[1] * s - start) - 2
            cross = range(int(lo) + 2, int(hi) - 1)
        else:
            first, last = int(start) + 2, int(end) - 2
            cross = range(int(size[1] * s - hi) + 2, int(size[1] * s - lo) - 1)
        for line in range(first, last + 1):
            if vertical:
                if all(light(img, x, line) for x in cross):
                    found.add((b, line))
            elif all(light(img, line, y) for y in cross):
                found.add((b, line))
    return found


def run(args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)


def check(job, work):
    samples, vertical, dpi = job
    label = "%dx%d %s at %d dpi" % (samples, samples, "columns" if vertical else "rows", dpi)
    stem = os.path.join(work, "seams-%d-%s" % (samples, "v" if vertical else "h"))
    _, size = page(samples, vertical)
    ours, peer = "%s-%d.ppm" % (stem, dpi), "%s-%d-peer" % (stem, dpi)
    p = run([corran, "render", stem + ".pdf", "1", ours, "--dpi", str(dpi)])
    if p.returncode != 0:
        return ["%s: corran render exit %d: %s" % (label, p.returncode, p.stderr.decode(errors="replace").strip())]
    p = run(["pdftoppm", "-r", str(dpi), "-singlefile", stem + ".pdf", peer])
    if p.returncode != 0:
        return ["%s: pdftoppm exit %d" % (label, p.returncode)]
    mine = white_lines(ppm.read(ours), dpi, size, vertical)
    theirs = white_lines(ppm.read(peer + ".ppm"), dpi, size, vertical)
    failures = []
    for b, line in sorted(mine - theirs):
        w, off, _, _ = bands()[b]
        failures.append("%s: a white %s at %d between images %s units wide placed from offset %s" %
                        (label, "row" if vertical else "column", line, w, off))
    return failures


def main():
    for tool in ("pdftoppm",):
        if not shutil.which(tool):
            print("%s missing" % tool, file=sys.stderr)
            return 1
    work = tempfile.mkdtemp()
    try:
        for samples in (1, 5):
            for vertical in (False, True):
                objs, _ = page(samples, vertical)
                write_pdf(os.path.join(work, "seams-%d-%s.pdf" % (samples, "v" if vertical else "h")), objs,
                          b"/Root 1 0 R")
        jobs = [(samples, vertical, dpi) for samples in (1, 5) for vertical in (False, True) for dpi in RESOLUTIONS]
        with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
            failures = [f for r in pool.map(lambda j: check(j, work), jobs) for f in r]
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL", f)
    print("%d pages, %d failures" % (len(jobs), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
