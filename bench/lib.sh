# What the benchmarks share: the Release build of what they measure, nginx as the
# peer with a configuration of its own in the run's folder, and the real program
# started from its window. Sourced by the scripts in bench/ after
# tests/support/desktop.sh (wait_for, listening), from the repository's top folder.

# bench_build FOLDER TARGET [CMAKE ARGS...]: configures FOLDER as a Release build of
# this tree with the arguments given and builds TARGET there, niced.
bench_build() {
  local folder=$1 target=$2
  shift 2
  cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  nice -n 5 cmake --build "$folder" --target "$target" >/dev/null
}

# bench_test_server NAME: builds the engine's test server (Release, no window) in
# LUMIVO_BUILD_ROOT/NAME (default build/NAME) and sets server to the program.
bench_test_server() {
  local build=${LUMIVO_BUILD_ROOT:-build}/$1
  case $build in /*) ;; *) build=$PWD/$build ;; esac
  echo "building the test server (Release)"
  bench_build "$build" lumivo_test_server -DLUMIVO_WINDOW=OFF
  server=$(find "$build" -name lumivo_test_server -type f -perm -u+x | head -n 1)
  [ -x "$server" ] || { echo "FAILED: no test server in $build" >&2; return 1; }
}

# any_port: prints a loopback port the system has just found free.
any_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# nginx_start WORK LISTEN ROOT MAIN HTTP [SERVER]: nginx in the foreground of a
# background job, its configuration, logs and temporary folders in WORK/nginx,
# serving ROOT on LISTEN (a port, or address:port) with Debian's media types. MAIN
# holds the top-level lines (workers and events), HTTP the http block's own, SERVER
# the server block's. Sets nginx_pid; waits until it listens and fails otherwise.
nginx_start() {
  local work=$1 listen=$2 root=$3 main=$4 http=$5 server=${6:-}
  mkdir -p "$work/nginx"
  cat >"$work/nginx/nginx.conf" <<CONF
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
$main
http {
  include /etc/nginx/mime.types;
  default_type application/octet-stream;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
$http
  server {
    listen $listen;
    root $root;
$server
  }
}
CONF
  nginx -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" >"$work/nginx/out.log" 2>&1 &
  nginx_pid=$!
  wait_for 100 listening "${listen##*:}" || fail "nginx does not listen"
}

# Controls' places below the menu bar, from the window's layout.
readonly controls_height=208 port_box_x=113 start_x=187 tray_x=324 button_row_y=27

# click X Y: a click at X, Y below the menu bar of the program's window.
click() { xdotool mousemove --window "$window" "$1" $((top + $2)) click 1; }

# lumivo_window_start PROGRAM WORK PORT: the real program as a user runs it, on the
# display that is up, its output in WORK/lumivo.log; the port typed into its box and
# 启动 clicked. Sets app_pid, window and top (the controls' top edge); fails unless
# it listens on PORT.
lumivo_window_start() {
  XDG_RUNTIME_DIR=$2 "$1" >"$2/lumivo.log" 2>&1 &
  app_pid=$!
  window=$(timeout 90 xdotool search --sync --onlyvisible --name '^LumivoV3\.2$' | head -n 1) ||
    fail "the window did not appear"
  local WINDOW X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$window")"
  top=$((HEIGHT - controls_height))
  click "$port_box_x" "$button_row_y"
  sleep 0.2
  xdotool key ctrl+a BackSpace
  xdotool type --delay 30 "$3"
  click "$start_x" "$button_row_y"
  wait_for 100 listening "$3" || fail "Lumivo does not listen on $3"
}
