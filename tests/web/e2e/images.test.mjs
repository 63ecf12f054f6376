// Encrypted DM images through the attachments' upload: the sender encrypts the file, uploads
// it as an opaque file and sends the reference inside an envelope; a receiver fetches,
// decrypts and draws it from a local blob. The stored bytes are read back and opened in Node.
import http from 'node:http';
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, waitInPage } from '../harness/env.mjs';
import { notices, waitNotice } from '../harness/notices.mjs';
import {
  conversationKey, envelope, nodeKeys, openBytes, openEnvelope, provideDmStandIns, sealBytes, signedIn, storeReady,
  useEnv,
} from './support.mjs';

const t = useEnv();

// A 1 x 1 lossless WebP.
const WEBP = Buffer.from('UklGRhoAAABXRUJQVlA4TA0AAAAvAAAAEAcQERGIiP4HAA==', 'base64');
let n = 0;

async function conversation() {
  n += 1;
  const me = t.env.control.createUser({ username: `img${n}`, password: 'image pw 12' });
  const partner = t.env.control.createUser({ username: `imgpartner${n}` });
  t.env.control.setDifferentCountryLogin(me.user.id, true);
  const keys = await nodeKeys();
  t.env.control.setPublicKey(partner.user.id, keys.publicJwk);
  const code = `dm-img-${n}`;
  const dmTarget = { id: partner.user.id, username: partner.user.username };
  t.env.control.addChannel({ code, is_dm: true, members: [me.user.id, partner.user.id], dm_target: dmTarget });
  const { page } = await signedIn(t.env, { username: me.user.username, password: 'image pw 12' });
  await storeReady(page);
  await until(() => t.env.control.publicKeyOf(me.user.id));
  await waitInPage(page, (c) => !!window.bramlyneCore.findChannel(c), code);
  await provideDmStandIns(page, [code], { [code]: dmTarget });
  const key = await conversationKey(keys.priv, t.env.control.publicKeyOf(me.user.id));
  return { me, partner, keys, key, code, page };
}

// The bytes the server stores at an upload path.
async function storedBytes(url) {
  const res = await fetch(`${t.env.chatOrigin}${url}`);
  return new Uint8Array(await res.arrayBuffer());
}

// Uploads bytes as the partner's client would; resolves to the stored path.
async function uploadAs(who, bytes) {
  const form = new FormData();
  form.append('file', new Blob([bytes], { type: 'application/octet-stream' }), 'e2e-image.enc');
  const res = await fetch(`${t.env.chatOrigin}/api/upload-file`, { method: 'POST', body: form, headers: { Authorization: `Bearer ${who.token}` } });
  return (await res.json()).url;
}

const sendFile = (page, code, { bytes, name, type }) => page.evaluate(async ([c, b64, nm, tp]) => {
  const bin = atob(b64);
  const file = new File([Uint8Array.from(bin, (ch) => ch.charCodeAt(0))], nm, tp === null ? {} : { type: tp });
  return window.bramlyneCore.seams.callAsync('uploadAndSend', file, c);
}, [code, Buffer.from(bytes).toString('base64'), name, type]);

// Draws a reference into a new body of the DM list; resolves to what the body shows.
const drawReference = (page, code, text) => page.evaluate(async ([c, t]) => {
  const body = document.createElement('div');
  document.getElementById(`dm-float-messages-${c}`).appendChild(body);
  const shown = await window.bramlyneCore.seams.callAsync('showEncryptedImage', body, t, c);
  const img = body.querySelector('img.chat-image');
  return {
    shown,
    image: img ? img.src.startsWith('blob:') : false,
    failed: !!body.querySelector('.e2e-img-failed'),
    loading: !!body.querySelector('.e2e-img-loading'),
  };
}, [code, text]);

describe('sending an image', () => {
  test('a WebP uploads as e2e-image.enc whose bytes open in Node; the envelope holds the reference; both sides see it', async () => {
    const c = await conversation();
    const ref = await sendFile(c.page, c.code, { bytes: WEBP, name: 'cat.webp', type: 'image/webp' });
    const [upload] = t.env.control.uploads();
    assert.deepEqual([upload.originalName, upload.type], ['e2e-image.enc', 'application/octet-stream']);
    assert.equal(ref, `e2e-img:image/webp:${upload.url}`);
    const sealed = await storedBytes(upload.url);
    assert.equal(sealed.length, 12 + WEBP.length + 16, 'IV, ciphertext and tag');
    assert.deepEqual(Buffer.from(await openBytes(sealed, c.key)), WEBP);

    await until(() => t.env.control.messagesOf(c.code).length === 1);
    assert.equal(await openEnvelope(t.env.control.messagesOf(c.code)[0].content, c.key), ref);
    const sentPayload = t.env.control.log.entries.find((e) => e.kind === 'event' && e.userId === c.me.user.id && e.event === 'send-message').payload;
    assert.equal(sentPayload.encrypted, true);

    // The sender's window draws what it sent.
    assert.deepEqual(await drawReference(c.page, c.code, ref), { shown: true, image: true, failed: false, loading: false });

    // The partner's image, made in Node, arrives and is drawn.
    const url = await uploadAs(c.partner, await sealBytes(WEBP, c.key));
    t.env.control.postMessage(c.code, c.partner.user.id, await envelope(`e2e-img:image/webp:${url}`, c.key));
    await waitInPage(c.page, (code) => !!document.querySelector(`#dm-float-messages-${code} .dm-float-msg-text img.chat-image`), c.code);
    assert.equal(await c.page.evaluate((code) => document.querySelector(`#dm-float-messages-${code} img.chat-image`).naturalWidth, c.code), 1, 'the decrypted picture paints');
  });

  test('a file that is not an image, or has no type, is refused before any upload', async () => {
    const c = await conversation();
    const before = t.env.control.uploads().length;
    for (const type of ['audio/mpeg', null]) {
      assert.equal(await sendFile(c.page, c.code, { bytes: Buffer.from('ID3 data'), name: 'song.mp3', type }), null);
    }
    const refused = (await notices(c.page)).filter((x) => x.message === 'Encrypted file attachments aren\'t supported yet in DMs — only images can be sent here.');
    assert.equal(refused.length, 2);
    assert.equal(t.env.control.uploads().length, before);
  });

  test('an upload failure files the server\'s error', async () => {
    const c = await conversation();
    t.env.control.scriptReply('/api/upload-file', { status: 500, body: { error: 'File too big for the server' } });
    assert.equal(await sendFile(c.page, c.code, { bytes: WEBP, name: 'cat.webp', type: 'image/webp' }), null);
    await waitNotice(c.page, 'File too big for the server');
    assert.equal(t.env.control.messagesOf(c.code).length, 0);
  });
});

