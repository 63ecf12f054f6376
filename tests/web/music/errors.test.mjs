// A track that will not play: an embedding refusal walks the other uploads, then shows the hint
// and files the notice for those who may skip; other codes report at once; a failed, malformed
// or late answer for the other uploads counts as none.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { notices, recordNoticesNow } from '../harness/notices.mjs';
import {
  commands, frameNumber, frames, inRoom, link, mark, musicRoom, play, useMusicEnv, VIDEOS, waitInPage,
} from './support.mjs';

const t = useMusicEnv();
const ID = VIDEOS[0].videoId;
const ALTS = ['bbbbbbbbbb1', 'bbbbbbbbbb2'];
const REFUSED = `Couldn’t play “${VIDEOS[0].title}” — YouTube error 150 (embedding disabled by owner)`;

function refusingRoom(n) {
  const room = musicRoom(t, n);
  t.env.control.setMusicCatalogue([...VIDEOS, ...ALTS.map((videoId) => ({ videoId, title: VIDEOS[0].title, channel: 'Other', duration: 200 }))]);
  for (const id of [ID, ...ALTS]) t.env.control.setMusicPage(id, { error: 150 });
  return room;
}

const hint = (page, code) => page.evaluate((c) => document.getElementById(`room-float-music-hint-${c}`).textContent, code);
const hintIs = (page, code, text) => waitInPage(page, ([c, x]) => document.getElementById(`room-float-music-hint-${c}`).textContent === x, [code, text]);

test('an embedding refusal tries both other uploads, then the hint for all and the notice for the requester; other codes at once', async () => {
  const { code, who, ids: [a] } = refusingRoom(2);
  const ra = await inRoom(t, who[0], code, { clock: true });
  const rb = await inRoom(t, who[1], code, { clock: true });
  for (const r of [ra, rb]) await recordNoticesNow(r.page);
  await play(ra.page, code, link(ID));
  const own = await frameNumber(ra.page);
  for (const r of [ra, rb]) await hintIs(r.page, code, REFUSED);
  assert.deepEqual(commands(frames(t, own)[0], 'load').map((c) => c.videoId), ALTS, 'each other upload tried once, in order');
  assert.deepEqual(await notices(ra.page), [{ kind: 'info', message: `${REFUSED}. Skip it to continue.` }]);
  assert.deepEqual(await notices(rb.page), [], 'no notice without the rights to skip');

  t.env.control.stopRoomMusic(code);
  t.env.control.setMusicPage(VIDEOS[1].videoId, { error: 100 });
  const since = mark(t.env);
  await play(ra.page, code, link(VIDEOS[1].videoId));
  await hintIs(ra.page, code, 'Couldn’t play “Morning <b>Tea</b>” — YouTube error 100 (video removed or private)');
  assert.deepEqual(t.env.control.log.since(since).filter((e) => e.event === 'dj-alternatives' && e.userId === a), []);
});

test('a failed, malformed or late answer for the other uploads counts as none', async () => {
  const { code, who } = refusingRoom(1);
  const { page } = await inRoom(t, who[0], code, { clock: true });
  for (const [rule, wait] of [['fail', 0], ['malformed', 0], [12000, 9000]]) {
    t.env.control.stopRoomMusic(code);
    await waitInPage(page, (c) => document.getElementById(`room-float-music-bar-${c}`).style.display === 'none', code);
    t.env.control.setAlternativesAnswer(rule);
    const since = mark(t.env);
    await play(page, code, link(ID));
    await t.env.control.log.waitFor((e) => e.seq > since && e.event === 'dj-alternatives');
    if (wait) {
      assert.equal(await hint(page, code), '', `${rule}: not before the wait runs out`);
      await page.clock.runFor(wait + 100);
    }
    await hintIs(page, code, REFUSED);
  }
  t.env.control.setAlternativesAnswer(null);
});
