#!/usr/bin/env bash
# The generated glyph-name and encoding tables and the built-in font programs: fresh ones made
# from the installed sources equal the committed ones, and the Latin encodings agree with
# Python's cp1252 and mac_roman codecs (the encoding generator checks that before it writes
# anything).
set -euo pipefail
: "${FOLIVANT_SOURCE_DIR:?}"
python3 "$FOLIVANT_SOURCE_DIR/tools/gen_glyphlist.py" --check
python3 "$FOLIVANT_SOURCE_DIR/tools/gen_encodings.py" --check
# The built-in font programs: the committed files are the CFF tables of the installed URW
# OpenType fonts, and SHA256SUMS lists them.
python3 "$FOLIVANT_SOURCE_DIR/tools/gen_builtin_fonts.py" --check
(cd "$FOLIVANT_SOURCE_DIR/engine/data/fonts" && sha256sum --quiet -c SHA256SUMS)
