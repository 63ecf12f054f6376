// Encrypted DM text through the real main window, message routing and the dev server: what a
// flagged user sends, what any user reads, damaged and foreign texts, partners' keys and the
// password prompt of a window without a store. The partner is played in Node with its own keys.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, waitInPage } from '../harness/env.mjs';
import { recordNotices, waitNotice } from '../harness/notices.mjs';
import {
  answerDialog, b64, conversationKey, dmBodies, dmRecords, envelope, nodeKeys, openEnvelope, provideDmStandIns,
  sealParts, signedIn, storeReady, unb64,
  useEnv,
} from './support.mjs';

const t = useEnv();

let n = 0;

// A signed-in user (flagged or not) with a ready store, and a partner whose keys live in Node;
// their DM drawn by stand-ins of the DM windows.
async function conversation({ flagged = true, partnerKeys = true } = {}) {
  n += 1;
  const me = t.env.control.createUser({ username: `me${n}`, password: 'my pw 1234' });
  const partner = t.env.control.createUser({ username: `partner${n}` });
  if (flagged) t.env.control.setDifferentCountryLogin(me.user.id, true);
  const keys = partnerKeys ? await nodeKeys() : null;
  if (keys) t.env.control.setPublicKey(partner.user.id, keys.publicJwk);
  const code = `dm-e2e-${n}`;
  const dmTarget = { id: partner.user.id, username: partner.user.username };
  t.env.control.addChannel({ code, is_dm: true, members: [me.user.id, partner.user.id], dm_target: dmTarget });
  const session = await signedIn(t.env, { username: me.user.username, password: 'my pw 1234' });
  await storeReady(session.page);
  await until(() => t.env.control.publicKeyOf(me.user.id));
  await waitInPage(session.page, (c) => !!window.bramlyneCore.findChannel(c), code);
  await provideDmStandIns(session.page, [code], { [code]: dmTarget });
  const key = keys ? await conversationKey(keys.priv, t.env.control.publicKeyOf(me.user.id)) : null;
  return { me, partner, keys, key, code, dmTarget, ...session };
}

const send = (page, code, text) => page.evaluate(([c, t]) => window.bramlyneCore.seams.callAsync('sendComposerText', c, t), [code, text]);
const sentPayloads = (userId) => t.env.control.log.entries.filter((e) => e.kind === 'event' && e.userId === userId && e.event === 'send-message').map((e) => e.payload);
const received = (page, count) => waitInPage(page, (k) => window.__dm.filter((r) => r[0] === 'receive').length >= k, count);

describe('sending', () => {
  test('a flagged user\'s DM is stored as an envelope the partner opens; no encrypted flag on text', async () => {
    const c = await conversation();
    assert.equal(await send(c.page, c.code, '[b]hello[/b] there'), '[b]hello[/b] there');
    await until(() => t.env.control.messagesOf(c.code).length === 1);
    const stored = t.env.control.messagesOf(c.code)[0].content;
    assert.deepEqual(Object.keys(JSON.parse(stored)), ['v', 'iv', 'ct']);
    const parsed = JSON.parse(stored);
    assert.equal(parsed.v, 2);
    assert.equal(unb64(parsed.iv).length, 12);
    // The partner's side: its private key and the sender's published key.
    assert.equal(await openEnvelope(stored, c.key), '[b]hello[/b] there');
    assert.deepEqual(Object.keys(sentPayloads(c.me.user.id)[0]).sort(), ['code', 'content']);
    await send(c.page, c.code, 'again');
    await until(() => t.env.control.messagesOf(c.code).length === 2);
    const second = JSON.parse(t.env.control.messagesOf(c.code)[1].content);
    assert.notEqual(second.iv, parsed.iv, 'a fresh IV each time');
  });

  test('an unflagged user\'s DM goes in clear; an envelope arriving there is still read', async () => {
    const c = await conversation({ flagged: false });
    await send(c.page, c.code, 'plain words');
    await until(() => t.env.control.messagesOf(c.code).length === 1);
    assert.equal(t.env.control.messagesOf(c.code)[0].content, 'plain words');
    t.env.control.postMessage(c.code, c.partner.user.id, await envelope('sealed reply', c.key));
    await received(c.page, 1);
    assert.deepEqual((await dmBodies(c.page, c.code)).map((b) => b.text), ['sealed reply']);
  });

  test('a flagged send fails with a reason when the partner has no key, and nothing goes out', async () => {
    const c = await conversation({ partnerKeys: false });
    assert.equal(await send(c.page, c.code, 'not sent'), null);
    await waitNotice(c.page, 'Encryption failed — message not sent: Could not fetch encryption key for this DM.');
    assert.equal(sentPayloads(c.me.user.id).length, 0);
  });
});

