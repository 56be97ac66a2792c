// The upload form and the drop box.
#include "http/upload_page.h"

#include <utility>

#include "http/listing.h"

namespace lumivo {
namespace {

// The form works without the script: a plain multipart POST to the folder's address.
// "multiple" with no "accept" lets phones offer the camera roll, the camera and files.
constexpr char kForm[] =
    "<form id=\"up\" class=\"up\" method=\"post\" enctype=\"multipart/form-data\" action=\".\">\n"
    "<label for=\"upf\">\xE4\xB8\x8A\xE4\xBC\xA0\xE6\x96\x87\xE4\xBB\xB6\xE5\x88\xB0\xE6\xAD\xA4\xE6\x96\x87"
    "\xE4\xBB\xB6\xE5\xA4\xB9</label>\n"  // 上传文件到此文件夹
    "<input id=\"upf\" type=\"file\" name=\"file\" multiple>\n"
    "<button type=\"submit\">\xE4\xB8\x8A\xE4\xBC\xA0</button>\n"  // 上传
    "<ol id=\"upl\"></ol>\n"
    "</form>\n";

// Buttons and rows a finger hits without zooming; colours that read on a light page
// and on a dark one alike.
constexpr char kStyle[] =
    "<style>\n"
    ".up{margin:0;padding:12px 16px;border-bottom:1px solid rgba(127,127,127,.3);"
    "background:rgba(127,127,127,.08)}\n"
    ".up label{display:block;font-weight:600}\n"
    ".up input{display:block;width:100%;margin:10px 0;font-size:16px}\n"
    ".up button{min-height:44px;padding:0 28px;font-size:16px}\n"
    "#upl{list-style:none;margin:0;padding:0}\n"
    // The listing lays its own rows out in a line; a file's name, bar and result stack.
    "#upl li{display:block;padding:8px 0;word-break:break-all}\n"
    "#upl progress{display:block;width:100%;height:14px;margin:4px 0}\n"
    "#upl span{display:block;font-size:13px;opacity:.8}\n"
    "#upl .ok span{color:#1a7f37;opacity:1}\n"
    "#upl .bad span{color:#d00;opacity:1}\n"
    "</style>\n";

// Sends the chosen files one after another over tus 1.0.0 to the folder's address: a
// creation POST, then PATCHes of kChunk bytes. After a failure it asks the server with
// HEAD how far it got and goes on from there, waiting longer each time (at once when
// the browser finds its network again); an upload the server no longer knows starts
// over. A server that answers the creation without tus gets each file as a form POST.
// The name saved under comes in the last answer's Upload-Name header, percent-encoded.
constexpr char kScript[] = R"JS(<script>
(function () {
  'use strict';
  var form = document.getElementById('up');
  if (!form || !window.XMLHttpRequest || !window.TextEncoder || !window.Promise) return;
  var list = document.getElementById('upl');
  var input = document.getElementById('upf');
  var button = form.querySelector('button');
  var kChunk = 4 << 20;        // bytes per PATCH: a lost one costs seconds, not minutes
  var kLongestWait = 30000;    // ms between tries at most
  var kTries = 12;             // failures in a row before a file is given up
  var kSilence = 60000;        // ms without a byte moving before a request counts as lost
  var tus = {'Tus-Resumable': '1.0.0'};
  var wake = null;
  window.addEventListener('online', function () { if (wake) wake(); });

  function pause(ms) {
    return new Promise(function (done) {
      var timer = setTimeout(end, ms);
      function end() { clearTimeout(timer); wake = null; done(); }
      wake = end;
    });
  }
  function base64(text) {
    var bytes = new TextEncoder().encode(text), raw = '';
    for (var i = 0; i < bytes.length; i++) raw += String.fromCharCode(bytes[i]);
    return btoa(raw);
  }
  function sizeText(n) {
    var units = ['B', 'KB', 'MB', 'GB', 'TB'], u = 0;
    while (n >= 1024 && u < units.length - 1) { n /= 1024; u++; }
    return (u ? n.toFixed(1) : n) + ' ' + units[u];
  }
  function headers(more) {
    var all = {};
    for (var k in tus) all[k] = tus[k];
    for (var m in more) all[m] = more[m];
    return all;
  }
  // An answer, or a rejection when the network failed or nothing moved for kSilence.
  function request(method, url, head, body, progress) {
    return new Promise(function (ok, fail) {
      var x = new XMLHttpRequest(), timer = 0;
      function quiet() { clearTimeout(timer); timer = setTimeout(function () { x.abort(); }, kSilence); }
      x.open(method, url);
      for (var k in head) x.setRequestHeader(k, head[k]);
      if (x.upload) x.upload.onprogress = function (e) { quiet(); if (progress) progress(e.loaded); };
      x.onload = function () { clearTimeout(timer); ok(x); };
      x.onerror = x.onabort = function () { clearTimeout(timer); fail(x); };
      quiet();
      x.send(body === undefined ? null : body);
    });
  }
  function row(file) {
    var li = document.createElement('li'), name = document.createElement('b');
    var bar = document.createElement('progress'), note = document.createElement('span');
    name.textContent = file.name;
    bar.max = Math.max(file.size, 1);
    bar.value = 0;
    note.textContent = '\u7B49\u5F85';  // 等待
    li.appendChild(name); li.appendChild(bar); li.appendChild(note);
    list.appendChild(li);
    return {li: li, bar: bar, note: note};
  }
  function refusal(x) {
    var why = {403: '\u4E0D\u5141\u8BB8\u4E0A\u4F20', 404: '\u6587\u4EF6\u5939\u4E0D\u5B58\u5728',
               405: '\u4E0D\u5141\u8BB8\u4E0A\u4F20', 413: '\u6587\u4EF6\u592A\u5927',
               507: '\u78C1\u76D8\u7A7A\u95F4\u4E0D\u8DB3'}[x.status];
    return {final: true, text: (why || '\u670D\u52A1\u5668\u62D2\u7EDD') + ' (' + x.status + ')'};
  }
  // Whether a failed answer may go better on a later try.
  function passing(x) { return x.status === 0 || x.status === 409 || x.status === 423 || x.status === 503 || x.status === 500; }
  function savedName(x, file) {
    var name = x.getResponseHeader('Upload-Name');
    if (!name) return file.name;
    try { return decodeURIComponent(name); } catch (e) { return name; }
  }

  // One file as a form POST, for a server that speaks no tus.
  function sendPlain(file, r) {
    var data = new FormData();
    data.append('file', file, file.name);
    var start = Date.now();
    return request('POST', '.', {}, data, function (n) { shown(r, file, Math.min(n, file.size), n, start); })
      .then(function (x) {
        if (x.status >= 200 && x.status < 300) return file.name;
        throw refusal(x);
      }, function () { throw {final: true, text: '\u8FDE\u63A5\u4E2D\u65AD'}; });
  }
  function shown(r, file, at, moved, start) {
    r.bar.value = at;
    var seconds = (Date.now() - start) / 1000;
    var speed = seconds > 0.2 ? ' \u00B7 ' + sizeText(Math.round(moved / seconds)) + '/s' : '';
    r.note.textContent = Math.floor(at * 100 / Math.max(file.size, 1)) + ' % \u00B7 ' +
        sizeText(at) + ' / ' + sizeText(file.size) + speed;
  }

  async function send(file, r) {
    var url = null, offset = 0, fails = 0, ask = false, moved = 0, start = Date.now(), last = null;
    for (;;) {
      try {
        if (!url) {
          var made = await request('POST', '.', headers({'Upload-Length': String(file.size),
              'Upload-Metadata': 'filename ' + base64(file.name)}));
          if (made.status !== 201 || !made.getResponseHeader('Location')) {
            if (!made.getResponseHeader('Tus-Resumable') && made.status !== 0 && made.status < 500 &&
                made.status !== 413) return await sendPlain(file, r);
            throw made;
          }
          url = new URL(made.getResponseHeader('Location'), location.href).href;
          offset = 0;
          last = made;
        } else if (ask) {
          var head = await request('HEAD', url, headers({}));
          if (head.status === 404 || head.status === 410) { url = null; ask = false; continue; }
          if (head.status < 200 || head.status >= 300) throw head;
          offset = Number(head.getResponseHeader('Upload-Offset')) || 0;
          ask = false;
          if (offset === file.size) last = head;
        }
        while (offset < file.size) {
          var from = offset;
          var end = Math.min(from + kChunk, file.size);
          var done = await request('PATCH', url, headers({'Upload-Offset': String(from),
              'Content-Type': 'application/offset+octet-stream'}), file.slice(from, end),
              function (n) { shown(r, file, from + n, moved + n, start); });
          if (done.status === 404 || done.status === 410) { url = null; break; }  // gone: start over
          if (done.status < 200 || done.status >= 300) throw done;
          offset = Number(done.getResponseHeader('Upload-Offset')) || end;
          moved += offset - from;
          fails = 0;
          last = done;
        }
        if (!url) {
          if (++fails > kTries) throw {final: true, text: '\u8FDE\u63A5\u4E2D\u65AD'};
          continue;
        }
        shown(r, file, file.size, moved, start);
        return savedName(last, file);
      } catch (x) {
        if (x && x.final) throw x;
        if (x && x.status && !passing(x)) throw refusal(x);
        if (++fails > kTries) throw {final: true, text: '\u8FDE\u63A5\u4E2D\u65AD'};  // 连接中断
        ask = url !== null;
        var wait = Math.min(1000 * Math.pow(2, fails - 1), kLongestWait);
        r.note.textContent = '\u8FDE\u63A5\u4E2D\u65AD\uFF0C' + Math.round(wait / 1000) +
            ' \u79D2\u540E\u7EED\u4F20\u2026';  // 连接中断,N 秒后续传…
        await pause(wait);
      }
    }
  }

  form.addEventListener('submit', async function (e) {
    e.preventDefault();
    var files = Array.prototype.slice.call(input.files);
    if (!files.length) return;
    input.value = '';
    button.disabled = true;
    var rows = files.map(row), good = 0;
    for (var i = 0; i < files.length; i++) {
      try {
        var name = await send(files[i], rows[i]);
        rows[i].li.className = 'ok';
        rows[i].note.textContent = '\u5DF2\u4FDD\u5B58\u4E3A ' + name + ' \u00B7 ' + sizeText(files[i].size);
        good++;
      } catch (x) {
        rows[i].li.className = 'bad';
        rows[i].note.textContent = '\u5931\u8D25\uFF1A' + (x && x.text ? x.text : '\u672A\u77E5\u9519\u8BEF');
      }
    }
    button.disabled = false;
    // The listing shows what arrived; a failure stays on screen for the person to read.
    if (good === files.length && !document.body.hasAttribute('data-box')) setTimeout(function () { location.reload(); }, 1500);
  });
})();
</script>
)JS";

}  // namespace

