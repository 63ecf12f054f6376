// The waits of the key store on the paused page clock: an unanswered backup question ends after
// exactly 5,000 ms, and the next question follows 2 s, then 4 s later, until one is answered.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installAndPause } from '../harness/fakeHost.mjs';
import { until, waitInPage } from '../harness/env.mjs';
import { notices, waitNotice } from '../harness/notices.mjs';
import { isStoreReady, signedIn, storeReady, useEnv } from './support.mjs';

const t = useEnv();
const RETRYING = 'Encryption is not ready yet — retrying.';

test('the backup question waits 5,000 ms, then asks again after 2 s and 4 s', async () => {
  const who = t.env.control.createUser({ username: 'clocked', password: 'clock pw 1' });
  const { page } = await signedIn(t.env, { username: 'clocked', password: 'clock pw 1' });
  await storeReady(page);
  await until(() => t.env.control.publicKeyOf(who.user.id));
  const asked = () => t.env.control.log.entries.filter((e) => e.kind === 'event' && e.userId === who.user.id && e.event === 'get-encrypted-key').length;
  const sawRetrying = async () => (await notices(page)).some((x) => x.message === RETRYING);

  // From here only the test moves the page's time; the connection stays up.
  await installAndPause(page.clock);
  t.env.control.holdE2eAnswer('encrypted-key-result', { mode: 'withhold' });
  const before = asked();
  await page.evaluate(() => {
    window.bramlyneCore.seams.call('startE2eStore', window.bramlyneCore.getSocket());
  });
  await until(() => asked() === before + 1, { what: 'the backup question' });
  await page.clock.runFor(4999);
  assert.equal(await sawRetrying(), false);
  assert.equal(await isStoreReady(page), false);
  await page.clock.runFor(1);
  await waitNotice(page, RETRYING);

  await page.clock.runFor(1999);
  assert.equal(asked(), before + 1);
  await page.clock.runFor(1);
  await until(() => asked() === before + 2, { what: 'the second question, 2 s later' });

  await page.clock.runFor(5000);
  // Answered from the next question on.
  t.env.control.holdE2eAnswer('encrypted-key-result', null);
  await page.clock.runFor(3999);
  assert.equal(asked(), before + 2);
  await page.clock.runFor(1);
  await until(() => asked() === before + 3, { what: 'the third question, 4 s later' });
  await waitInPage(page, () => window.bramlyneFeatures.e2e.e2eReady());
  assert.equal((await notices(page)).filter((x) => x.message === RETRYING).length, 1);
});