describe('receiving', () => {
  test('envelopes of version 2 and 1 render decrypted, tags included', async () => {
    const c = await conversation();
    t.env.control.postMessage(c.code, c.partner.user.id, await envelope('[i]two[/i]', c.key, 2));
    t.env.control.postMessage(c.code, c.partner.user.id, await envelope('one [b]bold[/b]', c.key, 1));
    await received(c.page, 2);
    const bodies = await dmBodies(c.page, c.code);
    assert.deepEqual(bodies.map((b) => b.text), ['two', 'one bold']);
    assert.match(bodies[0].html, /<em>two<\/em>/);
    assert.match(bodies[1].html, /<strong>bold<\/strong>/);
    assert.ok((await dmRecords(c.page, 'receive')).every((r) => r[2]._e2e === true));
  });

  test('damaged, foreign and other texts: the failure mark or the raw text, never partial plaintext', async () => {
    const c = await conversation();
    const secret = 'the secret words';
    const flip = (bytes, i) => {
      const copy = new Uint8Array(bytes);
      copy[i < 0 ? copy.length + i : i] ^= 0x01;
      return copy;
    };
    const parts = await sealParts(secret, c.key);
    const stranger = await nodeKeys();
    const strangerKey = await conversationKey(stranger.priv, t.env.control.publicKeyOf(c.me.user.id));
    const env2 = (v, iv, ct) => JSON.stringify({ v, iv, ct });
    const cases = [
      ['a flipped IV byte', env2(2, b64(flip(parts.iv, 0)), b64(parts.ct)), 'fail'],
      ['a flipped ciphertext byte', env2(2, b64(parts.iv), b64(flip(parts.ct, 0))), 'fail'],
      ['a flipped tag byte', env2(2, b64(parts.iv), b64(flip(parts.ct, -1))), 'fail'],
      ['another key', await envelope(secret, strangerKey), 'fail'],
      ['broken Base64', env2(2, '!!not base64!!', b64(parts.ct)), 'fail'],
      ['several megabytes', env2(2, b64(parts.iv), 'A'.repeat(3 * 1024 * 1024)), 'fail'],
      ['not JSON', `{"v":2,"iv":"${b64(parts.iv)}","ct":"${b64(parts.ct)}"`, 'raw'],
      ['an unknown version', env2(3, b64(parts.iv), b64(parts.ct)), 'raw'],
      ['under 20 characters', '{"v":2,"iv":"a"}', 'raw'],
      ['an empty ct', env2(2, b64(parts.iv), ''), 'raw'],
    ];
    for (const [, content] of cases) t.env.control.postMessage(c.code, c.partner.user.id, content);
    await received(c.page, cases.length);
    const bodies = await dmBodies(c.page, c.code);
    cases.forEach(([what, content, want], i) => {
      const b = bodies[i];
      assert.ok(!b.text.includes(secret), `${what}: no plaintext`);
      if (want === 'fail') assert.ok(b.failed, `${what}: the failure mark`);
      else assert.deepEqual([b.failed, b.text], [false, content], `${what}: drawn as its text`);
    });
  });

  test('a partner without a known key: waiting for the key', async () => {
    const c = await conversation({ partnerKeys: false });
    const keys = await nodeKeys();
    const key = await conversationKey(keys.priv, t.env.control.publicKeyOf(c.me.user.id));
    t.env.control.holdE2eAnswer('public-key-result', { mode: 'withhold', times: 1 });
    t.env.control.postMessage(c.code, c.partner.user.id, await envelope('later', key));
    await received(c.page, 1);
    assert.deepEqual((await dmBodies(c.page, c.code)).map((b) => b.text), ['[Encrypted — waiting for key…]']);
    t.env.control.holdE2eAnswer('public-key-result', null);
  });
});

