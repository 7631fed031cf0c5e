#!/usr/bin/env bash
# Pages whose content a save rewrites keep what they said: drawing in a hidden layer that no
# q...Q of its own surrounds stays hidden (balanced or not), and a gs nested in a group keeps
# the opacity and blend mode an outer gs gave. For each made-up page: `corran content
# --roundtrip` says same, and the original and the file `corran rewrite` makes render alike in
# pdftoppm and in `corran render`, with the colour the page asks for.
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}"
exec python3 - "$CORRAN" "$FOLIVANT_SOURCE_DIR/tests/fixtures" <<'PY'
import os
import subprocess
import sys
import tempfile

corran, fixtures = sys.argv[1:3]
sys.path.insert(0, fixtures)
sys.path.insert(0, os.path.join(os.path.dirname(fixtures), "scripts"))
import ppm
from pdfwrite import write_pdf

work = tempfile.mkdtemp()
LAYER = b"/OCProperties << /OCGs [5 0 R 7 0 R] /D << /OFF [5 0 R] >> >>"


def page(name, content, resources, catalog=b"", extra=()):
    objs = [b"<< /Type /Catalog /Pages 2 0 R " + catalog + b" >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources " + resources +
            b" /Contents 4 0 R >>",
            b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"]
    objs += list(extra)
    path = os.path.join(work, name + ".pdf")
    write_pdf(path, objs, b"/Root 1 0 R")
    return path


hidden = [b"<< /Type /OCG /Name (Hidden) >>"]
props = b"<< /Properties << /L1 5 0 R >> >>"
states = b"<< /ExtGState << /A 5 0 R /W 6 0 R /M 7 0 R >> >>"
gs = [b"<< /Type /ExtGState /ca 0.5 >>", b"<< /Type /ExtGState /LW 3 >>",
      b"<< /Type /ExtGState /BM /Multiply >>"]
WHITE, RED = (255, 255, 255), (255, 0, 0)
# name, content, resources, extra objects, the pixel looked at, its colour. The layer pages are
# made twice: with the layer off (white there) and on (red there, so the drawing covers it).
layers = [
    ("layer", b"0 0 1 rg 0 0 10 10 re f /OC /L1 BDC 1 0 0 rg 10 10 80 80 re f EMC", props, hidden, (50, 50)),
    ("layer-never-closed", b"/OC /L1 BDC 1 0 0 rg 10 10 80 80 re f", props, hidden, (50, 50)),
    ("layer-closed-in-a-group", b"q /OC /L1 BDC 1 0 0 rg 0 0 5 5 re f Q 1 0 0 rg 10 10 80 80 re f EMC",
     props, hidden, (50, 50)),
    ("layer-inside-a-tag", b"/OC /L1 BDC /Span << /MCID 0 >> BDC 1 0 0 rg 10 10 80 80 re f EMC EMC",
     props, hidden, (50, 50)),
    ("layer-around-a-shown-layer", b"/OC /L1 BDC /OC /L2 BDC 1 0 0 rg 10 10 80 80 re f EMC EMC",
     b"<< /Properties << /L1 5 0 R /L2 7 0 R >> >>",
     hidden + [b"<< >>", b"<< /Type /OCG /Name (Shown) >>"], (50, 50)),
    ("layer-around-a-shown-group", b"/OC /L1 BDC /OC /L2 BDC q 1 0 0 rg 10 10 80 80 re f Q EMC EMC",
     b"<< /Properties << /L1 5 0 R /L2 7 0 R >> >>",
     hidden + [b"<< >>", b"<< /Type /OCG /Name (Shown) >>"], (50, 50)),
    ("layer-text", b"BT /OC /L1 BDC /F1 120 Tf 1 0 0 rg 0 10 Td (H) Tj EMC ET",
     b"<< /Properties << /L1 5 0 R >> /Font << /F1 6 0 R >> >>",
     hidden + [b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", b"<< /Type /OCG /Name (Shown) >>"],
     (50, 45)),
]
cases = []
for name, content, resources, extra, at in layers:
    cases.append((name + "-off", content, resources, LAYER, extra, at, WHITE))
    cases.append((name + "-on", content, resources, b"/OCProperties << /OCGs [5 0 R 7 0 R] /D << >> >>", extra, at,
                  RED))
cases += [
    ("nested-alpha", b"q /A gs q /W gs 1 0 0 rg 10 10 80 80 re f Q Q", states, b"", gs, (50, 50), (255, 128, 128)),
    ("nested-blend", b"1 0 1 rg 0 0 100 100 re f q /M gs q /W gs 1 1 0 rg 10 10 80 80 re f Q Q",
     states, b"", gs, (50, 50), RED),
    # A soft mask set once masks every node drawn under it once.
    ("soft-mask-under-two-nodes", b"/S gs 1 0 0 rg 0 0 50 100 re f 50 0 50 100 re f",
     b"<< /ExtGState << /S 5 0 R >> >>", b"",
     [b"<< /Type /ExtGState /SMask << /S /Luminosity /G 6 0 R >> >>",
      b"<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency /CS /DeviceGray >> "
      b"/Length 22 >>\nstream\n0.5 g 0 0 100 100 re f\nendstream"], (75, 50), (255, 128, 128)),
]


def run(args):
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


failures = []
for name, content, resources, catalog, extra, (x, y), want in cases:
    src = page(name, content, resources, catalog, extra)
    out = os.path.join(work, name + "-rewritten.pdf")
    rc, text, err = run([corran, "content", src, "1", "--roundtrip"])
    if rc != 0 or text.strip() != "roundtrip: same":
        failures.append(f"{name}: roundtrip: {text.strip()} {err.strip()}")
    rc, text, err = run([corran, "rewrite", src, out])
    if rc != 0 or "page 1: rewritten" not in text:
        failures.append(f"{name}: rewrite exit {rc}: {text.strip()} {err.strip()}")
        continue
    for label, pdf in (("original", src), ("rewritten", out)):
        base = os.path.join(work, f"{name}-{label}")
        rc, _, err = run(["pdftoppm", "-r", "72", pdf, base + "-peer"])
        peer = base + "-peer-1.ppm"
        if rc != 0 or not os.path.exists(peer):
            failures.append(f"{name}: pdftoppm on the {label} file: {err.strip()}")
            continue
        rc, _, err = run([corran, "render", pdf, "1", base + ".ppm", "--dpi", "72"])
        if rc != 0:
            failures.append(f"{name}: corran render on the {label} file exit {rc}: {err.strip()}")
            continue
        for who, image in (("pdftoppm", peer), ("corran render", base + ".ppm")):
            got = ppm.pixel(ppm.read(image), x, y)
            if any(abs(a - b) > 2 for a, b in zip(got, want)):
                failures.append(f"{name}: {who} on the {label} file: {got}, expected {want}")

for f in failures:
    print(f)
print(f"{len(cases)} pages, {len(failures)} failures")
sys.exit(1 if failures else 0)
PY
