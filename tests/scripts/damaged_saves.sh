#!/usr/bin/env bash
# Damaged copies of the corpus files (seeded byte flips as corpus_flips.sh makes them, and copies
# cut at 60 %) through the commands that write: whatever `corran info` opens, `resave`, `rewrite`
# and a whole-file `merge` either write as many pages as info counts, or exit 3 and name what
# they left out (pages, or objects written as null); a merge that writes an object as null says
# so; a failure in the input is named by the input's path.
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}"
CORPUS="${FOLIVANT_CORPUS_DIR:-$FOLIVANT_SOURCE_DIR/../shared/corpus}"
if [ ! -f "$CORPUS/MANIFEST.tsv" ]; then
  echo "no corpus at $CORPUS: skipped"
  exit 0
fi
exec python3 "$FOLIVANT_SOURCE_DIR/tests/scripts/damaged_saves.py" "$CORRAN" "$CORPUS"
