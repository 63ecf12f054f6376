// DM pop-outs of one instance share the main window's key database: a pop-out opens the pair
// the main window stored without the wrap secret (which stays in the main window), and one
// without a pair asks for the password once per page.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, waitInPage } from '../harness/env.mjs';
import { recordNotices, waitNotice } from '../harness/notices.mjs';
import {
  answerDialog, conversationKey, dmBodies, envelope, keyDatabase, nodeKeys, provideDmStandIns, signedIn, storeReady, useEnv,
} from './support.mjs';

const t = useEnv();
let n = 0;

async function pair(password) {
  n += 1;
  const me = t.env.control.createUser({ username: `pop${n}`, password });
  const partner = t.env.control.createUser({ username: `poppartner${n}` });
  const keys = await nodeKeys();
  t.env.control.setPublicKey(partner.user.id, keys.publicJwk);
  const code = `dmpop${n}`;
  const dmTarget = { id: partner.user.id, username: partner.user.username };
  t.env.control.addChannel({ code, is_dm: true, members: [me.user.id, partner.user.id], dm_target: dmTarget });
  return { me, partner, keys, code, dmTarget };
}

// The DM pop-out the main window opens, with stand-ins of the DM window in it.
async function openPopout(host, main, c) {
  await main.page.evaluate((code) => window.bramlyneCore.openDmWindow(window.bramlyneCore.findChannel(code), true), c.code);
  const dm = await host.waitForWindow(`dm-${c.code}`);
  await dm.loading;
  await waitInPage(dm.page, (code) => !!window.bramlyneCore?.getSocket()?.connected && !!window.bramlyneCore.findChannel(code), c.code);
  await provideDmStandIns(dm.page, [c.code], { [c.code]: c.dmTarget });
  return dm.page;
}

const popoutSocket = (page) => page.evaluate(() => window.bramlyneCore.getSocket().id);
const received = (page, k) => waitInPage(page, (count) => window.__dm.filter((r) => r[0] === 'receive').length >= count, k);

