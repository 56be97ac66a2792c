// The upload page as a phone meets it: Chromium in phone emulation, driven by
// puppeteer-core, in front of Lumivo through a proxy of our own that cuts the first
// connection carrying a PATCH partway through its body.
//  - script on, the listing: three files chosen at once (one of several MiB) reach
//    100 %, each row names the file as saved, the big one resumes from the server's
//    offset after the cut, the page then shows the listing with the files, and the
//    files on disk are the bytes chosen;
//  - script off: the form posts the files and the answer names them;
//  - the drop box (second server, folders not listed): the form and none of the
//    folder's names; a file sent from it arrives.
// node upload_page_phone.js LISTING_PORT DROPBOX_PORT FOLDER_PATH FOLDER_ON_DISK WORK SCREENSHOT
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const net = require('net');
const path = require('path');
const puppeteer = require('puppeteer-core');

const [listingPort, dropBoxPort, folderPath, folderOnDisk, work, screenshot] = process.argv.slice(2);
const kLimitMs = 90000;       // everything below ends well within this
const kWaitMs = 30000;        // one condition's deadline
const kCutAfter = 1536 * 1024;  // bytes of a PATCH's request the proxy lets through before it cuts

function fail(message) {
  console.error('FAIL: ' + message);
  process.exit(1);
}
setTimeout(() => fail(`no result within ${kLimitMs} ms`), kLimitMs).unref();

const sha = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

// The offsets the PATCH requests start from, in order; the proxy cuts once.
const patchOffsets = [];
let cut = false;
function startProxy(port) {
  const proxy = net.createServer((client) => {
    const server = net.connect(Number(port), '127.0.0.1');
    let carry = '';
    let patchBytes = -1;  // bytes of this connection's PATCH seen so far; -1 before one
    client.on('data', (data) => {
      const text = carry + data.toString('latin1');
      const heads = /PATCH [^\r\n]* HTTP\/1\.1\r\n((?:[^\r\n]+\r\n)*)\r\n/g;
      let match;
      while ((match = heads.exec(text)) !== null) {
        if (match.index + match[0].length <= carry.length) continue;  // seen with the last piece
        const offset = /^upload-offset:\s*(\d+)\s*$/im.exec(match[1]);
        if (offset) patchOffsets.push(Number(offset[1]));
        if (patchBytes < 0) patchBytes = 0;
      }
      carry = text.slice(-8192);
      if (patchBytes >= 0) patchBytes += data.length;
      if (!cut && patchBytes > kCutAfter) {
        // The server gets the end of the connection, the browser a broken one.
        cut = true;
        server.end();
        client.destroy();
        return;
      }
      server.write(data);
    });
    server.on('data', (data) => client.write(data));
    client.on('end', () => server.end());
    server.on('end', () => client.end());
    client.on('error', () => server.destroy());
    server.on('error', () => client.destroy());
  });
  return new Promise((resolve) => proxy.listen(0, '127.0.0.1', () => resolve(proxy.address().port)));
}

