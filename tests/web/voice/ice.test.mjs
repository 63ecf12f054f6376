// The ICE server list of a page on its paused clock: a list never answered holds a join for at
// most 4 s and every later join too; failures are tried three times, 500 and 1,000 ms apart; a
// fetched list serves 10 minutes without a request, then refreshes without holding the join.
// Each member is alone in the room's voice, so no connection is made with the fallback list.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { joinAs, until, useVoiceEnv, voiceRoom } from './support.mjs';

const t = useVoiceEnv();
const mark = () => (t.env.control.log.since(0).at(-1) || { seq: 0 }).seq;
const iceAsks = (id, since) => t.env.control.log.since(since).filter((e) => e.kind === 'request' && e.path === '/api/ice-servers' && e.userId === id);
const joins = (id, since) => t.env.control.log.since(since).filter((e) => e.kind === 'event' && e.event === 'voice-join' && e.userId === id);
const inVoiceNow = (page, code) => page.evaluate((c) => !!window.bramlyneCore.seams.call('voiceFor', c), code);
const rejoin = (page, code) => page.evaluate((c) => {
  window.bramlyneCore.seams.call('leaveVoice', c);
  window.bramlyneCore.seams.call('joinVoice', c);
}, code);
// Everything the page sent so far has reached the server.
async function flushed(page, id) {
  const n = `f${Math.random()}`;
  await page.evaluate((x) => window.bramlyneCore.getSocket().emit('test-marker', { n: x }), n);
  await t.env.control.log.waitFor((e) => e.kind === 'event' && e.userId === id && e.event === 'test-marker' && e.payload?.n === n);
}

test('a list never answered: the join goes on after 4 s, and so does every later join', async () => {
  const { code, who: [w], ids: [id] } = voiceRoom(t, 1);
  const hang = { path: '/api/ice-servers', method: 'GET', mode: 'hang', times: 1 };
  t.env.control.failRoute(hang);
  const since = mark();
  const pop = await joinAs(t, w, code, { clock: true, wait: false });
  const { page } = pop;
  await until(() => iceAsks(id, since).length === 1, { what: 'the ICE list asked for' });
  await page.clock.runFor(3900);
  await flushed(page, id);
  assert.equal(joins(id, since).length, 0, 'still waiting within the bound');
  await page.clock.runFor(200);
  await until(() => joins(id, since).length === 1, { what: 'the join after the bound' });
  await until(() => inVoiceNow(page, code), { what: 'in voice' });

  const later = mark();
  await rejoin(page, code);
  await page.clock.runFor(4100);
  await until(() => joins(id, later).length === 1, { what: 'a later join, not refused' });
  assert.equal(iceAsks(id, later).length, 0, 'the hung fetch is shared, not asked again');
});

test('a failing list is asked three times, 500 ms and then 1,000 ms apart, and the join goes on', async () => {
  const { code, who: [w], ids: [id] } = voiceRoom(t, 1);
  t.env.control.setIceAnswer('fail', 3);
  const since = mark();
  const { page } = await joinAs(t, w, code, { clock: true, wait: false });
  await until(() => iceAsks(id, since).length === 1, { what: 'the first attempt' });
  const steps = [[499, 1], [2, 2], [998, 2], [2, 3]];
  for (const [ms, want] of steps) {
    await page.clock.runFor(ms);
    if (want > 1) await until(() => iceAsks(id, since).length >= want, { what: `attempt ${want}` });
    await flushed(page, id);
    assert.equal(iceAsks(id, since).length, want, `after ${ms} ms more`);
  }
  await until(() => joins(id, since).length === 1, { what: 'the join once the attempts gave up' });
  await page.clock.runFor(5000);
  await flushed(page, id);
  assert.equal(iceAsks(id, since).length, 3, 'no fourth attempt');
});

test('a fetched list serves 10 minutes without a request; later a refresh starts and the join does not wait for it', async () => {
  const { code, who: [w], ids: [id] } = voiceRoom(t, 1);
  t.env.control.setIceServers([{ urls: 'stun:127.0.0.1:3478' }, { urls: 'turn:127.0.0.1:3479', username: 'ice-user', credential: 'ice-secret' }]);
  const since = mark();
  const pop = await joinAs(t, w, code, { clock: true });
  const { page } = pop;
  assert.equal(iceAsks(id, since).length, 1);
  assert.deepEqual(await page.evaluate((c) => window.bramlyneCore.seams.call('voiceFor', c).rtcConfig.iceServers.map((e) => e.urls), code),
    ['stun:127.0.0.1:3478', 'turn:127.0.0.1:3479']);
  // The cache reads the wall clock: it jumps, running no timer; the socket, seeing its pings
  // overdue, connects again first.
  const jump = async (ms) => {
    await page.clock.setSystemTime((await page.evaluate(() => Date.now())) + ms);
    await page.evaluate(() => window.bramlyneCore.getSocket().emit('test-marker', { n: 'jump' }));
    await until(async () => {
      if (await page.evaluate(() => !!window.bramlyneCore.getSocket()?.connected)) return true;
      await page.clock.runFor(250);
      return false;
    }, { what: 'connected after the jump' });
  };
  await jump(9 * 60000);
  const nine = mark();
  await rejoin(page, code);
  await until(() => joins(id, nine).length === 1, { what: 'the join at 9 minutes' });
  assert.equal(iceAsks(id, nine).length, 0, 'the cache serves');
  await jump(2 * 60000);
  t.env.control.failRoute({ path: '/api/ice-servers', method: 'GET', mode: 'hang', times: 1 });
  const eleven = mark();
  await rejoin(page, code);
  await until(() => joins(id, eleven).length === 1 && iceAsks(id, eleven).length === 1, { what: 'a refresh that holds nothing' });
  assert.ok(!pop.win.console.some((m) => /ice-secret|ice-user/.test(m.text)), 'no credential in the console');
});
