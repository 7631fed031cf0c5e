#!/usr/bin/env bash
# The image codec decoders through the driver: "corran filter -d" over the codec fixtures, and
# "corran stream" over the DCT, JBIG2 and JPX images of the corpus against the samples that
# poppler's pdfimages writes for them.
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}" "${FOLIVANT_CORPUS_DIR:?}"
fx="$FOLIVANT_SOURCE_DIR/tests/fixtures/codecs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

same() {  # EXPECTED-FILE ARGS... (input on stdin)
  local want=$1; shift
  "$CORRAN" "$@" > "$work/out" 2> "$work/err" || { echo "corran $* failed: $(cat "$work/err")"; exit 1; }
  cmp -s "$work/out" "$want" || { echo "corran $*: output differs from $(basename "$want")"; exit 1; }
}
fails() {  # EXPECTED-STDERR-TEXT ARGS... (input on stdin)
  local want=$1; shift
  if "$CORRAN" "$@" > "$work/out" 2> "$work/err"; then
    echo "corran $* succeeded, expected: $want"; exit 1
  fi
  grep -qF -- "$want" "$work/err" || { echo "corran $*: stderr '$(cat "$work/err")' lacks '$want'"; exit 1; }
  [ ! -s "$work/out" ] || { echo "corran $*: wrote output although it failed"; exit 1; }
}

same "$fx/dct-rgb.raw" filter -d DCTDecode < "$fx/dct-rgb.jpg"
same "$fx/dct-rgb-plain-ct0.raw" filter -d DCTDecode --parms "<</ColorTransform 0>>" < "$fx/dct-rgb-plain.jpg"
same "$fx/jpx-rgb10.raw" filter -d JPXDecode < "$fx/jpx-rgb10.jp2"
same "$fx/jbig2-generic.raw" filter -d JBIG2Decode < "$fx/jbig2-generic.jb2"
python3 -c 'import sys, zlib; sys.stdout.buffer.write(zlib.decompress(open(sys.argv[1], "rb").read()))' \
  "$fx/jbig2-symbols.raw.zlib" > "$work/symbols.raw"
same "$work/symbols.raw" filter -d JBIG2Decode --globals "$fx/jbig2-symbols-globals.jb2" < "$fx/jbig2-symbols.jb2"
head -c 700 "$fx/dct-rgb.jpg" > "$work/cut.jpg"
fails "ioerror in dctd: " filter -d DCTDecode < "$work/cut.jpg"
fails "ioerror: jpx: " filter -d JPXDecode < "$fx/jpx-two.j2k"
fails "Failed to decode image object in page." filter -d JBIG2Decode < /dev/null
fails "--globals goes with -d JBIG2Decode" filter -d DCTDecode --globals "$fx/jbig2-symbols-globals.jb2" < /dev/null
fails "cannot read" filter -d JBIG2Decode --globals "$work/no-such-file" < /dev/null
# A JBIG2 image whose damaged data would keep the decoder busy for many seconds: the page is
# drawn without it and the render says so (exit 3), instead of drawing a blank image.
code=0
"$CORRAN" render "$fx/jbig2-slow-page.pdf" 1 "$work/slow.ppm" > /dev/null 2> "$work/err" || code=$?
[ "$code" = 3 ] && grep -qF "corran: page 1: ioerror: jbig2: damaged data takes too long to decode" "$work/err" ||
  { echo "render of jbig2-slow-page.pdf: exit $code, $(grep -v 'JBIG2Dec:' "$work/err" | tail -3)"; exit 1; }
# A halftone region that composes its pattern four million times in one place: refused from its
# header before the decoder is given it.
code=0
"$CORRAN" render "$fx/jbig2-halftone-flood.pdf" 1 "$work/flood.ppm" > /dev/null 2> "$work/err" || code=$?
[ "$code" = 3 ] && grep -qF "corran: page 1: ioerror: jbig2: damaged data takes too long to decode; a region would take" "$work/err" ||
  { echo "render of jbig2-halftone-flood.pdf: exit $code, $(grep -v 'JBIG2Dec:' "$work/err" | tail -3)"; exit 1; }
# A JPEG 2000 image in a JP2 file whose codestream box claims fewer bytes than its own header:
# the decoder reads the codestream all the same, and its tile grid, mostly without data, is
# refused before the decoder builds it.
code=0
"$CORRAN" render "$fx/jpx-short-codestream-box.pdf" 1 "$work/jpx.ppm" > /dev/null 2> "$work/err" || code=$?
[ "$code" = 3 ] && grep -qF "corran: page 1: ioerror: jpx: 26448 of 26450 tiles of 64 x 64 hold no data" "$work/err" ||
  { echo "render of jpx-short-codestream-box.pdf: exit $code, $(tail -3 "$work/err")"; exit 1; }
echo "corran filter decodes the codec fixtures"

if [ ! -f "$FOLIVANT_CORPUS_DIR/MANIFEST.tsv" ]; then
  echo "no corpus at $FOLIVANT_CORPUS_DIR: nothing to compare"
  exit 0
fi
exec python3 - "$CORRAN" "$FOLIVANT_CORPUS_DIR" "$work" <<'PY'
import json
import os
import subprocess
import sys

