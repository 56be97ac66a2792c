#!/usr/bin/env bash
# Pages of pictures as a phone loads them while sharing: Lumivo (folders listed, so
# connections are kept) beside nginx with keep-alive, measured in the same run, and
# Lumivo with folders not listed (one request per connection) for comparison.
# Headless Chromium, driven by puppeteer-core, loads a page of 100 small pictures
# and one of 20 through bench/latency_proxy.py, which adds a round trip of 20 or
# 60 ms and charges each new connection its handshake. The servers take turns,
# load after load; every load starts with no cache and no open connection.
# Prints the median load time of each and the ratios to nginx; asserts nothing.
# Lumivo is the engine's test server (tests/tools/serve_main.cpp) built in
# Release from the working tree. puppeteer-core is installed with npm into a
# temporary folder for the run.
#
# Usage: bench/page_load_compare.sh [ROUNDS]   (default 7 loads of each page per server and round trip)
# LUMIVO_BUILD_ROOT names the folder the build goes to (default: build).
# Every client connects to a loopback address only.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
. scripts/setup.sh
. tests/support/desktop.sh
. bench/lib.sh
lumivo_need_packages cmake ninja-build g++ googletest libicu-dev nginx-light chromium python3 nodejs
# Debian's npm comes apart from its nodejs; other builds of nodejs carry npm themselves.
command -v npm >/dev/null || lumivo_need_packages npm

rounds=${1:-7}
[ "$rounds" -ge 1 ] && [ "$rounds" -le 50 ] || { echo "ROUNDS must be 1 to 50" >&2; exit 2; }
round_trips="20 60"

