#!/usr/bin/env bash
# Every mesh shading (types 4 to 7) of the corpus: `corran shade --vertices` gives the
# triangles, or the patch points, that the script's own reading of qpdf's decoded data gives.
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}" "${FOLIVANT_CORPUS_DIR:?}"
if [ ! -d "$FOLIVANT_CORPUS_DIR" ]; then
  echo "no corpus at $FOLIVANT_CORPUS_DIR: skipped"
  exit 0
fi
command -v qpdf >/dev/null || { echo "qpdf missing" >&2; exit 1; }
exec python3 "$FOLIVANT_SOURCE_DIR/tests/scripts/shading_meshes.py" corpus "$CORRAN" "$FOLIVANT_CORPUS_DIR"
