#!/bin/bash
# tus_client_test.sh SERVER CACHE: the unchanged tus-js-client (npm, pinned, installed
# into the folder CACHE) uploads a few MiB into a folder while a proxy of the test's
# own cuts the connection once; the upload must finish from the server's offset with
# the file byte-identical and no part file left.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

server=$1
cache=$2
kTusClientVersion=4.3.1

missing() {
  # A missing tool fails in CI; elsewhere the test is skipped, saying why.
  if [ "${CI:-}" = true ]; then fail "$1"; fi
  echo "SKIP: $1"
  exit 77
}
command -v node >/dev/null || missing "node is not installed"
command -v npm >/dev/null || missing "npm is not installed"

if [ ! -f "$cache/node_modules/tus-js-client/package.json" ] ||
   ! grep -q "\"version\": \"$kTusClientVersion\"" "$cache/node_modules/tus-js-client/package.json"; then
  mkdir -p "$cache"
  timeout 300 npm install --prefix "$cache" --no-save --no-audit --no-fund --loglevel=error \
    "tus-js-client@$kTusClientVersion" >"$work/npm.log" 2>&1 ||
    { cat "$work/npm.log" >&2; fail "npm could not install tus-js-client $kTusClientVersion (is its registry reachable?)"; }
fi

mkdir -p "$root/相册"
head -c $((4 * 1024 * 1024 + 12345)) /dev/urandom >"$work/source.bin"
start_server "$server" --uploads

NODE_PATH="$cache/node_modules" timeout 120 node "$here/tus_client.js" "$port" "/%E7%9B%B8%E5%86%8C/" "$root/相册" \
  "$work/source.bin" "手机 照片.bin" $((1536 * 1024)) || fail "the tus-js-client upload did not finish as it should"
echo "PASS"
