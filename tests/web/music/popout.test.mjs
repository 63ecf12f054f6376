// The music window: it opens on the DJ tab and says so to the room, a tab switch is told to the
// room window, the bar's queue button is lit while the window lives; the room tab mirrors the
// shared track, its queue and the mute; the search shows trending at once, pages on, marks what
// is added in each mode, and a late page of an older search never replaces a newer one.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { flushSocket, link, mark, musicSent, sharer, until, useMusicEnv, VIDEOS } from './support.mjs';
import { panel, panelActions, panelShows, queueButtonActive, startupDone, withMusicWindow } from './popout-support.mjs';

const t = useMusicEnv();
const QUIET_ROOM = { voice_enabled: 0 };

test('the window opens on the DJ tab, a tab switch reaches the room window, the queue button is lit while it lives', async () => {
  const { code, host, main, music } = await withMusicWindow(t, { room: QUIET_ROOM });
  await until(() => queueButtonActive(main.page, code), { what: 'the queue button lit' });
  const first = await panel(music.page, code);
  assert.equal(first.tab, 'dj');
  assert.equal(first.dj, true);
  assert.equal(first.eyebrow, 'DJ MODE — LOCAL');
  assert.equal(first.title, 'Nothing playing yet');
  assert.equal(first.line, 'Your private DJ booth — only you hear it 🎧');
  assert.deepEqual([first.djControls, first.roomControls], [true, false]);
  assert.equal(first.upNextEmpty, 'Nothing queued — hit + on a song');

  await music.page.click(`#rfm-tab-room-${code}`);
  await panelShows(music.page, code, (p) => p.tab === 'room' && p.eyebrow === 'NOW PLAYING', 'the room tab');
  await until(() => panelActions(host, music.label).some(([a, , d]) => a === 'tab' && d && d.dj === false), { what: 'the "tab" action' });
  assert.deepEqual(panelActions(host, music.label).filter(([a]) => a === 'tab'), [['tab', 'main', { dj: false }]], 'the tab goes to the room window alone');
  const room = await panel(music.page, code);
  assert.equal(room.line, 'Queue a song for the whole room 🎉');
  assert.equal(room.upNextEmpty, 'The room queue is empty');

  await host.closeWindow(music);
  await until(async () => !(await queueButtonActive(main.page, code)), { what: 'the queue button no longer lit' });
});

test('the room tab mirrors the shared track and its queue; mute from the window mutes the room\'s bar', async () => {
  const ctx = await withMusicWindow(t, { n: 2, users: [{ isAdmin: true }, { isAdmin: true }], room: QUIET_ROOM });
  const { code, who, ids: [a], main, music } = ctx;
  await startupDone(t, ctx);
  await music.page.click(`#rfm-tab-room-${code}`);
  const dj = await sharer(t, who[1], code);
  dj.share(code, link(VIDEOS[0].videoId));
  dj.share(code, link(VIDEOS[1].videoId));
  const shown = await panelShows(music.page, code, (p) => p.title === 'Night Drive' && p.upNext.length === 1 && p, 'the shared track and the queue');
  assert.equal(shown.line, `shared by ${who[1].user.username}`);
  assert.deepEqual(shown.upNext, [['Morning <b>Tea</b>', who[1].user.username]]);
  assert.equal(shown.skip, true, 'skip shows with a queue');
  assert.equal(shown.count, '1 song');
  assert.match(shown.cover, new RegExp(`/vi/${VIDEOS[0].videoId}/hqdefault\\.jpg$`));

  const since = mark(t.env);
  await music.page.click(`#rfm-panel-mute-${code}`);
  await panelShows(music.page, code, (p) => p.muted, 'the window shows the mute');
  await until(() => main.page.evaluate((c) => document.getElementById(`room-float-music-mute-btn-${c}`).classList.contains('muted'), code), { what: 'the bar muted' });
  await flushSocket(t.env, main.page, a);
  assert.deepEqual(musicSent(t, a, since), [], 'muting sends nothing to the server');
});

