#!/usr/bin/env bash
# For every corpus file that pdffonts and `corran info` open, `corran fonts` lists each font
# pdffonts lists with the same facts, and `corran glyphs` agrees with the files' width tables
# (read with qpdf) and, for built-in programs, with the designs' own advances.
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}" "${FOLIVANT_CORPUS_DIR:?}"
if [ ! -d "$FOLIVANT_CORPUS_DIR" ]; then
  echo "no corpus at $FOLIVANT_CORPUS_DIR: skipped"
  exit 0
fi
for tool in pdffonts qpdf; do
  command -v "$tool" >/dev/null || { echo "$tool missing" >&2; exit 1; }
done
exec python3 "$FOLIVANT_SOURCE_DIR/tests/scripts/corpus_fonts.py" "$CORRAN" "$FOLIVANT_CORPUS_DIR"
