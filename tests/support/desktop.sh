# Shared by the scripts that drive a real program on a display of their own:
# waiting for a condition, ports, and a virtual X display. Source it after
# setting $work (a temporary folder the caller removes); the caller's clean-up
# ends $xvfb_pid and $wm_pid.

xvfb_pid="" wm_pid=""

# The Qt program under LeakSanitizer: what the desktop's D-Bus library keeps to the
# end of the process is not ours.
suppress_desktop_leaks() {
  local list
  list=$(cd "$(dirname "${BASH_SOURCE[0]}")/../window/qt" && pwd)/lsan_suppressions.txt
  export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$list"
}

# clean_end CODE LOG: whether a Qt program that wrote LOG and ended with exit code CODE
# ended cleanly. Under LeakSanitizer, Qt's D-Bus thread, still busy when the process
# ends, now and then leaves a few allocations of its own behind. Their stacks cannot
# be suppressed by name: the fast unwinder loses the trail inside Qt. So an end that
# LeakSanitizer failed counts as clean when the log holds no other error and no
# leaked allocation with a frame in our sources, the program or its skin library.
clean_end() {
  local code=$1 log=$2 sources
  [ "$code" -eq 0 ] && return 0
  grep -q 'ERROR: LeakSanitizer: detected memory leaks' "$log" || return 1
  grep -Eq 'ERROR: AddressSanitizer|runtime error:' "$log" && return 1
  sources=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  if awk -v sources="$sources/" '
      /^(Direct|Indirect) leak of/ { in_leak = 1; next }
      /^$/ { in_leak = 0 }
      in_leak && /^ +#[0-9]+ / && (index($0, sources) || /\/lumivo(\.exe)?\+0x|SkinLib/) { ours = 1 }
      END { exit !ours }' "$log"; then
    return 1
  fi
  echo "note: LeakSanitizer reported allocations made only inside the desktop's libraries:" \
    "$(grep -c '^\(Direct\|Indirect\) leak of' "$log") of them, none with a frame of ours" >&2
  return 0
}

