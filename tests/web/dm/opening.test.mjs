// Opening DM windows with the fake host and the dev server: the partner's first message in the
// background, silent and asked-for "dm-opened", auto pop-up off, a DM started from a DM
// window; the mounted header (colour, tint, initial, presence) and bad input.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  listed, mainOf, messagesOf, mounted, openDmFrom, pair, peer, roundTrip, until, useLobbyEnv, waitInPage,
} from './support.mjs';

const t = useLobbyEnv();

const created = (host, label) => host.calls((e) => e.cmd === 'plugin:webview|create_webview_window' && e.args.options.label === label);
const attention = (host, label) => host.calls((e) => e.cmd === 'plugin:window|request_user_attention' && e.args.label === label);

describe('opening', () => {
  test("the partner's first message opens the DM in the background: unfocused, on top, flashed, titled", async () => {
    const { a, b, code } = pair(t, { b: { displayName: 'Bea <b>' } });
    const main = await mainOf(t, a);
    const partner = await peer(t.env.chatOrigin, b);
    t.closers.push(async () => partner.close());
    partner.emit('send-message', { code, content: 'hello <i>there</i>' });
    const win = await main.host.waitForWindow(`dm-${code}`);
    const [call] = created(main.host, `dm-${code}`);
    assert.equal(call.args.options.focus, false);
    assert.equal(call.args.options.alwaysOnTop, true);
    assert.equal(call.args.options.title, 'Bea <b>');
    await until(() => attention(main.host, `dm-${code}`).length > 0, { what: 'the flash' });
    assert.equal(win.state.focused, false);
    await mounted(win.page, code);
    await waitInPage(win.page, (c) => document.querySelectorAll(`#dm-float-messages-${c} .dm-float-msg-wrap`).length === 1, code);
    const [m] = await messagesOf(win.page, code);
    assert.equal(m.text, 'hello <i>there</i>', 'the text stays text');
    assert.equal(m.own, false);
    assert.equal(await win.page.evaluate((c) => document.getElementById(`dm-float-name-${c}`).textContent, code), 'Bea <b>');
  });

  test('a silent "dm-opened" opens nothing; one this window asked for opens in the foreground', async () => {
    const a = t.env.control.createUser();
    const b = t.env.control.createUser();
    const c = t.env.control.createUser();
    const main = await mainOf(t, a);
    const partner = await peer(t.env.chatOrigin, b);
    t.closers.push(async () => partner.close());
    partner.emit('start-dm', { targetUserId: a.user.id });
    const opened = await partner.next('dm-opened');
    await roundTrip(main.page);
    await waitInPage(main.page, (code) => !!window.bramlyneCore.findChannel(code), opened.code);
    assert.equal(created(main.host, `dm-${opened.code}`).length, 0, 'the silent one opened nothing');
    await main.page.evaluate((id) => window.bramlyneCore.seams.call('startDmWith', id), c.user.id);
    const dm = await until(() => main.host.calls((e) => e.cmd === 'plugin:webview|create_webview_window').find((e) => e.args.options.label.startsWith('dm-')), { what: 'the asked-for window' });
    assert.equal(dm.args.options.focus, true);
    assert.notEqual(dm.args.options.alwaysOnTop, true);
  });

  test('with "dm_auto_popup" "false" the unread count rises instead', async (ctx) => {
    const { a, b, code } = pair(t);
    t.env.control.setServerSetting('dm_auto_popup', 'false');
    ctx.after(() => t.env.control.setServerSetting('dm_auto_popup', 'true'));
    const main = await mainOf(t, a);
    await waitInPage(main.page, (c) => !!window.bramlyneCore.findChannel(c), code);
    const partner = await peer(t.env.chatOrigin, b);
    t.closers.push(async () => partner.close());
    partner.emit('send-message', { code, content: 'one' });
    partner.emit('send-message', { code, content: 'two' });
    await waitInPage(main.page, (c) => window.bramlyneCore.findChannel(c).unreadCount === 2, code);
    assert.equal(created(main.host, `dm-${code}`).length, 0);
  });

  test('a DM started from a DM window opens in the foreground from there', async () => {
    const { a, code } = pair(t);
    const c = t.env.control.createUser();
    const main = await mainOf(t, a);
    const win = await openDmFrom(t, main, code);
    await win.page.evaluate((id) => window.bramlyneCore.seams.call('startDmWith', id), c.user.id);
    const dm = await until(() => main.host.calls((e) => e.cmd === 'plugin:webview|create_webview_window'
      && e.label === `dm-${code}` && e.args.options.label !== `dm-${code}`)[0], { what: 'a window opened from the DM window' });
    assert.equal(dm.args.options.focus, true);
  });
});

