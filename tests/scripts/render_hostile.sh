#!/usr/bin/env bash
# "corran render" on the hostile content fixtures and the hostile rendering fixtures (made by
# tests/fixtures/content/make_hostile.py and tests/fixtures/render/make_hostile.py): each page
# renders within its time limit with exit 0 (or 3 with the interpreter's message), writes its
# file and never crashes or trips a sanitizer. Then the driver's failures: a resolution whose
# image would be too large, a missing page and an unwritable OUT exit 1 and leave no file; a
# range of pages of mixed sizes gives each page as it is rendered alone.
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}"
exec python3 - "$CORRAN" "$FOLIVANT_SOURCE_DIR/tests/fixtures" <<'PY'
import os
import resource
import subprocess
import sys
import tempfile

corran, fixtures = sys.argv[1:3]
work = tempfile.mkdtemp()
names = []
for generator in ("content/make_hostile.py", "render/make_hostile.py"):
    out = subprocess.run([sys.executable, os.path.join(fixtures, generator), work], check=True,
                         stdout=subprocess.PIPE, text=True).stdout.split()
    names += out

# The limits are hang guards for the sanitizer build, not speed checks (the benchmark measures
# speed). They count the CPU time of the run, which a loaded machine stretches far less than the
# time on the clock. The 40000 x 40000 image spends its time decoding 200 MB of samples before it
# is reduced.
slow = {"image-40000-square": 120}
failures = []


