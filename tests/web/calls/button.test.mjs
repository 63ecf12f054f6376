// The call surfaces outside the call window: the lobby's call preference (the switch, the
// privacy event, "session-info", calls declined for the user, a flip made offline) and the DM
// window's call button (hidden by the global switches but kept for administrators and for a
// call in progress, locked by a partner who takes calls from friends only).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  buttonOf, callLabel, callWindowOf, mainFor, noticesOf, notesOf, onClock, roundTrip, twoUsers, useVoiceEnv, viewIn,
} from './support.mjs';

const t = useVoiceEnv();

const prefOf = (page) => page.evaluate(() => {
  const el = document.getElementById('call-pref');
  return {
    shown: getComputedStyle(el).display !== 'none' && !el.hidden,
    on: el.getAttribute('data-on'),
    title: el.title,
    sub: el.querySelector('.call-pref-sub').textContent,
    checked: el.querySelector('.call-pref-sw').getAttribute('aria-checked'),
    off: window.bramlyneCore.getCurrentUser().dmCallsOff,
  };
});
const ON = { shown: true, on: '1', title: 'You can receive video calls — click to auto-decline them', sub: 'Ringing allowed', checked: 'true' };
const OFF = { shown: true, on: '0', title: 'Incoming video calls are auto-declined — click to accept calls', sub: 'Auto-declining', checked: 'false' };
const looks = (p) => ({ shown: p.shown, on: p.on, title: p.title, sub: p.sub, checked: p.checked });
const prefIs = (lobby, want) => onClock(lobby, async () => (await prefOf(lobby.page)).on === want.on, `the switch ${want.on}`);
const privacySent = (userId, since) => t.env.control.log.since(since)
  .filter((e) => e.kind === 'event' && e.userId === userId && e.event === 'update-user-privacy-setting').map((e) => e.payload);

describe('the call preference', () => {
  test('the switch sends the setting; another device\'s change and "session-info" set it', async () => {
    const ann = t.env.control.createUser({ displayName: 'Ann' });
    const one = await mainFor(t, ann);
    assert.deepEqual(looks(await prefOf(one.page)), ON);
    const mark = t.env.control.log.size;
    await one.page.click('#call-pref .call-pref-sw');
    assert.deepEqual(looks(await prefOf(one.page)), OFF, 'drawn at once');
    assert.equal((await prefOf(one.page)).off, true);
    assert.ok(await one.page.evaluate(() => document.getElementById('call-pref').classList.contains('call-pref-bump')));
    await roundTrip(one.page);
    assert.deepEqual(privacySent(ann.user.id, mark), [{ key: 'dm_calls_off', value: true }]);
    // A second device signs in with calls off ("session-info"), then turns them back on.
    const two = await mainFor(t, ann);
    await prefIs(two, OFF);
    await two.page.click('#call-pref');
    await prefIs(one, ON);
    assert.deepEqual(looks(await prefOf(one.page)), ON, 'the privacy event followed');
    assert.equal((await prefOf(one.page)).off, false);
  });

  test('a call to a user with calls off is declined for them and reported in their main window', async () => {
    const s = await twoUsers(t);
    await s.ben.page.click('#call-pref');
    await roundTrip(s.ben.page);
    await s.annDm.page.click(`#dm-float-call-btn-${s.code}`);
    const annCall = await callWindowOf(s.ann, s.code);
    assert.equal((await viewIn(s.ann, annCall.page, 'ended')).status, 'Ben is not taking video calls');
    await onClock(s.ann, async () => (await notesOf(s.annDm.page, s.code)).length > 0, 'Ann\'s note');
    assert.deepEqual(await notesOf(s.annDm.page, s.code), ['📹 Ben is not taking video calls']);
    await onClock(s.ben, async () => (await noticesOf(s.ben)).length > 0, 'Ben\'s notice');
    assert.deepEqual(await noticesOf(s.ben), [{ kind: 'info', message: 'Ann tried to video call you — your video calls are off' }]);
    assert.equal(s.ben.host.window(callLabel(s.code)), null, 'no call window for Ben');
  });

  test('flipped while offline: the switch changes at once, the setting goes when the connection is back', async () => {
    const ann = t.env.control.createUser({ displayName: 'Ann' });
    const lobby = await mainFor(t, ann);
    await lobby.page.evaluate(() => window.bramlyneCore.getSocket().disconnect());
    const mark = t.env.control.log.size;
    await lobby.page.click('#call-pref');
    assert.deepEqual(looks(await prefOf(lobby.page)), OFF);
    await lobby.page.evaluate(() => window.bramlyneCore.getSocket().connect());
    await onClock(lobby, () => privacySent(ann.user.id, mark).length > 0, 'the setting delivered');
    assert.deepEqual(privacySent(ann.user.id, mark), [{ key: 'dm_calls_off', value: true }]);
  });
});

