#!/usr/bin/env bash
# Runs every native benchmark executable (bench_*) that the build made.
set -euo pipefail
dir=${1:-build/native}
shopt -s nullglob
for b in "$dir"/bench/bench_*; do
  [[ -x $b ]] || continue
  echo "== $(basename "$b")"
  "$b"
done