const chart = (prefix, title, n) => Array.from({ length: n }, (_, i) => ({ videoId: `${prefix}${String(i).padStart(11 - prefix.length, '0')}`, title: `${title} ${i + 1}`, channel: 'Chart', duration: 120 }));
const CHART = [...chart('top', 'Top Hits', 10), ...chart('four', 'Four', 4), ...chart('five', 'Five', 5)];

test('search: trending on opening, "Load more" from five results at the next offset, added marks by mode, a late page ignored', async () => {
  const { code, ids: [a], main, music } = await withMusicWindow(t, { clock: true, room: QUIET_ROOM });
  t.env.control.setMusicCatalogue(CHART);
  const since = mark(t.env);
  await music.page.clock.runFor(400);
  let shown = await panelShows(music.page, code, (p) => p.results.length === 8 && p, 'the trending page');
  assert.equal(shown.label, 'Trending now');
  assert.equal(shown.more, '8');
  assert.deepEqual(musicSent(t, a, since, ['music-search']).map(([, p]) => [p.query, p.offset]), [['top hits', 0]], 'the room window asked for trending');
  await music.page.click(`#rfm-panel-queue-${code} .mp-load-more`);
  shown = await panelShows(music.page, code, (p) => p.results.length === 10 && p, 'the second page appended');
  assert.equal(shown.more, null, 'a page of two offers no more');

  const input = music.page.locator(`#rfm-panel-search-input-${code}`);
  const search = async (query) => {
    await input.fill(query);
    await input.press('Enter');
  };
  for (const [query, count, more] of [['four', 4, null], ['five', 5, '5']]) {
    await search(query);
    shown = await panelShows(music.page, code, (p) => p.results.length === count && p.results[0].title.startsWith(query === 'four' ? 'Four' : 'Five') && p, `${count} results`);
    assert.equal(shown.label, 'Results');
    assert.equal(shown.more, more, `"Load more" for ${count} results`);
  }

  // DJ mode: the first result goes to the DJ and shows as added, also on a new page.
  await music.page.click(`#rfm-panel-queue-${code} .mp-result:nth-child(1) .mp-add`);
  assert.deepEqual((await panel(music.page, code)).results.map((r) => r.added), [true, false, false, false, false]);
  await search('five ');
  await panelShows(music.page, code, (p) => p.results[0].added && p.results[0].addTitle === 'Added' && p.results[1].addTitle === 'Add to DJ queue', 'the DJ track marked on the new page');

  // Room mode: a result in the room queue shows as added, the DJ's track does not.
  await music.page.click(`#rfm-tab-room-${code}`);
  await search('five');
  await panelShows(music.page, code, (p) => !p.results[0].added && p.results[1].addTitle === 'Add to room queue', 'room marks');
  await music.page.click(`#rfm-panel-queue-${code} .mp-result:nth-child(2) .mp-add`);
  await panelShows(music.page, code, (p) => p.title === 'Five 2', 'the added result shared');
  await search('five  ');
  await panelShows(music.page, code, (p) => p.results.map((r) => r.added).join() === 'false,true,false,false,false', 'the shared track marked on the new page');

  // An answer to an older query that comes late changes nothing.
  const before = await panel(music.page, code);
  await main.page.evaluate(async (c) => {
    const bus = window.bramlyneCore.hostBridge;
    await bus.emitTo(`music-${c}`, 'music-panel-results', { code: c, query: 'four', offset: 0, results: [{ videoId: 'late0000001', title: 'Late' }] });
    // A state after it, which the window shows only once it has taken the late page.
    await bus.emitTo(`music-${c}`, 'music-panel-state', { code: c, active: null, playing: false, queue: [], volume: 0 });
  }, code);
  await panelShows(music.page, code, (p) => p.muted, 'the state sent after the late page');
  assert.deepEqual((await panel(music.page, code)).results, before.results);
});