// A phone: its screen, its touch, its browser's name.
async function phonePage(browser) {
  const page = await browser.newPage();
  await page.setViewport({width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
  await page.setUserAgent('Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) ' +
                          'Chrome/126.0.0.0 Mobile Safari/537.36');
  return page;
}

// What a person meets on the page: the form, a button a finger hits, no sideways scrolling.
async function checkFace(page, where) {
  const face = await page.evaluate(() => {
    const button = document.querySelector('#up button');
    const input = document.querySelector('#up input[type=file]');
    return {
      form: !!document.querySelector('form#up'),
      multiple: !!(input && input.multiple),
      buttonHeight: button ? button.getBoundingClientRect().height : 0,
      sideways: document.documentElement.scrollWidth > window.innerWidth,
      outside: [...document.querySelectorAll('script[src], link[href], img[src], iframe')].length,
    };
  });
  if (!face.form || !face.multiple) fail(`${where}: no form choosing several files`);
  if (face.buttonHeight < 44) fail(`${where}: the button is ${face.buttonHeight} px high`);
  if (face.sideways) fail(`${where}: the page scrolls sideways`);
  if (face.outside) fail(`${where}: the page loads something from elsewhere`);
}

function makeFile(name, size) {
  const file = path.join(work, 'chosen', name);
  fs.mkdirSync(path.dirname(file), {recursive: true});
  fs.writeFileSync(file, crypto.randomBytes(size));
  return file;
}

function expectOnDisk(name, file) {
  const saved = path.join(folderOnDisk, name);
  if (!fs.existsSync(saved)) fail(`${name} is not in the folder: ${fs.readdirSync(folderOnDisk).join(', ')}`);
  if (sha(fs.readFileSync(saved)) !== sha(fs.readFileSync(file))) fail(`${name} is not the bytes chosen`);
}

// Rows of the upload list, with the highest share each bar showed, once every one has
// its result: read in the page at that moment, before it goes back to the listing.
async function results(page, count) {
  try {
    const rows = await page.waitForFunction((n) => {
      const items = [...document.querySelectorAll('#upl li')];
      if (items.length !== n || items.some((li) => li.className !== 'ok' && li.className !== 'bad')) return null;
      return items.map((li) => ({
        ok: li.className === 'ok',
        name: li.querySelector('b').textContent,
        note: li.querySelector('span').textContent,
        highest: (window.highestShare || {})[li.querySelector('b').textContent] || 0,
        // A row stacks its name, bar and result: a bar squeezed beside the name is
        // the listing's row layout leaking into the upload list.
        barShare: li.querySelector('progress').getBoundingClientRect().width / li.getBoundingClientRect().width,
      }));
    }, {timeout: kWaitMs, polling: 50}, count);
    return await rows.jsonValue();
  } catch (e) {
    fail(`the rows did not all end: ${e.message}`);
  }
}

async function withScript(browser, proxyPort, chosen) {
  const page = await phonePage(browser);
  // The highest share each file's bar showed, noted in the page as the bar changes.
  await page.evaluateOnNewDocument(() => {
    window.highestShare = {};
    new MutationObserver((changes) => {
      for (const change of changes) {
        const bar = change.target;
        if (bar.tagName !== 'PROGRESS') continue;
        const name = bar.parentNode.querySelector('b').textContent;
        window.highestShare[name] = Math.max(window.highestShare[name] || 0, bar.value / bar.max);
      }
    }).observe(document, {subtree: true, attributes: true, attributeFilter: ['value']});
  });
  const base = `http://127.0.0.1:${proxyPort}${folderPath}`;
  await page.goto(base, {waitUntil: 'load'});
  await checkFace(page, 'the listing');
  const input = await page.$('#up input[type=file]');
  await input.uploadFile(...chosen.map((c) => c.file));
  const reloaded = page.waitForNavigation({timeout: kWaitMs, waitUntil: 'load'});
  await page.click('#up button');
  const rows = await results(page, chosen.length);
  if (screenshot) await page.screenshot({path: screenshot});
  for (const c of chosen) {
    const row = rows.find((r) => r.name === c.name);
    if (!row || !row.ok) fail(`${c.name} was not sent: ${JSON.stringify(rows)}`);
    if (row.note.indexOf(c.saved) < 0) fail(`${c.name}'s row does not name ${c.saved}: ${row.note}`);
    if (!(row.highest >= 1)) fail(`${c.name}'s bar never reached 100 %`);
    if (!(row.barShare > 0.9)) fail(`${c.name}'s bar is squeezed into ${Math.round(row.barShare * 100)} % of its row`);
    expectOnDisk(c.saved, c.file);
  }
  if (!cut) fail('the proxy never cut a connection');
  // The big file went on from where the server got to: neither from zero again nor
  // from a chunk's start.
  const resumed = patchOffsets.filter((o) => o > 0 && o % (4 << 20) !== 0);
  if (!resumed.length) fail(`no PATCH went on from the server's offset: ${patchOffsets}`);
  // All done: the page shows the listing again, with the files in it.
  await reloaded;
  const names = await page.evaluate(() => [...document.querySelectorAll('ul a')].map((a) => a.textContent));
  for (const c of chosen) {
    if (!names.some((n) => n.indexOf(c.saved) === 0)) fail(`the listing does not show ${c.saved}: ${names}`);
  }
  await page.close();
}

async function withoutScript(browser, chosen) {
  const page = await phonePage(browser);
  await page.setJavaScriptEnabled(false);
  await page.goto(`http://127.0.0.1:${listingPort}${folderPath}`, {waitUntil: 'load'});
  const input = await page.$('#up input[type=file]');
  await input.uploadFile(...chosen.map((c) => c.file));
  await Promise.all([page.waitForNavigation({timeout: kWaitMs, waitUntil: 'load'}), page.click('#up button')]);
  const text = await page.evaluate(() => document.body.innerText);
  for (const c of chosen) {
    if (text.indexOf(c.saved) < 0) fail(`the answer to the form does not name ${c.saved}: ${text}`);
    expectOnDisk(c.saved, c.file);
  }
  await page.close();
}

async function dropBox(browser, listed, chosen) {
  const page = await phonePage(browser);
  const answer = await page.goto(`http://127.0.0.1:${dropBoxPort}${folderPath}`, {waitUntil: 'load'});
  if (answer.status() !== 200) fail(`the drop box answered ${answer.status()}`);
  await checkFace(page, 'the drop box');
  const text = await page.evaluate(() => document.body.innerText);
  for (const name of listed) {
    if (text.indexOf(name) >= 0) fail(`the drop box shows ${name}`);
  }
  const input = await page.$('#up input[type=file]');
  await input.uploadFile(chosen.file);
  await page.click('#up button');
  const rows = await results(page, 1);
  if (!rows[0].ok || rows[0].note.indexOf(chosen.saved) < 0) fail(`the drop box did not send: ${JSON.stringify(rows)}`);
  expectOnDisk(chosen.saved, chosen.file);
  await page.close();
}

(async () => {
  const proxyPort = await startProxy(listingPort);
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--lang=zh-CN'],
    userDataDir: path.join(work, 'profile'),
  });
  try {
    const before = fs.readdirSync(folderOnDisk);
    // The same name as a file already there is kept beside it, not over it.
    await withScript(browser, proxyPort, [
      {name: 'VID_0001.mp4', saved: 'VID_0001.mp4', file: makeFile('VID_0001.mp4', 6 * 1024 * 1024 + 4321)},
      {name: '手机 照片.jpg', saved: '手机 照片.jpg', file: makeFile('手机 照片.jpg', 180000)},
      {name: before[0], saved: before[0].replace(/(\.[^.]*)$/, ' (1)$1'), file: makeFile('js/' + before[0], 2000)},
    ]);
    await withoutScript(browser, [
      {name: 'form one.txt', saved: 'form one.txt', file: makeFile('form one.txt', 70000)},
      {name: '表格.bin', saved: '表格.bin', file: makeFile('表格.bin', 3000)},
    ]);
    await dropBox(browser, before, {name: 'box.jpg', saved: 'box.jpg', file: makeFile('box.jpg', 90000)});
    // Nothing else is left in the folder: no part file shows, none stays behind.
    const left = fs.readdirSync(folderOnDisk).filter((n) => n.startsWith('.'));
    if (left.length) fail(`left in the folder: ${left}`);
  } finally {
    await browser.close();
  }
  console.log('PASS');
  process.exit(0);
})().catch((e) => fail(e.stack || String(e)));