work=$(mktemp -d /tmp/lumivo-pageload.XXXXXX)
lumivo_pid="" once_pid="" nginx_pid="" proxy_pid=""
cleanup() {
  for pid in $proxy_pid $lumivo_pid $once_pid $nginx_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

build=${LUMIVO_BUILD_ROOT:-build}/bench-pageload
case $build in /*) ;; *) build=$repo/$build ;; esac
echo "building the test server (Release)"
bench_build "$build" lumivo_test_server -DLUMIVO_WINDOW=OFF

echo "installing puppeteer-core into a temporary folder"
mkdir -p "$work/npm"
(cd "$work/npm" && timeout 300 npm install --silent --no-audit --no-fund --no-save puppeteer-core@24 >/dev/null) ||
  fail "npm install puppeteer-core"

# ---- the pages: 100 and 20 small pictures (PNG, about 4 KB each, all different) ----
site=$work/site
mkdir -p "$site/pictures"
python3 - "$site" <<'PY'
import os, random, struct, sys, zlib
site = sys.argv[1]
def png(width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
rng = random.Random(34)
for n in range(100):
    rows = [bytes(rng.randrange(256) if rng.random() < 0.5 else 128 for _ in range(36 * 3)) for _ in range(36)]
    with open(os.path.join(site, "pictures", f"p{n:03}.png"), "wb") as f:
        f.write(png(36, 36, rows))
for count in (100, 20):
    images = "\n".join(f'<img src="pictures/p{n:03}.png" width="36" height="36">' for n in range(count))
    with open(os.path.join(site, f"page{count}.htm"), "w") as f:
        f.write(f"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>{count}</title></head>"
                f"<body>\n{images}\n</body></html>\n")
PY
chmod 755 "$work"
chmod -R a+rX "$site"

lumivo_port=$(any_port)
"$build/tests/lumivo_test_server" "$lumivo_port" "$site" --quiet --list-folders >"$work/lumivo.log" 2>&1 &
lumivo_pid=$!
wait_for 100 listening "$lumivo_port" || fail "Lumivo does not listen"
once_port=$(any_port)
"$build/tests/lumivo_test_server" "$once_port" "$site" --quiet >"$work/once.log" 2>&1 &
once_pid=$!
wait_for 100 listening "$once_port" || fail "Lumivo (not listing) does not listen"

nginx_port=$(any_port)
nginx_start "$work" "127.0.0.1:$nginx_port" "$site" "worker_processes 1;
events { worker_connections 512; }" "  access_log off;
  keepalive_timeout 65;"

# ---- the loads, one proxy per round trip ----
results=$work/results.txt
: >"$results"
for rtt in $round_trips; do
  lumivo_proxy=$(any_port)
  once_proxy=$(any_port)
  nginx_proxy=$(any_port)
  python3 "$repo/bench/latency_proxy.py" "$rtt" "$lumivo_proxy:$lumivo_port" "$once_proxy:$once_port" \
    "$nginx_proxy:$nginx_port" >"$work/proxy.log" 2>&1 &
  proxy_pid=$!
  for port in "$lumivo_proxy" "$once_proxy" "$nginx_proxy"; do
    wait_for 100 listening "$port" || fail "the proxy does not listen"
  done
  # One load of each first, not counted; then the servers take turns, and which
  # goes first changes every round.
  order=("$lumivo_proxy" "$nginx_proxy" "$once_proxy")
  urls=()
  for page in page100 page20; do
    for proxy in "${order[@]}"; do urls+=("http://127.0.0.1:$proxy/$page.htm"); done
  done
  warm=${#urls[@]}
  for round in $(seq 1 "$rounds"); do
    for page in page100 page20; do
      for proxy in "${order[@]}"; do urls+=("http://127.0.0.1:$proxy/$page.htm"); done
    done
    order=("${order[@]:1}" "${order[0]}")
  done
  echo "round trip $rtt ms: $((${#urls[@]} - warm)) loads"
  NODE_PATH=$work/npm/node_modules timeout 900 node "$repo/bench/page_load_driver.js" /usr/bin/chromium "${urls[@]}" \
    >"$work/loads.txt" || fail "the browser driver"
  grep -q '^failed' "$work/loads.txt" && fail "loads failed: $(grep '^failed' "$work/loads.txt" | head -3)"
  tail -n +$((warm + 1)) "$work/loads.txt" |
    sed "s#http://127.0.0.1:$lumivo_proxy/#lumivo #; s#http://127.0.0.1:$once_proxy/#once #;
         s#http://127.0.0.1:$nginx_proxy/#nginx #; s#\.htm##" |
    awk -v rtt="$rtt" '{ print rtt, $2, $3, $1 }' >>"$results"
  kill "$proxy_pid" 2>/dev/null || true
  wait "$proxy_pid" 2>/dev/null || true
  proxy_pid=""
done

echo
echo "Page load through a proxy of ${round_trips// / and } ms round trips, a handshake per new connection;"
echo "Lumivo (folders listed; and not listed, one request per connection) beside nginx $(nginx -v 2>&1 | sed 's/.*nginx\///') with keep-alive, Chromium $(chromium --version 2>/dev/null | awk '{print $2}'), $rounds loads each"
python3 - "$results" <<'PY'
import statistics, sys
loads = {}
for line in open(sys.argv[1]):
    rtt, server, page, ms = line.split()
    loads.setdefault((int(rtt), page), {}).setdefault(server, []).append(float(ms))
print(f"{'round trip':>10}  {'page':<14} {'Lumivo ms':>10} {'nginx ms':>9} {'ratio':>7}"
      f"  {'not listing ms':>15} {'ratio':>7}")
for (rtt, page), by in sorted(loads.items(), key=lambda item: (item[0][0], -int(item[0][1][4:]))):
    lumivo, nginx, once = (statistics.median(by[name]) for name in ("lumivo", "nginx", "once"))
    label = f"{page[4:]} pictures"
    print(f"{rtt:>7} ms  {label:<14} {lumivo:>10.0f} {nginx:>9.0f} {lumivo / nginx:>6.2f}x"
          f"  {once:>15.0f} {once / nginx:>6.2f}x")
PY
