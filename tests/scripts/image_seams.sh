#!/usr/bin/env bash
# Rows and columns of abutting dark images drawn at 72 to 150 dpi: `corran render` leaves no
# white line between two of them where pdftoppm leaves none (see image_seams.py).
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}"
command -v pdftoppm >/dev/null || { echo "pdftoppm missing" >&2; exit 1; }
exec python3 "$FOLIVANT_SOURCE_DIR/tests/scripts/image_seams.py" "$CORRAN"
