#!/usr/bin/env bash
# Closing the real program while it serves: start it, press 启动, put downloads in
# flight, close the window, answer the question with OK, and check that the
# program ends, with exit code 0, every time. Runs the same round RUNS times,
# then closes the idle program (never started: no question) twice; the close
# times are printed, for a person to read.
# Usage: close_while_serving.sh PATH/TO/PROGRAM [RUNS] [DOWNLOADS]
# A program ending in .exe runs under Wine in a prefix of its own (a copy of the
# prepared one in $WINEPREFIX when there is one), whose server is kept running
# between the rounds. Exits 77 (skipped) when a tool it needs is missing.
set -Eeuo pipefail
. "$(dirname "$0")/window_lib.sh"

program=$1
runs=${2:-50}
downloads=${3:-40}
wine=""
case "$program" in *.exe) wine=wine ;; esac

need_tools Xvfb openbox xdotool xwininfo xprop curl ss ${wine:+wine wineserver}

readonly lowest_port=24000 highest_port=24999
# A round that has not ended this many tenths of a second after OK is a program that
# stays; the exe, which ends the process as soon as the window is gone, within 5 s.
end_bound=100
if [ -n "$wine" ]; then end_bound=50; fi
readonly end_bound

window_test_begin close-busy
curl_pids=()
stop_downloads() {
  local pid
  for pid in "${curl_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${curl_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  curl_pids=()
}
window_test_undo() { stop_downloads; }
suppress_desktop_leaks

fail() {
  echo "FAILED (round $round): $*" >&2
  if [ -n "$app_pid" ] && [ -d "/proc/$app_pid/task" ]; then
    echo "threads left: $(ls "/proc/$app_pid/task" | wc -l)" >&2
  fi
  [ -s "$work/program.log" ] && tail -n 60 "$work/program.log" >&2
  exit 1
}

# A command that fails unexpectedly says where.
trap 'fail "line $LINENO failed"' ERR

find_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 | grep .; }
connections() { ss -Htn state established "sport = :$port" | wc -l; }
in_flight() { [ "$(connections)" -ge "$downloads" ]; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The program serves from its own folder: a large file that stays in flight.
site=$work/site
mkdir -p "$site"
cp "$program" "$site/"
name=$(basename "$program")
truncate -s 256M "$site/big.bin"

round=0
start_display openbox || fail "no display"
if [ -n "$wine" ]; then
  prepared=${WINEPREFIX:-}
  export WINEPREFIX=$work/wine WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
  [ -n "$prepared" ] && [ -d "$prepared" ] && cp -a "$prepared" "$WINEPREFIX"
  # One Wine server for every round: each start then costs only the program's own.
  mkdir -p "$WINEPREFIX"
  wineserver -p
  [ -f "$WINEPREFIX/system.reg" ] || wine wineboot --init >"$work/wineboot.log" 2>&1 || fail "the Wine prefix could not be made"
fi

# The program, told to close at $answered, ends within the bound with exit code 0.
finish_round() {  # finish_round BUSY
  wait_for "$end_bound" eval '! kill -0 "$app_pid"' || fail "the program stays after the close"
  if [ "$1" = busy ]; then busy_times+=($(($(now_ms) - answered))); else idle_times+=($(($(now_ms) - answered))); fi
  local code=0
  wait "$app_pid" || code=$?
  app_pid=""
  clean_end "$code" "$work/program.log" || fail "exit code $code"
  [ "$1" != busy ] || closed "$port" || fail "the port is still open after the program ended"
  stop_downloads
}

# summary WHAT TIMES...: the fewest, middle and most milliseconds from the close to the end.
summary() {
  local what=$1 sorted
  shift
  [ $# -gt 0 ] || return 0
  sorted=$(printf '%s\n' "$@" | sort -n)
  echo "$what: $# rounds passed; ms from the close to the end:" \
    "min $(head -n 1 <<<"$sorted"), median $(sed -n "$((($# + 1) / 2))p" <<<"$sorted"), max $(tail -n 1 <<<"$sorted")"
}

busy_times=() idle_times=()
for ((round = 1; round <= runs + 2; round++)); do
  XDG_RUNTIME_DIR=$work $wine "$site/$name" >"$work/program.log" 2>&1 &
  app_pid=$!
  # A first start on a busy machine can be slow.
  wait_for 1200 find_window '^LumivoV3\.2$' || fail "the window did not appear"
  window=$(find_window '^LumivoV3\.2$')

  if [ "$round" -gt "$runs" ]; then
    xdotool windowactivate --sync "$window" key alt+F4 2>/dev/null || true
    answered=$(now_ms)
    finish_round idle
    continue
  fi

  # The port box has the keyboard from the start; Tab goes on to 启动.
  port=$(free_port "$lowest_port" "$highest_port") || fail "no free port"
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  xdotool key --delay 40 End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
  xdotool type --delay 40 "$port"
  xdotool key --delay 40 Tab space
  wait_for 300 listening "$port" || fail "the server does not listen on $port"

  # Slow readers, all from one curl: every download is still in the body when the window closes.
  targets=()
  for ((i = 0; i < downloads; i++)); do targets+=(-o /dev/null "http://127.0.0.1:$port/big.bin"); done
  curl -s --no-progress-meter --parallel --parallel-immediate --parallel-max "$downloads" --max-time 120 --limit-rate 64k \
    "${targets[@]}" 2>/dev/null &
  curl_pids+=($!)
  wait_for 300 in_flight || fail "only $(connections) of $downloads downloads came in"

  xdotool windowactivate --sync "$window" key alt+F4 2>/dev/null || true
  wait_for 200 find_window '^信息：$' || fail "no question on closing while serving"
  question=$(find_window '^信息：$')
  xdotool windowactivate --sync "$question" key Return 2>/dev/null || true
  answered=$(now_ms)
  finish_round busy
done

summary "close with $downloads downloads in flight" "${busy_times[@]}"
summary "close while idle" "${idle_times[@]}"
