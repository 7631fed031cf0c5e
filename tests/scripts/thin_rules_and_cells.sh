#!/usr/bin/env bash
# Rules and clips of re thinner than a unit, pattern cells whose boxes and steps fall inside
# pixels, long runs of cells, large keyed 1-bit images, nested and overlapping cells: `corran
# render` measured against the exact picture, within bounds of time and memory (see
# thin_rules_and_cells.py).
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}"
command -v pdftoppm >/dev/null || { echo "pdftoppm missing" >&2; exit 1; }
exec python3 "$FOLIVANT_SOURCE_DIR/tests/scripts/thin_rules_and_cells.py" "$CORRAN" "$FOLIVANT_SOURCE_DIR"