describe('edits', () => {
  test('an edited envelope is read in place; without the partner\'s key it fails at once', async () => {
    const c = await conversation();
    t.env.control.postMessage(c.code, c.partner.user.id, await envelope('before', c.key));
    await received(c.page, 1);
    const id = t.env.control.messagesOf(c.code)[0].id;
    const edit = async (text) => t.env.control.emitToUser(c.me.user.id, 'message-edited', { channelCode: c.code, messageId: id, content: await envelope(text, c.key) });
    await edit('after');
    await waitInPage(c.page, (code) => /after/.test(document.querySelector(`#dm-float-messages-${code} .dm-float-msg-text`).textContent), c.code);
    assert.match((await dmBodies(c.page, c.code))[0].text, /^after \(edited\)$/);
    // The partner's key is gone from the server: the next edit cannot be read.
    t.env.control.setPublicKey(c.partner.user.id, null);
    await edit('hidden words');
    await waitInPage(c.page, (code) => !!document.querySelector(`#dm-float-messages-${code} .dm-float-msg-text .e2e-decrypt-fail`), c.code);
    assert.ok(!(await dmBodies(c.page, c.code))[0].text.includes('hidden words'));
  });
});

describe('partner keys', () => {
  test('an unsolicited key answer changes nothing; a partner\'s new key reads new messages and marks the old', async () => {
    const c = await conversation();
    t.env.control.postMessage(c.code, c.partner.user.id, await envelope('under the first key', c.key));
    await received(c.page, 1);
    const forged = await nodeKeys();
    t.env.control.pushPublicKeyResult(c.me.user.id, c.partner.user.id, forged.publicJwk);
    t.env.control.pushPublicKeyResult(c.me.user.id, undefined, forged.publicJwk);
    t.env.control.pushPublicKeyResult(c.me.user.id, c.partner.user.id, { kty: 'EC' });
    // The encryption still uses the partner's real key.
    await send(c.page, c.code, 'to the real partner');
    await until(() => t.env.control.messagesOf(c.code).length === 2);
    assert.equal(await openEnvelope(t.env.control.messagesOf(c.code)[1].content, c.key), 'to the real partner');

    // A malformed key in answer to this window's own request is ignored too.
    t.env.control.setPublicKey(c.partner.user.id, { kty: 'EC', crv: 'P-256', x: 'broken' });
    t.env.control.postMessage(c.code, c.partner.user.id, await envelope('still readable', c.key));
    await received(c.page, 2);
    assert.equal((await dmBodies(c.page, c.code))[1].text, 'still readable');

    const renewed = await nodeKeys();
    t.env.control.setPublicKey(c.partner.user.id, renewed.publicJwk);
    const newKey = await conversationKey(renewed.priv, t.env.control.publicKeyOf(c.me.user.id));
    t.env.control.postMessage(c.code, c.partner.user.id, await envelope('under the new key', newKey));
    await received(c.page, 3);
    await c.page.evaluate((code) => {
      window.__dmStates[code].pendingAutoShow = { code };
      window.bramlyneCore.getSocket().emit('get-messages', { code });
    }, c.code);
    await waitInPage(c.page, () => window.__dm.some((r) => r[0] === 'history'));
    const history = (await dmRecords(c.page, 'history'))[0][2];
    assert.deepEqual(history.map((m) => m.content), [
      '[Encrypted — unable to decrypt]', '[Encrypted — unable to decrypt]', '[Encrypted — unable to decrypt]', 'under the new key',
    ]);
    const bodies = await dmBodies(c.page, c.code);
    assert.deepEqual(bodies.map((b) => b.failed), [true, true, true, false]);
  });
});