# wait_for TENTHS COMMAND...: waits up to TENTHS tenths of a second for COMMAND to succeed.
wait_for() {
  local tenths=$1 i
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# listening PORT / closed PORT: whether a TCP socket listens on PORT.
listening() { ss -Hltn "sport = :$1" | grep -q LISTEN; }
closed() { ! listening "$1"; }

# free_port LOWEST HIGHEST: prints a port of that range that nothing listens on.
free_port() {
  local lowest=$1 highest=$2 port n
  for ((n = 0; n < 200; n++)); do
    port=$((lowest + RANDOM % (highest - lowest + 1)))
    if closed "$port"; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

# start_display [OPENBOX ARGS...]: an Xvfb display of our own as $DISPLAY; with
# arguments (at least "openbox"), that window manager on it as well, so windows
# get frames and close keys. Returns non-zero, saying why, when either does not start.
start_display() {
  exec 3>"$work/display"
  # Without -noreset the server starts over whenever its last client leaves, and a
  # client connecting meanwhile (the manager, a probe) fails to open the display.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  wait_for 100 test -s "$work/display" || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(cat "$work/display")"
  [ $# -gt 0 ] || return 0
  # A manager that never takes a window is started again, saying what it saw.
  local attempt
  for attempt in 1 2 3; do
    "$@" >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    if ! wait_for 100 wm_named; then
      echo "the window manager did not start" >&2
    elif wm_frames_windows; then
      return 0
    else
      echo "the window manager does not take windows (try $attempt of 3)" >&2
    fi
    kill -0 "$wm_pid" 2>/dev/null || echo "the window manager has ended" >&2
    tail -n 5 "$work/openbox.log" >&2
    kill "$wm_pid" 2>/dev/null || true
    wait "$wm_pid" 2>/dev/null || true
    wm_pid=""
  done
  return 1
}

# end_processes PID...: ends each of the processes this shell started, in the order
# given, waiting for each; empty and already ended ones are passed over.
end_processes() {
  local pid
  for pid in "$@"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}

# end_wine_prefix: stops the Wine server of the script's own prefix in $work/wine, when
# it made one, and waits until it is gone so that the folder can be removed.
end_wine_prefix() {
  [ -d "$work/wine" ] || return 0
  WINEPREFIX=$work/wine wineserver -k 2>/dev/null || true
  WINEPREFIX=$work/wine wineserver -w 2>/dev/null || true
}

# fail MESSAGE: reports a failed check with the end of each program log in $work
# (lumivo*.log), and ends the script. Scripts with more to tell define their own.
fail() {
  echo "FAILED: $*" >&2
  local log
  for log in "$work"/lumivo*.log; do
    [ -s "$log" ] && { echo "the program's output ($(basename "$log")):" >&2; tail -n 40 "$log" >&2; }
  done
  exit 1
}

# expect_app_end TENTHS [WHEN]: waits up to TENTHS tenths of a second for the program the
# script started ($app_pid, writing $work/lumivo.log) to end, and fails unless it ended
# cleanly. WHEN finishes the failure's sentence ("the program did not end WHEN").
expect_app_end() {
  local tenths=$1 when=${2:-} code=0
  wait_for "$tenths" eval '! kill -0 "$app_pid"' || fail "the program did not end${when:+ $when}"
  wait "$app_pid" || code=$?
  app_pid=""
  clean_end "$code" "$work/lumivo.log" || fail "exit code $code"
}

# port_keys_while_serving PORT: with the server just started on PORT by Enter on 启动,
# so that the focus went on to 停止, checks the arrows' rule from the keyboard: Up in the
# port box changes nothing while serving, Enter on 停止 stops, and 启动 serves the same
# port again; then stops. Presses keys with the caller's keys.
port_keys_while_serving() {
  local port=$1
  keys shift+Tab Up Tab Return
  wait_for 150 closed "$port" || fail "Enter on 停止 did not stop the server"
  keys shift+Tab Return
  wait_for 150 listening "$port" || fail "Up while serving changed the port"
  keys Return
  wait_for 150 closed "$port" || fail "Enter on 停止 did not stop the server again"
}

# stop_display: ends the window manager and the display that start_display started.
stop_display() {
  end_processes $wm_pid $xvfb_pid
  wm_pid="" xvfb_pid=""
}

# wm_named: whether a window manager has named itself on the root window.
wm_named() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# wm_frames_windows: waits until the window manager frames a newly mapped window.
# Openbox names itself on the root window before its event loop runs, and a
# window mapped in between can stay unmapped until some later event wakes it. A
# probe window, asked again to map until the manager takes it, shows that the loop runs.
wm_frames_windows() {
  local title=lumivo-wm-probe probe="" probe_pid="" i taken=1
  for ((i = 0; i < 100; i++)); do
    # A probe that could not start or went away is started anew.
    if [ -z "$probe_pid" ] || ! kill -0 "$probe_pid" 2>/dev/null; then
      xlogo -geometry 16x16+0+0 -title "$title" >/dev/null 2>&1 &
      probe_pid=$!
      probe=""
    fi
    [ -n "$probe" ] || probe=$(xdotool search --name "^$title\$" 2>/dev/null | head -n 1)
    if [ -n "$probe" ]; then
      if xprop -id "$probe" WM_STATE 2>/dev/null | grep -q 'window state: Normal'; then
        taken=0
        break
      fi
      xdotool windowmap "$probe" 2>/dev/null || true
    fi
    sleep 0.1
  done
  if [ "$taken" -ne 0 ]; then
    echo "probe window: ${probe:-not found}; $(xprop -id "${probe:-0}" WM_STATE 2>&1 | tr '\n\t' '  ')" >&2
  fi
  kill "$probe_pid" 2>/dev/null || true
  wait "$probe_pid" 2>/dev/null || true
  return "$taken"
}

# wine_setting KEY NAME TYPE DATA: sets a value in the registry of $WINEPREFIX;
# fails, saying so, when Wine did not take it.
wine_setting() {
  wine reg add "$1" /v "$2" /t "$3" /d "$4" /f >"$work/reg.log" 2>&1 && return 0
  cat "$work/reg.log" >&2
  echo "Wine did not take $1\\$2 = $4" >&2
  return 1
}

# wine_set_dpi: gives the programs of $WINEPREFIX the screen density (dots per inch)
# in LUMIVO_WINE_DPI, as Windows's display scaling does: 120 for 125 %, 144 for
# 150 %, 192 for 200 %. Nothing when it is not set.
wine_set_dpi() {
  [ -n "${LUMIVO_WINE_DPI:-}" ] || return 0
  wine_setting 'HKCU\Control Panel\Desktop' LogPixels REG_DWORD "$LUMIVO_WINE_DPI"
}

# wine_without_manager: tells the Wine of $WINEPREFIX that no window manager runs on
# its display. Wine otherwise waits for a manager to take each window it shows and
# to let go of each it destroys: 2 s for every window that goes.
wine_without_manager() {
  wine_setting 'HKCU\Software\Wine\X11 Driver' Managed REG_SZ N
}
