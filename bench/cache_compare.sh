#!/usr/bin/env bash
# What browsers and mirrors get to reuse: Lumivo beside nginx on the same site,
# measured in the same run.
#   - Chromium (headless, one profile) opens page 1, 2 and 3 of a small site whose
#     pages share 16 of their 17 subresources: how many of the subresources of
#     pages 2 and 3 come from its cache (fresh, or revalidated with 304);
#   - wget --mirror of the site, then again: how many files, and bytes, the
#     second run downloads.
# The site is tests/system/make_site.sh's, its files last changed 30 days ago.
# Lumivo is the engine's test server (tests/tools/serve_main.cpp) built in
# Release from the working tree, or from the commit REV when one is given.
#
# Usage: bench/cache_compare.sh [REV]
# LUMIVO_BUILD_ROOT names the folder the build goes to (default: build).
# Every client connects to a loopback address only.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
. scripts/setup.sh
. tests/support/desktop.sh
. bench/lib.sh
lumivo_need_packages cmake ninja-build g++ googletest libicu-dev nginx-light wget chromium python3

rev=${1:-}
work=$(mktemp -d /tmp/lumivo-cache.XXXXXX)
lumivo_pid="" nginx_pid=""
cleanup() {
  for pid in $lumivo_pid $nginx_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# ---- the test server, from the working tree or from REV ----
source_dir=$repo
build=${LUMIVO_BUILD_ROOT:-build}/bench-cache
case $build in /*) ;; *) build=$repo/$build ;; esac
if [ -n "$rev" ]; then
  commit=$(git rev-parse --verify "$rev^{commit}") || fail "no commit $rev"
  build=$build-${commit:0:12}
  # Beside its build, so that a later run builds nothing again (the files keep the commit's time).
  source_dir=$build-source
  rm -rf "$source_dir"
  mkdir -p "$source_dir"
  git archive "$commit" | tar -x -C "$source_dir"
fi
echo "building the test server${rev:+ of $rev} (Release)"
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIVO_WINDOW=OFF >/dev/null
nice -n 5 cmake --build "$build" --target lumivo_test_server >/dev/null

# ---- the site, served by both ----
site=$work/site
bash tests/system/make_site.sh "$site"
# nginx's workers give up root for an account of their own, which must read the site.
chmod 755 "$work"
chmod -R a+rX "$site"

lumivo_port=$(any_port)
"$build/tests/lumivo_test_server" "$lumivo_port" "$site" --quiet >"$work/lumivo.log" 2>&1 &
lumivo_pid=$!
wait_for 100 listening "$lumivo_port" || fail "Lumivo does not listen"

nginx_port=$(any_port)
nginx_start "$work" "127.0.0.1:$nginx_port" "$site" "worker_processes 1;
events { worker_connections 256; }" "  access_log off;"

# page_result PROFILE URL: the RESULT object the page writes.
page_result() {
  timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$1" --virtual-time-budget=20000 --dump-dom "$2" 2>/dev/null </dev/null |
    grep -o 'RESULT {.*}' | sed 's/^RESULT //; s/&quot;/"/g' || true
}

# from_cache JSON: "cached + revalidated of total (...)".
from_cache() {
  python3 - "$1" <<'PY'
import json, sys
r = json.loads(sys.argv[1])
print(f"{r['cached'] + r['revalidated']} of {r['total']} ({r['cached']} fresh, {r['revalidated']} revalidated)")
PY
}

# measure NAME PORT: fills the figures of one server.
declare -A page2 page3 files bytes
measure() {
  local name=$1 port=$2 base="http://127.0.0.1:$2" profile=$work/profile-$1
  page_result "$profile" "$base/page1.htm" >/dev/null
  local r2 r3
  r2=$(page_result "$profile" "$base/page2.htm")
  r3=$(page_result "$profile" "$base/page3.htm")
  [ -n "$r2" ] && [ -n "$r3" ] || fail "$name: the pages did not report"
  page2[$name]=$(from_cache "$r2")
  page3[$name]=$(from_cache "$r3")
  local mirror=$work/mirror-$name
  (cd "$work" && wget --mirror --no-verbose --tries=1 --timeout=20 -P "$mirror" "$base/index.htm" >/dev/null 2>&1) ||
    fail "$name: the first mirror"
  (cd "$work" && wget --mirror --no-verbose --tries=1 --timeout=20 -P "$mirror" "$base/index.htm" 2>"$work/wget-$name.log") ||
    fail "$name: the second mirror"
  files[$name]=$(grep -c ' -> "' "$work/wget-$name.log" || true)
  bytes[$name]=$(sed -n 's/.* \[\([0-9]*\)\/[0-9]*\] -> ".*/\1/p' "$work/wget-$name.log" |
    awk '{ s += $1 } END { print s + 0 }')
}
measure lumivo "$lumivo_port"
measure nginx "$nginx_port"

echo
echo "Lumivo${rev:+ at $rev} beside nginx $(nginx -v 2>&1 | sed 's/.*nginx\///'), Chromium $(chromium --version 2>/dev/null | awk '{print $2}'), $(wget --version | head -1 | awk '{print $1, $3}')"
printf '%-46s %-36s %s\n' "" "Lumivo" "nginx"
printf '%-46s %-36s %s\n' "page 2: subresources from Chromium's cache" "${page2[lumivo]}" "${page2[nginx]}"
printf '%-46s %-36s %s\n' "page 3: subresources from Chromium's cache" "${page3[lumivo]}" "${page3[nginx]}"
printf '%-46s %-36s %s\n' "second wget --mirror: files downloaded again" "${files[lumivo]}" "${files[nginx]}"
printf '%-46s %-36s %s\n' "second wget --mirror: bytes downloaded again" "${bytes[lumivo]}" "${bytes[nginx]}"