describe('a window without a key store', () => {
  // A window that kept the session but has no pair and no secret: a profile the account never
  // used, with a backup on the server.
  async function storeless() {
    n += 1;
    const me = t.env.control.createUser({ username: `nokey${n}`, password: 'enable pw 1' });
    const partner = t.env.control.createUser({ username: `other${n}` });
    const keys = await nodeKeys();
    t.env.control.setPublicKey(partner.user.id, keys.publicJwk);
    const code = `dm-nokey-${n}`;
    const dmTarget = { id: partner.user.id, username: partner.user.username };
    t.env.control.addChannel({ code, is_dm: true, members: [me.user.id, partner.user.id], dm_target: dmTarget });
    // The account's first device made its pair and backup.
    const first = await signedIn(t.env, { username: me.user.username, password: 'enable pw 1' });
    await storeReady(first.page);
    await until(() => t.env.control.publicKeyOf(me.user.id));
    const key = await conversationKey(keys.priv, t.env.control.publicKeyOf(me.user.id));
    const host = await t.env.newHost();
    await recordNotices(host.context);
    const token = t.env.control.tokenFor(me.user.id);
    const win = await host.open('main', { session: { morva_token: token, morva_user: JSON.stringify(me.user) } });
    await waitInPage(win.page, (c) => !!window.bramlyneCore.findChannel(c), code);
    await provideDmStandIns(win.page, [code], { [code]: dmTarget });
    return { me, partner, keys, key, code, page: win.page };
  }

  test('the first DM message asks once; a wrong password says so, the right one enables and reloads the history', async () => {
    const c = await storeless();
    t.env.control.postMessage(c.code, c.partner.user.id, await envelope('first', c.key));
    const shown = await answerDialog(c.page, 'not my password');
    assert.deepEqual(shown, {
      title: 'Enable Secure Messaging', text: 'Enter your password to unlock encrypted messages and enable secure messaging on this device.',
      placeholder: 'Password', type: 'password', ok: 'Enable',
    });
    await waitNotice(c.page, 'Incorrect password — could not enable encryption');
    assert.equal(await c.page.evaluate(() => document.getElementById('native-dialog-input').value), '', 'the typed password is gone');
    // Shown only after the prompt was answered, as the failure mark.
    await received(c.page, 1);
    assert.deepEqual((await dmBodies(c.page, c.code)).map((b) => b.failed), [true]);
    t.env.control.postMessage(c.code, c.partner.user.id, await envelope('second', c.key));
    await received(c.page, 2);
    assert.equal(await c.page.evaluate(() => getComputedStyle(document.getElementById('native-dialog')).display), 'none', 'asked once per page');

    // A click on a failure mark asks again; the right password enables and redraws.
    await c.page.click(`#dm-float-messages-${c.code} .e2e-decrypt-fail`);
    await answerDialog(c.page, 'enable pw 1');
    await waitNotice(c.page, 'Secure messaging enabled on this device');
    await waitInPage(c.page, () => window.__dm.some((r) => r[0] === 'history'));
    assert.deepEqual((await dmBodies(c.page, c.code)).map((b) => b.text), ['first', 'second']);
  });

  test('a click on a failure mark with a store re-syncs from the backup and redraws', async () => {
    const c = await conversation();
    const stranger = await nodeKeys();
    t.env.control.postMessage(c.code, c.partner.user.id, await envelope('foreign', await conversationKey(stranger.priv, t.env.control.publicKeyOf(c.me.user.id))));
    await received(c.page, 1);
    await c.page.click(`#dm-float-messages-${c.code} .e2e-decrypt-fail`);
    await waitNotice(c.page, 'Encryption keys synced from another device');
    await waitInPage(c.page, () => window.__dm.some((r) => r[0] === 'history'));
  });
});