describe('showing an image', () => {
  test('types that are not drawn, addresses of other kinds, damaged data: the failed mark', async () => {
    const c = await conversation();
    const good = await uploadAs(c.partner, await sealBytes(WEBP, c.key));
    const stranger = await conversationKey((await nodeKeys()).priv, t.env.control.publicKeyOf(c.me.user.id));
    const wrong = await uploadAs(c.partner, await sealBytes(WEBP, stranger));
    const short = await uploadAs(c.partner, Buffer.from('tiny'));
    const cases = [
      ['an SVG type', `e2e-img:image/svg+xml:${good}`, false],
      ['an HTML type', `e2e-img:text/html:${good}`, false],
      ['a script address', `e2e-img:image/png:javascript:alert(1)`, false],
      ['a data address', `e2e-img:image/png:data:image/png;base64,AAAA`, false],
      ['no type', `e2e-img:${good}`, false],
      ['another key', `e2e-img:image/webp:${wrong}`, false],
      ['too short', `e2e-img:image/webp:${short}`, false],
      ['missing on the server', `e2e-img:image/webp:/uploads/none.enc`, false],
      ['a WebP', `e2e-img:image/webp:${good}`, true],
      ['a PNG type', `e2e-img:image/png:${good}`, true],
    ];
    for (const [what, text, ok] of cases) {
      const got = await drawReference(c.page, c.code, text);
      assert.deepEqual(got, ok ? { shown: true, image: true, failed: false, loading: false } : { shown: false, image: false, failed: true, loading: false }, what);
    }
  });
});

// A loopback server for answers no upload route gives: `answer(res)` writes each one; `sent`
// counts the body bytes written, `closed` the answers whose connection went.
async function answerServer(answer) {
  const srv = { sent: 0, closed: 0 };
  const server = http.createServer((req, res) => {
    res.setHeader('Access-Control-Allow-Origin', '*');
    res.on('close', () => (srv.closed += 1));
    answer(req, res, (chunk) => (srv.sent += chunk.length));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  srv.origin = `http://127.0.0.1:${server.address().port}`;
  srv.close = () => {
    server.closeAllConnections();
    return new Promise((r) => server.close(r));
  };
  return srv;
}

// Bytes without end, as fast as the client takes them, and without a length.
function endless(res, count) {
  const piece = Buffer.alloc(64 * 1024, 0x61);
  res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
  const next = () => {
    if (res.destroyed) return;
    count(piece);
    if (res.write(piece)) setImmediate(next);
    else res.once('drain', next);
  };
  next();
}

describe('an answer longer than an upload', () => {
  test('an announced length past the limit is refused unread; an endless body is read up to it and dropped', async () => {
    const c = await conversation();
    t.env.control.setServerSetting('max_upload_mb', '0.25');
    await waitInPage(c.page, () => window.bramlyneCore.serverSettings.max_upload_mb === '0.25');
    const limit = 0.25 * 1048576 + 12 + 16;
    const sealed = await sealBytes(WEBP, c.key);
    const srv = await answerServer((req, res, count) => {
      if (req.url === '/endless') return endless(res, count);
      const body = req.url === '/announced' ? Buffer.alloc(limit + 1) : Buffer.from(sealed);
      count(body);
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': String(body.length) });
      res.end(body);
    });
    try {
      const cases = [['within the limit', '/sealed', true], ['announced past it', '/announced', false], ['without end', '/endless', false]];
      for (const [what, path, ok] of cases) {
        const got = await drawReference(c.page, c.code, `e2e-img:image/webp:${srv.origin}${path}`);
        assert.deepEqual(got, ok ? { shown: true, image: true, failed: false, loading: false } : { shown: false, image: false, failed: true, loading: false }, what);
      }
      // The endless answer was dropped by the page, not read on: what went out is the limit and
      // what the socket buffers held.
      await until(() => srv.closed >= 3, { what: 'every answer closed' });
      assert.ok(srv.sent < 3 * limit + 16 * 1048576, `${srv.sent} bytes went out`);
    } finally {
      await srv.close();
      t.env.control.setServerSetting('max_upload_mb', '25');
    }
  });
});
