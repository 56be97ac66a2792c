#!/usr/bin/env bash
# Loads a small site in headless Chromium: standards-mode page, stylesheet, a
# module script importing another (loaded with a cache-busting query), an SVG
# image, a file with a Chinese name, a WAV that must be seekable and play, and
# links whose names hold "+" clicked into a frame. The page checks itself and
# prints a RESULT line into the DOM.
# Usage: chromium_test.sh SERVER_BINARY
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

cat >"$root/index.html" <<'HTML'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Lumivo test site</title>
<script>
  // Failed loads of any resource, and uncaught errors, end up in the result.
  window.pageErrors = [];
  window.addEventListener('error', (e) => {
    window.pageErrors.push(e.target && e.target !== window ? 'load ' + (e.target.src || e.target.href) : String(e.message));
  }, true);
</script>
<link rel="stylesheet" href="style.css">
<script type="module" src="app.js?v=3"></script>
</head><body>
<div id="box">waiting</div>
<img id="logo" src="logo.svg" alt="logo">
<audio id="tone" src="tone.wav" preload="auto"></audio>
<a id="plusLink" href="a+b.txt" target="view">a+b</a>
<a id="cppLink" href="c++.txt" target="view">c++</a>
<a id="primerLink" href="C++%20Primer.txt" target="view">C++ Primer</a>
<a id="notesLink" href="C++ 笔记" target="view">C++ 笔记</a>
<iframe name="view" id="view"></iframe>
<pre id="result"></pre>
</body></html>
HTML
printf '#box { width: 123px; color: rgb(1, 2, 3); }\n' >"$root/style.css"
printf "import { mark } from './util.js';\nimport { check } from './check.js';\nmark();\ncheck();\n" >"$root/app.js"
printf "export function mark() { document.getElementById('box').textContent = 'module ran'; }\n" >"$root/util.js"
cat >"$root/check.js" <<'JS'
const once = (target, name) => new Promise((resolve) => target.addEventListener(name, resolve, { once: true }));
export async function check() {
  const r = {};
  try {
    r.standards = document.compatMode;
    const box = document.getElementById('box');
    r.width = getComputedStyle(box).width;
    r.module = box.textContent;
    const img = document.getElementById('logo');
    if (!img.complete) await once(img, 'load');
    r.svgWidth = img.naturalWidth;
    const text = await fetch('中文名字.txt');
    r.chineseStatus = text.status;
    r.chinese = await text.text();
    const audio = document.getElementById('tone');
    if (audio.readyState < 1) await once(audio, 'loadedmetadata');
    r.duration = audio.duration;
    audio.currentTime = 1.5;
    await once(audio, 'seeked');
    r.seekedTo = audio.currentTime;
    audio.muted = true;
    await audio.play();
    await new Promise((resolve) => setTimeout(resolve, 400));
    r.playing = !audio.paused && audio.currentTime > 1.5;
    r.mediaError = audio.error ? audio.error.code : 0;
    // Each link clicked as a person would: what the frame shows, and where it ended up.
    const view = document.getElementById('view');
    r.links = {};
    for (const id of ['plusLink', 'cppLink', 'primerLink', 'notesLink']) {
      const loaded = once(view, 'load');
      document.getElementById(id).click();
      await loaded;
      r.links[id] = view.contentDocument.body.textContent.trim() + ' @' + decodeURI(view.contentWindow.location.pathname);
    }
  } catch (e) {
    r.exception = String(e);
  }
  r.errors = window.pageErrors;
  document.getElementById('result').textContent = 'RESULT ' + JSON.stringify(r);
}
JS
printf '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="40" height="20" fill="teal"/></svg>\n' >"$root/logo.svg"
printf '你好' >"$root/中文名字.txt"
# "+" names these files as it stands; "a b.txt" is the file an old reading of "+" would give.
printf 'plus' >"$root/a+b.txt"
printf 'space' >"$root/a b.txt"
printf 'cpp' >"$root/c++.txt"
printf 'primer' >"$root/C++ Primer.txt"
mkdir -p "$root/C++ 笔记"
printf '<p>notes</p>' >"$root/C++ 笔记/index.htm"
# Three seconds of a 440 Hz tone, 8 kHz, 8-bit mono PCM.
python3 - "$root/tone.wav" <<'PY'
import math, struct, sys
rate, seconds = 8000, 3
data = bytes(int(128 + 100 * math.sin(2 * math.pi * 440 * i / rate)) for i in range(rate * seconds))
header = b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVEfmt ' + struct.pack('<IHHIIHH', 16, 1, 1, rate, rate, 1, 8) + b'data' + struct.pack('<I', len(data))
open(sys.argv[1], 'wb').write(header + data)
PY

start_server "$1"

chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$work/profile" --autoplay-policy=no-user-gesture-required \
  --enable-logging=stderr --v=0 --virtual-time-budget=20000 \
  --dump-dom "$base/" >"$work/dom.html" 2>"$work/chromium.log" </dev/null || true

read_result "$work/dom.html"
expect '"standards":"CSS1Compat"' "page not in standards mode"
expect '"width":"123px"' "stylesheet not applied"
expect '"module":"module ran"' "module script did not run"
expect '"svgWidth":40' "SVG image not shown"
expect '"chineseStatus":200' "file with a Chinese name not served"
expect '"chinese":"你好"' "file with a Chinese name has the wrong content"
expect '"duration":3' "audio duration not known"
expect '"seekedTo":1.5' "audio seek failed"
expect '"playing":true' "audio does not play after a seek"
expect '"plusLink":"plus @/a+b.txt"' "the link a+b.txt did not show that file"
expect '"cppLink":"cpp @/c++.txt"' "the link c++.txt did not show that file"
expect '"primerLink":"primer @/C++ Primer.txt"' "the link C++%20Primer.txt did not show that file"
expect '"notesLink":"notes @/C++ 笔记/"' "the folder link C++ 笔记 did not lead into the folder"
expect '"errors":\[\]' "resources failed to load or scripts threw"
if echo "$result" | grep -q '"exception"'; then fail "the page threw"; fi
if grep -E 'CONSOLE|Uncaught|Failed to load' "$work/chromium.log" | grep -v 'DevTools' >"$work/console.txt"; then
  cat "$work/console.txt" >&2
  fail "console errors"
fi
echo "chromium test passed"
