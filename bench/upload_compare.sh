#!/usr/bin/env bash
# Receiving files: Lumivo beside nginx (its WebDAV module, which Debian's
# nginx-light carries, taking PUT) in the same run, over loopback.
#   - one 1 GiB file sent with curl -T: seconds, MB/s, and each server's peak
#     resident memory (VmHWM; nginx's master and worker together) before and after;
#   - 100 photos of 3 MB (random bytes): to Lumivo as one form POST (curl -F, what
#     the page does without its script) and as 100 PUTs on one connection; to nginx
#     as 100 PUTs on one connection (it takes no form).
# The received files are compared with the sent ones byte for byte and removed
# between the runs, so the disk needs about 2.5 GiB free.
# Lumivo is the engine's test server (tests/tools/serve_main.cpp) in Release,
# uploads on. Prints figures; asserts no timing.
#
# Usage: bench/upload_compare.sh
# LUMIVO_BUILD_ROOT names the folder the build goes to (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
. tests/support/desktop.sh
. bench/lib.sh
lumivo_need_packages cmake ninja-build g++ googletest libicu-dev nginx-light curl python3 bc

readonly kBigMiB=1024 kPhotos=100 kPhotoBytes=3000000
readonly kCurlLimit=600  # seconds any one upload may take at most

work=$(mktemp -d /tmp/lumivo-upload.XXXXXX)
lumivo_pid="" nginx_pid=""
cleanup() {
  end_processes $lumivo_pid $nginx_pid
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

bench_test_server bench-upload

echo "making the files to send"
head -c $((kBigMiB << 20)) /dev/urandom >"$work/big.bin"
mkdir -p "$work/photos"
for i in $(seq -w 1 $kPhotos); do head -c $kPhotoBytes /dev/urandom >"$work/photos/IMG_$i.jpg"; done
big_sum=$(sha256sum <"$work/big.bin" | cut -d' ' -f1)

# The receiving folders; nginx's worker, started by root, writes as another user.
mkdir -p "$work/lumivo" "$work/nginx-root"
chmod 755 "$work"
chmod 777 "$work/nginx-root"

lumivo_port=$(free_port 20000 29999)
"$server" "$lumivo_port" "$work/lumivo" --quiet --uploads >"$work/lumivo.log" 2>&1 &
lumivo_pid=$!
wait_for 600 listening "$lumivo_port" || fail "Lumivo does not listen"

nginx_port=$(free_port 30000 39999)
nginx_start "$work" "127.0.0.1:$nginx_port" "$work/nginx-root" "worker_processes 1;
events { worker_connections 256; }" "  access_log off;
  client_max_body_size 0;" "    dav_methods PUT;
    create_full_put_path off;"

# peak PIDS...: the sum of the processes' peak resident memory, in MiB.
peak() {
  local total=0 pid kb
  for pid in "$@"; do
    kb=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
    total=$((total + ${kb:-0}))
  done
  echo $((total / 1024))
}
nginx_pids() { echo "$nginx_pid $(pgrep -P "$nginx_pid" | tr '\n' ' ')"; }

# send NAME CURL-ARGS...: runs curl (one transfer or several in a row), prints the
# wall seconds and MB/s of them all; fails when any was not answered with success.
send() {
  local name=$1 out start end
  shift
  start=$(date +%s.%N)
  out=$(curl -sS --max-time $kCurlLimit -o /dev/null -w '%{http_code} %{size_upload}\n' "$@") ||
    fail "$name: curl failed"
  end=$(date +%s.%N)
  awk -v name="$name" -v secs="$(echo "$end - $start" | bc)" '
    $1 >= 300 { print name ": answered " $1 > "/dev/stderr"; bad = 1 }
    { bytes += $2 }
    END { if (bad) exit 1; printf "%.2f %.0f\n", secs, bytes / secs / 1e6 }' <<<"$out"
}

# same FOLDER: the 100 photos arrived in FOLDER byte for byte.
same_photos() {
  local f
  for f in "$work"/photos/*; do
    cmp -s "$f" "$1/$(basename "$f")" || fail "$(basename "$f") did not arrive whole in $1"
  done
}

printf '%-34s %10s %10s %16s\n' "upload" "seconds" "MB/s" "peak MiB (before)"
row() { printf '%-34s %10s %10s %16s\n' "$1" "$2" "$3" "$4"; }

# ---- 1 GiB PUT ----
before=$(peak $lumivo_pid)
result=$(send "Lumivo PUT" -T "$work/big.bin" "http://127.0.0.1:$lumivo_port/big.bin")
read -r secs rate <<<"$result"
[ "$(sha256sum <"$work/lumivo/big.bin" | cut -d' ' -f1)" = "$big_sum" ] || fail "Lumivo's copy differs"
row "Lumivo   PUT 1 GiB" "$secs" "$rate" "$(peak $lumivo_pid) ($before)"
rm -f "$work/lumivo/big.bin"

# shellcheck disable=SC2046
before=$(peak $(nginx_pids))
result=$(send "nginx PUT" -T "$work/big.bin" "http://127.0.0.1:$nginx_port/big.bin")
read -r secs rate <<<"$result"
[ "$(sha256sum <"$work/nginx-root/big.bin" | cut -d' ' -f1)" = "$big_sum" ] || fail "nginx's copy differs"
# shellcheck disable=SC2046
row "nginx    PUT 1 GiB (dav)" "$secs" "$rate" "$(peak $(nginx_pids)) ($before)"
rm -f "$work/nginx-root/big.bin"

# ---- 100 photos ----
forms=()
for f in "$work"/photos/*; do forms+=(-F "file=@$f"); done
result=$(send "Lumivo form" "${forms[@]}" "http://127.0.0.1:$lumivo_port/")
read -r secs rate <<<"$result"
same_photos "$work/lumivo"
row "Lumivo   form POST 100 x 3 MB" "$secs" "$rate" "$(peak $lumivo_pid)"
rm -f "$work"/lumivo/*

list=$(cd "$work/photos" && ls | paste -sd, -)
result=$(send "Lumivo PUTs" -T "$work/photos/{$list}" "http://127.0.0.1:$lumivo_port/")
read -r secs rate <<<"$result"
same_photos "$work/lumivo"
row "Lumivo   PUT 100 x 3 MB" "$secs" "$rate" "$(peak $lumivo_pid)"

result=$(send "nginx PUTs" -T "$work/photos/{$list}" "http://127.0.0.1:$nginx_port/")
read -r secs rate <<<"$result"
same_photos "$work/nginx-root"
# shellcheck disable=SC2046
row "nginx    PUT 100 x 3 MB (dav)" "$secs" "$rate" "$(peak $(nginx_pids))"
