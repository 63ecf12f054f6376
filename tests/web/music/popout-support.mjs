// Shared steps of the music window tests: a member's main window with the room open (and, where
// it matters, the room's own pop-out in the same instance), the music window opened from it,
// what that window shows, and the relayed events the host carried.
import { frameShown } from '../rooms/support.mjs';
import { inMain, mediaLocal, musicRoom, musicSent, openRooms, until, waitInPage } from './support.mjs';

export const musicLabel = (code) => `music-${code}`;

// The room in the main window (opts.roomPopout: also in its room pop-out), and its music
// window. opts: n members, users, room, clock (the instance on the paused clock), local.
export async function withMusicWindow(t, opts = {}) {
  const room = musicRoom(t, opts.n || 1, { users: opts.users || [{ isAdmin: true }], room: opts.room });
  const { code, who } = room;
  const main = opts.clock ? await inMainOnClock(t, who[0], code, opts) : await inMain(t, who[0], code, { local: opts.local });
  const { host } = main;
  let roomPop = null;
  if (opts.roomPopout) {
    roomPop = await host.open(`room-${code}`, { query: { popout: 'room', code }, local: mediaLocal(t, opts.local) });
    await frameShown(roomPop.page, code);
  }
  const music = await openMusicWindow(main.page, host, code, { clock: opts.clock });
  return { ...room, host, main, roomPop, music };
}

// The main window on the paused clock: the clock runs in steps until the lobby shows.
async function inMainOnClock(t, who, code, opts) {
  const lobby = await t.open(who, { clock: true, local: mediaLocal(t, opts.local) });
  await until(async () => {
    await lobby.page.clock.runFor(STEP_MS);
    return lobby.page.evaluate(() => document.getElementById('home-username').textContent !== '—');
  }, { what: 'the lobby on the paused clock' });
  await openRooms(t, lobby.page, code);
  return lobby;
}
const STEP_MS = 250;

// opts.clock: the instance runs on the paused clock, which then runs in steps until the window
// has drawn (its page boot waits on timers).
export async function openMusicWindow(page, host, code, { clock = false } = {}) {
  await page.evaluate((c) => window.bramlyneCore.seams.call('openMusicPopout', c), code);
  const win = await host.waitForWindow(musicLabel(code));
  const drawn = () => win.page.evaluate((c) => !!document.getElementById(`rfm-panel-title-${c}`), code);
  if (!clock) await waitInPage(win.page, (c) => !!document.getElementById(`rfm-panel-title-${c}`), code);
  else {
    await until(async () => {
      if (await drawn()) return true;
      await page.clock.runFor(STEP_MS);
      return drawn();
    }, { what: 'the music window drawn on the paused clock' });
  }
  return win;
}

// What the music window shows.
export const panel = (page, code) => page.evaluate((c) => {
  const $ = (n) => document.getElementById(`${n}-${c}`);
  const shown = (n) => !!$(n) && $(n).style.display !== 'none';
  const root = document.getElementById('music-popout-view');
  return {
    dj: root.classList.contains('rfm-player-panel--dj'),
    tab: $('rfm-tab-dj').classList.contains('rfm-tab--active') ? 'dj' : 'room',
    eyebrow: $('rfm-panel-eyebrow').textContent,
    title: $('rfm-panel-title').textContent,
    line: $('rfm-panel-sharer').textContent,
    playing: root.getAttribute('data-playing') === '1',
    idle: root.getAttribute('data-idle') === '1',
    cover: $('mp-cover-img').getAttribute('src'),
    djControls: shown('rfm-panel-dj-ctrl'),
    roomControls: shown('rfm-panel-shared-ctrl'),
    skip: shown('rfm-panel-skip'),
    playPause: $('rfm-panel-playpause').title,
    prevDisabled: $('rfm-panel-prev').disabled,
    muted: $('rfm-panel-mute').classList.contains('muted'),
    count: $('rfm-panel-count').textContent,
    upNextCount: $('mp-upnext-count').textContent,
    upNext: [...$('mp-upnext').querySelectorAll('.mp-upnext-row')].map((r) => [r.querySelector('.mp-upnext-title').textContent, r.querySelector('.mp-upnext-by').textContent]),
    upNextEmpty: $('mp-upnext').querySelector('.mp-empty > span:last-child')?.textContent || null,
    label: $('rfm-panel-results-label').textContent,
    results: [...$('rfm-panel-queue').querySelectorAll('.mp-result')].map((r) => ({
      id: r.dataset.videoId, title: r.querySelector('.mp-result-title').textContent, added: r.querySelector('.mp-add').disabled,
      addTitle: r.querySelector('.mp-add').title,
    })),
    more: $('rfm-panel-queue').querySelector('.mp-load-more')?.dataset.offset ?? null,
    empty: $('rfm-panel-queue').querySelector('.mp-empty > span:last-child')?.textContent || null,
  };
}, code);

export const panelShows = (page, code, probe, what) => until(async () => probe(await panel(page, code)), { what });

// The "music-panel-action" payloads a window sent through the host, in order, with their
// routing: [action, target ('*' for every window)].
export const panelActions = (host, from) => host.calls((e) => e.label === from && (e.cmd === 'plugin:event|emit' || e.cmd === 'plugin:event|emit_to')
  && e.args && e.args.event === 'music-panel-action').map((e) => [e.args.payload.action, e.args.target || '*', e.args.payload.data ?? null]);

export const queueButtonActive = (page, code) => page.evaluate((c) => document.getElementById(`room-float-music-queue-btn-${c}`).classList.contains('active'), code);

// The music window's own first steps run on the real clock: its "hello" at 0, 300 and 900 ms
// and the trending search 400 ms after opening. A test that counts what its own steps send waits
// for these first, however fast the machine reached them.
export async function startupDone(t, { host, music, ids: [a] }) {
  await until(() => panelActions(host, music.label).filter(([n]) => n === 'hello').length >= 3, { what: 'the window\'s three greetings' });
  await until(() => musicSent(t, a, 0, ['music-search']).some(([, p]) => p && p.query === 'top hits'), { what: 'the window\'s trending search' });
}
