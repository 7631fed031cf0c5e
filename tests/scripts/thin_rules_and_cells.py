#!/usr/bin/env python3
"""Thin rectangles, tiling-pattern cells and large keyed bitmaps, drawn by `corran render` and
measured against the exact picture (and pdftoppm where it draws it right):

  * rules and bars of `re` thinner than 0.65 units keep their height on the device: the ink
    down a column of table rules with a white strip under each, bars and clips of a tenth of a
    unit under a scale, a stroked frame;
  * pattern cells whose BBox edge or steps fall inside a pixel keep the tone of the area they
    cover, and cells lie at their own places on the lattice (no drift along a page);
  * a 1-bit image with a colour key, large enough to be reduced while it is decoded, keeps its
    transparent samples transparent;
  * pattern cells nested to the depth limit, and a cell far larger than its steps, are drawn
    within bounds of memory and time: what is left out is said, exit 3; cells overlapping
    thousands deep are drawn, within a bound of time.

Usage: thin_rules_and_cells.py CORRAN SOURCE_DIR [--write DIR]
"""

import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zlib

corran, source = sys.argv[1:3]
sys.path.insert(0, os.path.join(source, "tests", "fixtures"))
sys.path.insert(0, os.path.join(source, "tests", "scripts"))
import ppm  # noqa: E402
from pdfwrite import stream, write_pdf  # noqa: E402


def document(content, resources=b"<< >>", objects=(), size=(200, 200)):
    """Objects 1-4 are the catalog, page tree, page and content; the case's own start at 5."""
    return [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources " % size + resources +
            b" /Contents 4 0 R >>",
            stream(b"", content)] + list(objects)


def num(v):
    return (b"%.4f" % v).rstrip(b"0").rstrip(b".")


def tiling(box, steps, cell, matrix=None, resources=b"<< >>"):
    entries = b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox " + box + b" /XStep %s /YStep %s " % (
        num(steps[0]), num(steps[1])) + b"/Resources " + resources
    if matrix:
        entries += b" /Matrix [" + b" ".join(num(v) for v in matrix) + b"]"
    return stream(entries, cell)


def pattern_page(pattern, area=b"10 10 180 180", size=(200, 200)):
    return document(b"/Pattern cs /P scn " + area + b" re f", b"<< /Pattern << /P 5 0 R >> >>", [pattern], size)


# A: table rules 0.72 high, each with a white strip 0.06 high under its lower edge (a producer
# that draws a cell's border and then its neighbour's background): the white strip must not
# paint over the rule it lies under.
RULES_AT = (30, 55.3, 80.55, 105.8, 131.1, 155.35, 180.6)
TABLE_RULES = document(b" ".join(b"0 g 20 %s 160 0.72 re f 1 g 20 %s 160 0.06 re f" % (num(y), num(y - 0.06))
                                 for y in RULES_AT))

# B: bars, clips and a frame of a tenth of a unit under a scale.
BARS = document(b"q 160 0 0 160 20 20 cm 0 0 1 rg 0 0 0.2 0.02 re f 0.3 0 0.2 0.05 re f 0.6 0 0.2 0.1 re f Q")
SCALED_BARS = document(b"q 10 0 0 10 0 0 cm 0 0 1 rg " +
                       b" ".join(b"%d 2 2 %s re f" % (2 + 3 * k, num(0.1 * (k + 1))) for k in range(5)) + b" Q")
CLIP = document(b"q 100 0 0 100 50 50 cm 0 0 1 0.1 re W n 0 0 1 rg 0 0 1 1 re f Q")
FRAME = document(b"q 100 0 0 100 50 50 cm 0 0 1 RG 0.01 w 0 0 0.3 0.1 re S Q")

# C: half-filled cells of one unit under a scale.
def half_cells(s):
    return pattern_page(tiling(b"[0 0 1 1]", (1, 1), b"0 g 0 0 1 0.5 re f", (s, 0, 0, s, 0, 0)))


# D: a black square in a quarter of each cell, the BBox the square's own.
def quarter_cells(s, box=b"[0 0 5 5]"):
    return pattern_page(tiling(box, (10, 10), b"0 g 0 0 5 5 re f", (s, 0, 0, s, 0, 0)))


# E: a blue rule a unit high every 10.4 units down a tall page.
RULED_PAGE = pattern_page(tiling(b"[0 0 10 10]", (10, 10.4), b"0 0 1 rg 0 0 10 1 re f"), b"0 0 300 700", (300, 700))
# A 5-unit square every 10 units.
SPARSE = pattern_page(tiling(b"[0 0 5 5]", (10, 10), b"0 g 0 0 5 5 re f"))


