#!/usr/bin/env bash
# cmake --install into a fresh prefix lays out the user guide that Help opens, as a sound PDF.
set -euo pipefail
build=${1:?build folder}
cmake=${2:-cmake}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
# The installation imports its settings: into a store of the test's own, not the machine's.
BRINDLEWICK_REGISTRY_DIR="$prefix/registry" "$cmake" --install "$build" --prefix "$prefix" >/dev/null
guide="$prefix/Help/User Guide_e.pdf"
test -f "$guide" || { echo "missing: $guide"; exit 1; }
qpdf --check "$guide" >/dev/null
pdftotext "$guide" - | grep -q "Merging PDF files" || { echo "the guide has no text"; exit 1; }
echo "ok: $guide"
