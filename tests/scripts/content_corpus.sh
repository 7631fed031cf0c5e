#!/usr/bin/env bash
# `corran content` on the first three pages of every corpus file, against pdftoppm and pdfimages.
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}" "${FOLIVANT_CORPUS_DIR:?}"
if [ ! -d "$FOLIVANT_CORPUS_DIR" ]; then
  echo "no corpus at $FOLIVANT_CORPUS_DIR: skipped"
  exit 0
fi
for tool in pdftoppm pdfimages; do
  command -v "$tool" >/dev/null || { echo "$tool missing" >&2; exit 1; }
done
exec python3 "$FOLIVANT_SOURCE_DIR/tests/scripts/content_corpus.py" "$CORRAN" "$FOLIVANT_CORPUS_DIR" \
  "$FOLIVANT_SOURCE_DIR/tests/scripts/content_corpus_exceptions.tsv"
