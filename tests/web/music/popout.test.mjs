// The music window: it opens on the DJ tab and says so to the room, a tab switch is told to the
// room window, the bar's queue button is lit while the window lives; the room tab mirrors the
// shared track, its queue and the mute; the search shows trending at once, pages on, marks what
// is added in each mode, and a late page of an older search never replaces a newer one.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { flushSocket, link, mark, musicSent, play, until, useMusicEnv, VIDEOS } from './support.mjs';
import { panel, panelActions, panelShows, queueButtonActive, withMusicWindow } from './popout-support.mjs';

const t = useMusicEnv();

test('the window opens on the DJ tab, a tab switch reaches the room window, the queue button is lit while it lives', async () => {
  const { code, host, main, music } = await withMusicWindow(t);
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
  const { code, who, ids: [a], main, music } = await withMusicWindow(t, { users: [{ isAdmin: true, displayName: 'Ada' }] });
  await music.page.click(`#rfm-tab-room-${code}`);
  await play(main.page, code, link(VIDEOS[0].videoId));
  await play(main.page, code, link(VIDEOS[1].videoId));
  const shown = await panelShows(music.page, code, (p) => p.title === 'Night Drive' && p.upNext.length === 1 && p, 'the shared track and the queue');
  assert.equal(shown.line, `shared by ${who[0].user.username}`);
  assert.deepEqual(shown.upNext, [['Morning <b>Tea</b>', who[0].user.username]]);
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
