// With the room in the main window and in its room pop-out, each action of the music window
// runs once: it goes to the room pop-out alone and the window takes state from it only; once
// the room pop-out closes, the main window takes over. A skip without control rights sends
// nothing; a music window gone without "bye" lets go of the queue button.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { flushSocket, link, mark, musicSent, sharer, until, useMusicEnv, VIDEOS } from './support.mjs';
import { panelActions, panelShows, queueButtonActive, startupDone, withMusicWindow } from './popout-support.mjs';

const t = useMusicEnv();
const NAMES = ['music-share', 'music-share-tracks', 'music-finished', 'music-stop', 'music-search'];
const QUIET_ROOM = { voice_enabled: 0 };

test('with the room in two windows each action runs once, and after the room pop-out closes the main window takes over', async () => {
  const ctx = await withMusicWindow(t, { n: 2, users: [{ isAdmin: true }, { isAdmin: true }], room: QUIET_ROOM, roomPopout: true });
  const { code, who, ids: [a], host, main, roomPop, music } = ctx;
  await startupDone(t, ctx);
  const dj = await sharer(t, who[1], code);
  dj.share(code, link(VIDEOS[0].videoId));
  await music.page.click(`#rfm-tab-room-${code}`);
  await panelShows(music.page, code, (p) => p.title === 'Night Drive', 'the shared track in the window');

  const act = (action, data) => music.page.evaluate(([c, n, d]) => window.bramlyneCore.seams.call('sendPanelAction', c, n, d), [code, action, data]);
  const cases = [
    // action, data, the request the server gets
    ['add', { videoId: VIDEOS[1].videoId, title: 'Morning' }, 'music-share'],
    ['addTracks', { name: 'Mix', tracks: [{ url: link(VIDEOS[2].videoId), title: 'Harbour' }, { url: 'javascript:alert(1)', title: 'x' }] }, 'music-share-tracks'],
    ['skip', undefined, 'music-finished'],
    ['stop', undefined, 'music-stop'],
  ];
  for (const [action, data, request] of cases) {
    const since = mark(t.env);
    const before = panelActions(host, music.label).length;
    await act(action, data);
    await until(() => musicSent(t, a, since, NAMES).length > 0, { what: `the request of "${action}"` });
    for (const page of [main.page, roomPop.page]) await flushSocket(t.env, page, a);
    assert.deepEqual(musicSent(t, a, since, NAMES).map(([e]) => e), [request], `"${action}" runs once`);
    // The window's broadcasts to every window (greetings, status) are not the action: the
    // action itself is sent once, to the pop-out alone.
    const sentNow = panelActions(host, music.label).slice(before).filter(([n]) => n === action);
    assert.deepEqual(sentNow.map(([n, to]) => [n, to]), [[action, roomPop.label]], `"${action}" goes to the room pop-out alone`);
  }
  const [[, shared]] = musicSent(t, a, 0, ['music-share-tracks']);
  assert.deepEqual(shared.tracks, [{ url: link(VIDEOS[2].videoId), title: 'Harbour' }, { url: 'javascript:alert(1)', title: 'x' }]);
  assert.equal(t.env.control.musicState(code).current, null, 'the stop ended the music');

  await host.closeWindow(roomPop);
  await until(() => panelActions(host, music.label).some(([n], i, all) => n === 'hello' && i > all.findIndex(([m]) => m === 'stop')), { what: 'a new "hello" once the room pop-out is gone' });
  const since = mark(t.env);
  await act('add', { videoId: VIDEOS[0].videoId, title: 'Night' });
  await until(() => musicSent(t, a, since, NAMES).length > 0, { what: 'the add through the main window' });
  await flushSocket(t.env, main.page, a);
  assert.deepEqual(musicSent(t, a, since, NAMES).map(([e]) => e), ['music-share']);
  assert.equal(panelActions(host, music.label).filter(([n]) => n === 'add').at(-1)[1], 'main');
  await panelShows(music.page, code, (p) => p.title === 'Night Drive', 'state from the main window again');
});

test('a skip without control rights sends nothing; a window that dies without "bye" lets go of the queue button', async () => {
  const ctx = await withMusicWindow(t, { n: 2, users: [{}, { isAdmin: true }], room: QUIET_ROOM });
  const { code, who, ids: [a], host, main, music } = ctx;
  await startupDone(t, ctx);
  const dj = await sharer(t, who[1], code);
  dj.share(code, link(VIDEOS[0].videoId));
  dj.share(code, link(VIDEOS[1].videoId));
  await music.page.click(`#rfm-tab-room-${code}`);
  await panelShows(music.page, code, (p) => p.skip && p.upNext.length === 1, 'the skip button with a queue');
  const since = mark(t.env);
  await music.page.click(`#rfm-panel-skip-${code}`);
  await until(() => panelActions(host, music.label).some(([n]) => n === 'skip'), { what: 'the skip sent to the room window' });
  await flushSocket(t.env, main.page, a);
  assert.deepEqual(musicSent(t, a, since, NAMES), []);

  await until(() => queueButtonActive(main.page, code), { what: 'the queue button lit' });
  // The window's last words never arrive: it died.
  host.holdEvent('music-panel-action', { from: music.label });
  await host.closeWindow(music);
  await until(async () => !(await queueButtonActive(main.page, code)), { what: 'the queue button let go' });
});
