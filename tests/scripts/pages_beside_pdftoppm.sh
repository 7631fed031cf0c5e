#!/usr/bin/env bash
# Made-up pages of shapes real files have (patterns in a form under cm, fonts that do not load,
# a bad operator, an inline JPEG after CR LF, a 16-bit image, optional content inside a text
# object, forms and images in a hidden layer of their own, an image that does not load, marked
# content, rules thinner than a pixel, images that abut, strokes painted with patterns, Lab
# colours, pattern cells on turned and skewed lattices or finer than a pixel, pens under a
# stretch, colour keys beside Decode, odd dash arrays): `corran render`, `content` and `rewrite`
# beside pdftoppm, pdfimages and pdftotext (see pages_beside_pdftoppm.py).
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}"
PIXDIFF=${PIXDIFF:-$(dirname "$CORRAN")/pixdiff}
if [ ! -x "$PIXDIFF" ]; then
  echo "SKIPPED: $PIXDIFF is not built"
  exit 0
fi
for tool in pdftoppm pdfimages pdftotext; do
  command -v "$tool" >/dev/null || { echo "$tool missing" >&2; exit 1; }
done
exec python3 "$FOLIVANT_SOURCE_DIR/tests/scripts/pages_beside_pdftoppm.py" "$CORRAN" "$PIXDIFF" "$FOLIVANT_SOURCE_DIR"
