// uploadAndSend against the dev server: the limit (checked before any request, and again by the
// server), the three answers (an image path, a file reference with its size text, a failure),
// the bytes stored as sent, and the encrypted path refused while encryption is not ready.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { recordNoticesNow } from '../harness/notices.mjs';
import { sent, useLobbyEnv } from '../social/support.mjs';
import { installFileMaker, waitInPage } from './support.mjs';

const t = useLobbyEnv();
let n = 0;

async function signedIn(fields = {}) {
  n += 1;
  const room = `up-room-${n}`;
  t.env.control.addChannel({ code: room });
  const lobby = await t.lobbyFor(fields);
  await recordNoticesNow(lobby.page);
  await installFileMaker(lobby.page);
  return { ...lobby, room };
}

// Runs uploadAndSend in the page on a file made there ([name, type, size]); the result, the
// notices since, and the file's SHA-256.
const upload = (page, code, [name, type, size]) => page.evaluate(async ({ code, name, type, size }) => {
  window.__notices.length = 0;
  const file = await window.__file(name, type, size);
  const digest = [...new Uint8Array(await crypto.subtle.digest('SHA-256', await file.arrayBuffer()))]
    .map((b) => b.toString(16).padStart(2, '0')).join('');
  const result = await window.bramlyneCore.seams.callAsync('uploadAndSend', file, code);
  return { result, notices: window.__notices.slice(), digest };
}, { code, name, type, size });

const uploadRequests = (since) => t.env.control.log.since(since).filter((e) => e.kind === 'request' && e.path === '/api/upload-file');

function setLimit(value) {
  t.env.control.setServerSetting('max_upload_mb', value);
}

describe('the limit', () => {
  test('max_upload_mb "2": 2,097,152 bytes go, one more is refused before any request', async () => {
    const { page, room } = await signedIn();
    setLimit('2');
    await waitInPage(page, () => window.bramlyneCore.serverSettings.max_upload_mb === '2');
    const since = t.env.control.log.lastSeq();
    const over = await upload(page, room, ['big.bin', 'application/octet-stream', 2097153]);
    assert.deepEqual([over.result, over.notices], [null, [{ kind: 'error', message: 'File too large (max 2MB)' }]]);
    assert.equal(uploadRequests(since).length, 0, 'no request for a refused file');
    const exact = await upload(page, room, ['big.bin', 'application/octet-stream', 2097152]);
    assert.equal(exact.result, `[file:big.bin](${t.env.control.uploads().at(-1).url}|2.0 MB)`);
    assert.equal(t.env.control.uploads().at(-1).size, 2097152);
    assert.equal(t.env.control.uploads().at(-1).sha256, exact.digest, 'stored as sent');

    setLimit('many');
    await waitInPage(page, () => window.bramlyneCore.serverSettings.max_upload_mb === 'many');
    const unreadable = await upload(page, room, ['huge.bin', 'application/octet-stream', 25 * 1048576 + 1]);
    assert.deepEqual(unreadable.notices, [{ kind: 'error', message: 'File too large (max 25MB)' }]);
    setLimit('25');
  });

  test('the server refuses an oversize upload sent past the client, and stores nothing', async () => {
    const { page, who } = await signedIn();
    setLimit('2');
    const before = t.env.control.uploads().length;
    const answer = await page.evaluate(async ({ origin, token }) => {
      const form = new FormData();
      form.append('file', new File([new Uint8Array(2097153)], 'sneak.bin'));
      const res = await fetch(`${origin}/api/upload-file`, { method: 'POST', body: form, headers: { Authorization: `Bearer ${token}` } });
      return { status: res.status, body: await res.json() };
    }, { origin: t.env.chatOrigin, token: who.token });
    assert.deepEqual(answer, { status: 413, body: { error: 'File too large (max 2MB)' } });
    assert.equal(t.env.control.uploads().length, before);
    setLimit('25');
  });
});

