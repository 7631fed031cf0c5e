#!/usr/bin/env bash
# Damaged copies of the corpus files: for each file with a single startxref, three copies with
# 20 bytes changed at seeded places. Every copy that both pdfinfo and qpdf open must open in
# `corran info` with pdfinfo's page count.
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}"
CORPUS="${FOLIVANT_CORPUS_DIR:-$FOLIVANT_SOURCE_DIR/../shared/corpus}"
if [ ! -f "$CORPUS/MANIFEST.tsv" ]; then
  echo "no corpus at $CORPUS: skipped"
  exit 0
fi
for tool in pdfinfo qpdf; do
  command -v "$tool" >/dev/null || { echo "$tool missing" >&2; exit 1; }
done
exec python3 "$FOLIVANT_SOURCE_DIR/tests/scripts/corpus_flips.py" "$CORRAN" "$CORPUS"
