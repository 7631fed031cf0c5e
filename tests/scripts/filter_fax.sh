#!/usr/bin/env bash
# "corran filter -d CCITTFaxDecode" over a fixture; then the CCITT fax streams of the corpus
# through "corran stream" (the engine's own filter chain from each stream dictionary),
# compared with Ghostscript's CCITTFaxDecode filter run over the stored bytes that qpdf
# extracts, with the same parameters.
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}" "${FOLIVANT_CORPUS_DIR:?}"
fx="$FOLIVANT_SOURCE_DIR/tests/fixtures/fax"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$CORRAN" filter -d CCITTFaxDecode --parms "<</K 3/Columns 301/EndOfLine true/EncodedByteAlign true>>" \
  < "$fx/shapes-2d-eol-align.fax" > "$work/out"
cmp "$work/out" "$fx/shapes.raw"
if "$CORRAN" filter -d CCITTFaxDecode --parms "<</Columns 100000>>" < "$fx/shapes-1d.fax" > "$work/out" 2> "$work/err"; then
  echo "a Columns of 100000 was accepted"; exit 1
fi
grep -qF "ioerror: bad fax Columns: 100000" "$work/err"
[ ! -s "$work/out" ]

if [ ! -f "$FOLIVANT_CORPUS_DIR/MANIFEST.tsv" ]; then
  echo "no corpus at $FOLIVANT_CORPUS_DIR: nothing to compare"
  exit 0
fi
exec python3 - "$CORRAN" "$FOLIVANT_CORPUS_DIR" <<'PY'
import json
import os
import subprocess
import sys
import tempfile

corran, corpus = sys.argv[1], sys.argv[2]

GS_DECODE = """
/in (%stdin) (r) file {parms} /CCITTFaxDecode filter def
/out (%stdout) (w) file def
/buf 65536 string def
{{ in buf readstring exch out exch writestring not {{ exit }} if }} loop
out closefile
"""


def ps_parms(d):
    """PostScript dictionary text, or None when a value is not a plain number or boolean."""
    if d is None:
        return "<<>>"
    if not isinstance(d, dict):
        return None
    items = []
    for k, v in sorted(d.items()):
        if isinstance(v, bool):
            items.append("%s %s" % (k, "true" if v else "false"))
        elif isinstance(v, int):
            items.append("%s %d" % (k, v))
        else:
            return None
    return "<<" + " ".join(items) + ">>"


def fax_streams(path):
    r = subprocess.run(["qpdf", "--json=2", "--json-stream-data=none", path],
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if not r.stdout:
        return []
    found = []
    for key, value in json.loads(r.stdout)["qpdf"][1].items():
        if "stream" not in value or not key.startswith("obj:"):
            continue
        d = value["stream"]["dict"]
        f = d.get("/Filter")
        if isinstance(f, list) and len(f) == 1:
            f = f[0]
        if f not in ("/CCITTFaxDecode", "/CCF"):
            continue
        p = d.get("/DecodeParms")
        if isinstance(p, list):
            p = p[0] if len(p) == 1 else None
        text = ps_parms(p)
        if text is not None:
            found.append((int(key.split(":")[1].split()[0]), text))
    return sorted(found)


checked = failed = 0
with open(os.path.join(corpus, "MANIFEST.tsv")) as f:
    rows = [line.rstrip("\n").split("\t") for line in f][1:]
with tempfile.TemporaryDirectory() as work:
    script = os.path.join(work, "decode.ps")
    for row in rows:
        name, encrypted, features, check = row[0], row[7], row[8].split(","), row[9]
        if "filter-ccitt" not in features or encrypted != "no" or check.startswith("errors"):
            continue
        path = os.path.join(corpus, name)
        for num, parms in fax_streams(path):
            raw = subprocess.run(["qpdf", "--show-object=%d" % num, "--raw-stream-data", path],
                                 stdout=subprocess.PIPE, check=True).stdout
            with open(script, "w") as s:
                s.write(GS_DECODE.format(parms=parms))
            want = subprocess.run(["gs", "-q", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", "-dSAFER", script],
                                  input=raw, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
            got = subprocess.run([corran, "stream", path, str(num)], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
            checked += 1
            if got.returncode != 0 or got.stdout != want:
                failed += 1
                print("%s object %d %s: corran %s, %d bytes; Ghostscript %d bytes" %
                      (name, num, parms, "failed: " + got.stderr.decode().strip() if got.returncode else "ok",
                       len(got.stdout), len(want)))
print("%d fax streams compared, %d differ" % (checked, failed))
if checked == 0:
    print("the corpus holds no fax stream to compare")
    sys.exit(1)
sys.exit(1 if failed else 0)
PY
