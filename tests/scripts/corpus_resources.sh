#!/usr/bin/env bash
# Every form XObject and tiling pattern of the corpus, taken through `corran form` and
# `corran pattern`, reads as qpdf reads it.
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}" "${FOLIVANT_CORPUS_DIR:?}"
if [ ! -d "$FOLIVANT_CORPUS_DIR" ]; then
  echo "no corpus at $FOLIVANT_CORPUS_DIR: skipped"
  exit 0
fi
command -v qpdf >/dev/null || { echo "qpdf missing" >&2; exit 1; }
exec python3 "$FOLIVANT_SOURCE_DIR/tests/scripts/corpus_resources.py" "$CORRAN" "$FOLIVANT_CORPUS_DIR"
