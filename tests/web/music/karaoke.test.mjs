// The karaoke window: suggestions on opening, pages of results with "Load more", the queue and
// "Next", a bridged song's end playing the next (the direct embed's not), and the decorated
// watch window for songs that refuse embedding: one at a time, gone with karaoke or the room.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { frames, useMusicEnv } from './support.mjs';
import { clickRow, mark, openKaraoke, searches, shows, SONGS, until, view, waitInPage, watchWindows } from './karaoke-support.mjs';

const t = useMusicEnv();

test('opening searches the suggestions; "Load more results" asks from `nextOffset` and hides without more; titles are escaped', async () => {
  const { code, id, page, since, win } = await openKaraoke(t);
  assert.equal(win.state.title, 'Karaoke — Lobby');
  await shows(page, code, (v) => v.rows.length === 10, 'the first page of suggestions');
  assert.deepEqual(searches(t, id, since), [{ query: 'popular karaoke songs', offset: 0, code, includeBlocked: true }]);
  const v = await view(page, code);
  assert.equal(v.footer, true, '"Load more results" while the server has more');
  assert.deepEqual(v.rows.slice(1, 3), [
    { title: 'Song 1 Karaoke', yt: true, play: 'Play on YouTube (opens a YouTube window)' },
    { title: 'Bohemian <i>Rhapsody</i> Karaoke', yt: false, play: 'Play now' },
  ]);
  assert.equal(await page.locator(`#room-karaoke-results-${code} .room-karaoke-item-title`).nth(2).innerHTML(), 'Bohemian &lt;i&gt;Rhapsody&lt;/i&gt; Karaoke');
  assert.ok(await page.evaluate((c) => document.activeElement === document.getElementById(`room-karaoke-input-${c}`), code), 'the input is focused');

  const more = mark(t.env);
  await page.click(`#room-karaoke-more-btn-${code}`);
  await shows(page, code, (s) => s.rows.length === 14 && !s.footer, 'the second page appended and no more to load');
  assert.deepEqual(searches(t, id, more), [{ query: 'popular karaoke songs', offset: 10, code, includeBlocked: true }]);

  await page.fill(`#room-karaoke-input-${code}`, '  nothing like this  ');
  await page.press(`#room-karaoke-input-${code}`, 'Enter');
  await shows(page, code, (s) => s.resultsText === 'No results foundTry a different search term' && !s.footer, 'the empty answer');
});

test('Queue and Play: "Next" hidden until a song started; the queue tab counts; a bridged song\'s end plays the next', async () => {
  const { code, page } = await openKaraoke(t);
  await shows(page, code, (v) => v.rows.length === 10, 'the suggestions');
  await clickRow(page, code, 'Song 0 Karaoke', 'queue');
  await clickRow(page, code, 'Song 4 Karaoke', 'queue');
  let v = await view(page, code);
  assert.deepEqual([v.next, v.count, v.player], [null, '2', false], '"Next" stays hidden while nothing was played');

  await clickRow(page, code, 'Song 5 Karaoke', 'play');
  v = await shows(page, code, (s) => s.player && s.nowPlaying === 'Song 5 Karaoke', 'the song playing');
  assert.equal(v.next, 'Play next: Song 0 Karaoke');
  assert.match(v.frame, /\/dj-player\.html\?controls=1&v=kar00000005$/);
  await page.click(`#room-karaoke-tab-queue-${code}`);
  v = await view(page, code);
  assert.equal(v.queue, 'Now Playing Song 5 KaraokeUp Next 1 Song 0 Karaoke Channel 0 ▶ ✕ 2 Song 4 Karaoke Channel 4 ▶ ✕');
  assert.equal(v.footer, false, 'the queue tab hides the footer');

  let player = null;
  await until(() => (player = frames(t, 'kar00000005').at(-1)), { what: 'the player page of the song' });
  await page.clock.runFor(600);
  t.env.control.pushMusicFrame(player.id, { do: 'end' });
  v = await shows(page, code, (s) => s.nowPlaying === 'Song 0 Karaoke', 'the end plays the first queued song');
  assert.deepEqual([v.next, v.count], ['Play next: Song 4 Karaoke', '1']);

  await page.click(`#room-karaoke-queue-list-${code} .room-karaoke-queue-remove`);
  v = await shows(page, code, (s) => s.count === null && s.next === null, 'the last entry removed');
  assert.equal(v.queue, 'Now Playing Song 0 Karaoke');
});

test('a player page that never answers leaves the direct embed, whose end plays nothing', async () => {
  const { code, page } = await openKaraoke(t, { before: () => t.env.control.setMusicPage('dj', { silent: true }) });
  await shows(page, code, (v) => v.rows.length === 10, 'the suggestions');
  await clickRow(page, code, 'Song 6 Karaoke', 'queue');
  const before = frames(t).length;
  await clickRow(page, code, 'Song 5 Karaoke', 'play');
  await until(() => frames(t).slice(before).some((f) => f.page === 'dj'), { what: 'the player page' });
  await page.clock.runFor(9000);
  await shows(page, code, (v) => /\/embed\/kar00000005\?/.test(v.frame || ''), 'the direct embed');
  let embed = null;
  await until(() => (embed = frames(t).slice(before).find((f) => f.page === 'embed')), { what: 'the embed frame loaded' });
  await page.clock.runFor(600);
  t.env.control.pushMusicFrame(embed.id, { do: 'end' });
  await page.clock.runFor(600);
  const v = await view(page, code);
  assert.deepEqual([v.nowPlaying, v.count], ['Song 5 Karaoke', '1'], 'no advance after the direct embed');
});

