#!/usr/bin/env bash
# The listing's grid and dark mode in headless Chromium at a phone's viewport (390 x
# 844 CSS pixels at scale 3): in the grid every picture is an <img> of its "?thumb"
# address, loaded lazily (a folder of 300 does not ask for all at once), other
# files and folders get an icon the page draws, at least three columns fit, the
# controls are tall enough to tap, and nothing needs sideways scrolling;
# with the phone in dark mode the page is dark. Screenshots of the grid and of the
# dark list are left at GRID and DARK when given.
# Usage: gallery_chromium_test.sh SERVER_BINARY [GRID.png DARK.png]
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
grid_shot=${2:-}
dark_shot=${3:-}
command -v convert >/dev/null || fail "ImageMagick's convert is missing"

site="$root/site"
mkdir -p "$site/相册"
convert -size 320x240 gradient:orange-purple "$work/a.jpg"
convert -size 240x320 plasma:fractal -seed 7 "$work/b.png" 2>/dev/null || convert -size 240x320 xc:teal "$work/b.png"
for n in $(seq -w 1 150); do
  cp "$work/a.jpg" "$site/IMG_$n.JPG"
  cp "$work/b.png" "$site/PIC_$n.png"
done
printf 'notes\n' >"$site/notes.txt"
printf '%%PDF-1.4\n' >"$site/manual.pdf"

cat >"$root/check.html" <<'HTML'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<style>body{margin:0} iframe{border:0;width:100%;height:844px}</style></head><body>
<iframe id="view"></iframe>
<pre id="result"></pre>
<script>
const view = document.getElementById('view');
const loaded = () => new Promise((resolve) => view.addEventListener('load', resolve, { once: true }));
const settle = () => new Promise((resolve) => setTimeout(resolve, 1500));
(async () => {
  const r = { problems: [] };
  try {
    let next = loaded();
    view.src = 'site/?view=grid';
    await next;
    await settle();
    const doc = view.contentDocument;
    const win = view.contentWindow;
    const images = [...doc.querySelectorAll('img')];
    r.images = images.length;
    for (const img of images) {
      if (img.getAttribute('loading') !== 'lazy') r.problems.push('not lazy: ' + img.src);
      if (!/\.(JPG|png)\?thumb=[0-9a-f]+-[0-9a-f]+$/.test(img.getAttribute('src'))) r.problems.push('asks ' + img.getAttribute('src'));
    }
    r.icons = doc.querySelectorAll('li i').length;
    r.thumbsFetched = win.performance.getEntriesByType('resource').filter((e) => e.name.includes('?thumb')).length;
    if (doc.documentElement.scrollWidth > win.innerWidth) r.problems.push('sideways scrolling in the grid');
    for (const a of doc.querySelectorAll('nav a, .h a')) {
      if (a.getBoundingClientRect().height < 44) r.problems.push('control too low to tap: ' + a.textContent);
    }
    const tiles = [...doc.querySelectorAll('li')];
    const firstTop = tiles[0].getBoundingClientRect().top;
    r.columns = tiles.filter((li) => Math.abs(li.getBoundingClientRect().top - firstTop) < 1).length;
    r.tileHeight = Math.round(tiles[0].getBoundingClientRect().height);
    r.background = win.getComputedStyle(doc.body).backgroundColor;
    // The list and the way back to it keep working without scripts: a plain link.
    const toList = [...doc.querySelectorAll('nav a')].find((a) => a.href.includes('sort='));
    next = loaded();
    view.src = toList.href;
    await next;
    r.listImages = view.contentDocument.querySelectorAll('img').length;
    r.saveLinks = view.contentDocument.querySelectorAll('a[href$="?download"]').length;
  } catch (e) {
    r.exception = String(e);
  }
  document.getElementById('result').textContent = 'RESULT ' + JSON.stringify(r);
})();
</script></body></html>
HTML

start_server "$1" --list-folders

phone=(--window-size=390,844 --force-device-scale-factor=3)
browse() {  # browse OUTPUT [chromium options...]: the check page's document
  local out=$1
  shift
  timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$work/profile" --enable-logging=stderr --v=0 --virtual-time-budget=20000 "${phone[@]}" \
    "$@" --dump-dom "$base/check.html" >"$out" 2>"$work/chromium.log" </dev/null || true
}

# One visit, with the phone in dark mode.
browse "$work/dark.html" --force-dark-mode --blink-settings=preferredColorScheme=0
read_result "$work/dark.html"
expect '"problems":\[\]' "the grid failed a check"
expect '"images":300' "not every picture has its thumbnail"
expect '"icons":4' "folders and other files lack their icons"
expect '"background":"rgb(18, 18, 18)"' "the page does not follow dark mode"
expect '"listImages":0' "the list shows pictures"
expect '"saveLinks":302' "the list lacks save links"
fetched=$(echo "$result" | grep -o '"thumbsFetched":[0-9]*' | cut -d: -f2)
columns=$(echo "$result" | grep -o '"columns":[0-9]*' | cut -d: -f2)
[ "$columns" -ge 3 ] || fail "the grid has $columns columns on a phone"
# Chromium loads lazy pictures some thousands of pixels ahead; those at the end wait.
[ "$fetched" -gt 0 ] && [ "$fetched" -lt 300 ] || fail "$fetched of 300 thumbnails fetched at once: not lazy"
if echo "$result" | grep -q '"exception"'; then fail "the page threw"; fi


shot() {  # shot FILE URL [chromium options...]
  local file=$1 url=$2
  shift 2
  timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --hide-scrollbars \
    --disable-background-networking --disable-component-update --disable-sync --virtual-time-budget=5000 \
    --user-data-dir="$work/profile" "${phone[@]}" "$@" --screenshot="$file" "$url" >"$work/shot.log" 2>&1 </dev/null || true
  [ -s "$file" ] || { cat "$work/shot.log" >&2; fail "no screenshot $file"; }
}
[ -z "$grid_shot" ] || shot "$grid_shot" "$base/site/?view=grid"
[ -z "$dark_shot" ] || shot "$dark_shot" "$base/site/" --force-dark-mode --blink-settings=preferredColorScheme=0
echo "gallery chromium test passed"
