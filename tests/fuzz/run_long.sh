#!/usr/bin/env bash
# Runs every fuzz target for longer than the test command does, one after the
# other, from the seed corpus; new inputs are kept in the work folder.
# Usage: tests/fuzz/run_long.sh [SECONDS_EACH] [WORK_FOLDER]   (default 600, build/fuzz-long)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-600}
work=${2:-build/fuzz-long}
CC=clang-14 CXX=clang++-14 cmake -S . -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMIVO_FUZZ=ON -DLUMIVO_WINDOW=OFF >/dev/null
cmake --build "$work" -j "$(nproc)"
status=0
for target in request_fuzz resolve_fuzz responses_fuzz gbk_text_fuzz; do
  echo "== $target for $seconds s"
  mkdir -p "$work/long-corpus/$target"
  if ! "$work/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/$target-" \
      "$work/long-corpus/$target" "tests/fuzz/corpus/$target" >"$work/$target.log" 2>&1; then
    echo "$target FAILED: see $work/$target.log"
    status=1
  fi
  grep -E '^(Done [0-9]+ runs|invariant)' "$work/$target.log" || true
done
exit $status