# F: a 1-bit N x N image of 2-sample black lines every 12 samples, keyed so that only the lines
# paint, over a red square.
def keyed_lines(n, white_keyed):
    row_line, row_blank = (b"\x00" if white_keyed else b"\xff") * (n // 8), (b"\xff" if white_keyed else b"\x00") * (n // 8)
    data = b"".join(row_line if y % 12 < 2 else row_blank for y in range(n))
    entries = b"/Mask [1 1]" if white_keyed else b"/Decode [1 0] /Mask [0 0]"
    image = stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray "
                   b"/BitsPerComponent 1 /Filter /FlateDecode " % (n, n) + entries, zlib.compress(data))
    return document(b"1 0 0 rg 10 10 180 180 re f q 180 0 0 180 10 10 cm /Im Do Q", b"<< /XObject << /Im 5 0 R >> >>",
                    [image])


# Item 5: each cell, as large as the page, is filled with the next pattern, to 32 levels.
def nested_cells(levels, size=(612, 792)):
    box = b"[0 0 %d %d]" % size
    objs = []
    for k in range(levels):
        last = k == levels - 1
        cell = b"0 0 1 rg 10 10 50 50 re f" if last else b"/Pattern cs /P scn 0 0 %d %d re f" % size
        res = b"<< >>" if last else b"<< /Pattern << /P %d 0 R >> >>" % (6 + k)
        objs.append(tiling(box, size, cell, None, res))
    return pattern_page(objs[0], b"0 0 %d %d" % size, size)[:5] + objs[1:]


# Cells of 200 units overlapping at steps of 2.37 units: each pixel lies under thousands of them.
def overlapping_cells():
    return pattern_page(tiling(b"[0 0 200 200]", (2.37, 2.37), b"0 g 0 0 1 200 re f"), b"0 0 612 792", (612, 792))


# Item 6: a cell of 1000 units holding 200 strokes, repeated every unit over a letter page.
def huge_cell(step):
    strokes = b" ".join(b"%d 0 m %d 1000 l" % (5 * k, 1000 - 5 * k) for k in range(200))
    return pattern_page(tiling(b"[0 0 1000 1000]", (step, step), b"0 G 0.5 w " + strokes + b" S"),
                        b"0 0 612 792", (612, 792))


