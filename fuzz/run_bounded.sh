#!/usr/bin/env bash
# One bounded fuzz run, the same on every machine: TARGET RUNS SCRATCH SEEDS... runs the
# target with a fixed random seed over the seed folders. New inputs and findings go to SCRATCH
# (emptied first), never into the seed folders.
set -euo pipefail
target=$1 runs=$2 scratch=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$scratch"
mkdir -p "$scratch/corpus"
seeds=()
for d in "$@"; do
  [ -d "$d" ] && seeds+=("$d")
done
# The time-out is a hang guard: on a shared two-core runner one slow JPEG 2000 input can take
# several seconds inside the codec library.
exec "$target" -seed=1 -runs="$runs" -rss_limit_mb=4096 -timeout=30 \
  -dict="$here/pdf.dict" -artifact_prefix="$scratch/" -print_final_stats=1 \
  "$scratch/corpus" "${seeds[@]}"
