#!/usr/bin/env bash
# `corran rewrite` on every corpus file that qpdf accepts: the result passes qpdf, its pages
# interpret, render like the source's and hold the same text. Also: a failed save exits 1.
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}" "${FOLIVANT_CORPUS_DIR:?}"
if [ ! -d "$FOLIVANT_CORPUS_DIR" ]; then
  echo "no corpus at $FOLIVANT_CORPUS_DIR: skipped"
  exit 0
fi
for tool in qpdf pdftoppm pdftotext; do
  command -v "$tool" >/dev/null || { echo "$tool missing" >&2; exit 1; }
done
PIXDIFF=${PIXDIFF:-$(dirname "$CORRAN")/pixdiff}
exec python3 "$FOLIVANT_SOURCE_DIR/tests/scripts/rewrite_corpus.py" "$CORRAN" "$PIXDIFF" "$FOLIVANT_CORPUS_DIR" \
  "$FOLIVANT_SOURCE_DIR/tests/scripts/rewrite_corpus_exceptions.tsv"
