// The floor and the controls in one member's room pop-out, against the dev server, with a second
// member in voice as a plain socket: rollbacks on refusals and error texts, hands, jump refusals,
// a refresh that keeps the hand, one join for two quick requests, Enter, the room volume and the
// speaker mute.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { peer } from '../harness/devserver.mjs';
import { click, inVoice, joinAs, until, useVoiceEnv, voiceRoom, waitInPage } from './support.mjs';

const t = useVoiceEnv();

const engine = (page, code, fields) => page.evaluate(([c, f]) => {
  const e = window.bramlyneCore.seams.call('voiceFor', c);
  return e ? Object.fromEntries(f.map((k) => [k, typeof e[k] === 'function' ? e[k]() : e[k]])) : null;
}, [code, fields]);
const text = (page, name, code) => page.evaluate(([n, c]) => {
  const b = document.getElementById(`room-float-${n}-${c}`);
  return b ? [b.textContent, !b.disabled] : null;
}, [name, code]);
const sent = (id, event, since) => t.env.control.log.since(since).filter((e) => e.kind === 'event' && e.userId === id && e.event === event);
const mark = () => (t.env.control.log.since(0).at(-1) || { seq: 0 }).seq;

async function roomWithPeer() {
  const room = voiceRoom(t, 2);
  const pop = await joinAs(t, room.who[0], room.code);
  const other = await peer(t.env.chatOrigin, room.who[1]);
  t.closers.push(async () => other.close());
  other.emit('voice-join', { code: room.code });
  await other.next('voice-existing-users');
  return { ...room, pop, page: pop.page, other };
}

test('refusals put the floor back: a lock answered no; the floor of another member cannot be locked', async () => {
  const { code, ids: [me, them], page, other } = await roomWithPeer();
  t.env.control.lockMic(code, true);
  const since = mark();
  await click(page, 'sb-lock', code);
  await until(async () => (await engine(page, code, ['micOwnerId'])).micOwnerId === null && sent(me, 'mic-claim-ownership', since).length === 1,
    { what: 'the claim refused and rolled back' });
  assert.deepEqual(await engine(page, code, ['isMicActive', '_micIsOpen']), { isMicActive: false, _micIsOpen: false });
  assert.deepEqual(sent(me, 'voice-speaking', since), [], 'a refused claim says nothing of speaking');
  t.env.control.lockMic(code, false);

  other.emit('mic-claim-ownership', { code });
  await waitInPage(page, ([c, id]) => window.bramlyneCore.seams.call('voiceFor', c).micOwnerId === id, [code, them]);
  await until(async () => (await text(page, 'sb-lock', code))[0] === 'MIC USED', { what: 'LOCK shows the floor taken' });
  assert.deepEqual(await text(page, 'sb-lock', code), ['MIC USED', false]);
  await click(page, 'sb-lock', code).catch(() => {});
  await other.roundTrip();
  assert.equal((await engine(page, code, ['micOwnerId'])).micOwnerId, them, 'a disabled LOCK takes nothing');
  other.emit('mic-release-ownership', { code });
  await until(async () => (await text(page, 'sb-lock', code))[0] === '🎙️ LOCK', { what: 'the floor free again' });
  assert.equal(await page.evaluate((c) => window.bramlyneCore.seams.call('lastMicOwner', c), code), them);
});

test('hands and snatch: raise and lower by button, a refused snatch leaves the member unarmed, the owner releases', async () => {
  const { code, ids: [me], page } = await roomWithPeer();
  await click(page, 'sb-raise', code);
  await until(async () => t.env.control.voiceState(code).hands.includes(me), { what: 'the hand raised' });
  await until(async () => (await text(page, 'sb-raise', code))[0] === '✋ LOWER', { what: 'RAISE reads LOWER' });
  await waitInPage(page, ([c, id]) => window.bramlyneCore.seams.call('raisedHandQueue', c).some((q) => q.userId === id), [code, me]);
  await click(page, 'sb-raise', code);
  await until(async () => !t.env.control.voiceState(code).hands.includes(me), { what: 'the hand lowered' });
  await waitInPage(page, ([c, id]) => window.bramlyneCore.seams.call('handQueueLeftAt', c, id) > 0, [code, me]);

  t.env.control.setRoomFields(code, { restrictions: [{ userId: me, voice_disabled: 1 }] });
  await click(page, 'sb-jump', code);
  await until(async () => (await page.evaluate((c) => window.bramlyneCore.seams.call('voiceFor', c).isJumpActivated(), code)) === false
    && t.env.control.voiceState(code).jumps.length === 0, { what: 'the refused snatch undone' });
  t.env.control.setRoomFields(code, { restrictions: [] });
  await click(page, 'sb-jump', code);
  await until(async () => (await text(page, 'sb-jump', code))[0] === '⚡ ACTIVATED', { what: 'armed' });
  assert.deepEqual(t.env.control.voiceState(code).jumps, [me]);
  await click(page, 'sb-jump', code);
  await until(async () => t.env.control.voiceState(code).jumps.length === 0, { what: 'disarmed' });

  await click(page, 'sb-lock', code);
  await until(async () => t.env.control.voiceState(code).micOwnerId === me, { what: 'the floor taken' });
  await until(async () => JSON.stringify(await text(page, 'sb-jump', code)) === JSON.stringify(['Release Mic', true]), { what: 'SNATCH reads Release Mic' });
  const since = mark();
  await click(page, 'sb-jump', code);
  await until(async () => t.env.control.voiceState(code).micOwnerId === null, { what: 'released through the snatch' });
  assert.equal(sent(me, 'lower-hand', since).length, 1);
});

