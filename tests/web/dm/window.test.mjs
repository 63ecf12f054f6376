// The DM window's edges: offline notices, the friends-only lock (and the server's refusal),
// Escape through picker, completion and window, the close button, deleting offline, the chime.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { notices, recordNotices, recordNoticesNow, waitNotice } from '../harness/notices.mjs';
import { flushWindow } from '../social/support.mjs';
import {
  forge, mainOf, mounted, openDmFrom, pair, peer, roundTrip, sent, until, useLobbyEnv, waitInPage,
} from './support.mjs';

const t = useLobbyEnv();

describe('offline DMs', () => {
  const thread = (name, code) => ({ code, dm_target: name ? { id: 900, username: name.toLowerCase(), display_name: name } : {} });
  const cases = [
    { threads: [thread('Ann', 'c1')], text: 'New message from Ann' },
    { threads: [thread('Ann', 'c1'), thread('Ben', 'c2')], text: 'New messages from Ben and 1 other' },
    { threads: [thread('Ann', 'c1'), thread('Ben', 'c2'), thread('Cy', 'c3'), thread('Dee', 'c4')], text: 'New messages from Dee and 3 others' },
    { threads: [thread('', 'c1')], text: 'New message from someone' },
  ];
  test('with auto pop-up off the main window files the notice for one, two and four threads', async (ctx) => {
    t.env.control.setServerSetting('dm_auto_popup', 'false');
    ctx.after(() => t.env.control.setServerSetting('dm_auto_popup', 'true'));
    for (const c of cases) {
      const who = t.env.control.createUser();
      t.env.control.setOfflineDms(who.user.id, c.threads);
      const main = await mainOf(t, who);
      await until(() => main.page.evaluate((text) => window.bramlyneCore.seams.call('notificationEntries').some((e) => e.message === text), c.text), { what: c.text });
    }
  });

  test('a DM pop-out files it too; with auto pop-up on the main window does not', async () => {
    const { a, code } = pair(t);
    t.env.control.setOfflineDms(a.user.id, cases[1].threads);
    const main = await mainOf(t, a);
    const entries = await main.page.evaluate(() => window.bramlyneCore.seams.call('notificationEntries').map((e) => e.message));
    assert.equal(entries.includes(cases[1].text), false);
    t.env.control.setOfflineDms(a.user.id, cases[2].threads);
    await recordNotices(main.context);
    const win = await openDmFrom(t, main, code, { history: false });
    await waitNotice(win.page, cases[2].text);
  });
});

describe('friends-only', () => {
  const locked = (page, code) => page.evaluate((c) => {
    const root = document.getElementById(`dm-float-modal-${c}`);
    return {
      locked: root.getAttribute('data-dm-fo-locked'),
      target: root.getAttribute('data-dm-fo-target'),
      cls: root.classList.contains('dm-friends-locked'),
      text: document.getElementById(`dm-float-friends-only-text-${c}`).textContent,
      input: getComputedStyle(document.getElementById(`dm-float-input-area-${c}`)).display,
      panel: getComputedStyle(document.getElementById(`dm-float-friends-only-${c}`)).display,
    };
  }, code);

  test('the lock panel names the partner and hides the input; grace unlocks at once; a forged send is refused', async () => {
    const { a, b, code } = pair(t, { b: { displayName: 'Picky' } });
    t.env.control.setDmFriendsOnly(b.user.id, true);
    const main = await mainOf(t, a);
    const win = await openDmFrom(t, main, code);
    await recordNoticesNow(win.page);
    const l = await locked(win.page, code);
    assert.deepEqual(l, {
      locked: '1', target: String(b.user.id), cls: true,
      text: 'Picky only accepts messages from friends. Send them a friend request to start the conversation.', input: 'none', panel: 'flex',
    });
    await forge(win.page, 'send-message', { code, content: 'let me in' });
    await waitNotice(win.page, 'Picky only accepts messages from friends');
    const answer = await win.page.evaluate((c) => new Promise((r) => window.bramlyneCore.getSocket().emit('dm-buzz', { code: c }, r)), code);
    assert.deepEqual(answer, { ok: false, error: 'Picky only accepts messages from friends' });
    assert.deepEqual(t.env.control.messagesOf(code), []);
    t.env.control.setFriendsGrace(a.user.id, b.user.id, true);
    await until(async () => (await locked(win.page, code)).locked === '', { what: 'unlocked' });
    assert.equal((await locked(win.page, code)).input, 'flex');
    await forge(win.page, 'send-message', { code, content: 'thanks' });
    await until(() => t.env.control.messagesOf(code).length === 1, { what: 'the send accepted' });
  });

  test('an administrator is never locked; a friend is not either', async () => {
    for (const setup of ['admin', 'friend']) {
      const { a, b, code } = pair(t, { a: { isAdmin: setup === 'admin' } });
      t.env.control.setDmFriendsOnly(b.user.id, true);
      if (setup === 'friend') t.env.control.befriend(a.user.id, b.user.id);
      const main = await mainOf(t, a);
      const win = await openDmFrom(t, main, code);
      if (setup === 'friend') await waitInPage(win.page, (id) => window.bramlyneCore.seams.call('friendState', id) === 'accepted', b.user.id);
      const l = await locked(win.page, code);
      assert.deepEqual([l.locked, l.cls, l.target], ['', false, String(b.user.id)], setup);
    }
  });
});

