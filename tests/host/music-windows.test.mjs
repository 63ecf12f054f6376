// A room's music windows on the real host under openbox: the music window and the karaoke
// window pin above the others through their pin buttons and stay above as the focus moves;
// karaoke's expand button maximises the real window and restores it; a karaoke song that
// refuses embedding opens the decorated watch window as an outside page (no host transport, no
// private origin, no stored session), and closing the room takes it and karaoke with it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { HostProcess, SCREEN, TEST_LIMIT, tempHome, waitFor, xGeometry, xWindowsByTitle, xprop, xwininfo } from './harness.mjs';
import { WmMarker, call, focusX, invoke, isAbove, xWindow } from './pages.mjs';
import { waitInPage } from '../web/harness/wait.mjs';
import { inLobby, openCard, signIn } from './signin.mjs';
import { start as startDevServer } from '../../devserver/server.mjs';

const CODE = 'singalong';
const NAME = 'The Sing Along';
const SINGER = { username: 'Karaoke.Kat', password: 'karaoke pass 1' };
// Found by the window's opening suggestions; the second refuses embedding.
const SONGS = [
  { videoId: 'karhost0001', title: 'Open Song Karaoke', channel: 'Loopback', embeddable: true, tags: 'popular karaoke songs' },
  { videoId: 'karhost0002', title: 'YouTube Only Karaoke', channel: 'Loopback', embeddable: false, tags: 'popular karaoke songs' },
];

let server, home, host, main, marker;

before(async () => {
  server = await startDevServer({ port: 0, webPort: 0 });
  server.control.setKaraokeCatalogue(SONGS);
  // The stand-in watch page titles a video from the music catalogue.
  server.control.setMusicCatalogue(SONGS.map(({ videoId, title, channel }) => ({ videoId, title, channel, duration: 200 })));
  const { user } = server.control.createUser(SINGER);
  server.control.addRoom({ code: CODE, name: NAME, creator: user.id, members: [user.id] });
  marker = await new WmMarker().start();
  home = tempHome();
  host = await new HostProcess({ home }).start();
  // The media services are the dev server's stand-ins, stored before any page reads the table.
  const first = await host.page();
  await first.evaluate((v) => localStorage.setItem('bramlyne_media_origins', v), JSON.stringify(server.control.mediaOrigins()));
  main = await openCard(host, server.chatOrigin);
  await signIn(main, SINGER.username, SINGER.password);
  await waitFor(() => inLobby(main), { what: 'lobby' });
  await waitFor(() => main.evaluate((c) => !!window.bramlyneCore.findChannel(c), CODE), { what: 'the room listed' });
  // The room open in the main window: the music windows relay to it, and the server answers
  // karaoke's search only for a member who is in the room.
  await main.evaluate((c) => window.bramlyneCore.seams.call('openRoom', c), CODE);
  await waitInPage(main, (c) => window.bramlyneCore.seams.call('roomState', c)?.visible === true, CODE, { what: 'the room shown' });
}, TEST_LIMIT);

after(async () => {
  await host?.kill('SIGKILL').catch(() => {});
  home?.cleanup();
  await server?.close();
  await marker?.stop();
});

const popoutPage = (kind) => host.page((u) => u.startsWith('bramlyne://app/') && u.includes(`popout=${kind}`) && u.includes(`code=${CODE}`));
const click = (page, id) => page.evaluate((x) => document.getElementById(x).click(), id);
const wmState = async (title) => xprop(await xWindow(host, title), '_NET_WM_STATE');
const pinButton = (page, id) => page.evaluate((x) => {
  const b = document.getElementById(x);
  return { title: b.title, pressed: b.getAttribute('aria-pressed'), pinned: b.classList.contains('is-pinned') };
}, id);

// Every host command the page sends, from here on, in `window.__sent`: read off the web
// channel beneath the page's frozen transport.
const recordCommands = (page) => page.evaluate(() => {
  const channel = window.qt.webChannelTransport;
  const send = channel.send.bind(channel);
  window.__sent = [];
  channel.send = (data) => {
    try {
      const text = JSON.parse(data).args?.[0];
      if (typeof text === 'string') window.__sent.push(JSON.parse(text));
    } catch { /* not a call */ }
    return send(data);
  };
});
const sentPins = (page) => page.evaluate(() => window.__sent.filter((m) => m.cmd === 'set_window_pinned').map((m) => m.args.pinned));