describe('mount', () => {
  test("the header takes the partner's colour and tint, or stays untinted; the initial stands without avatar", async () => {
    const cases = [
      { color: '#3366cc', name: 'zed', tint: true, initial: 'Z' },
      { color: null, name: 'émile', tint: false, initial: 'É' },
    ];
    for (const c of cases) {
      const { a, code } = pair(t, { b: { username: c.name, extra: { subColor: c.color } } });
      const main = await mainOf(t, a);
      const win = await openDmFrom(t, main, code);
      const header = await win.page.evaluate((k) => {
        const h = document.getElementById(`dm-float-header-${k}`);
        const av = document.getElementById(`dm-float-avatar-${k}`);
        return { bg: h.style.background, border: h.style.borderBottom, color: document.getElementById(`dm-float-name-${k}`).style.color, initial: av.textContent };
      }, code);
      assert.equal(header.initial, c.initial);
      if (c.tint) {
        assert.match(header.bg, /linear-gradient\(160deg, rgba\(51, 102, 204, 0\.08\) 0%, rgba\(51, 102, 204, 0\.02\) 60%, transparent/);
        assert.match(header.border, /1px solid rgba\(51, 102, 204, 0\.08\)/);
        assert.equal(header.color, 'rgb(51, 102, 204)');
      } else {
        assert.deepEqual([header.bg, header.border, header.color], ['', '', '']);
      }
    }
  });

  test('the presence dot shows online, away and dnd, redrawn from presence events', async () => {
    const { a, b, code } = pair(t);
    t.env.control.befriend(a.user.id, b.user.id);
    const partner = await peer(t.env.chatOrigin, b);
    t.closers.push(async () => partner.close());
    const main = await mainOf(t, a);
    const win = await openDmFrom(t, main, code);
    const dot = () => win.page.evaluate((k) => {
      const d = document.getElementById(`dm-float-online-dot-${k}`);
      return d.style.display === 'none' ? 'hidden' : d.className.replace('dm-float-online-dot', '').trim() || 'online';
    }, code);
    await until(async () => (await dot()) === 'online', { what: 'online' });
    for (const status of ['away', 'dnd', 'online']) {
      partner.emit('set-status', { status });
      await until(async () => (await dot()) === status, { what: status });
    }
    partner.close();
    await until(async () => (await dot()) === 'hidden', { what: 'offline' });
  });
});

describe('bad input', () => {
  test('events without a code or for codes without a window change nothing', async () => {
    const { a, code } = pair(t);
    const main = await mainOf(t, a);
    const win = await openDmFrom(t, main, code);
    const before = await listed(win.page, code);
    for (const [event, payload] of [
      ['dm-buzz', {}], ['dm-buzz', { channelCode: 'nope', fromUserId: 99 }], ['dm-message-read', { channelCode: code, messageId: 'x' }],
      ['dm-message-read', { channelCode: code, messageId: -3 }], ['dm-opened', {}], ['offline-dms', { threads: 'x' }],
      ['channel-deleted', {}], ['dm-friends-grace', null],
    ]) t.env.control.emitToUser(a.user.id, event, payload);
    await roundTrip(win.page);
    assert.deepEqual(await listed(win.page, code), before);
    assert.deepEqual(win.errors, []);
  });
});
