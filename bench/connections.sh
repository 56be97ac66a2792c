#!/usr/bin/env bash
# New connections per second: Lumivo beside nginx, both serving the same small
# file on loopback, each request on a connection of its own (ab without -k).
# Usage: bench/connections.sh [REQUESTS] [CONCURRENCY]   (defaults 20000 and 4)
# Prints one line per server with ab's requests per second and failed count.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
lumivo_need_packages cmake ninja-build g++ nginx-light apache2-utils

requests=${1:-20000}
concurrency=${2:-4}
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIVO_WINDOW=OFF >/dev/null
cmake --build "$build" --target lumivo_test_server >/dev/null

work=$(mktemp -d /tmp/lumivo-bench.XXXXXX)
mkdir -p "$work/root"
head -c 1024 /dev/urandom >"$work/root/file.bin"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

lumivo_port=28080
nginx_port=28081
"$build/tests/lumivo_test_server" "$lumivo_port" "$work/root" --quiet >"$work/lumivo.log" 2>&1 &
pids+=($!)
cat >"$work/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  server {
    listen 127.0.0.1:$nginx_port backlog=511;
    root $work/root;
  }
}
CONF
nginx -c "$work/nginx.conf" &
pids+=($!)
sleep 1

measure() {  # measure NAME PORT
  local out
  out=$(timeout 300 ab -q -n "$requests" -c "$concurrency" -s 10 "http://127.0.0.1:$2/file.bin" 2>&1) || true
  printf '%-8s %10s requests/s  failed %s\n' "$1" \
    "$(echo "$out" | awk '/Requests per second/ {print $4}')" \
    "$(echo "$out" | awk '/Failed requests/ {print $3}')"
}
echo "requests $requests, concurrency $concurrency, 1 KiB file, one connection per request"
measure lumivo "$lumivo_port"
measure nginx "$nginx_port"
