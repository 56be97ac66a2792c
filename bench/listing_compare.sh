#!/usr/bin/env bash
# The folder listing beside nginx's autoindex and python's http.server, measured in
# the same run on loopback over the same folders: one of 100 entries, one of 10,000
# and one of 100,000 (names as a phone's camera writes them, a few folders among them).
#
# Lumivo runs as the engine with its listing switched on (lumivo_test_server
# --list-folders, logs off); nginx runs as Debian installs it (workers auto,
# autoindex on, access log off), a normal process with its own configuration in a
# temporary folder; python3 -m http.server as it comes. For each folder and server:
#   - requests per second for the listing, a new connection per request, 8 clients
#     (wrk, median over the rounds)
#   - the time one request for the listing takes (curl, median of 11)
#   - the size of the page
# and first, on servers that have served nothing yet, a crowd: 200 clients asking for
# the folder of 100,000 entries at once (bench/burst_client.py, 60 s at most), Lumivo
# beside nginx: how many were answered, the peak resident memory (VmHWM; nginx's
# master and workers together), and the resident memory 5 s after the last answer.
# A client counts as answered when it read a 200 answer to the server's close.
#
# Usage: bench/listing_compare.sh [ROUNDS]   (default 3, the run takes about 4 minutes; 0: the crowd alone)
# LUMIVO_BUILD_ROOT names the folder the build goes to (default: build);
# LUMIVO_BENCH_SERVER measures a lumivo_test_server built elsewhere instead.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
. bench/lib.sh

rounds=${1:-3}
[[ $rounds =~ ^[0-9]+$ ]] && [ "$rounds" -le 20 ] || { echo "rounds: 0 to 20" >&2; exit 2; }
readonly wrk_seconds=5 wrk_limit=30 clients=8 single_requests=11
readonly lumivo_port=28190 nginx_port=28191 python_port=28192
readonly crowd_clients=200 crowd_deadline=60 crowd_settle=5

lumivo_need_packages cmake ninja-build g++ googletest libicu-dev wrk nginx-light curl python3 procps iproute2

if [ -n "${LUMIVO_BENCH_SERVER:-}" ]; then
  server=$(realpath "$LUMIVO_BENCH_SERVER")
else
  build=${LUMIVO_BUILD_ROOT:-build}/bench-listing
  echo "building the server (Release)"
  bench_build "$build" lumivo_test_server -DLUMIVO_WINDOW=OFF
  server=$(find "$build" -name lumivo_test_server -type f -perm -u+x | head -n 1)
fi

