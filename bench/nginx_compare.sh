#!/usr/bin/env bash
# Lumivo beside nginx on loopback, measured in the same run, round by round.
#
# Lumivo runs as a user runs it: the real program with its window (on a virtual
# X display when there is none), started by typing the port and pressing 启动,
# its logs on. nginx runs as Debian installs it (workers auto, access log to a
# file, sendfile on), as a normal process with its own configuration in a
# temporary folder. Each round measures both servers, one after the other:
#   - 1 KiB file, a new connection per request, 50 and 400 clients (wrk)
#   - 64 KiB file, a new connection per request, 50 clients (wrk)
#   - 100 MiB file, one client (curl)
#   - a burst of 2,000 clients arriving at once (burst_client.py)
# and, for Lumivo, how long its window takes to answer a click while the first
# figure runs. At the end: peak resident memory, and the medians over the
# rounds with Lumivo's ratio to nginx, written to docs/benchmarks.md with a
# chart in docs/benchmarks.png.
#
# Usage: bench/nginx_compare.sh [ROUNDS]   (default 5; the run takes about 10 minutes)
# LUMIVO_BUILD_ROOT names the folder the build goes to (default: build).
# Every client connects to a loopback address only; each measurement goes to an
# address of its own (127.R.F.S), so that the connections one measurement
# leaves in TIME_WAIT never stand in the way of the next.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
. scripts/setup.sh
. bench/lib.sh

rounds=${1:-5}
[[ $rounds =~ ^[0-9]+$ ]] && [ "$rounds" -ge 1 ] && [ "$rounds" -le 20 ] || {
  echo "rounds: 1 to 20" >&2
  exit 2
}
readonly wrk_seconds=5        # length of one wrk measurement
readonly wrk_limit=30         # seconds after which a wrk run is cut off
readonly big_downloads=10     # downloads of the 100 MiB file per server and round: each takes a twentieth of a second
readonly burst_clients=2000
readonly burst_deadline=30    # seconds a burst client waits at most
readonly clicks_per_round=5
readonly lumivo_port=28180 nginx_port=28181

lumivo_need_packages cmake ninja-build g++ qt6-base-dev libicu-dev wrk nginx-light curl python3 python3-xlib \
  xvfb xauth xdotool x11-utils x11-apps openbox procps iproute2 gnuplot-nox

build=${LUMIVO_BUILD_ROOT:-build}/bench
echo "building the program (Release)"
bench_build "$build" lumivo -DLUMIVO_TESTS=OFF

work=$(mktemp -d /tmp/lumivo-bench.XXXXXX)
. tests/support/desktop.sh
app_pid="" nginx_pid=""
cleanup() {
  end_processes $app_pid $nginx_pid $wm_pid $xvfb_pid
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  for log in lumivo.log nginx/error.log; do
    [ -s "$work/$log" ] && { echo "$log:" >&2; tail -n 20 "$work/$log" >&2; }
  done
  exit 1
}

# Both servers may keep many connections open at once.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || ulimit -n 8192 2>/dev/null || true

# The site: the program's folder is its web root; nginx serves the same folder.
site=$work/site
mkdir -p "$site"
# nginx's workers give up root for an account of their own, which must read the site.
chmod 755 "$work" "$site"
head -c 1024 /dev/urandom >"$site/1k.bin"
head -c 65536 /dev/urandom >"$site/64k.bin"
head -c $((100 * 1024 * 1024)) /dev/urandom >"$site/100m.bin"
cp "$build/lumivo" "$site/lumivo"

# ---- nginx, as Debian's package configures it, on a port of its own ----
# Debian's 768 connections per worker would refuse part of the burst.
nginx_start "$work" "$nginx_port" "$site" "worker_processes auto;
worker_rlimit_nofile 8192;
events { worker_connections 4096; }" "  sendfile on;
  tcp_nopush on;
  types_hash_max_size 2048;
  access_log $work/nginx/access.log;
  gzip on;"

# ---- Lumivo with its window ----
if [ -z "${DISPLAY:-}" ]; then
  # Without the minimizing animation, so that the click measures the program.
  cat >"$work/openbox.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme><animateIconify>no</animateIconify></theme>
</openbox_config>
XML
  start_display openbox --config-file "$work/openbox.xml" || fail "no display"
fi
lumivo_window_start "$site/lumivo" "$work" "$lumivo_port"

# ---- the bytes are right, once ----
for server in lumivo nginx; do
  port_var=${server}_port
  for file in 1k.bin 64k.bin 100m.bin; do
    curl -sS --max-time 30 -o "$work/got" "http://127.0.0.1:${!port_var}/$file" || fail "$server: $file"
    cmp -s "$work/got" "$site/$file" || fail "$server sent $file changed"
  done
done
rm -f "$work/got"
echo "both servers send the files unchanged"

# ---- one measurement each; every one prints a single number ----
address() { echo "127.$((10 + $1)).$2.$3"; }  # address ROUND FIGURE SERVER

wrk_rate() {  # wrk_rate HOST PORT FILE CLIENTS -> requests per second
  local out
  out=$(timeout "$wrk_limit" wrk -t2 -c"$4" -d"${wrk_seconds}s" -H 'Connection: close' \
    "http://$1:$2/$3" 2>&1) || true
  echo "$out" | awk '/^Requests\/sec:/ {printf "%.0f", $2; found=1} END {if (!found) print 0}'
}