describe('keys and closing', () => {
  const stubEmoji = (page) => page.evaluate(() => {
    const { seams } = window.bramlyneCore;
    window.__picker = false;
    window.__completion = { open: false, update() { this.open = true; }, move() {}, accept() { this.open = false; }, hide() { this.open = false; }, isOpen() { return this.open; } };
    const o = { replace: true };
    seams.provide('toggleEmojiPicker', () => { window.__picker = !window.__picker; }, o);
    seams.provide('isEmojiPickerShown', () => window.__picker, o);
    seams.provide('hideEmojiPicker', () => { window.__picker = false; }, o);
    seams.provide('createEmojiCompletion', () => window.__completion, o);
  });

  test('Escape closes the picker, then the completion, then the window with "dm-window-close"', async () => {
    const { a, code } = pair(t);
    const main = await mainOf(t, a);
    const win = await openDmFrom(t, main, code);
    await stubEmoji(win.page);
    await win.page.click(`#dm-float-emoji-btn-${code}`);
    await win.page.focus(`#dm-float-input-${code}`);
    await win.page.keyboard.type(':sm');
    const state = () => win.page.evaluate(() => [window.__picker, window.__completion.open]);
    assert.deepEqual(await state(), [true, true]);
    await win.page.keyboard.press('Escape');
    assert.deepEqual(await state(), [false, true]);
    await win.page.keyboard.press('Escape');
    assert.deepEqual(await state(), [false, false]);
    assert.equal(win.closed, false);
    const socketId = await win.page.evaluate(() => window.bramlyneCore.getSocket().id);
    await win.page.keyboard.press('Escape');
    await until(() => win.closed, { what: 'the window closed' });
    const closes = t.env.control.log.since(0).filter((e) => e.kind === 'event' && e.socketId === socketId && e.event === 'dm-window-close');
    assert.deepEqual(closes.map((e) => e.payload), [{ code }]);
  });

  test('the close button sends no "dm-window-close"; deleting offline warns', async () => {
    const { a, code } = pair(t);
    const main = await mainOf(t, a);
    const win = await openDmFrom(t, main, code);
    await recordNoticesNow(win.page);
    await win.page.evaluate(() => window.bramlyneCore.getSocket().disconnect());
    await win.page.click(`#dm-float-delete-btn-${code}`);
    await waitNotice(win.page, 'Not connected to the server.');
    assert.equal((await notices(win.page))[0].kind, 'warning');
    assert.equal(await win.page.evaluate(() => document.getElementById('native-dialog').style.display), 'none');
    await win.page.evaluate(() => window.bramlyneCore.getSocket().connect());
    await waitInPage(win.page, () => window.bramlyneCore.getSocket().connected);
    const socketId = await win.page.evaluate(() => window.bramlyneCore.getSocket().id);
    await flushWindow(t.env, win.page, a.user.id, 'before-close');
    await win.page.click(`#dm-float-close-btn-${code}`);
    await until(() => win.closed, { what: 'closed' });
    await t.env.control.log.waitFor((e) => e.kind === 'disconnect' && e.socketId === socketId);
    assert.equal(t.env.control.log.since(0).filter((e) => e.socketId === socketId && e.event === 'dm-window-close').length, 0);
    assert.equal(sent(t.env, a.user.id, 'delete-dm').length, 0);
  });
});

