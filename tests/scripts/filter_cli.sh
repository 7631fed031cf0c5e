#!/usr/bin/env bash
# corran filter: every decoder over its fixture, the Flate encoder checked by Python's zlib,
# and errors reported on stderr with a non-zero exit and no output.
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}"
fx="$FOLIVANT_SOURCE_DIR/tests/fixtures/filters"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

decodes() {  # NAME PARMS INPUT EXPECTED
  local args=(filter -d "$1")
  [ -n "$2" ] && args+=(--parms "$2")
  "$CORRAN" "${args[@]}" < "$fx/$3" > "$work/out"
  cmp "$work/out" "$fx/$4" || { echo "-d $1 $2 on $3 differs from $4"; exit 1; }
}
decodes FlateDecode "" text.zlib text.txt
decodes FlateDecode "<</ZIP true>>" mixed.deflate mixed.bin
decodes LZWDecode "" mixed.lzw mixed.bin
decodes LZWDecode "<< /EarlyChange 0 >>" mixed-early0.lzw mixed.bin
decodes ASCII85Decode "" mixed.a85 mixed.bin
decodes ASCIIHexDecode "" mixed.ahx mixed.bin
decodes RunLengthDecode "" mixed.rl mixed.bin
decodes FlateDecode "<</Predictor 15/Colors 3/Columns 37>>" png-rgb8.zlib png-rgb8.raw
decodes FlateDecode "<</Predictor 2 /Colors 3 /BitsPerComponent 16 /Columns 9.0>>" tiff-rgb16.zlib tiff-rgb16.raw

# The encoder's output is an ordinary zlib stream.
"$CORRAN" filter -e FlateDecode < "$fx/mixed.bin" > "$work/packed"
python3 -c 'import sys, zlib; sys.stdout.buffer.write(zlib.decompress(open(sys.argv[1], "rb").read()))' \
  "$work/packed" | cmp - "$fx/mixed.bin"
"$CORRAN" filter -e FlateDecode < /dev/null | python3 -c 'import sys, zlib; assert zlib.decompress(sys.stdin.buffer.read()) == b""'

fails() {  # EXPECTED-STDERR-TEXT ARGS... (input on stdin)
  local want=$1; shift
  if "$CORRAN" "$@" > "$work/out" 2> "$work/err"; then
    echo "corran $* succeeded, expected: $want"; exit 1
  fi
  grep -qF -- "$want" "$work/err" || { echo "corran $*: stderr '$(cat "$work/err")' lacks '$want'"; exit 1; }
  [ ! -s "$work/out" ] || { echo "corran $*: wrote output although it failed"; exit 1; }
}
fails "ioerror: inflate: incorrect header check" filter -d FlateDecode < "$fx/text.txt"
fails "ioerror: bad data in ahxd: 'x'" filter -d ASCIIHexDecode <<< "41 42 4x"
# A byte of the data that is not printable reaches the terminal as an escape, never as itself.
printf '41 42 4\x1b[2J' > "$work/ctl"
fails "ioerror: bad data in ahxd: '\x1b'" filter -d ASCIIHexDecode < "$work/ctl"
if LC_ALL=C grep -q $'\x1b' "$work/err"; then echo "a control byte of the data reached stderr"; exit 1; fi
fails "ioerror: bad predictor Colors: 40" filter -d FlateDecode --parms "<</Predictor 12/Colors 40>>" < "$fx/text.zlib"
fails "unknown decoder 'NoSuchDecode'" filter -d NoSuchDecode < /dev/null
fails "unknown encoder 'LZWDecode'" filter -e LZWDecode < /dev/null
fails "cannot read --parms" filter -d FlateDecode --parms "<</Predictor 12" < /dev/null
fails "cannot read --parms" filter -d FlateDecode --parms "[/Predictor 12]" < /dev/null
fails "ioerror: bad png predictor tag" filter -d FlateDecode --parms "<</Predictor 99999999999>>" < "$fx/text.zlib"
fails "required" filter < /dev/null
echo "corran filter behaves"
