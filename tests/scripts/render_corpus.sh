#!/usr/bin/env bash
# `corran render` on the first two pages of every corpus file, against pdftoppm and Ghostscript
# (see render_corpus.py for the classes, verdicts and the report).
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}" "${FOLIVANT_CORPUS_DIR:?}"
PIXDIFF=${PIXDIFF:-$(dirname "$CORRAN")/pixdiff}
if [ ! -d "$FOLIVANT_CORPUS_DIR" ]; then
  echo "no corpus at $FOLIVANT_CORPUS_DIR: skipped"
  exit 0
fi
if [ ! -x "$PIXDIFF" ]; then
  echo "SKIPPED: $PIXDIFF is not built"
  exit 0
fi
for tool in pdftoppm gs; do
  command -v "$tool" >/dev/null || { echo "$tool missing" >&2; exit 1; }
done
exec python3 "$FOLIVANT_SOURCE_DIR/tests/scripts/render_corpus.py" "$CORRAN" "$PIXDIFF" "$FOLIVANT_CORPUS_DIR"
