#!/usr/bin/env bash
# For every corpus file that pdfinfo opens, `corran info` reports the same page count,
# encryption state and Title.
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}" "${FOLIVANT_CORPUS_DIR:?}"
if [ ! -d "$FOLIVANT_CORPUS_DIR" ]; then
  echo "no corpus at $FOLIVANT_CORPUS_DIR: skipped"
  exit 0
fi
command -v pdfinfo >/dev/null || { echo "pdfinfo missing" >&2; exit 1; }
exec python3 "$FOLIVANT_SOURCE_DIR/tests/scripts/corpus_info.py" "$CORRAN" "$FOLIVANT_CORPUS_DIR"
