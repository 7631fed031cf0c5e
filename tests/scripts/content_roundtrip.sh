#!/usr/bin/env bash
# `corran content --roundtrip` on the first three pages of every corpus file: every page that
# interprets without error comes back the same from the content the writer makes of it.
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}" "${FOLIVANT_CORPUS_DIR:?}"
if [ ! -d "$FOLIVANT_CORPUS_DIR" ]; then
  echo "no corpus at $FOLIVANT_CORPUS_DIR: skipped"
  exit 0
fi
exec python3 "$FOLIVANT_SOURCE_DIR/tests/scripts/content_roundtrip.py" "$CORRAN" "$FOLIVANT_CORPUS_DIR"
