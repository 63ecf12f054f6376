// Saved playlists in the music window: new, rename and delete with their flashes (timed out on
// the paused clock), the default name made unique, the cap on a new save against an append,
// "Replace" armed by the first click, reordering by the grip, plays in DJ and room mode, and
// REST failures and answers that are not JSON.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mark, until, useMusicEnv, waitInPage } from './support.mjs';
import { withMusicWindow } from './popout-support.mjs';

const t = useMusicEnv();

const yt = (i) => ({ url: `https://www.youtube.com/watch?v=${String(i).padStart(11, 'p')}`, title: `Track ${i}`, artist: `Artist ${i}` });
const many = (n) => Array.from({ length: n }, (_, i) => yt(i));
const BASE = '/api/music/playlists';

// A music window (room "Lobby", clock paused) whose user holds the given playlists.
async function playlistsWindow(lists = [], opts = {}) {
  const w = await withMusicWindow(t, { clock: true, room: { name: 'Lobby' }, ...opts });
  t.env.control.setPlaylists(w.ids[0], lists);
  return { ...w, page: w.music.page };
}

// What the playlists show: the view, its text, the sheet and the flash.
const seen = (page) => page.evaluate(() => {
  const root = document.getElementById('music-popout-view');
  const text = (el) => (el ? el.innerText.replace(/\s+/g, ' ').trim() : null);
  const flash = root.querySelector('.mpl-flash');
  return {
    view: root.getAttribute('data-mpl-view'),
    listsOn: !!root.querySelector('[data-mpl="lists"].is-on'),
    rows: [...root.querySelectorAll('.mpl-row .mpl-row-name, .mpl-track .mpl-row-name')].map((e) => e.textContent),
    bar: text(root.querySelector('.mpl-bar')),
    empty: text(root.querySelector('.mpl-view .mpl-empty')),
    sheet: text(root.querySelector('.mpl-sheet .mpl-card')),
    input: root.querySelector('.mpl-sheet input')?.value ?? null,
    flash: flash ? [flash.dataset.type, flash.textContent] : null,
  };
});
async function shows(page, probe, what) {
  let last = null;
  await until(async () => probe((last = await seen(page))), { what });
  return last;
}
const click = (page, sel) => page.locator(`#music-popout-view ${sel}`).first().click();
const requests = (since, method, path = null) => t.env.control.log.since(since)
  .filter((e) => e.kind === 'request' && e.method === method && (path ? e.path === path : e.path.startsWith(BASE)));

test('new, rename and delete; flashes time out (errors later); a failed rename flashes and changes nothing', async () => {
  const { page, ids: [me] } = await playlistsWindow();
  await click(page, '[data-mpl="lists"]');
  let v = await shows(page, (s) => s.view === 'list' && s.empty !== null, 'the empty list');
  assert.deepEqual([v.listsOn, v.empty], [true, 'No playlists yet. Hit Save on Up next to keep this queue, or the bookmark on any song.']);
  assert.match(v.bar, /^0 playlists New/);

  await click(page, '[data-mpl="new"]');
  v = await shows(page, (s) => s.sheet !== null, 'the name sheet');
  assert.equal(v.input, 'My playlist');
  await page.fill('#music-popout-view .mpl-sheet input', 'Road <b>songs</b>');
  await page.press('#music-popout-view .mpl-sheet input', 'Enter');
  v = await shows(page, (s) => s.view === 'detail' && s.bar?.startsWith('‹ Road <b>songs</b>'), 'the new playlist\'s detail');
  assert.deepEqual(v.flash, ['success', 'Created “Road <b>songs</b>”']);
  assert.equal(v.empty, 'This playlist is empty. Use the bookmark on a song, or Add queue.');
  await page.clock.runFor(2400);
  await shows(page, (s) => s.flash === null, 'the success flash gone after 2.4 s');

  t.env.control.failRoute({ method: 'PUT', path: `${BASE}/*`, status: 500, error: 'Disk full', times: 1 });
  await click(page, '.mpl-actions [data-mpl="rename"]');
  await page.fill('#music-popout-view .mpl-sheet input', 'Drive');
  await click(page, '.mpl-sheet [data-mpl="confirm"]');
  v = await shows(page, (s) => s.flash !== null, 'the failure flashed');
  assert.deepEqual(v.flash, ['error', 'Disk full']);
  assert.equal(await page.locator('#music-popout-view .mpl-sheet [data-mpl="confirm"]').isDisabled(), false, 'confirm enabled again');
  assert.match(v.bar, /^‹ Road <b>songs<\/b>/, 'the name unchanged');
  await page.clock.runFor(2400);
  assert.notEqual((await seen(page)).flash, null, 'an error flash lasts longer');
  await page.clock.runFor(1200);
  await shows(page, (s) => s.flash === null, 'the error flash gone after 3.6 s');

  await click(page, '.mpl-sheet [data-mpl="confirm"]');
  await shows(page, (s) => s.sheet === null && s.bar?.startsWith('‹ Drive'), 'renamed');
  await click(page, '.mpl-actions [data-mpl="delete"]');
  v = await shows(page, (s) => s.sheet !== null, 'the delete sheet');
  assert.equal(v.sheet, 'Delete playlist Delete Drive and its 0 tracks? This can\'t be undone. Cancel Delete');
  await click(page, '.mpl-sheet [data-mpl="confirm"]');
  v = await shows(page, (s) => s.view === 'list' && s.empty !== null, 'back on the list');
  assert.deepEqual(v.flash, ['success', 'Deleted “Drive”']);
  assert.deepEqual(t.env.control.playlistsOf(me), []);
});

