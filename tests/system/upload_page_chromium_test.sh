#!/usr/bin/env bash
# The upload page in headless Chromium as a phone shows it (upload_page_phone.js),
# against two servers over one folder: one listing folders, one not (the drop box),
# both taking uploads. puppeteer-core (npm, pinned) is installed into CACHE.
# A screenshot of the page with its finished rows is left at SCREENSHOT when given.
# Usage: upload_page_chromium_test.sh SERVER_BINARY CACHE [SCREENSHOT.png]
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
server=$1
cache=$2
screenshot=${3:-}
kPuppeteerVersion=26.1.0

missing() {
  # A missing tool fails in CI; elsewhere the test is skipped, saying why.
  if [ "${CI:-}" = true ]; then fail "$1"; fi
  echo "SKIP: $1"
  exit 77
}
command -v node >/dev/null || missing "node is not installed"
command -v npm >/dev/null || missing "npm is not installed"
[ -x /usr/bin/chromium ] || missing "chromium is not installed"

if [ ! -f "$cache/node_modules/puppeteer-core/package.json" ] ||
   ! grep -q "\"version\": \"$kPuppeteerVersion\"" "$cache/node_modules/puppeteer-core/package.json"; then
  mkdir -p "$cache"
  timeout 300 npm install --prefix "$cache" --no-save --no-audit --no-fund --loglevel=error \
    "puppeteer-core@$kPuppeteerVersion" >"$work/npm.log" 2>&1 ||
    { cat "$work/npm.log" >&2; fail "npm could not install puppeteer-core $kPuppeteerVersion (is its registry reachable?)"; }
fi

mkdir -p "$root/相册"
head -c 5000 /dev/urandom >"$root/相册/IMG_0001.jpg"

start_server "$server" --list-folders --uploads
listing_port=$port
listing_pid=$server_pid
# lib.sh ends one server on exit; the first is ended here.
trap 'kill "$listing_pid" 2>/dev/null || true; wait "$listing_pid" 2>/dev/null || true; cleanup' EXIT
cp "$work/server.log" "$work/listing-server.log"
start_server "$server" --uploads

NODE_PATH="$cache/node_modules" timeout 120 node "$here/upload_page_phone.js" "$listing_port" "$port" \
  "/%E7%9B%B8%E5%86%8C/" "$root/相册" "$work" "$screenshot" || fail "the upload page did not do as a phone expects"
echo "upload page chromium test passed"