describe('the chime', () => {
  const spy = (page) => page.evaluate(() => {
    window.__tones = [];
    window.AudioContext = class {
      constructor() { this.state = 'running'; this.currentTime = 10; this.destination = {}; }
      resume() { return Promise.resolve(); }
      createOscillator() {
        const calls = [];
        window.__tones.push(calls);
        const param = (name) => ({
          setValueAtTime: (v, at) => calls.push([name, 'set', v, at]),
          exponentialRampToValueAtTime: (v, at) => calls.push([name, 'ramp', v, at]),
        });
        this.osc = { frequency: param('freq'), connect() {}, start: (at) => calls.push(['start', at]), stop: (at) => calls.push(['stop', at]) };
        return this.osc;
      }
      createGain() {
        const calls = window.__tones[window.__tones.length - 1] || [];
        return {
          gain: {
            setValueAtTime: (v, at) => calls.push(['gain', 'set', v, at]),
            exponentialRampToValueAtTime: (v, at) => calls.push(['gain', 'ramp', v, at]),
          },
          connect() {},
        };
      }
    };
  });

  const cases = [
    { alerts: 'true', local: null, tones: 1 },
    { alerts: 'false', local: null, tones: 0 },
    { alerts: 'true', local: 'false', tones: 0 },
  ];
  test('the tone is scheduled only under both switches', async (ctx) => {
    ctx.after(() => t.env.control.setServerSetting('dm_sound_alerts', 'true'));
    for (const c of cases) {
      t.env.control.setServerSetting('dm_sound_alerts', c.alerts);
      const { a, b, code } = pair(t);
      const main = await mainOf(t, a);
      const win = await openDmFrom(t, main, code);
      await spy(win.page);
      if (c.local) await win.page.evaluate((v) => localStorage.setItem('morva_dm_sound_enabled', v), c.local);
      const partner = await peer(t.env.chatOrigin, b);
      partner.emit('send-message', { code, content: 'ding' });
      await waitInPage(win.page, (k) => document.querySelectorAll(`#dm-float-messages-${k} [data-msg-id]`).length === 1, code);
      await roundTrip(win.page);
      partner.close();
      const tones = await win.page.evaluate(() => window.__tones);
      assert.equal(tones.length, c.tones, JSON.stringify(c));
      if (c.tones) {
        assert.deepEqual(tones[0], [
          ['freq', 'set', 1047, 10], ['freq', 'ramp', 880, 10.08], ['gain', 'set', 0.25, 10], ['gain', 'ramp', 0.001, 10.25],
          ['start', 10], ['stop', 10.25],
        ]);
      }
    }
  });
});

describe('header and composer controls', () => {
  test('the gift menu without coins says so, a second click closes it; attachments off warn', async (ctx) => {
    const { a, code } = pair(t);
    const main = await mainOf(t, a);
    const win = await openDmFrom(t, main, code);
    await recordNoticesNow(win.page);
    const menu = () => win.page.evaluate(() => document.getElementById('dm-gift-menu')?.textContent ?? null);
    await win.page.click(`#dm-float-gift-btn-${code}`);
    assert.equal(await menu(), 'You need QZ to send gifts');
    await win.page.click(`#dm-float-gift-btn-${code}`);
    assert.equal(await menu(), null);
    t.env.control.setServerSetting('dm_attachments_enabled', 'false');
    ctx.after(() => t.env.control.setServerSetting('dm_attachments_enabled', 'true'));
    await waitInPage(win.page, () => window.bramlyneCore.serverSettings.dm_attachments_enabled === 'false');
    await win.page.click(`#dm-float-attach-btn-${code}`);
    await waitNotice(win.page, 'Attachments are disabled in DMs');
    await win.page.evaluate((c) => window.bramlyneFeatures.dm.queueDmAttachment(c, new File(['x'], 'x.txt')), code);
    assert.equal(await win.page.evaluate((c) => window.bramlyneCore.seams.call('dmState', c).pendingFile, code), null);
  });

  test('the add-friend button follows the friend state and sends the request', async () => {
    const { a, b, code } = pair(t);
    const main = await mainOf(t, a);
    const win = await openDmFrom(t, main, code);
    const button = () => win.page.evaluate((c) => {
      const el = document.getElementById(`dm-float-addfriend-btn-${c}`);
      return { shown: el.style.display !== 'none', state: el.getAttribute('data-state'), title: el.title };
    }, code);
    assert.deepEqual(await button(), { shown: true, state: 'none', title: 'Add Friend' });
    await win.page.click(`#dm-float-addfriend-btn-${code}`);
    assert.deepEqual(await button(), { shown: true, state: 'pending_sent', title: 'Cancel Friend Request' });
    await until(() => t.env.control.friendshipsOf(b.user.id).some((f) => f.id === a.user.id && f.direction === 'received'), { what: 'the request' });
  });
});