// The window's pin button pins its real window above the others, and it stays above while the
// main window has the focus; a second press unpins it. Looked up by title each time: a change
// of the always-on-top flag may give the window a new X window.
async function pinsThroughItsButton(page, title, id, label, phase) {
  await recordCommands(page);
  assert.equal(await isAbove(await xWindow(host, title)), false);
  await focusX(await xWindow(host, title));
  await click(page, id);
  await waitFor(async () => isAbove(await xWindow(host, title)), { what: `${title} above once pinned` });
  assert.deepEqual(await sentPins(page), [true]);
  assert.deepEqual(await pinButton(page, id), { title: 'Unpin', pressed: 'true', pinned: true });
  phase('pinned');

  const xMain = await xWindow(host, 'Bramlyne');
  await focusX(xMain);
  await waitFor(async () => (await call(main, 'plugin:window|is_focused', { label: 'main' })).value === true, { what: 'the host to see main focused' });
  await marker.settle();
  assert.equal(await isAbove(await xWindow(host, title)), true, 'still above with the focus elsewhere');
  assert.equal(await invoke(main, 'plugin:window|is_always_on_top', { label }), true);
  phase('kept above');

  await click(page, id);
  await waitFor(async () => !(await isAbove(await xWindow(host, title))), { what: `${title} no longer above` });
  assert.deepEqual(await sentPins(page), [true, false]);
  assert.deepEqual(await pinButton(page, id), { title: 'Pin on top', pressed: 'false', pinned: false });
  phase('unpinned');
}

// Where the time went, for a run on a starved machine.
function phases(t) {
  const t0 = Date.now();
  return (what) => t.diagnostic(`${what} at ${Date.now() - t0} ms`);
}

async function openKaraoke() {
  await main.evaluate((c) => { window.bramlyneCore.openKaraokePopout(c); }, CODE);
  const page = await popoutPage('karaoke');
  await waitInPage(page, (c) => document.querySelectorAll(`#room-karaoke-results-${c} .room-karaoke-item`).length === 2, CODE, {
    what: 'the suggestions listed',
  });
  return page;
}

test('the music window pins above the others through its pin button', TEST_LIMIT, async (t) => {
  const phase = phases(t);
  await main.evaluate((c) => window.bramlyneCore.seams.call('openMusicPopout', c), CODE);
  const page = await popoutPage('music');
  await waitInPage(page, (c) => !!document.getElementById(`rfm-panel-title-${c}`), CODE, { what: 'the music window drawn' });
  phase('drawn');
  const title = `Music — ${NAME}`;
  await pinsThroughItsButton(page, title, 'music-popout-pin', `music-${CODE}`, phase);

  // Its close button closes it.
  await page.evaluate((c) => { setTimeout(() => document.getElementById(`rfm-panel-close-${c}`).click(), 0); }, CODE);
  await waitFor(async () => (await xWindowsByTitle(host.pid, title)).length === 0, { what: 'the music window closed' });
  phase('closed');
});

test('the karaoke window pins through its pin button, and its expand button maximises the real window', TEST_LIMIT, async (t) => {
  const phase = phases(t);
  const page = await openKaraoke();
  phase('drawn');
  const title = `Karaoke — ${NAME}`;
  await pinsThroughItsButton(page, title, 'karaoke-popout-pin', `karaoke-${CODE}`, phase);

  const looks = () => page.evaluate(() => ({
    expanded: document.getElementById('karaoke-popout-view').classList.contains('expanded'),
    button: document.getElementById('karaoke-popout-expand').title,
  }));
  const normal = xGeometry(await xwininfo(await xWindow(host, title)));
  assert.ok(normal.width < SCREEN.width && normal.height < SCREEN.height, JSON.stringify(normal));
  assert.deepEqual(await looks(), { expanded: false, button: 'Expand player' });

  await click(page, 'karaoke-popout-expand');
  await waitFor(async () => /MAXIMIZED_VERT/.test(await wmState(title)) && /MAXIMIZED_HORZ/.test(await wmState(title)), { what: 'maximised' });
  await waitFor(async () => {
    const g = xGeometry(await xwininfo(await xWindow(host, title)));
    return g.width === SCREEN.width && g.height === SCREEN.height;
  }, { what: 'the whole screen' });
  await waitFor(async () => (await looks()).expanded, { what: 'the card expanded' });
  assert.deepEqual(await looks(), { expanded: true, button: 'Restore size' });
  phase('expanded');

  await click(page, 'karaoke-popout-expand');
  await waitFor(async () => !/MAXIMIZED/.test(await wmState(title)), { what: 'restored' });
  await waitFor(async () => {
    const g = xGeometry(await xwininfo(await xWindow(host, title)));
    return g.width === normal.width && g.height === normal.height;
  }, { what: 'the size before' });
  await waitFor(async () => !(await looks()).expanded, { what: 'the card back' });
  assert.deepEqual(await looks(), { expanded: false, button: 'Expand player' });
});