def cpu_of_children():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run(args, timeout=60):
    """(exit code or None past the clock limit, stderr, CPU seconds of the run); one run at a time,
    so the children's CPU time before and after is this run's."""
    before = cpu_of_children()
    try:
        p = subprocess.run([corran] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, "", timeout
    return p.returncode, p.stderr.decode("utf-8", "replace"), cpu_of_children() - before


for name in names:
    out = os.path.join(work, name + ".ppm")
    limit = slow.get(name, 60)
    code, err, took = run(["render", os.path.join(work, name + ".pdf"), "1", out, "--dpi", "72"], timeout=limit * 5)
    print("%-28s exit %s %6.2f s CPU" % (name, code, took))
    if code is None:
        failures.append("%s: no end within %d s" % (name, limit * 5))
    elif "Sanitizer" in err or "runtime error" in err:
        failures.append("%s: sanitizer report\n%s" % (name, err[-2000:]))
    elif code not in (0, 3):
        failures.append("%s: exit %d: %s" % (name, code, err.strip()[-500:]))
    elif took > limit:
        failures.append("%s: took %.1f s of CPU time (limit %d s)" % (name, took, limit))
    elif not os.path.exists(out) or open(out, "rb").read(2) != b"P6":
        failures.append("%s: no image written" % name)

# The driver's own failures leave nothing behind.
sample = os.path.join(work, "rect-1e30-wide.pdf")
cases = [
    ("--dpi 100000", ["render", sample, "1", os.path.join(work, "big.png"), "--dpi", "100000"], "big.png",
     "RangeCheck: image too large"),
    ("missing page", ["render", sample, "2", os.path.join(work, "missing.png")], "missing.png", "out of range"),
    ("unwritable OUT", ["render", sample, "1", os.path.join(work, "no-such-dir", "x.ppm")], None, "cannot write"),
    ("range without %d", ["render", sample, "1-1", os.path.join(work, "r.png")], "r.png", "%d"),
    ("other extension", ["render", sample, "1", os.path.join(work, "x.gif")], "x.gif", ".png or .ppm"),
]
for label, args, left, text in cases:
    code, err, _ = run(args)
    if code != 1 or text not in err:
        failures.append("%s: exit %s, %r" % (label, code, err.strip()[-300:]))
    if left and os.path.exists(os.path.join(work, left)):
        failures.append("%s: left %s behind" % (label, left))
stray = [f for f in os.listdir(work) if ".tmp-" in f]
if stray:
    failures.append("temporary files left: %s" % stray)

# A range writes one file per page through the %d; PNG files carry the PNG signature.
code, err, _ = run(["render", sample, "1-1", os.path.join(work, "page-%d.png")])
if code != 0 or open(os.path.join(work, "page-1.png"), "rb").read(8) != b"\x89PNG\r\n\x1a\n":
    failures.append("range: exit %s %r" % (code, err.strip()[-300:]))

# A range renders each page as a run of that page alone does, though the pages of a run share
# one target and one glyph cache and drop the images a page decoded once it is drawn: pages of
# two sizes and a rotated one, text on each, a page that ends inside q with a clip in force, and
# an image with a soft mask that three pages share, with a page of another image between.
def image(entries, data):
    return "<< /Type /XObject /Subtype /Image %s /BitsPerComponent 8 /Length %d >>\nstream\n%s\nendstream" % (
        entries, len(data), data)


def write_pdf(path, pages):
    objs = ["<< /Type /Catalog /Pages 2 0 R >>", None, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            image("/Width 4 /Height 4 /ColorSpace /DeviceGray", "".join(chr(16 * i) for i in range(16))),
            image("/Width 4 /Height 4 /ColorSpace /DeviceRGB /SMask 4 0 R",
                  "".join(chr(60 * (i % 4)) + chr(60 * (i // 4)) + "\x80" for i in range(16))),
            image("/Width 2 /Height 2 /ColorSpace /DeviceRGB", "\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00")]
    kids = []
    for box, rotate, content in pages:
        objs.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content))
        objs.append("<< /Type /Page /Parent 2 0 R /MediaBox [%s] /Rotate %d /Contents %d 0 R "
                    "/Resources << /Font << /F1 3 0 R >> /XObject << /Shared 5 0 R /Own 6 0 R >> >> >>"
                    % (box, rotate, len(objs)))
        kids.append("%d 0 R" % len(objs))
    objs[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(kids), len(kids))
    data, offsets = b"%PDF-1.4\n", []
    for i, body in enumerate(objs, 1):
        offsets.append(len(data))
        data += ("%d 0 obj\n%s\nendobj\n" % (i, body)).encode("latin-1")
    xref = len(data)
    data += ("xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)).encode()
    data += "".join("%010d 00000 n \n" % o for o in offsets).encode()
    data += ("trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)).encode()
    with open(path, "wb") as f:
        f.write(data)


text = "BT /F1 24 Tf 20 40 Td (Hamburgefonstiv %d) Tj ET"
mixed = os.path.join(work, "mixed-pages.pdf")
pages = [
    ("0 0 300 200", 0, "0 0 1 rg 0 0 300 200 re f 1 g " + text % 1 + " q 10 10 50 50 re W n"),
    ("0 0 300 200", 0, "0 g " + text % 1),
    ("0 0 612 792", 0, "1 0 0 rg " + text % 2),
    ("0 0 612 792", 90, "0 g " + text % 3 + " 0 0 1 RG 4 w 10 10 m 600 780 l S"),
    ("0 0 612 792", 0, "0 g " + text % 2),
    ("0 0 300 200", 0, "q 200 0 0 150 50 25 cm /Shared Do Q"),
    ("0 0 300 200", 0, "0 0 1 rg 0 0 300 200 re f q 200 0 0 150 50 25 cm /Shared Do Q"),
    ("0 0 300 200", 0, "q 300 0 0 200 0 0 cm /Own Do Q"),
    ("0 0 300 200", 90, "q 100 0 0 60 10 10 cm /Shared Do Q q 30 0 0 20 200 150 cm /Shared Do Q"),
]
write_pdf(mixed, pages)
code, err, _ = run(["render", mixed, "1-%d" % len(pages), os.path.join(work, "mixed-%d.ppm"), "--dpi", "100"])
if code != 0:
    failures.append("mixed pages: exit %s %r" % (code, err.strip()[-300:]))
else:
    for page in range(1, len(pages) + 1):
        alone = os.path.join(work, "alone-%d.ppm" % page)
        code, err, _ = run(["render", mixed, str(page), alone, "--dpi", "100"])
        with open(os.path.join(work, "mixed-%d.ppm" % page), "rb") as a, open(alone, "rb") as b:
            if code != 0 or a.read() != b.read():
                failures.append("mixed pages: page %d of the range differs from the page alone" % page)

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
PY
