#!/usr/bin/env bash
# Runs a build's whole ctest suite RUNS times in a row while CPU burners keep
# every core busy, and stops at the first failing run. Both bounded: each run by
# ctest's own timeouts, the burners by the time limit.
# Usage: tests/run_under_load.sh BUILD_FOLDER [RUNS] [MAX_MINUTES] [ctest args...]
set -euo pipefail
build=$1
runs=${2:-20}
minutes=${3:-120}
shift $(( $# < 3 ? $# : 3 ))
burners=()
stop_burners() { for pid in "${burners[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap stop_burners EXIT
for _ in $(seq 1 "$(nproc)"); do
  timeout "$((minutes * 60))" bash -c 'while :; do :; done' &
  burners+=($!)
done
deadline=$(( $(date +%s) + minutes * 60 ))
passed=0
for run in $(seq 1 "$runs"); do
  if [ "$(date +%s)" -ge "$deadline" ]; then
    echo "time limit reached after $passed runs"
    break
  fi
  echo "== run $run of $runs"
  if ! ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@" >"$build/under-load-$run.log" 2>&1; then
    grep -E "Failed|FAILED|\*\*\*" "$build/under-load-$run.log" | head -20
    echo "run $run failed after $passed passing runs: $build/under-load-$run.log"
    exit 1
  fi
  passed=$((passed + 1))
  grep -E "tests passed|Total Test time" "$build/under-load-$run.log"
done
echo "$passed runs passed under load"