describe('DM pop-outs', () => {
  test('a pop-out opens the pair its main window stored, without the wrap secret, and reads the partner', async () => {
    const c = await pair('pop pw 123');
    const { host, win } = await signedIn(t.env, { username: c.me.user.username, password: 'pop pw 123' });
    await storeReady(win.page);
    await until(() => t.env.control.publicKeyOf(c.me.user.id));
    const published = t.env.control.publicKeyOf(c.me.user.id);
    await waitInPage(win.page, (code) => !!window.bramlyneCore.findChannel(code), c.code);
    const page = await openPopout(host, win, c);
    await storeReady(page);
    assert.equal((await keyDatabase(page, c.me.user.username)).x, published.x);
    assert.equal(await page.evaluate(() => window.bramlyneCore.seams.call('getWrapSecret')), null, 'the secret stays in the main window');
    const socketId = await popoutSocket(page);
    const fromPopout = (event) => t.env.control.log.entries.filter((e) => e.kind === 'event' && e.socketId === socketId && e.event === event);
    assert.equal(fromPopout('get-encrypted-key').length, 0);
    assert.equal(fromPopout('store-encrypted-key').length, 0);
    const key = await conversationKey(c.keys.priv, published);
    t.env.control.postMessage(c.code, c.partner.user.id, await envelope('to the pop-out', key));
    await received(page, 1);
    assert.deepEqual((await dmBodies(page, c.code)).map((b) => b.text), ['to the pop-out']);
    assert.deepEqual(t.env.control.publicKeyOf(c.me.user.id), published);
  });

  test('a pop-out without a pair asks once; a wrong password says so; the right one enables and reloads the history', async () => {
    const c = await pair('pop pw 456');
    // The account's pair and backup exist (another device); this instance has neither.
    const first = await signedIn(t.env, { username: c.me.user.username, password: 'pop pw 456' });
    await storeReady(first.page);
    await until(() => t.env.control.publicKeyOf(c.me.user.id));
    const key = await conversationKey(c.keys.priv, t.env.control.publicKeyOf(c.me.user.id));
    const host = await t.env.newHost();
    await recordNotices(host.context);
    const token = t.env.control.tokenFor(c.me.user.id);
    const main = await host.open('main', { session: { morva_token: token, morva_user: JSON.stringify(c.me.user) } });
    await waitInPage(main.page, (code) => !!window.bramlyneCore.findChannel(code), c.code);
    // The main window would ask too; here it stands for a window that already answered.
    await main.page.evaluate(() => window.bramlyneCore.seams.provide('ensurePartnerKey', async () => {}, { replace: true }));
    const page = await openPopout(host, main, c);

    t.env.control.postMessage(c.code, c.partner.user.id, await envelope('one', key));
    await answerDialog(page, 'not the password');
    await waitNotice(page, 'Incorrect password — could not enable encryption');
    await received(page, 1);
    t.env.control.postMessage(c.code, c.partner.user.id, await envelope('two', key));
    await received(page, 2);
    assert.deepEqual((await dmBodies(page, c.code)).map((b) => b.failed), [true, true]);
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('native-dialog')).display), 'none', 'asked once per page');

    const socketId = await popoutSocket(page);
    await page.click(`#dm-float-messages-${c.code} .e2e-decrypt-fail`);
    await answerDialog(page, 'pop pw 456');
    await waitNotice(page, 'Secure messaging enabled on this device');
    await until(() => t.env.control.log.entries.some((e) => e.kind === 'event' && e.socketId === socketId && e.event === 'get-messages' && e.payload?.code === c.code));
    await waitInPage(page, () => window.__dm.some((r) => r[0] === 'history'));
    // The reloaded history is drawn, then its messages opened: wait for them.
    const texts = async () => (await dmBodies(page, c.code)).map((b) => b.text);
    await until(async () => { const x = await texts(); return x.length === 2 && x.every((b) => !b.startsWith('🔒')); }, { what: 'the reloaded history opened' });
    assert.deepEqual(await texts(), ['one', 'two']);
    assert.equal(await page.evaluate(() => window.bramlyneCore.seams.call('getWrapSecret')), null, 'the derived secret is not kept');
    // The pair it took is stored for the instance's other windows.
    assert.equal((await keyDatabase(main.page, c.me.user.username)).x, t.env.control.publicKeyOf(c.me.user.id).x);
  });

  test('the enable prompt shows in the DM window that shows the conversation, brought to the front; the main window stays quiet', async () => {
    const c = await pair('pop pw 789');
    const first = await signedIn(t.env, { username: c.me.user.username, password: 'pop pw 789' });
    await storeReady(first.page);
    await until(() => t.env.control.publicKeyOf(c.me.user.id));
    const key = await conversationKey(c.keys.priv, t.env.control.publicKeyOf(c.me.user.id));
    const host = await t.env.newHost();
    const token = t.env.control.tokenFor(c.me.user.id);
    const main = await host.open('main', { session: { morva_token: token, morva_user: JSON.stringify(c.me.user) } });
    await waitInPage(main.page, (code) => !!window.bramlyneCore.findChannel(code), c.code);
    const page = await openPopout(host, main, c);
    // Calls the DM window makes on itself.
    const focusCalls = () => host.calls((e) => e.cmd === 'plugin:window|set_focus' && e.label === `dm-${c.code}`).length;
    t.env.control.postMessage(c.code, c.partner.user.id, await envelope('hello', key));
    const asked = await answerDialog(page, 'pop pw 789');
    assert.deepEqual([asked.title, asked.text, asked.placeholder, asked.ok], [
      'Enable Secure Messaging', 'Enter your password to unlock encrypted messages and enable secure messaging on this device.', 'Password', 'Enable',
    ]);
    assert.ok(focusCalls() > 0, 'the DM window came to the front');
    await waitInPage(page, () => window.__dm.some((r) => r[0] === 'history'));
    assert.equal(await main.page.evaluate(() => getComputedStyle(document.getElementById('native-dialog')).display), 'none', 'no prompt behind it');
  });
});
