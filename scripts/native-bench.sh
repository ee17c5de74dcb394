#!/usr/bin/env bash
# Runs every native benchmark executable (bench_*) that the build made.
set -euo pipefail
dir=${1:-build/native}
# The long play of the shared generator (beside the clone), made at bench time.
gen=../shared/bench/gen-play.mjs
if [[ -f $gen ]] && command -v node >/dev/null; then
  node "$gen" 200 "$dir/bench/play-200.fountain" >/dev/null
  export VORLANDINE_BENCH_PLAY="$dir/bench/play-200.fountain"
fi
shopt -s nullglob
for b in "$dir"/bench/bench_*; do
  [[ -x $b ]] || continue
  echo "== $(basename "$b")"
  "$b"
done
