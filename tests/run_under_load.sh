#!/usr/bin/env bash
# Runs a build's whole ctest suite RUNS times in a row while CPU burners keep
# every core busy, and counts the runs that failed and which tests failed in them.
# Both bounded: each run by ctest's own timeouts, the burners by the time limit.
# Exits 1 when any run failed; each run's log stays in the build folder.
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
done_runs=0 failed_runs=0
failures=()
for run in $(seq 1 "$runs"); do
  if [ "$(date +%s)" -ge "$deadline" ]; then
    echo "time limit reached after $done_runs runs"
    break
  fi
  log=$build/under-load-$run.log
  if ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@" >"$log" 2>&1; then
    echo "run $run: passed, $(grep -E 'Total Test time' "$log")"
  else
    failed_runs=$((failed_runs + 1))
    failed=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (.*)$/\1/p' "$log" | tr '\n' ' ')
    failures+=("run $run: $failed")
    echo "run $run: FAILED: $failed(log: $log)"
  fi
  done_runs=$((done_runs + 1))
done
echo "$done_runs runs under load, $failed_runs failed"
for line in "${failures[@]}"; do echo "  $line"; done
[ "$failed_runs" -eq 0 ]
