#!/usr/bin/env bash
# What headless Chromium makes of text files in UTF-8, GBK and ASCII served
# without a charset in the file (in a Chinese and an English browser), and a
# video whose index sits at its end, seeked to its middle and played.
# Usage: chromium_text_video_test.sh SERVER_BINARY
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

printf '你好，世界' >"$root/u.txt"
printf '<!DOCTYPE html><title>u</title><p id="t">你好，世界</p>' >"$root/u.htm"
printf '<!DOCTYPE html><title>g</title><p id="t">你好，世界</p>' | iconv -f UTF-8 -t GBK >"$root/g.htm"
printf 'hello, world' >"$root/a.txt"

make_clip "$root/clip.mp4"
cat >"$root/video.htm" <<'HTML'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>video</title></head><body>
<video id="v" src="clip.mp4" preload="auto" muted></video>
<pre id="result"></pre>
<script>
const once = (target, name) => new Promise((resolve) => target.addEventListener(name, resolve, { once: true }));
(async () => {
  const r = {};
  const v = document.getElementById('v');
  try {
    if (v.readyState < 1) await once(v, 'loadedmetadata');
    r.duration = v.duration;
    r.width = v.videoWidth;
    v.currentTime = 2.5;
    await once(v, 'seeked');
    r.seekedTo = v.currentTime;
    await v.play();
    await new Promise((resolve) => setTimeout(resolve, 400));
    r.playing = !v.paused && v.currentTime > 2.5;
  } catch (e) {
    r.exception = String(e);
  }
  r.mediaError = v.error ? v.error.code : 0;
  document.getElementById('result').textContent = 'RESULT ' + JSON.stringify(r);
})();
</script>
</body></html>
HTML

start_server "$1"

# dump LANG FILE: the document Chromium builds from FILE, with LANG as its language.
dump() {
  rm -rf "$work/profile"
  chromium_dom "$work/profile" "$1" "$base/$2"
}

# shows LANG FILE TEXT: Chromium shows TEXT for FILE.
shows() {
  local lang=$1 file=$2 text=$3
  dump "$lang" "$file" >"$work/dom.html"
  grep -qF "$text" "$work/dom.html" || { tail -5 "$work/chromium.log" >&2; fail "$file in $lang shows: $(cat "$work/dom.html")"; }
  echo "ok $file in $lang shows $text"
}

for lang in zh-CN en-US; do
  shows "$lang" u.txt '你好，世界'
  shows "$lang" u.htm '你好，世界'
  shows "$lang" a.txt 'hello, world'
done
# GBK carries no charset, so a Chinese browser reads it in its own one as before.
shows zh-CN g.htm '你好，世界'

type=$(curl -sS --max-time 10 -o /dev/null -w '%{content_type}' "$base/u.txt")
[ "$type" = "text/plain; charset=utf-8" ] || fail "u.txt went out as $type"
type=$(curl -sS --max-time 10 -o /dev/null -w '%{content_type}' "$base/g.htm")
[ "$type" = "text/html" ] || fail "g.htm went out as $type"
echo "ok content types"

dump en-US video.htm >"$work/dom.html"
read_result "$work/dom.html"
expect '"duration":4[,}]' "video duration not known"
expect '"width":160' "video size not known"
expect '"seekedTo":2.5' "video seek failed"
expect '"playing":true' "video does not play after a seek"
expect '"mediaError":0' "the video failed"
if echo "$result" | grep -q '"exception"'; then fail "the video page threw"; fi
echo "chromium text and video test passed"
