#!/usr/bin/env bash
# Generated mesh shadings of types 4 to 7 mean what the generator says (pdftoppm and
# Ghostscript paint the intended colours), `corran shade --vertices` gives their meshes and
# `corran render` paints them like the peers.
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}"
for tool in qpdf pdftoppm gs; do
  command -v "$tool" >/dev/null || { echo "$tool missing" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$FOLIVANT_SOURCE_DIR/tests/scripts/shading_meshes.py" fixtures "$CORRAN" "$FOLIVANT_SOURCE_DIR" "$work"
