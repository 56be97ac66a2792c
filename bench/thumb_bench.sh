#!/usr/bin/env bash
# Thumbnails of a phone's camera roll: 100 photos of 12 megapixels (4000x3000 JPEGs
# made by ImageMagick), their "?thumb" answers fetched by curl over 6 connections at
# once as a phone's browser does, first (each decoded) and again (from the cache);
# the memory the cache holds (the thumbnails' bytes) and the server's resident memory
# before and after. Beside it, in the same run, nginx sends the same 100 photos whole:
# what a page without thumbnails would make the phone download.
# Lumivo is the engine's test server (tests/tools/serve_main.cpp) in Release, listing on.
#
# Usage: bench/thumb_bench.sh [PHOTOS]   (PHOTOS: how many, default 100)
# LUMIVO_BUILD_ROOT names the folder the build goes to (default: build).
# Every client connects to a loopback address only.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
. tests/support/desktop.sh
. bench/lib.sh
lumivo_need_packages cmake ninja-build g++ googletest libicu-dev pkg-config libjpeg-dev libpng-dev libwebp-dev \
  libheif-dev libgif-dev imagemagick nginx-light curl python3

count=${1:-100}
parallel=6
work=$(mktemp -d /tmp/lumivo-thumbs.XXXXXX)
lumivo_pid="" nginx_pid=""
cleanup() {
  end_processes $lumivo_pid $nginx_pid
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

bench_test_server bench-thumbs

# One photo's worth of detail (noise, softened as a lens does), copied under each
# name: every name is decoded on its first request, whatever its bytes.
site=$work/site
mkdir -p "$site"
convert -size 2000x1500 xc: +noise Random -blur 0x1 -resize '4000x3000!' -quality 92 "$site/photo.jpg"
for i in $(seq 1 "$count"); do cp "$site/photo.jpg" "$site/IMG_$i.jpg"; done
rm "$site/photo.jpg"
chmod 755 "$work"
chmod -R a+rX "$site"
photo_bytes=$(stat -c %s "$site/IMG_1.jpg")

port=$(any_port)
"$server" "$port" "$site" --quiet --list-folders >"$work/lumivo.log" 2>&1 &
lumivo_pid=$!
wait_for 100 listening "$port" || fail "Lumivo does not listen"
nginx_port=$(any_port)
nginx_start "$work" "127.0.0.1:$nginx_port" "$site" "worker_processes 2; events { worker_connections 256; }" ""

resident_kib() { awk '/^VmRSS/ { print $2 }' "/proc/$lumivo_pid/status"; }

# fetch SUFFIX PORT: every photo's address with SUFFIX, $parallel at once; prints
# the seconds taken and writes each answer's size to $work/sizes.
fetch() {
  local urls=() i
  for i in $(seq 1 "$count"); do urls+=(-o /dev/null "http://127.0.0.1:$2/IMG_$i.jpg$1"); done
  local start end
  start=$(date +%s.%N)
  curl -s --no-progress-meter --parallel --parallel-max "$parallel" -w '%{http_code} %{size_download}\n' "${urls[@]}" \
    >"$work/sizes" || fail "a request failed: $(sort "$work/sizes" | uniq -c | head)"
  end=$(date +%s.%N)
  [ "$(grep -c "^200 " "$work/sizes")" -eq "$count" ] || fail "not every answer was 200: $(cut -d" " -f1 "$work/sizes" | sort | uniq -c)"
  python3 -c "print(f'{$end - $start:.3f}')"
}

before=$(resident_kib)
first=$(fetch '?thumb' "$port")
thumb_bytes=$(awk '{ s += $2 } END { print s }' "$work/sizes")
after_first=$(resident_kib)
cached=$(fetch '?thumb' "$port")
after_cached=$(resident_kib)
whole=$(fetch '' "$nginx_port")
whole_bytes=$(awk '{ s += $2 } END { print s }' "$work/sizes")

python3 - "$count" "$first" "$cached" "$whole" "$thumb_bytes" "$whole_bytes" "$photo_bytes" "$before" "$after_first" \
  "$after_cached" "$(nproc)" <<'PY'
import sys
n, first, cached, whole = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
thumb_bytes, whole_bytes, photo, before, after_first, after_cached, cores = map(int, sys.argv[5:])
print(f"{n} photos of 4000x3000 ({photo / 1e6:.2f} MB each), {cores} cores, 6 connections")
print(f"lumivo ?thumb first (decoded):  {first:7.3f} s  {n / first:8.1f} thumbnails/s")
print(f"lumivo ?thumb again (cached):   {cached:7.3f} s  {n / cached:8.1f} thumbnails/s")
print(f"nginx, the photos whole:        {whole:7.3f} s  {n / whole:8.1f} photos/s  ({whole_bytes / 1e6:.1f} MB)")
print(f"thumbnails: {thumb_bytes / n / 1024:.1f} KiB each, {thumb_bytes / 1024:.0f} KiB held by the cache; "
      f"its 64 MiB holds about {64 * 1024 * 1024 // max(1, thumb_bytes // n)}")
print(f"lumivo resident memory: {before / 1024:.1f} MiB before, {after_first / 1024:.1f} MiB after the first pass, "
      f"{after_cached / 1024:.1f} MiB after the second")
PY
