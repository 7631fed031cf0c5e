#!/usr/bin/env bash
# The Flate decoder with a PNG predictor gives exactly the bytes qpdf gives for the
# cross-reference streams it writes itself.
set -euo pipefail
: "${CORRAN:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A one-page file with a stream of pseudo-random bytes (over 64 KB, and not compressible) so
# that the cross-reference stream needs three-byte offsets: /W [1 3 1], five columns.
python3 - "$work/in.pdf" <<'PY'
import sys
seed, noise = 5, bytearray()
while len(noise) < 90000:
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    noise.append(seed >> 16 & 0xFF)
content = b"BT /F1 12 Tf 72 720 Td (Hello) Tj ET\n"
objs = [b"<< /Type /Catalog /Pages 2 0 R /Noise 6 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"endstream",
        b"<< /Title (xref stream check) >>",
        b"<< /Length %d >>\nstream\n" % len(noise) + bytes(noise) + b"\nendstream"]
out = bytearray(b"%PDF-1.5\n")
offsets = []
for i, o in enumerate(objs, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % i + o + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
for o in offsets:
    out += b"%010d 00000 n \n" % o
out += b"trailer\n<< /Size %d /Root 1 0 R /Info 5 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(sys.argv[1], "wb").write(out)
PY

qpdf --object-streams=generate "$work/in.pdf" "$work/out.pdf"
# The cross-reference stream is the uncompressed object whose dictionary says /Type /XRef.
num=""
for n in $(qpdf --show-xref "$work/out.pdf" | sed -n 's|^\([0-9]*\)/0: uncompressed.*|\1|p'); do
  if qpdf --show-object="$n" "$work/out.pdf" | grep -q '/Type /XRef'; then num=$n; fi
done
[ -n "$num" ] || { echo "no cross-reference stream in the qpdf output"; exit 1; }
dict=$(qpdf --show-object="$num" "$work/out.pdf")
parms=$(printf '%s\n' "$dict" | grep -o '/DecodeParms << [^>]* >>' | sed 's|^/DecodeParms ||')
echo "cross-reference stream: object $num, parameters $parms"
case "$parms" in
  *"/Predictor 12"*) ;;
  *) echo "expected a PNG predictor, got '$parms'"; exit 1 ;;
esac
case "$parms" in
  *"/Columns 5"*) ;;
  *) echo "expected five columns, got '$parms'"; exit 1 ;;
esac
qpdf --show-object="$num" --raw-stream-data "$work/out.pdf" > "$work/raw.bin"
qpdf --show-object="$num" --filtered-stream-data "$work/out.pdf" > "$work/expected.bin"
"$CORRAN" filter -d FlateDecode --parms "$parms" < "$work/raw.bin" > "$work/ours.bin"
[ -s "$work/expected.bin" ] || { echo "qpdf gave no filtered data"; exit 1; }
cmp "$work/expected.bin" "$work/ours.bin"
# The same parameters in the tight form files often use.
tight=$(printf '%s' "$parms" | sed 's/<< /<</; s/ >>/>>/; s/ \//\//g')
echo "  and as $tight"
"$CORRAN" filter -d FlateDecode --parms "$tight" < "$work/raw.bin" | cmp "$work/expected.bin" -