describe('connection', () => {
  test('after a reconnect the window announces itself again and asks for its latest page', async () => {
    const { a, code } = pair(t);
    const main = await mainOf(t, a);
    const win = await openDmFrom(t, main, code);
    const first = await win.page.evaluate(() => window.bramlyneCore.getSocket().id);
    t.env.control.dropConnections(a.user.id);
    const ev = (socketId, event) => t.env.control.log.since(0).find((e) => e.kind === 'event' && e.socketId === socketId && e.event === event);
    const second = await until(async () => {
      const id = await win.page.evaluate(() => window.bramlyneCore.getSocket()?.connected && window.bramlyneCore.getSocket().id);
      return id && id !== first ? id : null;
    }, { what: 'the new connection' });
    const open = await until(() => ev(second, 'dm-window-open'), { what: 'dm-window-open again' });
    const history = await until(() => ev(second, 'get-messages'), { what: 'the latest page again' });
    assert.deepEqual([open.payload, history.payload], [{ code }, { code }]);
  });

  // A DM that came while the main window had no connection: on the reconnect it opens in the
  // background as a live one would, or (auto pop-up off) counts on the conversation and says so.
  for (const popup of [true, false]) {
    test(`a DM sent during a short reconnect shows once back (auto pop-up ${popup ? 'on' : 'off'})`, async (ctx) => {
      if (!popup) {
        t.env.control.setServerSetting('dm_auto_popup', 'false');
        ctx.after(() => t.env.control.setServerSetting('dm_auto_popup', 'true'));
      }
      const { a, b, code } = pair(t, { b: { displayName: 'Quinn' } });
      const main = await mainOf(t, a);
      await recordNoticesNow(main.page);
      const partner = await peer(t.env.chatOrigin, b);
      t.closers.push(async () => partner.close());
      await waitInPage(main.page, (c) => !!window.bramlyneCore.findChannel(c), code);
      ctx.after(() => t.env.control.refuseTransports(0));
      t.env.control.refuseTransports(60000);
      t.env.control.dropConnections(a.user.id);
      await until(() => !t.env.control.onlineUserIds().includes(a.user.id), { what: 'the main window offline' });
      partner.emit('send-message', { code, content: 'sent while you were away' });
      await partner.next('new-message', (p) => p.channelCode === code);
      const since = t.env.control.log.lastSeq();
      t.env.control.refuseTransports(0);
      await waitInPage(main.page, () => !!window.bramlyneCore.getSocket()?.connected);
      if (popup) {
        const win = await main.host.waitForWindow(`dm-${code}`);
        await win.loading;
        await mounted(win.page, code);
        await waitInPage(win.page, (c) => document.getElementById(`dm-float-messages-${c}`).textContent.includes('sent while you were away'), code);
      } else {
        const countedOnce = (c) => {
          const ch = window.bramlyneCore.findChannel(c);
          return !!ch && Number(ch.unreadCount ?? ch.unread_count) === 1;
        };
        await waitInPage(main.page, countedOnce, code);
        await waitNotice(main.page, 'New message from Quinn');
        // The count outlives the channel refresh the offline notice asks for.
        const lists = () => t.env.control.log.since(since).filter((e) => e.kind === 'event' && e.event === 'get-channels' && e.userId === a.user.id);
        await until(() => lists().length >= 2, { what: 'the refresh after the offline notice' });
        await roundTrip(main.page);
        assert.equal(await main.page.evaluate(countedOnce, code), true);
      }
    });
  }

  test('"channel-deleted" for the conversation closes its window, and only that one', async () => {
    const { a, b, code } = pair(t);
    const main = await mainOf(t, a);
    const win = await openDmFrom(t, main, code);
    const partner = await peer(t.env.chatOrigin, b);
    t.closers.push(async () => partner.close());
    partner.emit('delete-dm', { code });
    await until(() => win.closed, { what: 'the window closed' });
    await waitInPage(main.page, (c) => !window.bramlyneCore.findChannel(c), code);
    await roundTrip(main.page);
    assert.equal(main.win.closed, false, 'the main window stays');
    assert.equal(main.host.calls((e) => e.cmd === 'plugin:window|close' && e.label === 'main').length, 0);
  });
});

