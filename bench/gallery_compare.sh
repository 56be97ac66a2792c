#!/usr/bin/env bash
# The gallery's costs on loopback, over a folder of 100 photos of 12 megapixels
# (4000 x 3000 JPEGs made once with ImageMagick in a temporary folder):
#   - thumbnails per second, first and cached: "?thumb" of every photo asked in turn
#     by one client, twice, with the server's resident memory before and after (what
#     the cache holds); bench/thumb_bench.sh measures them over 6 connections beside nginx
#   - the folder's archive (?zip) beside plain downloads of the same 100 files from
#     Lumivo and from nginx in the same run (one curl each, one kept connection),
#     median of the rounds, and Lumivo's peak resident memory (VmHWM) after them.
# Goal: the archive within 20 % of the plain downloads, its memory flat. Prints
# figures; asserts nothing.
#
# Usage: bench/gallery_compare.sh [ROUNDS]   (default 3)
# LUMIVO_BUILD_ROOT names the folder the build goes to (default: build);
# LUMIVO_BENCH_SERVER measures a lumivo_test_server built elsewhere instead.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
. bench/lib.sh

rounds=${1:-3}
[[ $rounds =~ ^[0-9]+$ ]] && [ "$rounds" -ge 1 ] && [ "$rounds" -le 20 ] || { echo "rounds: 1 to 20" >&2; exit 2; }
readonly photos=100 curl_limit=600

lumivo_need_packages cmake ninja-build g++ googletest libicu-dev nginx-light curl python3 procps iproute2 imagemagick bc

if [ -n "${LUMIVO_BENCH_SERVER:-}" ]; then
  server=$(realpath "$LUMIVO_BENCH_SERVER")
else
  bench_test_server bench-gallery
fi

work=$(mktemp -d /tmp/lumivo-gallery-bench.XXXXXX)
. tests/support/desktop.sh
lumivo_pid="" nginx_pid=""
cleanup() {
  end_processes $lumivo_pid $nginx_pid
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# Four photo-like pictures (a gradient under noise, so the JPEGs weigh what a
# camera's do), copied to 100 names.
site=$work/site
mkdir -p "$site/photos"
echo "making $photos photos of 12 megapixels"
for n in 1 2 3 4; do
  convert -size 4000x3000 "gradient:hsl($((n * 80)),80%,60%)-hsl($((n * 80 + 120)),60%,30%)" \
    -attenuate 0.4 +noise Gaussian -quality 90 "$work/photo$n.jpg"
done
for ((n = 0; n < photos; n++)); do cp "$work/photo$((n % 4 + 1)).jpg" "$site/photos/IMG_$(printf '%04d' "$n").jpg"; done
bytes=$(du -cb "$site/photos"/*.jpg | tail -n 1 | cut -f1)
chmod 755 "$work" "$site" "$site/photos"

lumivo_port=$(any_port)
"$server" "$lumivo_port" "$site" --quiet --list-folders >"$work/lumivo.log" 2>&1 &
lumivo_pid=$!
nginx_port=$(any_port)
nginx_start "$work" "127.0.0.1:$nginx_port" "$site" "worker_processes auto;
events { worker_connections 1024; }" "  access_log off;"
wait_for 600 listening "$lumivo_port" || fail "Lumivo does not listen"

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$lumivo_pid/status"; }
peak_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$lumivo_pid/status"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
urls() {  # urls PORT QUERY: curl's list of the photos' addresses
  local n
  for ((n = 0; n < photos; n++)); do printf 'url = "http://127.0.0.1:%s/photos/IMG_%04d.jpg%s"\noutput = "/dev/null"\n' \
    "$1" "$n" "$2"; done
}
seconds_of() {  # seconds_of CURL ARGS...: the wall time of one curl run
  local start end
  start=$(date +%s.%N)
  timeout "$curl_limit" curl -sS --fail "$@" >/dev/null || fail "curl $*"
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

echo
echo "thumbnails ($photos photos, $((bytes / 1048576)) MiB)"
urls "$lumivo_port" "?thumb" >"$work/thumbs.curl"
# A build without thumbnails answers "?thumb" with the photo itself: the type and size say which.
type=$(curl -sS -o /dev/null -w '%{content_type} %{size_download}' "http://127.0.0.1:$lumivo_port/photos/IMG_0000.jpg?thumb")
before=$(rss_kb)
first=$(seconds_of -K "$work/thumbs.curl")
after=$(rss_kb)
cached=$(seconds_of -K "$work/thumbs.curl")
printf '  first:  %6.1f per second\n' "$(echo "$photos / $first" | bc -l)"
printf '  cached: %6.1f per second\n' "$(echo "$photos / $cached" | bc -l)"
printf '  resident memory %d KiB before, %d KiB after the first pass (+%d KiB)\n' "$before" "$after" "$((after - before))"
printf '  one answer: %s (type, bytes)\n' "$type"

echo
echo "the archive beside plain downloads ($rounds rounds, median)"
urls "$lumivo_port" "" >"$work/lumivo.curl"
urls "$nginx_port" "" >"$work/nginx.curl"
before_peak=$(peak_kb)
: >"$work/zip.times"; : >"$work/lumivo.times"; : >"$work/nginx.times"
for ((round = 0; round < rounds; round++)); do
  seconds_of -o /dev/null "http://127.0.0.1:$lumivo_port/photos/?zip" >>"$work/zip.times"
  seconds_of -K "$work/lumivo.curl" >>"$work/lumivo.times"
  seconds_of -K "$work/nginx.curl" >>"$work/nginx.times"
done
zip_s=$(median <"$work/zip.times")
lumivo_s=$(median <"$work/lumivo.times")
nginx_s=$(median <"$work/nginx.times")
rate() { echo "$bytes / 1048576 / $1" | bc -l; }
printf '  %-34s %7.2f s  %7.0f MiB/s\n' "Lumivo ?zip of the folder" "$zip_s" "$(rate "$zip_s")"
printf '  %-34s %7.2f s  %7.0f MiB/s\n' "Lumivo, the 100 files" "$lumivo_s" "$(rate "$lumivo_s")"
printf '  %-34s %7.2f s  %7.0f MiB/s\n' "nginx, the 100 files" "$nginx_s" "$(rate "$nginx_s")"
printf '  the archive takes %.0f %% of the plain downloads'"'"' time (goal: at most 120 %%)\n' \
  "$(echo "100 * $zip_s / $lumivo_s" | bc -l)"
printf '  Lumivo peak resident memory: %d KiB before the rounds, %d KiB after\n' "$before_peak" "$(peak_kb)"