describe('the DM window\'s call button', () => {
  const shownFor = async (s, who) => (await buttonOf(s[`${who}Dm`].page, s.code)).shown;
  const cases = [
    { why: 'a user\'s button hides while calls are off', admin: false, shown: false },
    { why: 'an administrator\'s stays', admin: true, shown: true },
  ];
  for (const c of cases) {
    test(`the global switch: ${c.why}`, async () => {
      const s = await twoUsers(t, { a: { isAdmin: c.admin }, dm: ['ann', 'ben'] });
      assert.equal(await shownFor(s, 'ann'), true);
      t.env.control.setServerSetting('camera_global_enabled', 'false');
      try {
        await onClock(s.ben, async () => !(await shownFor(s, 'ben')), 'Ben\'s button hidden');
        await roundTrip(s.ann.page);
        await roundTrip(s.annDm.page);
        assert.equal(await shownFor(s, 'ann'), c.shown);
        if (!c.admin) return;
        // The administrator's call rings Ben: his button shows for it.
        await s.annDm.page.click(`#dm-float-call-btn-${s.code}`);
        await callWindowOf(s.ben, s.code);
        await onClock(s.ben, async () => (await buttonOf(s.benDm.page, s.code)).ringing, 'Ben\'s button ringing');
        assert.equal(await shownFor(s, 'ben'), true);
      } finally {
        t.env.control.setServerSetting('camera_global_enabled', 'true');
      }
    });
  }

  test('locked by a partner who takes calls from friends only, until they are friends', async () => {
    const s = await twoUsers(t, {
      friends: false,
      setup: (p) => {
        t.env.control.setDmFriendsOnly(p.b.user.id, true);
        t.env.control.requestFriend(p.a.user.id, p.b.user.id);
      },
    });
    const dm = s.annDm;
    const reason = 'Ben only accepts video calls from friends';
    await onClock(s.ann, async () => (await buttonOf(dm.page, s.code)).locked, 'the lock');
    assert.deepEqual(await buttonOf(dm.page, s.code), {
      shown: true, title: `${reason} — add them as a friend first`, active: false, ringing: false, locked: true, disabled: 'true',
    });
    // A locked button is only marked disabled: it still takes the press, to say why.
    await dm.page.click(`#dm-float-call-btn-${s.code}`, { force: true });
    await onClock(s.ann, async () => (await notesOf(dm.page, s.code)).length > 0, 'the lock\'s note');
    assert.deepEqual(await notesOf(dm.page, s.code), [`🔒 ${reason}`]);
    assert.equal(s.ann.host.calls('plugin:webview|create_webview_window').some((e) => e.args.options.label === callLabel(s.code)), false);
    t.env.control.befriend(s.a.user.id, s.b.user.id);
    await dm.page.evaluate(() => window.bramlyneCore.getSocket().emit('get-friends'));
    await onClock(s.ann, async () => !(await buttonOf(dm.page, s.code)).locked, 'unlocked');
    assert.equal((await buttonOf(dm.page, s.code)).title, 'Start video call');
  });
});
