#!/usr/bin/env bash
# One part of a corpus sweep, so that the parts of a long sweep run side by side:
#
#   corpus_part.sh PART COUNT SCRIPT
#
# The corpus files are dealt out to COUNT parts, largest first, so that the parts get about the
# same number of bytes; PART (1 to COUNT) is linked into a folder of its own with its rows of
# MANIFEST.tsv, and SCRIPT runs with that folder as FOLIVANT_CORPUS_DIR. Together the parts
# check every file exactly once. Without a corpus the script runs as it is and says so itself.
set -euo pipefail
part=$1 count=$2 script=$3
corpus=${FOLIVANT_CORPUS_DIR:?}
if [ ! -f "$corpus/MANIFEST.tsv" ]; then
  exec bash "$script"
fi
if ! [ "$part" -ge 1 ] 2>/dev/null || ! [ "$part" -le "$count" ]; then
  echo "corpus_part.sh: part $part of $count" >&2
  exit 2
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Every PDF in the folder and every file the manifest names, in one list: sweeps walk either.
{
  (cd "$corpus" && find . -maxdepth 1 -type f -name '*.pdf' -printf '%s %f\n')
  tail -n +2 "$corpus/MANIFEST.tsv" | cut -f1 | while IFS= read -r name; do
    if [ -n "$name" ] && [ ! -e "$corpus/$name" ]; then printf '0 %s\n' "$name"; fi
  done
} | sort -k1,1nr -k2 | awk -v part="$part" -v count="$count" '(NR - 1) % count == part - 1 { sub(/^[0-9]+ /, ""); print }' \
  >"$dir/.names"
while IFS= read -r name; do
  if [ -e "$corpus/$name" ]; then ln -s "$corpus/$name" "$dir/$name"; fi
done <"$dir/.names"
awk -F'\t' 'NR == FNR { keep[$0] = 1; next } FNR == 1 || ($1 in keep)' "$dir/.names" "$corpus/MANIFEST.tsv" \
  >"$dir/MANIFEST.tsv"
rm "$dir/.names"
# Files beside the manifest that are no PDF (notes, tags) come along whole.
for f in "$corpus"/*; do
  name=$(basename "$f")
  case $name in
    *.pdf | MANIFEST.tsv) ;;
    *) if [ ! -e "$dir/$name" ]; then ln -s "$f" "$dir/$name"; fi ;;
  esac
done

echo "corpus part $part of $count: $(($(wc -l <"$dir/MANIFEST.tsv") - 1)) of $(($(wc -l <"$corpus/MANIFEST.tsv") - 1)) manifest rows"
status=0
FOLIVANT_CORPUS_DIR=$dir bash "$script" || status=$?
exit $status