describe('the text forms', () => {
  test('an image is sent as its upload path, any other file as a file reference; the text is returned', async () => {
    const { page, room, id } = await signedIn();
    const since = t.env.control.log.lastSeq();
    const zip = await upload(page, room, ['notes.zip', 'application/zip', 3000]);
    const stored = t.env.control.uploads().at(-1);
    assert.deepEqual([stored.originalName, stored.size, stored.sha256], ['notes.zip', 3000, zip.digest]);
    assert.equal(zip.result, `[file:notes.zip](${stored.url}|2.9 KB)`);
    const png = await upload(page, room, ['cat.png', 'image/png', 0]);
    assert.equal(png.result, t.env.control.uploads().at(-1).url);
    assert.match(png.result, /^\/uploads\//);
    const tiny = await upload(page, room, ['a.txt', 'text/plain', 1023]);
    assert.match(tiny.result, /\|1023 B\)$/);
    await t.env.control.log.waitFor((e) => e.kind === 'event' && e.userId === id && e.event === 'send-message' && e.seq > since
      && e.payload.content === tiny.result);
    const messages = sent(t.env, id, 'send-message', since).map((e) => e.payload);
    assert.deepEqual(messages, [zip, png, tiny].map((u) => ({ code: room, content: u.result })));
    for (const u of [zip, png, tiny]) assert.deepEqual(u.notices, []);
  });

  test('failures file the server\'s error, "Upload failed" or "Upload failed." and send nothing', async () => {
    const { page, room, id } = await signedIn();
    const cases = [
      [() => t.env.control.scriptReply('/api/upload-file', { status: 400, body: { error: 'Quota reached' } }), 'Quota reached'],
      [() => t.env.control.scriptReply('/api/upload-file', { status: 200, body: { error: 'Virus found' } }), 'Virus found'],
      [() => t.env.control.failRoute({ path: '/api/upload-file', mode: 'html', status: 502, times: 1 }), 'Upload failed'],
      [() => t.env.control.scriptReply('/api/upload-file', { status: 500, body: [] }), 'Upload failed'],
      [() => t.env.control.failRoute({ path: '/api/upload-file', mode: 'html', times: 1 }), 'Upload failed.'],
      [() => t.env.control.scriptReply('/api/upload-file', { status: 200, body: { isImage: true } }), 'Upload failed.'],
      [() => t.env.control.scriptReply('/api/upload-file', { status: 200, body: { url: 7 } }), 'Upload failed.'],
      // A request on a reused connection that closes unanswered is sent again by the browser, once
      // per idle connection it holds: every attempt is dropped, however many it makes.
      [() => t.env.control.scriptReply('/api/upload-file', { drop: true, times: 1000 }), 'Upload failed.'],
    ];
    const since = t.env.control.log.lastSeq();
    for (const c of cases) {
      const [arrange, text] = c;
      arrange();
      const r = await upload(page, room, ['x.png', 'image/png', 0]);
      assert.deepEqual([r.result, r.notices], [null, [{ kind: 'error', message: text }]], `${cases.indexOf(c)}: ${text}`);
      t.env.control.clearFaults();
      t.env.control.clearScriptedReplies();
    }
    const check = await upload(page, room, ['ok.png', 'image/png', 0]);
    await t.env.control.log.waitFor((e) => e.kind === 'event' && e.userId === id && e.event === 'send-message' && e.payload.content === check.result);
    assert.equal(sent(t.env, id, 'send-message', since).length, 1, 'only the last one was sent');
  });
});

describe('a DM that requires encryption', () => {
  test('while encryption is not ready the file is refused and nothing is uploaded', async () => {
    n += 1;
    const me = t.env.control.createUser({ extra: { differentCountryLogin: true } });
    const partner = t.env.control.createUser();
    const dm = `up-dm-${n}`;
    t.env.control.addChannel({ code: dm, is_dm: true, members: [me.user.id, partner.user.id] });
    const lobby = await t.open(me);
    await waitInPage(lobby.page, (c) => window.bramlyneCore.findChannel(c) !== null, dm);
    await recordNoticesNow(lobby.page);
    await installFileMaker(lobby.page);
    const since = t.env.control.log.lastSeq();
    const r = await upload(lobby.page, dm, ['cat.png', 'image/png', 0]);
    assert.deepEqual([r.result, r.notices], [null, [{ kind: 'error', message: 'Encryption isn\'t ready yet \u2014 file not sent.' }]]);
    assert.equal(uploadRequests(since).length, 0);
    // A stand-in for the encryption feature takes the file instead.
    const handed = await lobby.page.evaluate(async (code) => {
      const { seams } = window.bramlyneCore;
      seams.provide('sendEncryptedImage', async (c, file) => `e2e-img:${file.type}:/uploads/${c}`, { replace: true });
      return seams.callAsync('uploadAndSend', new File([new Uint8Array(3)], 'a.png', { type: 'image/png' }), code);
    }, dm);
    assert.equal(handed, `e2e-img:image/png:/uploads/${dm}`);
    assert.equal(uploadRequests(since).length, 0);
  });
});
