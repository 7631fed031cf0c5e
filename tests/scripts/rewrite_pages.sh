#!/usr/bin/env bash
# `corran rewrite` over every page of a small document, page after page: each page whose content
# reads gets new content of its own that says what the old one said, two pages that shared one
# content stream included; a page whose content does not read keeps its old stream; the file
# passes qpdf --check and every page gives pdftotext the text it gave before.
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}"
for tool in qpdf pdftotext; do
  command -v "$tool" >/dev/null || { echo "$tool missing" >&2; exit 1; }
done
exec python3 - "$CORRAN" "$FOLIVANT_SOURCE_DIR/tests/fixtures" <<'PY'
import os
import re
import subprocess
import sys
import tempfile

corran, fixtures = sys.argv[1:3]
sys.path.insert(0, fixtures)
from pdfwrite import write_pdf

work = tempfile.mkdtemp()


def stream(content):
    return b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"


def text(lines, first):
    body = b"BT /F1 12 Tf 14 TL 20 760 Td"
    for i in range(lines):
        body += b" (%s line %d) '" % (first, i + 1)
    return body + b" ET"


FONT = b"/Resources << /Font << /F1 3 0 R >> >>"
# Objects: 1 catalog, 2 pages, 3 font, 4-7 content streams, 8-12 pages. Pages 1 and 3 share
# stream 4; page 4 has no Resources, so its content does not read.
objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [8 0 R 9 0 R 10 0 R 11 0 R 12 0 R] /Count 5 >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        stream(text(3, b"Shared")), stream(text(2, b"Second")), stream(b"0 0 1 rg 10 10 50 50 re f"),
        stream(text(50, b"Fifth"))]
for content, resources in ((4, FONT), (5, FONT), (4, FONT), (6, b""), (7, FONT)):
    objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] %s /Contents %d 0 R >>" % (resources, content))
src, out = os.path.join(work, "pages.pdf"), os.path.join(work, "pages-rewritten.pdf")
write_pdf(src, objs, b"/Root 1 0 R")


def run(args):
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


failures = []
rc, lines, err = run([corran, "rewrite", src, out])
want = ["page 1: rewritten", "page 2: rewritten", "page 3: rewritten",
        "page 4: kept: Syntax Error: Page missing Resources", "page 5: rewritten"]
if rc != 0 or lines.splitlines() != want:
    failures.append("rewrite: exit %d, %r %r" % (rc, lines, err.strip()))
rc, _, err = run(["qpdf", "--check", out])
if rc != 0:
    failures.append("qpdf --check: %s" % err.strip())

# Each page's content stream: the rewritten ones are new Flate streams, one per page.
rc, shown, err = run(["qpdf", "--show-pages", out])
contents = [int(n) for n in re.findall(r"content:\s*\n\s*(\d+) \d+ R", shown)]
if rc != 0 or len(contents) != 5:
    failures.append("qpdf --show-pages: %r %s" % (shown, err.strip()))
else:
    if len(set(contents[i] for i in (0, 1, 2, 4))) != 4:
        failures.append("rewritten pages share content streams: %s" % contents)
    for page, num in enumerate(contents, 1):
        rc, obj, _ = run(["qpdf", "--show-object=%d" % num, out])
        flate = "/FlateDecode" in obj
        if flate != (page != 4):
            failures.append("page %d: content %d 0 R is %s" % (page, num, obj.strip()[:200]))

for page in range(1, 6):
    said = []
    for pdf in (src, out):
        rc, got, err = run(["pdftotext", "-f", str(page), "-l", str(page), pdf, "-"])
        said.append("".join(got.split()) if rc == 0 else "exit %d %s" % (rc, err.strip()))
    if said[0] != said[1]:
        failures.append("page %d: text %r, was %r" % (page, said[1][:200], said[0][:200]))

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
PY
