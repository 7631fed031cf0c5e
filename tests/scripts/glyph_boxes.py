"""Glyph boxes of the built-in programs against Ghostscript's bounding-box device.

A page uses Helvetica, Times-Roman and Courier without embedding them; `corran glyphs --size
100` draws A, g and W of each at 100 pixels per em. Ghostscript draws the same glyph at 100
points on a page of its own (its fonts are the same URW designs) and reports its bounding box;
every edge must agree within 2 pixels.
"""
import os
import re
import subprocess
import sys
import tempfile

FONTS = {"F1": "Helvetica", "F2": "Times-Roman", "F3": "Courier"}
GLYPHS = {65: "A", 103: "g", 87: "W"}
ORIGIN = 100  # where Ghostscript's glyph stands on its page


def pdf(content, fonts):
    """A one-page file whose resources name the fonts (not embedded)."""
    objs = ["<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 4 0 R /Resources << /Font << "
            + " ".join(f"/{k} {5 + i} 0 R" for i, k in enumerate(fonts)) + " >> >> >>",
            f"<< /Length {len(content)} >>\nstream\n{content}\nendstream"]
    objs += [f"<< /Type /Font /Subtype /Type1 /BaseFont /{fonts[k]} >>" for k in fonts]
    out = "%PDF-1.4\n"
    offsets = []
    for i, body in enumerate(objs, 1):
        offsets.append(len(out))
        out += f"{i} 0 obj\n{body}\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objs) + 1}\n0000000000 65535 f \n"
    out += "".join(f"{o:010d} 00000 n \n" for o in offsets)
    out += f"trailer\n<< /Size {len(objs) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n"
    return out.encode("latin-1")


def gs_box(tmp, font, char):
    path = os.path.join(tmp, f"{font}-{ord(char)}.pdf")
    with open(path, "wb") as f:
        f.write(pdf(f"BT /F1 100 Tf {ORIGIN} {ORIGIN} Td ({char}) Tj ET", {"F1": font}))
    r = subprocess.run(["gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=bbox", path],
                       capture_output=True, text=True, timeout=120)
    m = re.search(r"%%HiResBoundingBox: (\S+) (\S+) (\S+) (\S+)", r.stderr)
    if not m:
        raise SystemExit(f"gs gave no box for {font} {char!r}: {r.stderr}")
    return [float(v) - ORIGIN for v in m.groups()]


def main():
    corran = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        page = os.path.join(tmp, "page.pdf")
        with open(page, "wb") as f:
            f.write(pdf("", FONTS))
        r = subprocess.run([corran, "glyphs", page, "1", "--size", "100"], capture_output=True, text=True, timeout=120)
        if r.returncode != 0:
            raise SystemExit(f"corran glyphs failed: {r.stderr}")
        boxes = {}
        for line in r.stdout.splitlines():
            path, code, _gid, _adv, _width, box = line.split("\t")
            if int(code) in GLYPHS:
                x, y, w, h = (int(v) for v in box.split())
                boxes[(path, int(code))] = [x, y, x + w, y + h]
        for res, font in FONTS.items():
            for code, char in GLYPHS.items():
                ours = boxes.get((res, code))
                theirs = gs_box(tmp, font, char)
                ok = ours is not None and all(abs(a - b) <= 2 for a, b in zip(ours, theirs))
                print(f"{'ok  ' if ok else 'FAIL'} {font} {char}: corran {ours} gs {[round(v, 2) for v in theirs]}")
                failures += not ok
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
