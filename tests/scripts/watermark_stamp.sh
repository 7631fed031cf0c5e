#!/usr/bin/env bash
# "corran stamp" from the outside: the stamped files pass qpdf --check, keep their pages and
# text, show the image on every page to pdfimages, and render the stamp where it belongs (red in
# the bottom right corner) while every pixel outside it stays as it was. Failures exit non-zero
# and leave no output file.
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}"
exec python3 - "$CORRAN" "$FOLIVANT_SOURCE_DIR/tests/fixtures" <<'PY'
import os
import re
import subprocess
import sys
import tempfile

corran, fixtures = sys.argv[1:3]
jpeg = os.path.join(fixtures, "watermark", "stamp.jpg")
work = tempfile.mkdtemp()
failures = []


def run(args):
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1")


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL", what)


def render(path, page):
    """(width, height, rgb bytes) of one page's crop box at 72 dpi."""
    out = os.path.join(work, "page")
    rc, _, err = run(["pdftoppm", "-cropbox", "-r", "72", "-f", str(page), "-l", str(page), "-singlefile", path, out])
    assert rc == 0, err
    data = open(out + ".ppm", "rb").read()
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    w, h = int(m.group(1)), int(m.group(2))
    return w, h, data[m.end():]


def pages(path):
    rc, out, err = run(["pdfinfo", "-f", "1", "-l", "1000", path])
    sizes = re.findall(r"^Page +\d+ size: +(\S+) x (\S+)", out, re.M)
    rots = re.findall(r"^Page +\d+ rot: +(\d+)", out, re.M)
    return [(float(a), float(b), int(r)) for (a, b), r in zip(sizes, rots)], err


# Source fixtures: upright pages of several sizes, and pages turned by 90 degrees.
for name in ["letters.pdf", "objstm.pdf", "inherit.pdf"]:
    src = os.path.join(fixtures, "save", name)
    out = os.path.join(work, "stamped-" + name)
    rc, _, err = run([corran, "stamp", src, out, jpeg])
    check(rc == 0 and not err, "%s: stamp exit %d %s" % (name, rc, err.strip()))
    if rc != 0:
        continue
    rc, o, e = run(["qpdf", "--check", out])
    check(rc == 0, "%s: qpdf --check %d %s" % (name, rc, (o + e).strip().splitlines()[-2:]))
    before, _ = pages(src)
    after, err = pages(out)
    check(not err.strip(), "%s: pdfinfo stderr %r" % (name, err.strip()[:200]))
    check(before == after, "%s: pages %r became %r" % (name, before, after))
    rc, listing, _ = run(["pdfimages", "-list", out])
    rows = [l.split() for l in listing.splitlines()[2:] if l.strip()]
    check(sorted(int(r[0]) for r in rows) == list(range(1, len(before) + 1)),
          "%s: pdfimages pages %r" % (name, [r[0] for r in rows]))
    check(all(r[2] == "image" and r[3] == "58" and r[4] == "12" and r[8] == "jpeg" for r in rows),
          "%s: pdfimages rows %r" % (name, rows))
    for n in range(1, len(before) + 1):
        _, t0, _ = run(["pdftotext", "-f", str(n), "-l", str(n), src, "-"])
        _, t1, _ = run(["pdftotext", "-f", str(n), "-l", str(n), out, "-"])
        check(t0 == t1, "%s page %d: text %r became %r" % (name, n, t0, t1))
        w, h, old = render(src, n)
        w1, h1, new = render(out, n)
        check((w, h) == (w1, h1), "%s page %d: rendered size changed" % (name, n))
        # The displayed page: the stamp is 145 x 30 points, 5 points from the right and bottom.
        x0, x1, y0, y1 = w - 150, w - 5, h - 35, h - 5
        cx, cy = (x0 + x1) // 2, (y0 + y1) // 2
        r, g, b = new[3 * (cy * w + cx):3 * (cy * w + cx) + 3]
        check(r > 200 and g < 80 and b < 80, "%s page %d: stamp centre is %r" % (name, n, (r, g, b)))
        r, g, b = old[3 * (cy * w + cx):3 * (cy * w + cx) + 3]
        check(r > 200 and g > 200 and b > 200, "%s page %d: source not white under the stamp" % (name, n))
        changed = 0
        for y in range(h):
            for x in range(w):
                inside = x0 - 1 <= x <= x1 + 1 and y0 - 1 <= y <= y1 + 1
                if not inside and old[3 * (y * w + x):3 * (y * w + x) + 3] != new[3 * (y * w + x):3 * (y * w + x) + 3]:
                    changed += 1
        check(changed == 0, "%s page %d: %d pixels outside the stamp changed" % (name, n, changed))

# Failures: a clear message, a non-zero exit and no output.
gray = os.path.join(work, "gray.jpg")
subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=jpeggray", "-g8x8",
                "-sOutputFile=" + gray, "-c", "showpage"], check=True)
letters = os.path.join(fixtures, "save", "letters.pdf")
notpdf = os.path.join(work, "notpdf.pdf")
open(notpdf, "wb").write(b"plain text, not a PDF file\n")
# A page whose XObject resources are a number, not a dictionary.
badres = os.path.join(work, "badres.pdf")
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /XObject 7 >> >>"]
body, offsets = b"%PDF-1.4\n", []
for i, o in enumerate(objs, 1):
    offsets.append(len(body))
    body += b"%d 0 obj\n%s\nendobj\n" % (i, o)
xref = len(body)
body += b"xref\n0 4\n0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % o for o in offsets)
body += b"trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref
open(badres, "wb").write(body)
for args, what in [
    ([letters, "OUT", os.path.join(work, "missing.jpg")], "missing image"),
    ([letters, "OUT", letters], "image that is not a JPEG"),
    ([letters, "OUT", gray], "gray JPEG"),
    ([os.path.join(work, "missing.pdf"), "OUT", jpeg], "missing input"),
    ([notpdf, "OUT", jpeg], "input that is not a PDF"),
    ([letters, "OUT"], "missing argument"),
    ([badres, "OUT", jpeg], "resources of the wrong kind"),
]:
    target = os.path.join(work, "fail.pdf")
    args = [target if a == "OUT" else a for a in args]
    rc, out, err = run([corran, "stamp"] + args)
    check(rc != 0 and err.startswith("corran: ") and not out, "%s: exit %d, stderr %r" % (what, rc, err))
    check(not os.path.exists(target), "%s: output file left behind" % what)

if failures:
    sys.exit("%d failure(s)" % len(failures))
print("ok")
PY
