// The room's controls in a real page: the settings echo and the own restrictions switching the
// composer, the voice buttons and the toolbar, the placeholder, a room without settings left as
// it is, and the microphone given up when its right goes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { addRoom, byPart, roomPopout, useLobbyEnv, waitInPage } from './support.mjs';

const t = useLobbyEnv();

const looks = (page, code) => page.evaluate((c) => {
  const el = (name) => document.getElementById(`room-float-${name}-${c}`);
  const off = (name) => !!el(name) && el(name).classList.contains('room-setting-disabled');
  return {
    input: [el('input').getAttribute('contenteditable'), el('input').getAttribute('data-placeholder')],
    send: [off('send-btn'), el('send-btn').disabled],
    attach: off('attach-btn'),
    cam: off('tb-cam'),
  };
}, code);

test('settings and own restrictions switch the controls; the microphone goes when its right does', async () => {
  const owner = t.env.control.createUser({});
  const code = addRoom(t.env, owner.user.id);
  const { page, id } = await roomPopout(t, code);
  // No settings in the cache yet: the controls stay as they are.
  assert.deepEqual(await looks(page, code), { input: ['true', 'Message…'], send: [false, false], attach: false, cam: false });
  const push = (settings) => t.env.control.pushRoomEvent(id, 'room:settings_updated', { channelCode: code, settings });
  const restrict = (type, disabled) => t.env.control.pushRoomEvent(id, 'room:user-restriction-updated', { channelCode: code, userId: id, type, disabled });
  // A fake engine holding the microphone records what the room makes it do.
  await page.evaluate(() => {
    window.__mic = [];
    const engine = {
      isMicOwner: () => true, releaseMicOwnership: () => window.__mic.push('released'), socket: { emit: (e, p) => window.__mic.push([e, p]) },
    };
    window.bramlyneCore.seams.provide('voiceFor', () => engine, { replace: true });
  });
  const steps = [
    ['text off', () => push({ text_enabled: 0 }), { input: ['false', 'Chat has been disabled in this room'], send: [true, true], attach: true, cam: false }],
    ['text restriction on top', () => restrict('text', true), { input: ['false', 'You have been restricted from texting in this room'], send: [true, true], attach: true, cam: false }],
    ['text back on, restriction stays', () => push({}), { input: ['false', 'You have been restricted from texting in this room'], send: [true, true], attach: false, cam: false }],
    ['restriction lifted, cameras off', () => { restrict('text', false); push({ cameras_enabled: 0 }); }, { input: ['true', 'Message…'], send: [false, false], attach: false, cam: true }],
    ['camera restriction', () => { push({}); restrict('camera', true); }, { input: ['true', 'Message…'], send: [false, false], attach: false, cam: true }],
  ];
  for (const [what, act, want] of steps) {
    await act();
    await waitInPage(page, ([c, w]) => {
      const el = (name) => document.getElementById(`room-float-${name}-${c}`);
      return el('input').getAttribute('data-placeholder') === w.input[1] && el('tb-cam')?.classList.contains('room-setting-disabled') === w.cam
        && el('attach-btn').classList.contains('room-setting-disabled') === w.attach;
    }, [code, want], { what });
    assert.deepEqual(await looks(page, code), want, what);
  }
  assert.deepEqual(await page.evaluate(() => window.__mic.splice(0)), [], 'the microphone stays while its right does');
  await push({ mic_enabled: 0 });
  await waitInPage(page, () => window.__mic.length === 2, null, { what: 'microphone given up' });
  assert.deepEqual(await page.evaluate(() => window.__mic), [['lower-hand', { code }], 'released']);
  assert.equal(await page.evaluate((s) => document.querySelector(s).style.display, byPart(code, 'voice-join')), 'none');
});

test('a new colour plan with a feature switches the room\'s control on, in every room with settings', async () => {
  const owner = t.env.control.createUser({});
  const code = addRoom(t.env, owner.user.id);
  const { page, id } = await roomPopout(t, code);
  const karaokeOff = () => page.evaluate((s) => document.querySelector(s)?.classList.contains('room-setting-disabled'), byPart(code, 'tb-karaoke'));
  t.env.control.pushRoomEvent(id, 'room:settings_updated', { channelCode: code, settings: { youtube_enabled: 1 } });
  await waitInPage(page, (s) => document.querySelector(s)?.classList.contains('room-setting-disabled') === true, byPart(code, 'tb-karaoke'), { what: 'karaoke off without the tier' });
  // "plus" carries karaoke in the catalogue; "basic" does not.
  for (const [tier, off] of [['plus', false], ['basic', true]]) {
    t.env.control.pushRoomEvent(id, 'my-subscription', { tier });
    await waitInPage(page, ([s, want]) => document.querySelector(s)?.classList.contains('room-setting-disabled') === want, [byPart(code, 'tb-karaoke'), off], { what: `karaoke with ${tier}` });
    assert.equal(await karaokeOff(), off, tier);
  }
});