test('the watch window: one per refusing song, replaced by the next, closed by an embeddable song, by karaoke\'s close and by the room', async () => {
  const { code, page, main } = await openKaraoke(t);
  const host = main.host;
  await shows(page, code, (v) => v.rows.length === 10, 'the suggestions');
  await clickRow(page, code, 'Song 1 Karaoke', 'play');
  await until(() => watchWindows(host, code).length === 1, { what: 'a watch window' });
  const [first] = watchWindows(host, code);
  const o = first.state.options;
  const origins = t.env.control.mediaOrigins();
  assert.deepEqual(
    [o.url, o.title, o.decorations, o.minWidth, o.minHeight, o.center, o.resizable, first.state.outside],
    [`${origins.youtubeEmbed}/watch?v=kar00000001`, 'YouTube — Song 1 Karaoke', true, 480, 320, true, true, true],
  );
  assert.match(first.label, new RegExp(`^ytwatch-${code}-[0-9a-z]+$`));
  assert.ok(o.width <= 1024 && o.height <= 640);
  await waitInPage(first.page, () => document.getElementById('watch-title')?.textContent === 'kar00000001');
  assert.equal(await first.page.evaluate(() => typeof window.bramlyneHostTransport), 'undefined', 'no host transport');
  let v = await view(page, code);
  assert.deepEqual([v.card, v.frame, v.nowPlaying], [true, null, 'Song 1 Karaoke']);

  await page.clock.runFor(5);
  await clickRow(page, code, 'Song 3 Karaoke', 'play');
  await until(() => first.closed && watchWindows(host, code).length === 1, { what: 'the first watch window replaced' });
  const second = watchWindows(host, code)[0];
  await second.page.close();
  await until(() => second.closed, { what: 'the user closed the watch window' });
  await page.click(`#room-karaoke-iframe-wrap-${code} .room-karaoke-yt-show`);
  await until(() => watchWindows(host, code).length === 1, { what: '"Show YouTube window" opened a new one when gone' });

  await clickRow(page, code, 'Song 0 Karaoke', 'play');
  await until(() => watchWindows(host, code).length === 0, { what: 'an embeddable song closed it' });
  v = await view(page, code);
  assert.deepEqual([v.card, /dj-player/.test(v.frame)], [false, true]);

  await clickRow(page, code, 'Song 1 Karaoke', 'play');
  await until(() => watchWindows(host, code).length === 1, { what: 'a watch window again' });
  await page.click('#karaoke-popout-close');
  await until(() => watchWindows(host, code).length === 0 && host.window(`karaoke-${code}`) === null, { what: 'karaoke closed with its watch windows' });

  await main.page.evaluate((c) => { window.bramlyneCore.openKaraokePopout(c); }, code);
  const again = await host.waitForWindow(`karaoke-${code}`);
  await waitInPage(again.page, (c) => !!document.getElementById(`room-karaoke-results-${c}`), code);
  await again.page.clock.runFor(100);
  await waitInPage(again.page, (c) => document.querySelectorAll(`#room-karaoke-results-${c} .room-karaoke-item`).length === 10, code);
  await again.page.locator(`#room-karaoke-results-${code} .room-karaoke-item`).nth(3).click();
  await until(() => watchWindows(host, code).length === 1, { what: 'a watch window from the reopened karaoke' });
  await main.page.click(`#room-float-close-btn-${code}`);
  await until(() => watchWindows(host, code).length === 0 && host.window(`karaoke-${code}`) === null, { what: 'closing the room closed karaoke and its watch window' });
});

test('answers the server would not write: ids that are no ids open nothing, lists that are not lists are empty, missing titles are numbered', async () => {
  const { code, page, id } = await openKaraoke(t);
  await shows(page, code, (v) => v.rows.length === 10, 'the suggestions');
  const query = 'popular karaoke songs';
  t.env.control.pushKaraokeResults(id, { code, query, offset: 0, results: [
    { videoId: 'short12345', title: 'Ten characters', embeddable: false },
    { videoId: 'kar00000003', embeddable: false },
    { videoId: 'kar00000001', title: 'Bad thumb', thumbnail: 'javascript:alert(1)', embeddable: false },
  ], hasMore: 'yes' });
  let v = await shows(page, code, (s) => s.rows.length === 2, 'the rows with ids');
  assert.deepEqual(v.rows.map((r) => r.title), ['Result 2', 'Bad thumb']);
  assert.equal(v.footer, false, '`hasMore` that is not true');
  const thumbs = await page.locator(`#room-karaoke-results-${code} img`).evaluateAll((imgs) => imgs.map((i) => i.getAttribute('src')));
  assert.ok(thumbs.every((s) => /^http:\/\/127\.0\.0\.1:\d+\/vi\//.test(s)), `thumbnails only from the configured host: ${thumbs}`);

  t.env.control.pushKaraokeResults(id, { code, query, offset: 0, results: 'none' });
  v = await shows(page, code, (s) => s.rows.length === 0, 'results that are not a list');
  assert.equal(v.resultsText, 'No results foundTry a different search term');
  t.env.control.pushKaraokeResults(id, { code, query: 'another search', offset: 0, results: [SONGS[0]] });
  t.env.control.pushKaraokeResults(id, 'nonsense');
  t.env.control.pushKaraokeResults(id, { code: 'elsewhere', query, offset: 0, results: [SONGS[0]] });
  await page.evaluate(() => new Promise((r) => { window.bramlyneCore.getSocket().emit('ping-check', () => r()); }));
  assert.equal((await view(page, code)).rows.length, 0, 'answers of another search, room or shape change nothing');
});
