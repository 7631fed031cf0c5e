#!/usr/bin/env bash
# Layers a source hides stay hidden in "corran merge": its pages' optional-content groups go
# into the merged catalog, and those off in their source's default configuration (by its OFF
# list, or by BaseState OFF less its ON list) are off there. pdftotext and pdftoppm of the
# merged file show what they show of the sources, and so does our own render. A group that two
# pages use, or one that the same file brings twice, is listed once per object of the result;
# a group no imported page uses is not carried.
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}"
exec python3 - "$CORRAN" "$FOLIVANT_SOURCE_DIR/tests/fixtures" <<'PY'
import json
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
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL", what)


def run(args):
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"


def text(y, words):
    return b"BT /F1 12 Tf 10 %d Td (%s) Tj ET " % (y, words)


def layer(tag, y, words):
    # A red bar under the words, so that render shows whether the layer is drawn.
    return (b"/OC /%s BDC 1 0 0 rg 0 %d 200 20 re f 0 g " % (tag, y - 5) + text(y, words) + b"EMC ")


def source(name, pages, groups, config):
    """pages: [(content, {tag: group index})]; groups: names; config: D's entries with %(gN)s
    standing for the reference of group N."""
    n_pages = len(pages)
    first_page = 3
    first_content = first_page + n_pages
    font = first_content + n_pages
    first_group = font + 1
    refs = {"g%d" % i: "%d 0 R" % (first_group + i) for i in range(len(groups))}
    ocgs = b" ".join(b"%d 0 R" % (first_group + i) for i in range(len(groups)))
    objs = [b"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [" + ocgs + b"] /D << " +
            (config % refs).encode() + b" >> >> >>",
            b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % (first_page + i) for i in range(n_pages)) +
            b"] /Count %d >>" % n_pages]
    for i, (_, tags) in enumerate(pages):
        props = b" ".join(b"/%s %d 0 R" % (t.encode(), first_group + g) for t, g in tags.items())
        objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 %d 0 R >> "
                    b"/Properties << %s >> >> /Contents %d 0 R >>" % (font, props, first_content + i))
    for content, _ in pages:
        objs.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
    objs.append(FONT)
    for g in groups:
        objs.append(b"<< /Type /OCG /Name (%s) >>" % g.encode())
    path = os.path.join(work, name)
    write_pdf(path, objs, b"/Root 1 0 R")
    return path


# a.pdf: group Secret (off) on both pages, group Public (on), group Unused on no page.
a = source("a.pdf", [(text(170, b"Alpha shown") + layer(b"S", 100, b"Alpha secret"), {"S": 0}),
                     (text(170, b"Beta shown") + layer(b"S", 100, b"Beta secret") + layer(b"P", 40, b"Beta public"),
                      {"S": 0, "P": 1})],
           ["Secret", "Public", "Unused"], "/OFF [%(g0)s %(g2)s]")
# b.pdf: everything off but what ON names.
b = source("b.pdf", [(text(170, b"Gamma shown") + layer(b"H", 100, b"Gamma based off") +
                      layer(b"V", 40, b"Gamma named on"), {"H": 0, "V": 1})],
           ["Hid", "Vis"], "/BaseState /OFF /ON [%(g1)s]")

HIDDEN = ["secret", "based off"]
SHOWN = ["shown", "public", "named on"]


def words(path):
    rc, out, err = run(["pdftotext", path, "-"])
    check(rc == 0, "pdftotext %s: %s" % (path, err.strip()))
    return out


# The peer hides the same words in the sources: the fixtures say what they mean.
for src in (a, b):
    got = words(src)
    check(not any(w in got for w in HIDDEN), "%s: pdftotext shows hidden words: %r" % (src, got))

out = os.path.join(work, "merged.pdf")
rc, _, err = run([corran, "merge", out, a, b, a + "#2-2"])
check(rc == 0, "merge exit %d: %s" % (rc, err.strip()))
if rc == 0:
    got = words(out)
    for w in HIDDEN:
        check(w not in got, "merged: pdftotext shows %r: %r" % (w, got))
    for w in SHOWN:
        check(w in got, "merged: pdftotext lacks %r: %r" % (w, got))
    rc, _, err = run(["qpdf", "--check", out])
    check(rc == 0, "merged: qpdf --check: %s" % err.strip())

    # The catalog's groups: Secret and Public of a (Unused is used by no page), Hid and Vis of
    # b, then Secret and Public again as copies of their own for the second import of a.
    rc, js, err = run(["qpdf", "--json=2", "--json-key=qpdf", out])
    objects = json.loads(js)["qpdf"][1]

    def value(v):
        if isinstance(v, str) and v.endswith(" R"):
            return objects["obj:" + v]["value"]
        return v

    catalog = value(objects["trailer"]["value"]["/Root"])
    props = value(catalog.get("/OCProperties", {}))
    groups = value(props.get("/OCGs", []))
    names = [value(g)["/Name"] for g in groups]
    check(sorted(names) == sorted(["u:Secret", "u:Public", "u:Hid", "u:Vis", "u:Secret", "u:Public"]),
          "merged: groups %r" % names)
    check(len(set(groups)) == len(groups), "merged: a group listed twice: %r" % groups)
    config = value(props.get("/D", {}))
    off = value(config.get("/OFF", []))
    off_names = sorted(value(g)["/Name"] for g in off)
    check(off_names == ["u:Hid", "u:Secret", "u:Secret"], "merged: OFF lists %r" % off_names)
    check(set(config) <= {"/OFF"}, "merged: D holds %r" % sorted(config))

    # Both readers draw no red bar where a hidden layer is, and draw the shown layers'.
    RED = (255, 0, 0)
    for page, hidden_y, shown_y in ((1, 100, None), (2, 100, 40), (3, 100, 40), (4, 100, 40)):
        base = os.path.join(work, "p%d" % page)
        rc1, _, err1 = run(["pdftoppm", "-r", "72", "-f", str(page), "-l", str(page), out, base + "-peer"])
        rc2, _, err2 = run([corran, "render", out, str(page), base + ".ppm", "--dpi", "72"])
        check(rc1 == 0 and rc2 == 0, "page %d: render %d/%d %s %s" % (page, rc1, rc2, err1.strip(), err2.strip()))
        if rc1 or rc2:
            continue
        peer = [f for f in os.listdir(work) if f.startswith("p%d-peer" % page)][0]
        for who, path in (("pdftoppm", os.path.join(work, peer)), ("corran render", base + ".ppm")):
            image = ppm.read(path)
            # PDF y counts up from the bottom, rows down from the top of a 200-pt page.
            got = ppm.pixel(image, 150, 200 - hidden_y - 2)
            check(got != RED, "page %d: %s draws the hidden layer" % (page, who))
            if shown_y is not None:
                got = ppm.pixel(image, 150, 200 - shown_y - 2)
                check(got == RED, "page %d: %s does not draw the shown layer: %r" % (page, who, got))

print("%d failures" % len(failures))
sys.exit(1 if failures else 0)
PY
