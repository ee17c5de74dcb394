#!/usr/bin/env bash
# Runs every native benchmark executable (bench_*) that the build made.
set -euo pipefail
dir=${1:-build/native}
# The long play of the shared generator, made at bench time: shared/ beside the clone, or
# beside one of its parents (a worktree).
gen=""
up=$(pwd)
while [[ $up != / ]]; do
  if [[ -f $up/../shared/bench/gen-play.mjs ]]; then gen=$up/../shared/bench/gen-play.mjs; break; fi
  up=$(dirname "$up")
done
if [[ -n $gen ]] && command -v node >/dev/null; then
  node "$gen" 200 "$dir/bench/play-200.fountain" >/dev/null
  export VORLANDINE_BENCH_PLAY="$dir/bench/play-200.fountain"
else
  echo "shared/bench/gen-play.mjs not found beside the repository: the stores' bench writes a generated text of the same size"
fi
# The editing framework alone as one script, for the real-window benchmark's floor.
bare=$(realpath -m "$dir/bench/bare-editor.js")
if (cd page && npx tsx bench/bundle-bare-editor.ts "$bare"); then
  export VORLANDINE_BENCH_BARE_EDITOR="$bare"
fi
# The start-up bench's peer page: the play's reader and the same framework editor, one script.
peer=$(realpath -m "$dir/bench/startup-peer.js")
if (cd page && npx tsx bench/bundle-bare-editor.ts "$peer" peer); then
  export VORLANDINE_BENCH_STARTUP_PEER="$peer"
fi
# One bench that fails is named at the end and does not hide the ones after it.
shopt -s nullglob
failed=()
for b in "$dir"/bench/bench_*; do
  [[ -x $b ]] || continue
  echo "== $(basename "$b")"
  "$b" || failed+=("$(basename "$b")")
done
if ((${#failed[@]})); then
  echo "failed: ${failed[*]}"
  exit 1
fi