big_rate() {  # big_rate HOST PORT -> MiB per second over the downloads
  local bytes=0 seconds=0 got
  for ((d = 0; d < big_downloads; d++)); do
    got=$(curl -s --max-time 60 -o /dev/null -w '%{size_download} %{time_total}' "http://$1:$2/100m.bin") || true
    bytes=$((bytes + ${got%% *}))
    seconds=$(awk -v a="$seconds" -v b="${got#* }" 'BEGIN {print a + b}')
  done
  awk -v b="$bytes" -v s="$seconds" 'BEGIN {if (s > 0) printf "%.0f", b / 1048576 / s; else print 0}'
}

# Clicks 托盘 and prints how long the window took to answer each click, in ms
# (the window goes to the tray or is minimized, and is brought back after each).
clicks() {  # clicks COUNT
  timeout 120 /usr/bin/python3 "$repo/bench/click_latency.py" "$window" "$tray_x" $((top + button_row_y)) "$1" ||
    true
}

# CPU time the server's processes have used, in clock ticks: Lumivo's one process
# (its workers and its window's thread), nginx's master and workers.
server_ticks() {  # server_ticks SERVER
  local pids pid total=0
  if [ "$1" = lumivo ]; then pids=$app_pid; else pids="$nginx_pid $(pgrep -P "$nginx_pid" || true)"; fi
  for pid in $pids; do
    total=$((total + $(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo 0)))
  done
  echo "$total"
}

# Microseconds of server CPU per request over a wrk run of RATE requests a second.
cpu_per_request() {  # cpu_per_request TICKS RATE
  awk -v t="$1" -v r="$2" -v s="$wrk_seconds" -v hz="$(getconf CLK_TCK)" \
    'BEGIN {if (r > 0) printf "%.1f", t / hz * 1e6 / (r * s); else print 0}'
}

clicks_during_load() {  # clicks_during_load -> the click times, while the load runs
  sleep 1  # the load is under way
  clicks "$clicks_per_round"
}

results=$work/results.txt
: >"$results"
record() { echo "$1 $2 $3" >>"$results"; }  # record SERVER FIGURE VALUE

for t in $(clicks "$clicks_per_round"); do record lumivo click_idle "$t"; done

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date +%s)
for ((r = 1; r <= rounds; r++)); do
  echo "round $r of $rounds"
  # Who goes first alternates from round to round.
  if ((r % 2)); then order=(lumivo nginx); else order=(nginx lumivo); fi
  for s in 0 1; do
    server=${order[$s]}
    port_var=${server}_port
    port=${!port_var}
    [ "$server" = lumivo ] && sid=1 || sid=2
    ticks=$(server_ticks "$server")
    if [ "$server" = lumivo ]; then
      clicks_during_load >"$work/clicks" &
      clicker=$!
      rate=$(wrk_rate "$(address "$r" 1 "$sid")" "$port" 1k.bin 50)
      wait "$clicker"
      for t in $(cat "$work/clicks"); do record lumivo click_load "$t"; done
    else
      rate=$(wrk_rate "$(address "$r" 1 "$sid")" "$port" 1k.bin 50)
    fi
    record "$server" conn50 "$rate"
    record "$server" cpu50 "$(cpu_per_request $(($(server_ticks "$server") - ticks)) "$rate")"
    record "$server" conn400 "$(wrk_rate "$(address "$r" 2 "$sid")" "$port" 1k.bin 400)"
    record "$server" file64k "$(wrk_rate "$(address "$r" 3 "$sid")" "$port" 64k.bin 50)"
    record "$server" file100m "$(big_rate "$(address "$r" 4 "$sid")" "$port")"
    burst=$(timeout $((burst_deadline + 30)) python3 "$repo/bench/burst_client.py" \
      "$(address "$r" 5 "$sid")" "$port" /1k.bin "$burst_clients" "$burst_deadline") || burst='{}'
    echo "  $server burst: $burst"
    for key in answered busy unanswered waiting p99_seconds; do
      value=$(echo "$burst" | python3 -c "import json,sys; print(json.load(sys.stdin).get('$key', -1))")
      record "$server" "burst_$key" "$value"
    done
    grep "^$server " "$results" | awk -v r="$r" '{print "  " $0}' | tail -n 10
  done
done
elapsed=$(($(date +%s) - started))
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# Peak resident memory: Lumivo's one process; nginx's master and workers together.
peak_kib() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
record lumivo peak_mib "$(awk -v k="$(peak_kib "$app_pid")" 'BEGIN {printf "%.1f", k / 1024}')"
nginx_kib=0
for pid in $nginx_pid $(pgrep -P "$nginx_pid" || true); do nginx_kib=$((nginx_kib + $(peak_kib "$pid"))); done
record nginx peak_mib "$(awk -v k="$nginx_kib" 'BEGIN {printf "%.1f", k / 1024}')"
kill -0 "$app_pid" 2>/dev/null || fail "Lumivo ended during the run"

# ---- the report ----
cpu=$(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo)
memory=$(awk '/^MemTotal:/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)
system=$(. /etc/os-release && echo "$PRETTY_NAME")
python3 "$repo/bench/report.py" "$results" "$repo/docs/benchmarks.md" "$repo/docs/benchmarks.png" <<INFO
rounds=$rounds
elapsed=$elapsed
machine=$cpu, $(nproc) cores, $memory, $system, Linux $(uname -r)
load=$load_before before the rounds, $load_after after them
nginx=$(nginx -v 2>&1 | sed 's/^nginx version: //')
wrk=$(wrk -v 2>&1 | head -n 1 | awk '{print $1, $2}')
INFO
echo "wrote docs/benchmarks.md and docs/benchmarks.png"
