// The controlled member's capture refused (the browser's own prompt denies it): the notice,
// no banner, and the controller, told "accepted" already, stays at "Connecting…".
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { WEBRTC_ARGS } from '../harness/browser.mjs';
import { useLobbyEnv } from '../social/support.mjs';
import { banner, enable, member, modal, notices, prompts, roundTrip, state, until } from './support.mjs';

const DENY = [...WEBRTC_ARGS.filter((a) => a !== '--use-fake-ui-for-media-stream'), '--use-fake-ui-for-media-stream=deny'];
const t = useLobbyEnv({ browserArgs: DENY });

test('capture refused: the notice, no banner, the controller left connecting', async () => {
  enable(t);
  const ann = await member(t, t.env.control.createUser({ username: 'annd' }));
  const ben = await member(t, t.env.control.createUser({ username: 'bend' }));
  await ann.page.evaluate((id) => window.bramlyneCore.seams.call('requestRemoteControl', null, id, 'Ben'), ben.id);
  await until(async () => (await prompts(ben.page)).length === 1, { what: 'the prompt' });
  await ben.page.click('.remote-control-accept-btn');
  await until(async () => (await notices(ben.page)).some((n) => n.kind === 'error'
    && n.message === 'Screen capture was not granted — remote control canceled'), { what: 'the refusal' });
  // The controller's offer reached Ben, who has nothing to answer it with.
  await until(() => t.env.control.log.since(0).some((e) => e.kind === 'push' && e.event === 'remote-offer' && e.userId === ben.id), { what: 'the offer' });
  await roundTrip(ben.page);
  await roundTrip(ann.page);
  assert.equal(await banner(ben.page), null);
  assert.equal((await state(ben.page)).controlled, null);
  assert.deepEqual(await modal(ann.page), { title: 'Controlling bend’s screen', status: 'Connecting…', attached: false });
  assert.deepEqual(await ann.page.evaluate(() => window.testStatuses), ['Connecting…']);
  assert.equal(await ben.page.evaluate(() => window.testConnections.length), 0);
});