describe('the emoji picker', () => {
  test('the emoji button opens the DM picker in its element; a click elsewhere hides it', async () => {
    const { a, code } = pair(t);
    const main = await mainOf(t, a);
    const win = await openDmFrom(t, main, code);
    const shown = () => win.page.evaluate((c) => window.bramlyneCore.seams.call('isEmojiPickerShown', document.getElementById(`dm-float-emoji-picker-${c}`)), code);
    await win.page.click(`#dm-float-emoji-btn-${code}`);
    await until(shown, { what: 'the picker shown' });
    await win.page.click(`#dm-float-messages-${code}`);
    await until(async () => !(await shown()), { what: 'the picker hidden' });
  });

  test('without custom emojis it opens on the standard set; Escape in the composer or the search closes it, sending closes it', async () => {
    const { a, code } = pair(t);
    const main = await mainOf(t, a);
    const win = await openDmFrom(t, main, code);
    const picker = `#dm-float-emoji-picker-${code}`;
    const shown = () => win.page.evaluate((s) => window.bramlyneCore.seams.call('isEmojiPickerShown', document.querySelector(s)), picker);
    const open = async () => {
      await win.page.click(`#dm-float-emoji-btn-${code}`);
      await until(shown, { what: 'the picker shown' });
    };
    await open();
    const grid = await win.page.evaluate((s) => [...document.querySelectorAll(`${s} .emoji-grid .emoji-item`)].map((b) => b.textContent), picker);
    assert.equal(grid.length, 281, 'the whole standard table');
    assert.deepEqual(grid.slice(0, 3), ['😀', '😁', '😂']);
    // Escape with the search field focused (as it is on opening): closed, the composer keeps the window.
    await win.page.keyboard.press('Escape');
    await until(async () => !(await shown()), { what: 'Escape in the search closed it' });
    assert.equal(win.closed, false);
    assert.equal(await win.page.evaluate(() => document.activeElement.id), `dm-float-input-${code}`);
    await open();
    await win.page.focus(`#dm-float-input-${code}`);
    await win.page.keyboard.press('Escape');
    await until(async () => !(await shown()), { what: 'Escape in the composer closed it' });
    assert.equal(win.closed, false, 'the window stays for the first Escape');
    await open();
    await win.page.click(`${picker} .emoji-item`);
    await win.page.click(`#dm-float-send-btn-${code}`);
    await until(async () => !(await shown()), { what: 'sending closed it' });
  });
});

describe('pasting', () => {
  test('a pasted image becomes the waiting attachment; with attachments off it is refused', async (ctx) => {
    const { a, code } = pair(t);
    const main = await mainOf(t, a);
    const win = await openDmFrom(t, main, code);
    await recordNoticesNow(win.page);
    const paste = () => win.page.evaluate((c) => {
      const dt = new DataTransfer();
      dt.items.add(new File([new Uint8Array([137, 80, 78, 71])], 'shot.png', { type: 'image/png' }));
      const input = document.getElementById(`dm-float-input-${c}`);
      input.focus();
      input.dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
      const f = window.bramlyneCore.seams.call('dmState', c).pendingFile;
      return f ? f.name : null;
    }, code);
    assert.equal(await paste(), 'shot.png');
    await win.page.evaluate((c) => { window.bramlyneCore.seams.call('dmState', c).pendingFile = null; }, code);
    t.env.control.setServerSetting('dm_attachments_enabled', 'false');
    ctx.after(() => t.env.control.setServerSetting('dm_attachments_enabled', 'true'));
    await waitInPage(win.page, () => window.bramlyneCore.serverSettings.dm_attachments_enabled === 'false');
    assert.equal(await paste(), null);
    await waitNotice(win.page, 'Attachments are disabled in DMs');
    assert.equal(await win.page.evaluate((c) => document.getElementById(`dm-float-input-${c}`).textContent, code), '');
  });
});
