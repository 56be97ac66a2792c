#!/usr/bin/env bash
# make_site.sh DIR: a small documentation site as a static-site generator leaves it:
# three pages, each loading the same 16 subresources (stylesheets, scripts,
# images) and one of its own, every file last changed 30 days ago. Each page,
# once loaded, writes into its DOM how its 17 subresources came, as
#   RESULT {"total":17,"cached":C,"revalidated":R,"downloaded":D,"names":[...]}
# cached: from the browser's cache without asking; revalidated: asked and
# answered 304; downloaded: sent whole, named in names.
set -euo pipefail
dir=$1
mkdir -p "$dir/assets"
# Bodies of 4 KiB, well above a header's size, so a 304 never looks like a download.
body() { head -c 4096 /dev/zero | tr '\0' "$1"; }
links=""
for i in 1 2 3 4; do
  { echo "/* stylesheet $i */"; echo ".s$i{color:#00$i}"; echo "/* $(body a) */"; } >"$dir/assets/style$i.css"
  { echo "// script $i"; echo "window.s$i=$i;"; echo "// $(body b)"; } >"$dir/assets/script$i.js"
  links+="<link rel=\"stylesheet\" href=\"assets/style$i.css\"><script src=\"assets/script$i.js\"></script>"$'\n'
done
for i in 1 2 3 4 5 6 7 8; do
  { printf 'GIF89a'; body c; } >"$dir/assets/figure$i.gif"
  links+="<img src=\"assets/figure$i.gif\" alt=\"\">"$'\n'
done
for page in 1 2 3; do
  { printf 'GIF89a'; body d; } >"$dir/assets/page$page.gif"
  cat >"$dir/page$page.htm" <<HTML
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Page $page</title>
$links</head><body>
<h1>Page $page</h1><img src="assets/page$page.gif" alt="">
<p><a href="page1.htm">1</a> <a href="page2.htm">2</a> <a href="page3.htm">3</a></p>
<pre id="result"></pre>
<script>
window.addEventListener('load', () => setTimeout(() => {
  const r = { total: 0, cached: 0, revalidated: 0, downloaded: 0, names: [] };
  for (const e of performance.getEntriesByType('resource')) {
    if (e.name.endsWith('/favicon.ico')) continue;  // the browser's, not the page's
    r.total += 1;
    if (e.transferSize === 0) r.cached += 1;
    else if (e.transferSize < e.encodedBodySize) r.revalidated += 1;
    else { r.downloaded += 1; r.names.push(e.name.replace(/^.*\//, '')); }
  }
  document.getElementById('result').textContent = 'RESULT ' + JSON.stringify(r);
}, 100));
</script>
</body></html>
HTML
done
cp "$dir/page1.htm" "$dir/index.htm"
find "$dir" -type f -exec touch -d '30 days ago' {} +