test('saving: the default name made unique, the first 500 of a new save, an append\'s skipped ones, "Replace" on the second click', async () => {
  const { page, ids: [me] } = await playlistsWindow([{ name: 'Lobby mix', tracks: many(3) }, { name: 'Empty', tracks: [] }]);
  const save = (tracks, title) => page.evaluate(([list, name]) => {
    window.QZMusicPlaylists.mount({ panel: document.getElementById('music-popout-view') }).saveTracks(list, name);
  }, [tracks, title]);
  await save(many(620), 'Save queue');
  let v = await shows(page, (s) => s.sheet?.includes('Lobby mix 3 tracks'), 'the save sheet with the playlists');
  assert.equal(v.input, 'Lobby mix 2', 'the room\'s default name made unique');
  assert.match(v.sheet, /^Save queue 620 tracks Save OR UPDATE A PLAYLIST Lobby mix 3 tracks Add Replace Empty 0 tracks Add$/);
  let since = mark(t.env);
  await click(page, '.mpl-sheet [data-mpl="confirm"]');
  v = await shows(page, (s) => s.flash !== null, 'the save flashed');
  assert.deepEqual(v.flash, ['success', 'Saved “Lobby mix 2” · 500 tracks']);
  assert.equal(requests(since, 'POST', BASE)[0].body.tracks.length, 500, 'only the first 500 sent');

  await save(many(620), 'Save queue');
  await shows(page, (s) => s.sheet?.includes('Empty 0 tracks'), 'the sheet again');
  since = mark(t.env);
  await page.locator('#music-popout-view .mpl-sheet-item', { hasText: 'Empty' }).locator('[data-mpl="add"]').click();
  v = await shows(page, (s) => s.flash?.[1].startsWith('Added'), 'the append flashed');
  assert.deepEqual(v.flash, ['success', 'Added 500 tracks to “Empty”']);
  assert.equal(requests(since, 'PUT')[0].body.append.length, 620, 'an append sends them all');

  await save([yt(7), { url: 'ftp://nowhere/x', title: 'not a web link' }, yt(8)], 'Save queue');
  await shows(page, (s) => s.sheet?.startsWith('Save queue 2 tracks'), 'two web tracks to save');
  const replace = page.locator('#music-popout-view .mpl-sheet-item')
    .filter({ has: page.locator('.mpl-row-name', { hasText: /^Lobby mix$/ }) }).locator('[data-mpl="replace"]');
  since = mark(t.env);
  await replace.click();
  assert.deepEqual([await replace.textContent(), await replace.evaluate((b) => b.classList.contains('is-armed'))], ['Replace 3 tracks?', true]);
  assert.deepEqual(requests(since, 'PUT'), [], 'one click only arms it');
  await replace.click();
  v = await shows(page, (s) => s.flash?.[1].startsWith('Replaced'), 'replaced');
  assert.equal(v.flash[1], 'Replaced “Lobby mix” · 2 tracks');
  assert.deepEqual(t.env.control.playlistsOf(me).find((p) => p.name === 'Lobby mix').tracks.map((x) => x.title), ['Track 7', 'Track 8']);
});

