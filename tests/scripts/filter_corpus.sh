#!/usr/bin/env bash
# Decodes the streams of the corpus files whose filters corran has, one filter after another
# through "corran filter -d", and compares the bytes with qpdf's decoded stream data.
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_CORPUS_DIR:?}"
if [ ! -f "$FOLIVANT_CORPUS_DIR/MANIFEST.tsv" ]; then
  echo "no corpus at $FOLIVANT_CORPUS_DIR: nothing to compare"
  exit 0
fi
exec python3 - "$CORRAN" "$FOLIVANT_CORPUS_DIR" <<'PY'
import json
import os
import subprocess
import sys
import zlib

corran, corpus = sys.argv[1], sys.argv[2]
OURS = {"/FlateDecode", "/LZWDecode", "/ASCII85Decode", "/ASCIIHexDecode", "/RunLengthDecode"}
WANTED = ("xref-stream", "predictor-png", "predictor-tiff", "filter-lzw", "filter-ascii85",
          "filter-asciihex", "filter-runlength", "filter-chain", "lzw-earlychange")
PER_FILE = 6


def as_list(v):
    return v if isinstance(v, list) else [v]


def parms_text(d):
    """Dictionary text for the driver, or None when it holds more than flat values."""
    if d is None:
        return ""
    if not isinstance(d, dict):
        return None
    items = []
    for k, v in sorted(d.items()):
        if isinstance(v, bool):
            items.append("%s %s" % (k, "true" if v else "false"))
        elif isinstance(v, int):
            items.append("%s %d" % (k, v))
        elif isinstance(v, float):
            items.append("%s %.6f" % (k, v))
        elif isinstance(v, str) and v.startswith("/"):
            items.append("%s %s" % (k, v))
        else:
            return None
    return "<< " + " ".join(items) + " >>"


def png_rows_clean(raw, text):
    """False for Flate data whose PNG predictor rows corran refuses by design (a row tag above
    4) or cuts (a partial last row), where qpdf decodes leniently."""
    fields = dict(item.split(" ") for item in text.strip("<> ").split(" /") if " " in item)
    fields = {k.lstrip("/"): v for k, v in fields.items()}
    if int(fields.get("Predictor", "1")) < 10:
        return True
    try:
        data = zlib.decompressobj().decompress(raw)
    except zlib.error:
        return True
    colors, bpc = int(fields.get("Colors", "1")), int(fields.get("BitsPerComponent", "8"))
    row = (colors * bpc * int(fields.get("Columns", "1")) + 7) // 8 + 1
    if len(data) % row:
        return False
    return all(data[i] <= 4 for i in range(0, len(data), row))


def streams_of(path):
    r = subprocess.run(["qpdf", "--json=2", "--json-stream-data=none", path],
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if not r.stdout:
        return []
    objects = json.loads(r.stdout)["qpdf"][1]
    found = []
    for key, value in objects.items():
        if "stream" not in value or not key.startswith("obj:"):
            continue
        d = value["stream"]["dict"]
        filters = as_list(d.get("/Filter", []))
        if not filters or not all(isinstance(f, str) and f in OURS for f in filters):
            continue
        parms = d.get("/DecodeParms")
        parms = as_list(parms) if isinstance(parms, list) else [parms] * len(filters)
        texts = [parms_text(parms[i] if i < len(parms) else None) for i in range(len(filters))]
        if any(t is None for t in texts):
            continue
        num = key.split(":")[1].split()[0]
        # Streams with something besides Flate alone come first: they are the rare ones.
        plain = filters == ["/FlateDecode"] and texts == [""]
        found.append((plain, int(num), filters, texts))
    found.sort()
    return found[:PER_FILE]


checked = skipped = failed = by_design = 0
by_kind = {}
with open(os.path.join(corpus, "MANIFEST.tsv")) as f:
    rows = [line.rstrip("\n").split("\t") for line in f][1:]
for row in rows:
    name, encrypted, features, check = row[0], row[7], row[8].split(","), row[9]
    # Damaged files belong to the hostile tests: how far to read broken data is a choice.
    if encrypted != "no" or check.startswith("errors") or not any(w in features for w in WANTED):
        continue
    path = os.path.join(corpus, name)
    for _, num, filters, texts in streams_of(path):
        show = ["qpdf", "--show-object=%d" % num]
        expected = subprocess.run(show + ["--filtered-stream-data", path],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        raw = subprocess.run(show + ["--raw-stream-data", path],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if expected.returncode != 0 or raw.returncode != 0:
            skipped += 1  # qpdf itself found the data damaged: nothing to compare with
            continue
        if filters[0] == "/FlateDecode" and not png_rows_clean(raw.stdout, texts[0]):
            by_design += 1
            continue
        data, error = raw.stdout, ""
        for flt, text in zip(filters, texts):
            cmd = [corran, "filter", "-d", flt[1:]] + (["--parms", text] if text else [])
            r = subprocess.run(cmd, input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            if r.returncode != 0:
                error = r.stderr.decode(errors="replace").strip()
                break
            data = r.stdout
        if error or data != expected.stdout:
            failed += 1
            print("MISMATCH %s object %d %s %s: %s (%d bytes against %d)" % (
                name, num, filters, texts, error or "different bytes", len(data), len(expected.stdout)))
        else:
            checked += 1
            kinds = "+".join(f[1:] for f in filters)
            for t in texts:
                if "/Predictor " in t:
                    kinds += "+Predictor " + ("2" if "/Predictor 2 " in t else "PNG")
            by_kind[kinds] = by_kind.get(kinds, 0) + 1
print(", ".join("%s %d" % kv for kv in sorted(by_kind.items())))
print("%d streams agree, %d skipped where qpdf reports damage, %d with predictor rows corran refuses, "
      "%d differ" % (checked, skipped, by_design, failed))
sys.exit(1 if failed or checked == 0 else 0)
PY
