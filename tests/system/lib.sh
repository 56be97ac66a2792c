# Shared by the end-to-end scripts: a temporary web root, a Lumivo test server on
# a free loopback port, and clean-up on exit.
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d /tmp/lumivo-e2e.XXXXXX)
root="$work/root"
mkdir -p "$root"
server_pid=""

cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# start_server BINARY [OPTIONS...]: serves $root on a free port, through the command
# in the array server_runner when one is set (such as setpriv, to serve as another
# user); sets $port and $base.
start_server() {
  local binary=$1 try
  shift
  for try in 1 2 3 4 5 6 7 8; do
    port=$(( 12000 + (RANDOM % 8000) ))
    ${server_runner[@]+"${server_runner[@]}"} "$binary" "$port" "$root" "$@" >"$work/server.log" 2>&1 &
    server_pid=$!
    local i
    # It listens, or ends when it cannot (the port was taken: another one is tried).
    # Making the pool's threads can take long on a busy machine: up to a minute.
    for i in $(seq 1 1200); do
      if grep -q '^listening' "$work/server.log" 2>/dev/null; then
        base="http://127.0.0.1:$port"
        return 0
      fi
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.05
    done
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
  done
  cat "$work/server.log" >&2
  fail "the server did not start"
}

sha() { sha256sum "$1" | cut -d' ' -f1; }

# chromium_dom PROFILE LANG URL: the document headless Chromium builds from URL, in
# the browser language LANG, keeping its cache in the profile folder PROFILE.
chromium_dom() {
  local profile=$1 lang=$2 url=$3
  timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$profile" --lang="$lang" --autoplay-policy=no-user-gesture-required \
    --virtual-time-budget=20000 --dump-dom "$url" 2>"$work/chromium.log" </dev/null || true
}

# read_result DOM_FILE: sets $result to the JSON a test page wrote after "RESULT "
# into its DOM; fails, showing Chromium's last log lines, when it wrote none.
read_result() {
  result=$(grep -o 'RESULT {.*}' "$1" | sed 's/^RESULT //; s/&quot;/"/g') || true
  echo "page result: $result"
  [ -n "$result" ] || { tail -20 "$work/chromium.log" >&2; fail "the page did not report"; }
}

# expect JSON_FIELD_PATTERN DESCRIPTION: $result holds the pattern.
expect() {
  echo "$result" | grep -q "$1" || fail "$2 (got: $result)"
}

# make_clip FILE: four seconds of 160x120 H.264 video at 10 frames a second in an
# MP4 whose index (moov) ffmpeg writes after the media data, as it does by default.
make_clip() {
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=duration=4:size=160x120:rate=10 \
    -c:v libx264 -pix_fmt yuv420p "$1" </dev/null || fail "ffmpeg could not make a clip"
}
