#!/usr/bin/env bash
# The generated glyph-name and encoding tables: fresh ones made from the installed sources equal
# the committed ones, and the Latin encodings agree with Python's cp1252 and mac_roman codecs
# (the encoding generator checks that before it writes anything).
set -euo pipefail
: "${FOLIVANT_SOURCE_DIR:?}"
python3 "$FOLIVANT_SOURCE_DIR/tools/gen_glyphlist.py" --check
python3 "$FOLIVANT_SOURCE_DIR/tools/gen_encodings.py" --check
