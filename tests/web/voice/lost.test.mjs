// A lost connection on the page clock: a drop shorter than 2.5 s keeps voice as it is (the
// server keeps the seat for the same session); a longer one leaves voice without a word and
// joins again on the next connect.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { joinAs, until, useVoiceEnv, voiceRoom } from './support.mjs';

const t = useVoiceEnv();
const mark = () => (t.env.control.log.since(0).at(-1) || { seq: 0 }).seq;
const sent = (id, event, since) => t.env.control.log.since(since).filter((e) => e.kind === 'event' && e.userId === id && e.event === event);
const state = (page, code) => page.evaluate((c) => ({
  connected: !!window.bramlyneCore.getSocket()?.connected,
  inVoice: !!window.bramlyneCore.seams.call('voiceFor', c),
  codes: window.bramlyneCore.seams.call('voiceRoomCodes'),
}), code);

// Runs the page clock in small steps until the probe holds; answers the time it took.
async function runUntil(page, probe, what, step = 100) {
  let ran = 0;
  await until(async () => {
    if (await probe()) return true;
    await page.clock.runFor(step);
    ran += step;
    return probe();
  }, { what });
  return ran;
}

test('a short drop keeps voice; a long one leaves silently and joins again on reconnect', async () => {
  const { code, who: [w], ids: [id] } = voiceRoom(t, 1);
  const { page } = await joinAs(t, w, code, { clock: true });
  const since = mark();
  t.env.control.dropConnections(w.user.id);
  await until(async () => !(await state(page, code)).connected, { what: 'the drop seen' });
  const ran = await runUntil(page, async () => (await state(page, code)).connected, 'reconnected');
  assert.ok(ran < 2500, `back within the grace (${ran} ms)`);
  assert.deepEqual(await state(page, code), { connected: true, inVoice: true, codes: [code] });
  assert.deepEqual([sent(id, 'voice-leave', since).length, sent(id, 'voice-join', since).length], [0, 0]);
  await until(() => t.env.control.log.since(since).some((e) => e.kind === 'voice-seat-kept' && e.userId === id), { what: 'the seat kept' });
  assert.deepEqual(t.env.control.voiceState(code).users, [id]);

  const long = mark();
  const refuseMs = 1500;
  const refuseEnd = Date.now() + refuseMs;
  t.env.control.refuseTransports(refuseMs);
  t.env.control.dropConnections(w.user.id);
  await until(async () => !(await state(page, code)).connected, { what: 'the second drop seen' });
  await page.clock.runFor(2600);
  await until(async () => !(await state(page, code)).inVoice, { what: 'left after 2.5 s' });
  assert.deepEqual((await state(page, code)).codes, [code], 'the engine waits to rejoin');
  await until(() => Date.now() > refuseEnd, { what: 'the server taking connections again' });
  await runUntil(page, async () => (await state(page, code)).inVoice, 'joined again', 250);
  assert.equal(sent(id, 'voice-leave', long).length, 0, 'a silent leave says nothing');
  assert.equal(sent(id, 'voice-join', long).length, 1, 'one join again');
  await until(() => sent(id, 'request-voice-users', long).length >= 1, { what: 'the voice users asked for' });
});
