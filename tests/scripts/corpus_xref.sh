#!/usr/bin/env bash
# For every corpus file that qpdf --check accepts: "corran objects" lists every object that
# qpdf shows, and "corran stream F N" gives the bytes qpdf decodes, for a sample of the
# streams whose filters the engine builds. Passwords come from the corpus manifest.
#
# CORPUS_XREF_STREAMS=N compares at most N streams per file (default 6, spread over the file);
# 0 compares them all.
set -u
: "${CORRAN:?}" "${FOLIVANT_CORPUS_DIR:?}"
corpus=$FOLIVANT_CORPUS_DIR
per_file=${CORPUS_XREF_STREAMS:-6}
if [ ! -d "$corpus" ]; then
  echo "no corpus at $corpus; skipped"
  exit 0
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail=0
files=0
streams=0
report() {
  echo "FAIL $1"
  fail=1
}

# Streams whose decoding differs on purpose, with the reason.
declare -A known_stream_difference=(
  # DecodeParms say Columns 1 for rows of 32 pixels: the row tags then fall on image bytes. qpdf
  # passes unknown tags through; the engine's predictor refuses them.
  [193-image-bpc-16-png-filters-1-column.pdf]=1
)

# File name -> user password, for the encrypted files whose password the manifest gives.
declare -A password
while IFS=$'\t' read -r name _ _ _ _ _ _ enc _; do
  if [[ $enc =~ user\ pw\ \'([^\']*)\' ]]; then password[$name]=${BASH_REMATCH[1]}; fi
done < "$corpus/MANIFEST.tsv"

for f in "$corpus"/*.pdf; do
  name=$(basename "$f")
  qargs=()
  cargs=()
  if [ -n "${password[$name]+x}" ]; then
    qargs=(--password="${password[$name]}")
    cargs=(--password "${password[$name]}")
  fi
  qpdf "${qargs[@]}" --check "$f" >/dev/null 2>&1 || continue
  # The engine's security handler covers revisions 2 to 4.
  rev=$(qpdf "${qargs[@]}" --show-encryption "$f" 2>/dev/null | sed -n 's/^R = //p')
  if [ -n "$rev" ] && [ "$rev" -ge 5 ]; then continue; fi
  files=$((files + 1))

  if ! "$CORRAN" objects "$f" "${cargs[@]}" >"$tmp/ours" 2>"$tmp/err"; then
    report "$name: corran objects failed: $(head -c 300 "$tmp/err")"
    continue
  fi
  qpdf "${qargs[@]}" --show-xref "$f" 2>/dev/null | sed -n 's|^\([0-9]*\)/\([0-9]*\): .*|\1 \2|p' | sort >"$tmp/theirs"
  cut -d' ' -f1,2 "$tmp/ours" | sort >"$tmp/ours.ids"
  missing=$(comm -23 "$tmp/theirs" "$tmp/ours.ids" | head -5 | tr '\n' ',')
  if [ -n "$missing" ]; then report "$name: objects qpdf shows but corran does not list: $missing"; fi

  # Every stream qpdf can decode at the level of the filters built so far, in one qpdf run.
  rm -rf "$tmp/data" && mkdir "$tmp/data"
  qpdf "${qargs[@]}" --json --json-key=qpdf --decode-level=specialized --json-stream-data=file \
    --json-stream-prefix="$tmp/data/s" "$f" "$tmp/data/out.json" 2>/dev/null
  [ -s "$tmp/data/out.json" ] || { report "$name: qpdf --json failed"; continue; }
  python3 - "$tmp/data/out.json" "$per_file" >"$tmp/pick" <<'PY'
import json, sys
objects = json.load(open(sys.argv[1]))["qpdf"][1]
per_file = int(sys.argv[2])
todo = []
for key, value in objects.items():
    stream = value.get("stream") if isinstance(value, dict) else None
    if not stream or "datafile" not in stream:
        continue
    # A Filter left in the dictionary is one qpdf (at this level) or the engine cannot decode.
    if "/Filter" in stream.get("dict", {}):
        continue
    num = key.split()[0].split(":")[1]
    todo.append((int(num), stream["datafile"]))
todo.sort()
if per_file and len(todo) > per_file:
    step = (len(todo) - 1) / (per_file - 1) if per_file > 1 else 0
    todo = [todo[round(i * step)] for i in range(per_file)]
for num, path in todo:
    print(num, path)
PY
  [ -n "${known_stream_difference[$name]+x}" ] && continue
  while read -r num datafile; do
    streams=$((streams + 1))
    if ! "$CORRAN" stream "$f" "$num" "${cargs[@]}" >"$tmp/stream" 2>"$tmp/err"; then
      report "$name: corran stream $num failed: $(head -c 300 "$tmp/err")"
    elif ! cmp -s "$tmp/stream" "$datafile"; then
      report "$name: stream $num differs from qpdf ($(stat -c %s "$tmp/stream") vs $(stat -c %s "$datafile") bytes)"
    fi
  done <"$tmp/pick"
done

echo "checked $files files, $streams streams"
[ "$files" -gt 0 ] || { echo "FAIL no corpus file was checked"; fail=1; }
exit $fail
