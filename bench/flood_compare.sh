#!/usr/bin/env bash
# Lumivo beside nginx under a flood on loopback: threads and resident memory
# before, at the peak and after, and how the flood's connections ended.
#
# Each server in turn gets the same flood (flood_client.py): HOLDERS clients hold
# its connections reading a large file slowly, and meanwhile RATE new connections
# a second arrive for SECONDS, each asking for a small file. Threads and resident
# memory are sampled every tenth of a second from before the holders come until
# SETTLE seconds after the flood; then one request shows whether the server
# answers again. Lumivo runs as a user runs it: the real program with its window
# (on a virtual X display when there is none), started by typing the port and
# pressing 启动. nginx runs as nginx_compare.sh runs it.
#
# Usage: bench/flood_compare.sh [HOLDERS [RATE [SECONDS]]]   (default 600 2000 10)
# LUMIVO_BUILD_ROOT names the folder the build goes to (default: build);
# LUMIVO_PROGRAM measures that executable instead of building one.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
. scripts/setup.sh
. bench/lib.sh

holders=${1:-600} rate=${2:-2000} seconds=${3:-10}
for value in "$holders" "$rate" "$seconds"; do
  [[ $value =~ ^[0-9]+$ ]] || { echo "numbers only" >&2; exit 2; }
done
((holders <= 1000 && rate <= 5000 && seconds <= 30)) || { echo "at most 1000 holders, 5000 a second, 30 s" >&2; exit 2; }
readonly settle=10            # seconds after the flood until the figures "after"

lumivo_need_packages cmake ninja-build g++ qt6-base-dev nginx-light curl python3 xvfb xauth xdotool \
  x11-utils openbox procps iproute2

program=${LUMIVO_PROGRAM:-}
if [ -z "$program" ]; then
  build=${LUMIVO_BUILD_ROOT:-build}/bench
  echo "building the program (Release)"
  bench_build "$build" lumivo -DLUMIVO_TESTS=OFF
  program=$build/lumivo
fi

work=$(mktemp -d /tmp/lumivo-flood.XXXXXX)
. tests/support/desktop.sh
app_pid="" nginx_pid="" sampler_pid=""
cleanup() {
  end_processes $sampler_pid $app_pid $nginx_pid $wm_pid $xvfb_pid
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
ulimit -n "$(ulimit -Hn)" 2>/dev/null || ulimit -n 8192 2>/dev/null || true
# Ports nothing listens on now; other benchmarks may run beside this one.
lumivo_port=$(free_port 28300 28349) && nginx_port=$(free_port 28350 28399) || fail "no free port"

site=$work/site
mkdir -p "$site"
chmod 755 "$work" "$site"
head -c 1024 /dev/urandom >"$site/1k.bin"
head -c $((64 * 1024 * 1024)) /dev/urandom >"$site/64m.bin"
cp "$program" "$site/lumivo"

nginx_start "$work" "$nginx_port" "$site" "worker_processes auto;
worker_rlimit_nofile 65536;
events { worker_connections 16384; }" "  sendfile on;
  tcp_nopush on;
  access_log off;"

if [ -z "${DISPLAY:-}" ]; then
  start_display openbox || fail "no display"
fi
lumivo_window_start "$site/lumivo" "$work" "$lumivo_port"

# The server's processes: Lumivo's one; nginx's master and workers.
pids_of() { if [ "$1" = lumivo ]; then echo "$app_pid"; else echo "$nginx_pid $(pgrep -P "$nginx_pid" | tr '\n' ' ')"; fi; }
# "threads rss_kib" summed over the server's processes.
census() {
  local pid threads=0 rss=0 t r
  for pid in $(pids_of "$1"); do
    read -r t r < <(awk '/^Threads:/ {t = $2} /^VmRSS:/ {r = $2} END {print t + 0, r + 0}' "/proc/$pid/status" 2>/dev/null || echo "0 0")
    threads=$((threads + t)) rss=$((rss + r))
  done
  echo "$threads $rss"
}

for server in lumivo nginx; do
  port_var=${server}_port
  port=${!port_var}
  curl -sS --max-time 10 -o /dev/null "http://127.0.0.1:$port/1k.bin" || fail "$server does not answer"
  sleep 2
  read -r threads_before rss_before < <(census "$server")
  (while :; do census "$server"; sleep 0.1; done) >"$work/samples.$server" &
  sampler_pid=$!
  flood=$(timeout $((seconds + 60)) python3 "$repo/bench/flood_client.py" 127.0.0.1 "$port" /64m.bin /1k.bin \
    "$holders" "$rate" "$seconds") || flood='{}'
  # How long after the flood until a request is answered again.
  answered_after=-1
  flood_over=$(date +%s%N)
  for ((try = 0; try < 100; try++)); do
    code=$(curl -s --max-time 2 -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/1k.bin" || true)
    if [ "$code" = 200 ]; then
      answered_after=$((($(date +%s%N) - flood_over) / 1000000))
      break
    fi
    sleep 0.1
  done
  sleep "$settle"
  end_processes "$sampler_pid"
  sampler_pid=""
  read -r threads_after rss_after < <(census "$server")
  read -r threads_peak rss_peak < <(awk '$1 > t {t = $1} $2 > r {r = $2} END {print t + 0, r + 0}' "$work/samples.$server")
  awk -v s="$server" -v tb="$threads_before" -v tp="$threads_peak" -v ta="$threads_after" \
    -v rb="$rss_before" -v rp="$rss_peak" -v ra="$rss_after" -v again="$answered_after" 'BEGIN {
      printf "%-6s threads %d before, %d at the peak, %d after; RSS MiB %.1f before, %.1f at the peak, %.1f after; answered again %s ms after the flood\n",
        s, tb, tp, ta, rb / 1024, rp / 1024, ra / 1024, again }'
  echo "       flood: $flood"
  kill -0 "$app_pid" 2>/dev/null || fail "Lumivo ended during the run"
done
