#!/usr/bin/env bash
# Every object of the corpus files that qpdf can expand parses with `corran object`, matches
# qpdf's own reading, and round-trips through the tight form.
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}" "${FOLIVANT_CORPUS_DIR:?}"
if [ ! -d "$FOLIVANT_CORPUS_DIR" ]; then
  echo "no corpus at $FOLIVANT_CORPUS_DIR: skipped"
  exit 0
fi
command -v qpdf >/dev/null || { echo "qpdf missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$FOLIVANT_SOURCE_DIR/tests/scripts/corpus_objects.py" "$CORRAN" "$FOLIVANT_CORPUS_DIR" "$work"
