#!/usr/bin/env bash
# tools/pixdiff on small made-up images: the mean difference, the bad-pixel fraction that
# forgives edges moved by one pixel, PNG and PPM alike, and the refusals (exit 2).
set -euo pipefail
: "${CORRAN:?}"
PIXDIFF=${PIXDIFF:-$(dirname "$CORRAN")/pixdiff}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import struct, sys, zlib
work = sys.argv[1]

def ppm(name, w, h, pixel):
    data = bytearray()
    for y in range(h):
        for x in range(w):
            data += bytes(pixel(x, y))
    with open(f"{work}/{name}", "wb") as f:
        f.write(b"P6\n# made for the test\n%d %d\n255\n" % (w, h) + data)

def png(name, w, h, pixel, gray=False):
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            p = pixel(x, y)
            raw += bytes(p[:1] if gray else p)
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    head = struct.pack(">IIBBBBB", w, h, 8, 0 if gray else 2, 0, 0, 0)
    with open(f"{work}/{name}", "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(bytes(raw)))
                + chunk(b"IEND", b""))

white = lambda x, y: (255, 255, 255)
# A black bar in columns 4..5, and the same bar one column to the right.
bar = lambda x, y: (0, 0, 0) if x in (4, 5) else (255, 255, 255)
moved = lambda x, y: (0, 0, 0) if x in (5, 6) else (255, 255, 255)
ppm("white.ppm", 10, 10, white)
ppm("bar.ppm", 10, 10, bar)
ppm("moved.ppm", 10, 10, moved)
png("bar.png", 10, 10, bar)
png("bar_gray.png", 10, 10, bar, gray=True)
ppm("wide.ppm", 11, 10, white)
ppm("wider.ppm", 12, 10, white)
with open(f"{work}/broken.ppm", "wb") as f:
    f.write(b"P6\n10 10\n255\n" + b"\0" * 20)
with open(f"{work}/huge.ppm", "wb") as f:
    f.write(b"P6\n1000000 1000000\n255\n")
PY

fail=0
expect() {  # expect NAME WANT_EXIT WANT_OUTPUT A B
    local name=$1 want_rc=$2 want_out=$3 rc=0 out
    out=$("$PIXDIFF" "$work/$4" "$work/$5" 2>/dev/null) || rc=$?
    if [ "$rc" != "$want_rc" ] || [ "$out" != "$want_out" ]; then
        echo "FAIL $name: exit $rc, '$out' (wanted exit $want_rc, '$want_out')"
        fail=1
    fi
}
expect same 0 "size 10x10 10x10 mad 0.0000 bad 0.000000" bar.ppm bar.ppm
# Two of ten columns differ by 255 in every channel: 255 * 0.2 = 51.
expect missing-bar 0 "size 10x10 10x10 mad 51.0000 bad 0.200000" bar.ppm white.ppm
# Moved by one column: columns 4 and 6 differ, but each has a matching neighbour.
expect moved-bar 0 "size 10x10 10x10 mad 51.0000 bad 0.000000" bar.ppm moved.ppm
expect png-and-ppm 0 "size 10x10 10x10 mad 0.0000 bad 0.000000" bar.png bar.ppm
expect gray-png 0 "size 10x10 10x10 mad 0.0000 bad 0.000000" bar_gray.png bar.ppm
expect one-pixel-wider 0 "size 10x10 11x10 mad 0.0000 bad 0.000000" white.ppm wide.ppm
expect two-pixels-wider 2 "size 10x10 12x10 mad 0.0000 bad 0.000000" white.ppm wider.ppm
expect short-data 2 "" broken.ppm white.ppm
expect claimed-huge 2 "" white.ppm huge.ppm
expect missing-file 2 "" white.ppm absent.ppm
exit $fail