// Joins the style, the form and the script into one block for a page body. The order matters: the
// script runs as soon as it is parsed and finds the form, the list and the file input by their
// ids, so it must come after the form. When the browser lacks XMLHttpRequest, TextEncoder or
// Promise, the script returns at once and the form's plain multipart POST is all that is left.
Text UploadFormHtml() {
  Text block;
  // sizeof counts each array's closing NUL, so this reserves three bytes more than the block's
  // length, and the three appends need no further allocation.
  block.reserve(sizeof kStyle + sizeof kForm + sizeof kScript);
  // The style comes first, so the form and the rows the script adds are laid out by it as soon as
  // they appear.
  block += kStyle;
  // The form and the script both send to ".", which a browser resolves against the page's own
  // address: on "/photos/" that is "/photos/", but on "/photos" it would be "/". The page must
  // therefore be served at its folder's "/"-ended address, as folder targets are after
  // ResolveTarget's redirect.
  block += kForm;
  // Each chosen file gets its row at once and is then sent in turn. A 10 MiB file goes as PATCHes
  // of 4, 4 and 2 MiB, since kChunk is 4 << 20 = 4194304 bytes. A successful PATCH resets the
  // failure count. Waits after failures in a row run 1, 2, 4, 8 and 16 s, then 30 s each, so a
  // file is given up on its 13th failure in a row after at most 241 s of waiting. Answers that
  // passing() rejects, such as 403 or 413, end the file at once.
  block += kScript;
  // File names, and the saved name taken from Upload-Name, reach the rows through textContent,
  // never as markup. An empty file is created with Upload-Length 0 and needs no PATCH, and its
  // bar's max of 1 keeps the percentage from dividing by zero.
  return block;
}

