#!/usr/bin/env bash
# The boxes of A, g and W in Helvetica, Times-Roman and Courier drawn by `corran glyphs` agree
# with Ghostscript's bounding-box device within 2 pixels.
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}"
command -v gs >/dev/null || { echo "gs missing" >&2; exit 1; }
exec python3 "$FOLIVANT_SOURCE_DIR/tests/scripts/glyph_boxes.py" "$CORRAN"