work=$(mktemp -d /tmp/lumivo-listing-bench.XXXXXX)
. tests/support/desktop.sh
lumivo_pid="" nginx_pid="" python_pid=""
cleanup() {
  end_processes $lumivo_pid $nginx_pid $python_pid
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

for port in $lumivo_port $nginx_port $python_port; do closed "$port" || fail "port $port is taken"; done

# The folders: site/f100/, site/f10000/ and site/f100000/, each entry a small file
# or (one in 20) a folder.
site=$work/site
echo "making the folders"
python3 - "$site" <<'PY'
import os, sys
site = sys.argv[1]
for count in (100, 10000, 100000):
    folder = os.path.join(site, f"f{count}")
    os.makedirs(folder)
    for n in range(count):
        if n % 20 == 0:
            os.mkdir(os.path.join(folder, f"Album {n // 20}"))
        else:
            with open(os.path.join(folder, f"IMG_2026{1 + n % 12:02d}{1 + n % 28:02d}_{n:06d}.jpg"), "wb") as f:
                f.write(b"x" * (n % (4096 if count < 100000 else 64)))
PY
# nginx's workers, started by root, read as an unprivileged user.
chmod 755 "$work" "$site" "$site"/f*

"$server" "$lumivo_port" "$site" --quiet --list-folders >"$work/lumivo.log" 2>&1 &
lumivo_pid=$!

nginx_start "$work" "127.0.0.1:$nginx_port" "$site" "worker_processes auto;
events { worker_connections 1024; }" "  access_log off;" "    autoindex on;"

python3 -m http.server "$python_port" --bind 127.0.0.1 --directory "$site" >"$work/python.log" 2>&1 &
python_pid=$!

for port in $lumivo_port $nginx_port $python_port; do
  wait_for 600 listening "$port" || fail "nothing listens on $port"
done

wrk_rate() {  # wrk_rate PORT PATH -> requests per second
  local out
  out=$(timeout "$wrk_limit" wrk -t2 -c"$clients" -d"${wrk_seconds}s" -H 'Connection: close' \
    "http://127.0.0.1:$1$2" 2>&1) || { echo "$out" >&2; fail "wrk on $1$2"; }
  if echo "$out" | grep -q 'Non-2xx'; then echo "$out" >&2; fail "answers other than 200 from $1$2"; fi
  echo "$out" | awk '/^Requests\/sec:/ { printf($2 < 100 ? "%.1f" : "%d", $2) }'
}

one_request_ms() {  # one_request_ms PORT PATH -> median milliseconds of single requests
  local i
  for ((i = 0; i < single_requests; i++)); do
    curl -s --max-time 20 -o /dev/null -w '%{time_total}\n' "http://127.0.0.1:$1$2"
  done | sort -n | awk '{ t[NR] = $1 } END { printf "%.1f", t[int((NR + 1) / 2)] * 1000 }'
}

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Resident memory in MiB of a process and its children (nginx: master and workers):
# field VmHWM for the peak, VmRSS for now.
memory_mib() {  # memory_mib FIELD PID
  local pid kib=0
  for pid in $2 $(pgrep -P "$2" || true); do
    kib=$((kib + $(awk -v f="$1:" '$1 == f {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)))
  done
  awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }'
}

declare -A crowd
crowd_names=(lumivo nginx)
crowd_pids=($lumivo_pid $nginx_pid)
crowd_ports=($lumivo_port $nginx_port)
for i in 0 1; do
  echo "crowd: $crowd_clients clients at once on ${crowd_names[$i]}"
  rest=$(memory_mib VmRSS "${crowd_pids[$i]}")
  result=$(timeout $((crowd_deadline + 60)) python3 bench/burst_client.py 127.0.0.1 "${crowd_ports[$i]}" \
    /f100000/ "$crowd_clients" "$crowd_deadline") || result='{}'
  sleep "$crowd_settle"
  after=$(memory_mib VmRSS "${crowd_pids[$i]}")
  peak=$(memory_mib VmHWM "${crowd_pids[$i]}")
  crowd[${crowd_names[$i]}]="$(echo "$result" | python3 -c 'import json, sys
r = json.load(sys.stdin)
print(r.get("answered", -1), r.get("waiting", -1), r.get("last_seconds", -1))') $rest $peak $after"
done

declare -A rates
names=(lumivo nginx python)
ports=($lumivo_port $nginx_port $python_port)
for ((r = 1; r <= rounds; r++)); do
  echo "round $r of $rounds"
  for folder in f100 f10000; do
    for i in 0 1 2; do
      rates[${names[$i]}_$folder]+=" $(wrk_rate "${ports[$i]}" "/$folder/")"
    done
  done
done

if [ "$rounds" -gt 0 ]; then
  echo
  echo "Folder listing on loopback, $(nproc) cores; $clients clients, a new connection per request;"
  echo "requests per second: median of $rounds rounds of ${wrk_seconds} s (wrk); one request: median of $single_requests (curl)."
  printf '%-15s %-18s %12s %10s %14s %10s\n' folder server "requests/s" "vs nginx" "one request" "page"
  for folder in f100 f10000; do
    nginx_rate=$(echo "${rates[nginx_$folder]}" | median)
    for i in 0 1 2; do
      rate=$(echo "${rates[${names[$i]}_$folder]}" | median)
      bytes=$(curl -s --max-time 20 "http://127.0.0.1:${ports[$i]}/$folder/" | wc -c)
      printf '%-15s %-18s %12s %10s %11s ms %7s KB\n' "${folder#f} entries" "${names[$i]}" "$rate" \
        "$(awk -v a="$rate" -v b="$nginx_rate" 'BEGIN { printf "%.2fx", a / b }')" \
        "$(one_request_ms "${ports[$i]}" "/$folder/")" "$((bytes / 1024))"
    done
  done
fi
echo
echo "Crowd: $crowd_clients clients at once for the folder of 100,000 entries ($(curl -s --max-time 60 \
  "http://127.0.0.1:$lumivo_port/f100000/" | wc -c | awk '{printf "%d", $1 / 1024}') KB page), ${crowd_deadline} s at most;"
echo "resident memory in MiB: at rest before, peak, and ${crowd_settle} s after the last answer."
printf '%-10s %9s %9s %10s %9s %9s %9s\n' server answered waiting "last (s)" rest peak after
for name in "${crowd_names[@]}"; do
  printf '%-10s %9s %9s %10s %9s %9s %9s\n' "$name" ${crowd[$name]}
done
echo
echo "nginx $(nginx -v 2>&1 | sed 's/.*nginx\///'), $(python3 --version), $(wrk -v 2>&1 | head -n 1 | awk '{print $1, $2}')"