test('refresh keeps a raised hand; two quick joins make one; voice off hides the section', async () => {
  const { code, ids: [me], page } = await roomWithPeer();
  await click(page, 'sb-raise', code);
  await until(async () => t.env.control.voiceState(code).hands.includes(me), { what: 'the hand raised' });
  const since = mark();
  await click(page, 'sb-leave', code);
  await until(async () => sent(me, 'voice-join', since).length === 1, { what: 'rejoined' });
  await inVoice(page, code);
  await until(async () => (await engine(page, code, ['isHandRaised'])).isHandRaised === true, { what: 'the hand raised again' });
  assert.deepEqual(sent(me, 'voice-leave', since).map((e) => e.payload.keepHand), [true]);
  assert.ok(t.env.control.voiceState(code).hands.includes(me));

  await page.evaluate((c) => window.bramlyneCore.seams.call('leaveVoice', c), code);
  const twice = mark();
  await page.evaluate((c) => {
    window.bramlyneCore.seams.call('joinVoice', c);
    window.bramlyneCore.seams.call('joinVoice', c, { silent: true });
  }, code);
  await inVoice(page, code);
  await until(async () => sent(me, 'request-voice-users', twice).length >= 1, { what: 'the join done' });
  assert.equal(sent(me, 'voice-join', twice).length, 1, 'one join');

  t.env.control.setRoomFields(code, { voice_enabled: 0 });
  await page.evaluate((c) => {
    const ch = window.bramlyneCore.findChannel(c);
    ch.voice_enabled = 0;
  }, code);
  await page.evaluate((c) => window.bramlyneCore.seams.call('voiceFor', c).socket.emit('request-voice-users', { code: c }), code);
  await waitInPage(page, (c) => document.getElementById(`room-float-voice-section-${c}`).style.display === 'none', code);
});

test('the room volume and the speaker mute; Enter closes the settings panel and goes no further, else reaches the composer', async () => {
  const { code, page } = await roomWithPeer();
  const volume = () => page.evaluate((c) => ({
    stored: localStorage.getItem(`morva_room_volume_${c}`),
    shown: document.getElementById(`room-float-sb-vol-value-${c}`).textContent,
    master: window.bramlyneCore.seams.call('voiceFor', c)._masterVolume,
  }), code);
  await page.evaluate((c) => {
    const s = document.getElementById(`room-float-sb-vol-slider-${c}`);
    s.value = '40';
    s.dispatchEvent(new Event('input', { bubbles: true }));
  }, code);
  assert.deepEqual(await volume(), { stored: '40', shown: '40%', master: 0.4 });
  const cases = [['mute at 40', '0', '0%', 0], ['unmute', '40', '40%', 0.4]];
  for (const [what, stored, shown, master] of cases) {
    await page.evaluate((c) => document.getElementById(`room-float-sb-mute-btn-${c}`).click(), code);
    assert.deepEqual(await volume(), { stored, shown, master }, what);
  }
  await page.evaluate((c) => {
    const s = document.getElementById(`room-float-sb-vol-slider-${c}`);
    s.value = '0';
    s.dispatchEvent(new Event('input', { bubbles: true }));
  }, code);
  await page.evaluate((c) => document.getElementById(`room-float-sb-mute-btn-${c}`).click(), code);
  await page.evaluate((c) => document.getElementById(`room-float-sb-mute-btn-${c}`).click(), code);
  assert.equal((await volume()).stored, '100', 'muted at 0, unmuted to 100');

  await click(page, 'sb-settings', code);
  await waitInPage(page, (c) => {
    const p = document.getElementById('voice-settings-panel');
    return p.style.display !== 'none' && p.closest(`#room-float-modal-${c}`) !== null
      && document.getElementById(`room-float-mic-and-queue-${c}`).style.display === 'none';
  }, code);
  await waitInPage(page, () => document.getElementById('voice-input-device').options.length >= 2);
  const options = await page.evaluate(() => [...document.getElementById('voice-input-device').options].map((o) => o.textContent));
  assert.equal(options[0], 'Default Microphone');
  assert.ok(options.slice(1).every((o) => o.length > 0), 'each device under its label or a numbered name');
  const input = `#room-float-input-${code}`;
  await page.focus(input);
  await page.keyboard.press('Enter');
  await waitInPage(page, () => document.getElementById('voice-settings-panel').style.display === 'none');
  assert.equal(t.env.control.log.since(0).filter((e) => e.event === 'send-message' && e.payload && e.payload.code === code).length, 0,
    'the Enter that closed the panel sent nothing');
  await page.keyboard.type('hello');
  await page.keyboard.press('Enter');
  await t.env.control.log.waitFor((e) => e.event === 'send-message' && e.payload && e.payload.code === code);
});
