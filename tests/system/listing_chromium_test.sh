#!/usr/bin/env bash
# The folder listing in headless Chromium at a phone's viewport (390 x 844 CSS
# pixels at scale 3): a page beside the listed folder opens the listing in a frame,
# follows every link on it and into the sub-folder, and checks each file's bytes
# by their SHA-256; the rows must be tall enough to tap and nothing may need
# sideways scrolling. A screenshot of the listing as the phone shows it is left
# at SCREENSHOT when given.
# Usage: listing_chromium_test.sh SERVER_BINARY [SCREENSHOT.png]
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
screenshot=${2:-}

site="$root/site"
python3 "$here/../support/listing_check.py" make "$site"
# What each file must hash to, by the path a browser decodes from its link.
hashes=$(cd "$root" && python3 - <<'PY'
import hashlib, json, os
found = {}
for folder, dirs, files in os.walk("site"):
    for name in files:
        if name.startswith(".") or "<" in name or '"' in name:
            continue
        path = os.path.join(folder, name)
        found["/" + path.replace(os.sep, "/")] = hashlib.sha256(open(path, "rb").read()).hexdigest()
print(json.dumps(found, ensure_ascii=False))
PY
)
cat >"$root/check.html" <<HTML
<!DOCTYPE html>
<html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<style>body{margin:0} iframe{border:0;width:100%;height:844px}</style></head><body>
<iframe id="view"></iframe>
<pre id="result"></pre>
<script>
const expected = $hashes;
const view = document.getElementById('view');
const loaded = () => new Promise((resolve) => view.addEventListener('load', resolve, { once: true }));
const hex = (buffer) => [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, '0')).join('');
async function visit(r) {
  const doc = view.contentDocument;
  const page = decodeURIComponent(view.contentWindow.location.pathname);
  r.pages.push(page);
  if (doc.querySelector('script, img, iframe')) r.problems.push('markup on ' + page);
  if (doc.documentElement.scrollWidth > view.contentWindow.innerWidth) r.problems.push('sideways scrolling on ' + page);
  const folders = [];
  for (const a of doc.querySelectorAll('a')) {
    if (a.getBoundingClientRect().height < 44) r.problems.push('row too low to tap: ' + a.textContent);
    // The page's own controls and save links carry a query: they are no entries.
    if (a.getAttribute('href') === '../' || a.getAttribute('href').includes('?')) continue;
    const path = decodeURIComponent(new URL(a.href).pathname);
    if (a.href.endsWith('/')) { folders.push(a.href); continue; }
    const answer = await fetch(a.href);
    const sum = hex(await crypto.subtle.digest('SHA-256', await answer.arrayBuffer()));
    if (sum !== expected[path]) r.problems.push('wrong bytes for ' + path);
    if (a.textContent.indexOf(path.slice(path.lastIndexOf('/') + 1)) !== 0) r.problems.push('shown as ' + a.textContent);
    r.files.push(path);
  }
  for (const folder of folders) {
    const next = loaded();
    view.src = folder;
    await next;
    await visit(r);
  }
}
(async () => {
  const r = { pages: [], files: [], problems: [] };
  try {
    const first = loaded();
    view.src = 'site/';
    await first;
    await visit(r);
    r.missing = Object.keys(expected).filter((path) => !r.files.includes(path));
  } catch (e) {
    r.exception = String(e);
  }
  document.getElementById('result').textContent = 'RESULT ' + JSON.stringify(r);
})();
</script></body></html>
HTML

start_server "$1" --list-folders

phone=(--window-size=390,844 --force-device-scale-factor=3)
chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$work/profile" --enable-logging=stderr --v=0 --virtual-time-budget=20000 "${phone[@]}" \
  --dump-dom "$base/check.html" >"$work/dom.html" 2>"$work/chromium.log" </dev/null || true

read_result "$work/dom.html"
expect '"pages":\["/site/","/site/相册 #1/"\]' "the listing and its sub-folder were not both visited"
expect '"problems":\[\]' "the listing failed a check"
expect '"missing":\[\]' "files of the site were not listed"
if echo "$result" | grep -q '"exception"'; then fail "the page threw"; fi

if [ -n "$screenshot" ]; then
  chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --hide-scrollbars \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$work/profile" "${phone[@]}" --screenshot="$screenshot" "$base/site/" \
    >"$work/shot.log" 2>&1 </dev/null || true
  [ -s "$screenshot" ] || { cat "$work/shot.log" >&2; fail "no screenshot"; }
fi
echo "listing chromium test passed"
