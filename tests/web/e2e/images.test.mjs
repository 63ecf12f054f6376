// Encrypted DM images: the sender encrypts the file, uploads it as an opaque file and sends the
// reference inside an envelope; a receiver fetches, decrypts and draws it from a local blob.
// The upload endpoint answers through the dev server's scripted replies, and the page's fetch
// keeps what was uploaded and serves the stored files, so the bytes can be checked in Node.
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
  // Uploads are kept in window.__uploads; GETs of /uploads/ are served from window.__files.
  await page.evaluate(() => {
    window.__uploads = [];
    window.__files = {};
    const original = window.fetch.bind(window);
    window.fetch = async (input, init = {}) => {
      const url = String(input);
      if (url.endsWith('/api/upload-file') && init.body instanceof FormData) {
        const file = init.body.get('file');
        const bytes = new Uint8Array(await file.arrayBuffer());
        window.__uploads.push({ name: file.name, type: file.type, bytes: btoa(String.fromCharCode(...bytes)) });
      }
      const path = new URL(url).pathname;
      if (path.startsWith('/uploads/') && Object.hasOwn(window.__files, path)) {
        const bin = atob(window.__files[path]);
        return new Response(Uint8Array.from(bin, (ch) => ch.charCodeAt(0)), { status: 200 });
      }
      return original(input, init);
    };
  });
  const key = await conversationKey(keys.priv, t.env.control.publicKeyOf(me.user.id));
  return { me, partner, keys, key, code, page };
}

const sendFile = (page, code, { bytes, name, type }) => page.evaluate(async ([c, b64, nm, tp]) => {
  const bin = atob(b64);
  const file = new File([Uint8Array.from(bin, (ch) => ch.charCodeAt(0))], nm, tp === null ? {} : { type: tp });
  return window.bramlyneCore.seams.callAsync('sendEncryptedImage', c, file);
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
    t.env.control.scriptReply('/api/upload-file', { body: { url: '/uploads/abc123.enc', isImage: false, originalName: 'e2e-image.enc', fileSize: 60 } });
    const ref = await sendFile(c.page, c.code, { bytes: WEBP, name: 'cat.webp', type: 'image/webp' });
    assert.equal(ref, 'e2e-img:image/webp:/uploads/abc123.enc');
    const [upload] = await c.page.evaluate(() => window.__uploads);
    assert.deepEqual([upload.name, upload.type], ['e2e-image.enc', 'application/octet-stream']);
    const sealed = Buffer.from(upload.bytes, 'base64');
    assert.notDeepEqual(sealed.subarray(12, 12 + WEBP.length), WEBP);
    assert.deepEqual(Buffer.from(await openBytes(new Uint8Array(sealed), c.key)), WEBP);

    await until(() => t.env.control.messagesOf(c.code).length === 1);
    assert.equal(await openEnvelope(t.env.control.messagesOf(c.code)[0].content, c.key), ref);
    const sentPayload = t.env.control.log.entries.find((e) => e.kind === 'event' && e.userId === c.me.user.id && e.event === 'send-message').payload;
    assert.equal(sentPayload.encrypted, true);

    // The sender's window draws what it sent.
    await c.page.evaluate((b64) => { window.__files['/uploads/abc123.enc'] = b64; }, upload.bytes);
    assert.deepEqual(await drawReference(c.page, c.code, ref), { shown: true, image: true, failed: false, loading: false });

    // The partner's image, made in Node, arrives and is drawn.
    const theirs = await sealBytes(WEBP, c.key);
    await c.page.evaluate((b64) => { window.__files['/uploads/theirs.enc'] = b64; }, theirs.toString('base64'));
    t.env.control.postMessage(c.code, c.partner.user.id, await envelope('e2e-img:image/webp:/uploads/theirs.enc', c.key));
    await waitInPage(c.page, (code) => !!document.querySelector(`#dm-float-messages-${code} .dm-float-msg-text img.chat-image`), c.code);
  });

  test('a file that is not an image, or has no type, is refused before any upload', async () => {
    const c = await conversation();
    for (const type of ['audio/mpeg', null]) {
      assert.equal(await sendFile(c.page, c.code, { bytes: Buffer.from('ID3 data'), name: 'song.mp3', type }), null);
    }
    const refused = (await notices(c.page)).filter((x) => x.message === 'Encrypted file attachments aren\'t supported yet in DMs — only images can be sent here.');
    assert.equal(refused.length, 2);
    assert.deepEqual(await c.page.evaluate(() => window.__uploads), []);
  });

  test('an upload failure files the server\'s error', async () => {
    const c = await conversation();
    t.env.control.scriptReply('/api/upload-file', { status: 413, body: { error: 'File too big for the server' } });
    assert.equal(await sendFile(c.page, c.code, { bytes: WEBP, name: 'cat.webp', type: 'image/webp' }), null);
    await waitNotice(c.page, 'File too big for the server');
    assert.equal(t.env.control.messagesOf(c.code).length, 0);
  });
});

describe('showing an image', () => {
  test('types that are not drawn, addresses of other kinds, damaged data: the failed mark', async () => {
    const c = await conversation();
    const good = await sealBytes(WEBP, c.key);
    const wrong = await sealBytes(WEBP, await conversationKey((await nodeKeys()).priv, t.env.control.publicKeyOf(c.me.user.id)));
    await c.page.evaluate(([g, w]) => {
      Object.assign(window.__files, { '/uploads/good.enc': g, '/uploads/wrong.enc': w, '/uploads/short.enc': btoa('tiny') });
    }, [good.toString('base64'), wrong.toString('base64')]);
    const cases = [
      ['an SVG type', 'e2e-img:image/svg+xml:/uploads/good.enc', false],
      ['an HTML type', 'e2e-img:text/html:/uploads/good.enc', false],
      ['a script address', 'e2e-img:image/png:javascript:alert(1)', false],
      ['a data address', 'e2e-img:image/png:data:image/png;base64,AAAA', false],
      ['no type', 'e2e-img:/uploads/good.enc', false],
      ['another key', 'e2e-img:image/webp:/uploads/wrong.enc', false],
      ['too short', 'e2e-img:image/webp:/uploads/short.enc', false],
      ['missing on the server', 'e2e-img:image/webp:/uploads/none.enc', false],
      ['a WebP', 'e2e-img:image/webp:/uploads/good.enc', true],
      ['a PNG type', 'e2e-img:image/png:/uploads/good.enc', true],
    ];
    for (const [what, text, ok] of cases) {
      const got = await drawReference(c.page, c.code, text);
      assert.deepEqual(got, ok ? { shown: true, image: true, failed: false, loading: false } : { shown: false, image: false, failed: true, loading: false }, what);
    }
  });
});