// Builds the drop box: a UTF-8 page whose only content is the folder's target as its heading,
// followed by the upload block, with no list of what the folder holds. folderTarget is the decoded
// target from "/" to its trailing "/", such as "/inbox/".
Bytes DropBoxPage(const Text& folderTarget) {
  const Text title = HtmlText(folderTarget);
  Bytes page;
  // The viewport line keeps phones from drawing the page at desktop width, so the style's 44 px
  // buttons and 16 px text stay finger-sized.
  page += "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  page += title;
  // The body's data-box attribute is what the script checks before reloading. On a drop box the
  // result rows stay on screen after a fully successful batch, where a listing page would reload
  // after 1.5 s to show the new files.
  page += "</title>\n<style>\n"
          "body{margin:0;font:16px/1.4 system-ui,sans-serif}\n"
          "h1{margin:0;padding:14px 16px;font-size:18px;word-break:break-all}\n"
          "</style></head><body data-box>\n<h1>";
  page += title;
  page += "</h1>\n";
  page += UploadFormHtml();
  page += "</body></html>\n";
  return page;
}

// Answers the drop box page with the listing's content type. The no-store line keeps browsers and
// caches from storing a copy, so each visit asks the server again.
Answer DropBoxAnswer(const ResponseTexts& texts, const ResolvedTarget& folder) {
  return WithHeaderLine(TextAnswer(texts, DropBoxPage(folder.folderTarget), kListingContentType),
                        "Cache-Control: no-store\r\n");
}

}  // namespace lumivo