def run(args, env=None):
    """Exit code, stdout, stderr, CPU seconds and the peak memory (MB) of one run of a command.
    CPU time, so that a loaded machine does not make a quick run look slow."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        p = subprocess.Popen(args, stdout=out, stderr=err, env=env)
        try:
            _, status, usage = os.wait4(p.pid, 0)
        finally:
            p.returncode = 0
        took = usage.ru_utime + usage.ru_stime
        out.seek(0)
        err.seek(0)
        rc = os.waitstatus_to_exitcode(status)
        return rc, out.read().decode("latin-1"), err.read().decode("utf-8", "replace"), took, usage.ru_maxrss / 1024


def render(work, name, objs, dpi, peer=False):
    pdf = os.path.join(work, name + ".pdf")
    if not os.path.exists(pdf):
        write_pdf(pdf, objs, b"/Root 1 0 R")
    out = os.path.join(work, "%s-%d.ppm" % (name, dpi))
    rc, _, err, _, _ = run([corran, "render", pdf, "1", out, "--dpi", str(dpi)])
    if rc != 0:
        raise RuntimeError("%s at %d dpi: render exit %d: %s" % (name, dpi, rc, err.strip()))
    ours = ppm.read(out)
    if not peer:
        return ours, None
    stem = os.path.join(work, "%s-%d-peer" % (name, dpi))
    run(["pdftoppm", "-r", str(dpi), "-singlefile", pdf, stem])
    return ours, ppm.read(stem + ".ppm")


def grey(image, x, y):
    return sum(ppm.pixel(image, x, y)) / 3


def mean(image, box=None, channel=None):
    w, h, _ = image
    x0, y0, x1, y1 = box or (0, 0, w, h)
    total = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            p = ppm.pixel(image, x, y)
            total += p[channel] if channel is not None else sum(p) / 3
    return total / ((x1 - x0) * (y1 - y0))


def column_ink(image, x, y0=0, y1=None, channel=None):
    """The ink down column x: the sum of 255 - value over 255."""
    y1 = image[1] if y1 is None else y1
    return sum(255 - (ppm.pixel(image, x, y)[channel] if channel is not None else grey(image, x, y))
               for y in range(y0, y1)) / 255


def runs(image, x, test):
    """(first row, rows) of each run of rows down column x whose pixel passes test."""
    found, start = [], None
    for y in range(image[1] + 1):
        on = y < image[1] and test(ppm.pixel(image, x, y))
        if on and start is None:
            start = y
        elif not on and start is not None:
            found.append((start, y - start))
            start = None
    return found


def near(what, got, want, most, failures):
    if abs(got - want) > most:
        failures.append(f"{what}: {got:.2f}, wanted {want:.2f} within {most:g}")


def table_rules(work):
    failures, figures = [], {}
    for dpi in (72, 150, 300):
        ours, peer = render(work, "table-rules", TABLE_RULES, dpi, peer=True)
        x = 100 * dpi // 72
        ink = column_ink(ours, x)
        exact = len(RULES_AT) * 0.72 * dpi / 72
        figures[dpi] = (ink, column_ink(peer, x), exact)
        if dpi == 72:
            # A 0.65-pixel strip still covers part of a 0.72-pixel rule: lighter than exact,
            # never the pale lines the strip raised to 0.65 units made (2.4).
            if ink < 0.55 * exact:
                failures.append(f"table rules at 72 dpi: ink {ink:.2f}, exact {exact:.2f}")
        elif abs(ink - exact) > 0.2 * exact:
            failures.append(f"table rules at {dpi} dpi: ink {ink:.2f}, exact {exact:.2f}")
    return failures, figures


def bars(work):
    failures = []
    blue = lambda p: p[2] > 128 and p[0] < 128
    ours, _ = render(work, "bars", BARS, 72)
    for k, height in enumerate((0.02, 0.05, 0.1)):
        x = 20 + int(160 * (0.3 * k + 0.1))
        near(f"bar {k} height", column_ink(ours, x, channel=0), 160 * height, 0.6, failures)
    # Row 178 crosses all three bars, each 32 pixels wide.
    near("bars' width across", sum(1 for x in range(200) if blue(ppm.pixel(ours, x, 178))), 96, 2, failures)
    ours, _ = render(work, "scaled-bars", SCALED_BARS, 72)
    for k in range(5):
        near(f"scaled bar {k} height", column_ink(ours, 30 * k + 30, channel=0), k + 1, 0.6, failures)
    ours, _ = render(work, "clip", CLIP, 72)
    near("clip height", column_ink(ours, 100, channel=0), 10, 0.6, failures)
    ours, _ = render(work, "frame", FRAME, 72)
    found = runs(ours, 65, lambda p: p[0] < 160)
    tall = [r for r in found if r[1] > 2]
    if len(found) != 2 or tall:
        failures.append(f"stroked frame: rows of ink down its middle {found}, wanted two thin edges 10 apart")
    elif abs((found[1][0] - found[0][0]) - 10) > 1:
        failures.append(f"stroked frame: edges at {found}, wanted 10 rows apart")
    return failures, {}


def cell_tones(work):
    failures, figures = [], {}
    for s in (0.9, 1.5, 3.3):
        ours, _ = render(work, "half-cells-%g" % s, half_cells(s), 72)
        figures[("C", s)] = mean(ours)
        near(f"half-filled cells at {s}: page mean", figures[("C", s)], 151.7, 3, failures)
    for s, dpis in ((0.04, (72, 150)), (0.3, (72,)), (0.73, (72,))):
        for dpi in dpis:
            for box in (b"[0 0 5 5]", b"[0 0 10 10]"):
                name = "quarter-cells-%g-%s" % (s, box[7:-1].decode())
                ours, _ = render(work, name, quarter_cells(s, box), dpi)
                k = dpi / 72
                m = mean(ours, (round(20 * k), round(20 * k), round(180 * k), round(180 * k)))
                figures[("D", s, dpi, box)] = m
                near(f"quarter cells, BBox {box.decode()}, at {s} and {dpi} dpi: mean", m, 191.2, 4, failures)
    return failures, figures


def lattice(work):
    failures, figures = [], {}
    blue = lambda p: p[0] < 160
    for dpi in (72, 150):
        ours, peer = render(work, "ruled-page", RULED_PAGE, dpi, peer=True)
        h = ours[1]
        k = dpi / 72
        # Rule n (from the page's foot) covers device rows h - (10.4 n + 1) k .. h - 10.4 n k.
        tops = [h - r[0] - r[1] for r in runs(ours, 150 * dpi // 72, blue)]
        want = [round(10.4 * n * k) for n in range(int(700 / 10.4) + 1) if 10.4 * n + 1 <= 700]
        figures[dpi] = (len(tops), len(want), len(runs(peer, 150 * dpi // 72, blue)))
        if len(tops) != len(want):
            failures.append(f"ruled page at {dpi} dpi: {len(tops)} rules, wanted {len(want)}")
        else:
            worst = max(abs(a - b) for a, b in zip(sorted(tops), want))
            if worst > 1:
                failures.append(f"ruled page at {dpi} dpi: a rule {worst} rows off its place")
    ours, _ = render(work, "sparse-cells", SPARSE, 150)
    starts = [r[0] for r in runs(ours, 21 * 150 // 72 + 2, lambda p: p[0] < 128)]
    h = ours[1]
    # Cell n's square reaches up to row h - (10 n + 5) * 150 / 72.
    for i, y in enumerate(sorted(starts, reverse=True)):
        n = i + 1
        if abs(y - (h - (10 * n + 5) * 150 / 72)) > 1:
            failures.append(f"sparse cells at 150 dpi: square {n} starts at row {y}, "
                            f"wanted {h - (10 * n + 5) * 150 / 72:.1f}")
            break
    return failures, figures


def keyed_images(work):
    failures, figures = [], {}
    for n in (2000, 2400):
        for white in (False, True):
            name = "keyed-lines-%d-%s" % (n, "white" if white else "black")
            ours, _ = render(work, name, keyed_lines(n, white), 72)
            # Over the square the lines are black, a sixth of it; the rest shows the red. A
            # keyed sample painted opaque would show as grey: green and blue.
            box = (10, 10, 190, 190)
            red, green, blue = (mean(ours, box, channel=k) for k in range(3))
            figures[(n, white)] = (red, green, blue, mean(ours))
            what = f"keyed 1-bit lines, {n} samples, {'white' if white else 'black'} keyed"
            near(f"{what}: red over the square", red, 255 * 5 / 6, 8, failures)
            near(f"{what}: green and blue over the square", (green + blue) / 2, 0, 2, failures)
    return failures, figures


def bounded(work):
    failures, figures = [], {}
    env = dict(os.environ)
    # The sanitizer keeps freed memory in quarantine: what is measured is what is live.
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=16:malloc_context_size=2"
    for name, objs, dpi, limit_mb, limit_s, want in (("nested-cells", nested_cells(32), 600, 1024, 300, 3),
                                                     ("huge-cell", huge_cell(1), 72, None, 30, 3),
                                                     ("huge-cell-fine", huge_cell(0.32), 72, None, 30, 3),
                                                     ("overlapping-cells", overlapping_cells(), 72, None, 30, 0)):
        pdf = os.path.join(work, name + ".pdf")
        write_pdf(pdf, objs, b"/Root 1 0 R")
        out = os.path.join(work, name + ".ppm")
        rc, _, err, took, peak = run([corran, "render", pdf, "1", out, "--dpi", str(dpi)], env)
        figures[name] = (rc, took, peak)
        lines = err.splitlines()
        if want == 3 and (rc != 3 or not lines or not lines[0].startswith("corran: page 1: render: pattern")):
            failures.append(f"{name}: exit {rc}, {lines[:2]}: wanted exit 3 saying what was left out")
        if want == 0:
            if rc != 0:
                failures.append(f"{name}: exit {rc}, {lines[:2]}")
            else:
                stem = os.path.join(work, name + "-peer")
                run(["pdftoppm", "-r", str(dpi), "-singlefile", pdf, stem])
                near(f"{name}: page mean", mean(ppm.read(out)), mean(ppm.read(stem + ".ppm")), 2, failures)
        if limit_mb and peak > limit_mb:
            failures.append(f"{name}: {peak:.0f} MB at {dpi} dpi, wanted under {limit_mb}")
        if took > limit_s:
            failures.append(f"{name}: {took:.0f} s of CPU time")
    return failures, figures


CHECKS = {"table rules": table_rules, "bars": bars, "cell tones": cell_tones, "lattice": lattice,
          "keyed images": keyed_images, "bounded": bounded}


def main():
    if len(sys.argv) > 4 and sys.argv[3] == "--write":
        work, keep = sys.argv[4], True
        os.makedirs(work, exist_ok=True)
    else:
        work, keep = tempfile.mkdtemp(), False
    failures = []
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            futures = {name: pool.submit(check, work) for name, check in CHECKS.items()}
            for name, f in futures.items():
                try:
                    found, figures = f.result()
                except RuntimeError as e:
                    found, figures = [str(e)], {}
                failures += [f"{name}: {x}" for x in found]
                for key, value in figures.items():
                    print(f"{name} {key}: {value}")
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL", f)
    print(f"{len(CHECKS)} groups, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