corran, corpus, work = sys.argv[1], sys.argv[2], sys.argv[3]
ENCODINGS = {"jpeg": "DCT", "jbig2": "JBIG2", "jpx": "JPX"}
PER_FILE = 3


def listing(path, page=None):
    """pdfimages -list rows: page, num, type, width, height, color, comp, bpc, enc, object."""
    cmd = ["pdfimages", "-list"] + (["-f", str(page), "-l", str(page)] if page else []) + [path]
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    rows = []
    for line in r.stdout.decode(errors="replace").splitlines()[2:]:
        f = line.split()
        if len(f) >= 12 and f[0].isdigit():
            rows.append({"page": int(f[0]), "num": int(f[1]), "type": f[2], "color": f[5], "bpc": f[7],
                         "enc": f[8], "object": int(f[10])})
    return rows


def image_dict(path, num):
    r = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", "--json-object=%d" % num, "--json-stream-data=none",
                        path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        obj = json.loads(r.stdout)["qpdf"][1]
        return next(v for k, v in obj.items() if k.startswith("obj:"))["stream"]["dict"]
    except (ValueError, KeyError, IndexError, StopIteration):
        return None


def comparable(d, row):
    """Images whose samples pdfimages writes untouched: device colour, no Decode array, no
    colour key or alpha folded in."""
    if d is None or "/Decode" in d or "/SMaskInData" in d or isinstance(d.get("/Mask"), list):
        return False
    cs = d.get("/ColorSpace")
    if row["enc"] == "jbig2":
        return row["type"] in ("image", "stencil")
    if row["enc"] == "jpx" and cs is None:
        return row["type"] == "image"
    return row["type"] == "image" and cs in ("/DeviceGray", "/DeviceRGB")


def pnm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, i = [], 0
    want = 3 if data[:2] == b"P4" else 4
    while len(fields) < want:
        while data[i:i + 1].isspace():
            i += 1
        if data[i:i + 1] == b"#":
            while data[i:i + 1] not in (b"\n", b""):
                i += 1
            continue
        j = i
        while j < len(data) and not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    return fields[0].decode(), data[i + 1:]


def expected_bytes(kind, samples, row, ours):
    if kind == "P4":
        # pdfimages writes 1 for black: a gray image's samples use 0 for it, a stencil's bits
        # go out as they are.
        return samples if row["type"] == "stencil" else bytes(255 - b for b in samples)
    if kind == "P6" and len(ours) * 3 == len(samples):
        # A one-channel image that poppler wrote as RGB.
        return bytes(b for b in samples[0::3])
    return samples


checked = skipped = failed = 0
by_kind = {}
with open(os.path.join(corpus, "MANIFEST.tsv")) as f:
    rows = [line.rstrip("\n").split("\t") for line in f][1:]
for row in rows:
    name, encrypted, features, check = row[0], row[7], row[8].split(","), row[9]
    # Damaged files belong to the hostile tests: how far to read broken data is a choice.
    if encrypted != "no" or check.startswith("errors"):
        continue
    if not any(x in features for x in ("filter-dct", "filter-jbig2", "filter-jpx")):
        continue
    path = os.path.join(corpus, name)
    seen = set()
    picked = []
    for r in listing(path):
        if r["enc"] in ENCODINGS and r["object"] not in seen and len(picked) < PER_FILE:
            seen.add(r["object"])
            picked.append(r)
    for r in picked:
        d = image_dict(path, r["object"])
        if not comparable(d, r):
            skipped += 1
            continue
        # The page's own numbering: extract that page alone.
        out = os.path.join(work, "img")
        for old in os.listdir(work):
            if old.startswith("img-"):
                os.remove(os.path.join(work, old))
        subprocess.run(["pdfimages", "-f", str(r["page"]), "-l", str(r["page"]), path, out],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        on_page = [x for x in listing(path, r["page"]) if x["object"] == r["object"]]
        files = [x for x in os.listdir(work) if x.startswith("img-%03d." % on_page[0]["num"])] if on_page else []
        if not files:
            skipped += 1
            continue
        kind, samples = pnm(os.path.join(work, files[0]))
        ours = subprocess.run([corran, "stream", path, str(r["object"])], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
        want = expected_bytes(kind, samples, r, ours.stdout)
        if "damaged-warning" in features and ours.returncode == 0 and len(ours.stdout) != len(want):
            # poppler pads or cuts damaged data to the dictionary's size; the filter gives what
            # the data holds.
            skipped += 1
            continue
        if ours.returncode != 0 or ours.stdout != want:
            failed += 1
            print("MISMATCH %s object %d (%s %s): %s (%d bytes against %d)" % (
                name, r["object"], r["enc"], r["type"],
                ours.stderr.decode(errors="replace").strip() or "different bytes", len(ours.stdout), len(want)))
        else:
            checked += 1
            by_kind[ENCODINGS[r["enc"]]] = by_kind.get(ENCODINGS[r["enc"]], 0) + 1
print(", ".join("%s %d" % kv for kv in sorted(by_kind.items())))
print("%d images agree with pdfimages, %d not comparable, %d differ" % (checked, skipped, failed))
sys.exit(1 if failed or checked == 0 else 0)
PY