test('a song that refuses embedding opens the decorated watch window as an outside page; closing the room closes it and karaoke', TEST_LIMIT, async () => {
  const page = await openKaraoke();
  const [, song] = SONGS;
  await page.evaluate((c, id) => document.querySelector(`#room-karaoke-results-${c} .room-karaoke-item[data-id="${id}"] .room-karaoke-play-btn`).click(), CODE, song.videoId);
  await waitInPage(page, (c) => !!document.querySelector(`#room-karaoke-iframe-wrap-${c} .room-karaoke-yt-card`), CODE, { what: 'the YouTube card' });

  const url = `${server.control.mediaOrigins().youtubeEmbed}/watch?v=${song.videoId}`;
  const watch = await host.page((u) => u === url);
  const labels = await invoke(main, 'plugin:window|get_all_windows');
  const watchLabels = labels.filter((l) => l.startsWith(`ytwatch-${CODE}-`));
  assert.equal(watchLabels.length, 1, labels.join());

  // Its page: the stand-in watch page, with nothing of the host, our origin or the session.
  assert.equal(await watch.evaluate(() => document.getElementById('watch-title').textContent), song.title);
  assert.deepEqual(await watch.evaluate(async () => ({
    transport: typeof window.bramlyneHostTransport,
    qt: typeof window.qt,
    stored: localStorage.length,
    app: await fetch('bramlyne://app/index.html').then(() => 'read', () => 'refused'),
  })), { transport: 'undefined', qt: 'undefined', stored: 0, app: 'refused' });
  // Shown, under its own label.
  assert.equal(await invoke(main, 'plugin:window|is_visible', { label: watchLabels[0] }), true);

  // Its window: titled for the song, 1,024 × 640 on this screen, with the system's title bar.
  const watchTitle = `YouTube — ${song.title}`;
  const win = await xWindow(host, watchTitle);
  await waitFor(async () => /Width: 1024\b/.test(await xwininfo(win)) && /Height: 640\b/.test(await xwininfo(win)), { what: '1,024 × 640' });
  const motif = /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (.*)/.exec(await xprop(win, '_MOTIF_WM_HINTS'));
  if (motif) assert.ok(Number(motif[1].split(',')[2]) & 8, `a title among the decorations: ${motif[1]}`);
  const extents = await waitFor(async () => {
    const m = /_NET_FRAME_EXTENTS\(CARDINAL\) = ([\d, ]+)/.exec(await xprop(win, '_NET_FRAME_EXTENTS'));
    return m && m[1].split(',').map((x) => Number(x.trim()));
  }, { what: 'the frame extents' });
  assert.ok(extents[2] > 0, `a title bar: ${extents.join()}`);

  // Closing the room in the main window: the watch window and karaoke go with its music.
  const karaokeTitle = `Karaoke — ${NAME}`;
  await click(main, `room-float-close-btn-${CODE}`);
  await waitFor(async () => (await xWindowsByTitle(host.pid, watchTitle)).length === 0, { what: 'the watch window closed' });
  await waitFor(async () => (await xWindowsByTitle(host.pid, karaokeTitle)).length === 0, { what: 'karaoke closed' });
  const left = await invoke(main, 'plugin:window|get_all_windows');
  assert.deepEqual(left.filter((l) => l.startsWith('ytwatch-') || l.startsWith('karaoke-')), []);
});