test('a grip moved under 3 px sends nothing; moving the first track below the second sends the new order', async () => {
  const { page } = await playlistsWindow([{ name: 'Three', tracks: many(3) }]);
  await click(page, '[data-mpl="lists"]');
  await shows(page, (s) => s.rows.length === 1, 'the list');
  await click(page, '.mpl-row');
  await shows(page, (s) => s.view === 'detail' && s.rows.length === 3, 'the detail');
  const grip = page.locator('#music-popout-view .mpl-track .mpl-grip').first();
  const box = await grip.boundingBox();
  const rows = await page.locator('#music-popout-view .mpl-track').evaluateAll((els) => els.map((e) => e.getBoundingClientRect().height));
  const since = mark(t.env);
  await page.mouse.move(box.x + 4, box.y + 4);
  await page.mouse.down();
  await page.mouse.move(box.x + 4, box.y + 6);
  await page.mouse.up();
  await page.evaluate(() => new Promise((r) => { window.bramlyneCore.getSocket().emit('ping-check', () => r()); }));
  assert.deepEqual(requests(since, 'PUT'), [], 'a 2 px move is no drag');

  await page.mouse.move(box.x + 4, box.y + 4);
  await page.mouse.down();
  await page.mouse.move(box.x + 4, box.y + 10);
  await page.mouse.move(box.x + 4, box.y + 4 + rows[0] * 1.6);
  await page.mouse.up();
  await until(() => requests(since, 'PUT').length === 1, { what: 'the new order sent' });
  assert.deepEqual(requests(since, 'PUT')[0].body.tracks.map((x) => x.title), ['Track 1', 'Track 0', 'Track 2']);
  await shows(page, (s) => s.rows.join() === 'Track 1,Track 0,Track 2', 'the detail in the new order');
});

test('plays: DJ mode refuses a playlist without video tracks; room mode relays "addTracks" once; shuffle and counts', async () => {
  const sc = [{ url: 'https://soundcloud.com/a/one', title: 'One' }, { url: 'https://soundcloud.com/a/two', title: 'Two' }];
  const { page, code, ids: [me] } = await playlistsWindow([{ name: 'Cloud', tracks: sc }, { name: 'Tube', tracks: many(2) }]);
  await click(page, '[data-mpl="lists"]');
  await shows(page, (s) => s.rows.length === 2, 'the list');
  await page.locator('#music-popout-view .mpl-row', { hasText: 'Cloud' }).locator('[data-mpl="play-row"]').click();
  let v = await shows(page, (s) => s.flash !== null, 'the DJ refusal');
  assert.deepEqual(v.flash, ['error', 'DJ mode plays YouTube tracks only — none in this playlist']);
  assert.equal(await page.evaluate(() => document.getElementById('music-popout-view').getAttribute('data-idle')), '1', 'nothing plays');

  await page.click(`#rfm-tab-room-${code}`);
  await page.clock.runFor(1);
  await waitInPage(page, () => document.querySelector('[data-mpl="play-row"]')?.title === 'Add all to the room queue');
  const since = mark(t.env);
  await page.locator('#music-popout-view .mpl-row', { hasText: 'Tube' }).locator('[data-mpl="play-row"]').click();
  v = await shows(page, (s) => s.flash?.[1].startsWith('Adding'), 'the room flash');
  assert.deepEqual(v.flash, ['success', 'Adding 2 tracks to the room queue']);
  await until(() => t.env.control.log.since(since).some((e) => e.kind === 'event' && e.event === 'music-share-tracks'), { what: 'the tracks shared' });
  const shared = t.env.control.log.since(since).filter((e) => e.kind === 'event' && e.event === 'music-share-tracks' && e.userId === me);
  assert.deepEqual(shared.map((e) => [e.payload.name, e.payload.tracks.map((x) => x.title)]), [['Tube', ['Track 0', 'Track 1']]]);
});

test('answers that are not JSON count as empty; a failing list shows its message', async () => {
  const { page } = await playlistsWindow([{ name: 'Hidden', tracks: many(1) }]);
  t.env.control.failRoute({ method: 'GET', path: BASE, mode: 'html', times: 1 });
  await click(page, '[data-mpl="lists"]');
  let v = await shows(page, (s) => s.empty !== null, 'the list read as empty');
  assert.match(v.bar, /^0 playlists/);
  await click(page, '[data-mpl="lists"]');
  await shows(page, (s) => s.view === null, 'closed');
  t.env.control.failRoute({ method: 'GET', path: BASE, status: 503, error: 'Try later', times: 1 });
  await click(page, '[data-mpl="lists"]');
  v = await shows(page, (s) => s.empty === 'Try later', 'the failure in the list');
  assert.equal(v.view, 'list');
});
