// Uploads a file with the unchanged tus-js-client through a proxy of our own that
// cuts the connection once, partway through the body. The client must go on from
// the offset the server reports (not from zero) and the saved file must be the
// same bytes, with nothing else left in the folder.
// node tus_client.js SERVER_PORT FOLDER_URL_PATH FOLDER_ON_DISK SOURCE_FILE NAME CUT_AT
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const net = require('net');
const path = require('path');
const tus = require('tus-js-client');

const [serverPort, folderUrl, folderOnDisk, source, name, cutAtText] = process.argv.slice(2);
const cutAt = Number(cutAtText);
// Everything below ends well within this; reaching it means something hangs.
const kLimitMs = 60000;

function fail(message) {
  console.error('FAIL: ' + message);
  process.exit(1);
}
const timer = setTimeout(() => fail(`no result within ${kLimitMs} ms`), kLimitMs);

// The offsets the client's PATCH requests start from, in order.
const patchOffsets = [];
let forwarded = 0;  // bytes from the client to the server over every connection
let cut = false;

const proxy = net.createServer((client) => {
  const server = net.connect(Number(serverPort), '127.0.0.1');
  // The tail of what came before, so that a request's header split between two
  // pieces is still read whole.
  let carry = '';
  client.on('data', (data) => {
    const text = carry + data.toString('latin1');
    const heads = /PATCH [^\r\n]* HTTP\/1\.1\r\n((?:[^\r\n]+\r\n)*)\r\n/g;
    let match;
    while ((match = heads.exec(text)) !== null) {
      if (match.index + match[0].length <= carry.length) continue;  // seen with the last piece
      const offset = /^upload-offset:\s*(\d+)\s*$/im.exec(match[1]);
      if (offset) patchOffsets.push(Number(offset[1]));
    }
    carry = text.slice(-8192);
    if (!cut && forwarded + data.length > cutAt) {
      // Cut once: the server gets the bytes up to cutAt and then the end of the
      // connection, the client a broken connection.
      cut = true;
      server.end(data.subarray(0, cutAt - forwarded));
      forwarded = cutAt;
      client.destroy();
      return;
    }
    forwarded += data.length;
    server.write(data);
  });
  server.on('data', (data) => client.write(data));
  client.on('end', () => server.end());
  server.on('end', () => client.end());
  client.on('error', () => server.destroy());
  server.on('error', () => client.destroy());
  client.on('close', () => server.destroy());
  server.on('close', () => client.destroy());
});

proxy.listen(0, '127.0.0.1', () => {
  const file = fs.createReadStream(source);
  const upload = new tus.Upload(file, {
    endpoint: `http://127.0.0.1:${proxy.address().port}${folderUrl}`,
    metadata: { filename: name, filetype: 'application/octet-stream' },
    retryDelays: [0, 200, 500, 1000, 2000],
    onError: (error) => fail('the upload failed: ' + error),
    onSuccess: () => {
      clearTimeout(timer);
      proxy.close();
      check(upload.url);
    },
  });
  upload.start();
});

function sha256(file) {
  return crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');
}

function check(url) {
  if (!cut) fail('the proxy never cut the connection');
  if (!/\?upload=[0-9a-f]{32}$/.test(url)) fail('unexpected upload address ' + url);
  if (patchOffsets.length < 2) fail('no resumed PATCH: offsets ' + JSON.stringify(patchOffsets));
  const resumedFrom = patchOffsets[patchOffsets.length - 1];
  // The server keeps what it wrote before the cut: the client goes on from there.
  if (patchOffsets[0] !== 0 || resumedFrom <= 0 || resumedFrom > cutAt) {
    fail(`the resume did not start from the server's offset: ${JSON.stringify(patchOffsets)}, cut at ${cutAt}`);
  }
  const entries = fs.readdirSync(folderOnDisk);
  if (entries.length !== 1 || entries[0] !== name) fail('the folder holds ' + JSON.stringify(entries));
  if (sha256(path.join(folderOnDisk, name)) !== sha256(source)) fail('the saved file differs from the source');
  console.log(`uploaded, cut at ${cutAt}, resumed from ${resumedFrom}: PATCH offsets ${JSON.stringify(patchOffsets)}`);
  process.exit(0);
}
