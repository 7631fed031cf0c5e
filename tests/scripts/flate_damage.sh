#!/usr/bin/env bash
# corran stream over Flate data that goes bad after some output: the bytes decoded before the
# fault come out with a warning and exit 0 (for a wrong checksum the same bytes qpdf gives);
# data that is bad from its header on still fails.
set -euo pipefail
: "${CORRAN:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/damaged.pdf" <<'PY'
import sys, zlib
content = b"BT /F1 24 Tf 72 720 Td (Kept despite the checksum) Tj ET\n" * 40
bad_check = bytearray(zlib.compress(content))
bad_check[-1] ^= 0x55
# A fixed-code block: "Hello, ", a copy of 3 from 6 back, then a copy from 1025 back.
too_far = bytes.fromhex("789cf348cdc9c9d7510092c0020000")
streams = {4: bytes(bad_check), 5: too_far, 6: b"not zlib data at all"}
objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>"}
for n, data in streams.items():
    objs[n] = b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream"
out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
offsets = {}
for n in sorted(objs):
    offsets[n] = len(out)
    out += b"%d 0 obj\n" % n + objs[n] + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
for n in sorted(objs):
    out += b"%010d 00000 n \n" % offsets[n]
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(sys.argv[1], "wb").write(out)
PY
pdf="$work/damaged.pdf"

fail() { echo "FAIL: $*"; exit 1; }

# A wrong checksum after the whole content: every byte, as qpdf reads it, and a warning.
"$CORRAN" stream "$pdf" 4 > "$work/ours" 2> "$work/err" || fail "stream 4 exited $?: $(cat "$work/err")"
grep -qF "corran: warning: inflate: incorrect data check" "$work/err" || fail "stream 4 warned '$(cat "$work/err")'"
qpdf --show-object=4 --filtered-stream-data "$pdf" > "$work/qpdf" 2>/dev/null || [ $? -eq 3 ]
[ -s "$work/qpdf" ] || fail "qpdf gave no data for object 4"
cmp "$work/ours" "$work/qpdf" || fail "stream 4 differs from qpdf's bytes"

# A copy from too far back: what came before it.
"$CORRAN" stream "$pdf" 5 > "$work/ours" 2> "$work/err" || fail "stream 5 exited $?: $(cat "$work/err")"
grep -qF "corran: warning: inflate: invalid distance too far back" "$work/err" || fail "stream 5 warned '$(cat "$work/err")'"
[ "$(cat "$work/ours")" = "Hello, ell" ] || fail "stream 5 gave '$(cat "$work/ours")'"

# Nothing decoded before the fault: still an error, and no output.
if "$CORRAN" stream "$pdf" 6 > "$work/ours" 2> "$work/err"; then fail "stream 6 succeeded"; fi
grep -qF "ioerror: inflate: incorrect header check" "$work/err" || fail "stream 6 said '$(cat "$work/err")'"
[ ! -s "$work/ours" ] || fail "stream 6 wrote output"
echo "flate damage: ok"
