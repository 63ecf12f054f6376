// Shared steps of the music bar tests: members of one room (room pop-outs in its voice, or main
// windows), every media service pointed at the dev server's stand-ins, what a room's bar shows,
// the stand-in frames and their commands, and what the server heard.
import { inVoice, joinAs, uniq, until, useVoiceEnv, voiceRoom, waitInPage } from '../voice/support.mjs';
import { flushSocket, mark, openInMain, sentSince } from '../rooms/support.mjs';
import { ready } from '../social/support.mjs';
import { peer } from '../harness/devserver.mjs';

export { flushSocket, inVoice, mark, sentSince, uniq, until, waitInPage };

export const VIDEOS = [
  { videoId: 'aaaaaaaaaa1', title: 'Night Drive', channel: 'Synth Lane', duration: 200 },
  { videoId: 'aaaaaaaaaa2', title: 'Morning <b>Tea</b>', channel: 'Kettle', duration: 180 },
  { videoId: 'aaaaaaaaaa3', title: 'Harbour Lights', channel: 'Dock', duration: 150 },
];
export const link = (id) => `https://www.youtube.com/watch?v=${id}`;

export function useMusicEnv() {
  return useVoiceEnv();
}

// A room of n members with the catalogue set; opts as voiceRoom's.
export function musicRoom(t, n, opts = {}) {
  t.env.control.setMusicCatalogue(VIDEOS);
  t.env.control.resetMusicPages();
  return voiceRoom(t, n, opts);
}

export const mediaLocal = (t, more = {}) => ({ bramlyne_media_origins: JSON.stringify(t.env.control.mediaOrigins()), ...more });

// The member's room pop-out, in the room's voice. opts: clock, local, wait (false: not waiting
// for the voice).
export function inRoom(t, who, code, opts = {}) {
  return joinAs(t, who, code, { ...opts, local: mediaLocal(t, opts.local) });
}

// The member's main window with the room open in it (in its voice when the room has voice).
export async function inMain(t, who, codes, opts = {}) {
  const lobby = await t.open(who, { ...opts, local: mediaLocal(t, opts.local) });
  await openRooms(t, lobby.page, codes);
  return lobby;
}

// A signed-in main window (also after a reload) connected, with the rooms opened one by one.
export async function openRooms(t, page, codes) {
  await ready(t.env, page);
  for (const code of [].concat(codes)) {
    await openInMain(page, code);
  }
}

// "/play …" typed into the room's composer and sent with Enter.
export async function play(page, code, text) {
  const input = page.locator(`#room-float-input-${code}`);
  await input.click();
  await input.fill(`/play ${text}`);
  await input.press('Enter');
}

// What the room's bar shows.
export const bar = (page, code) => page.evaluate((c) => {
  const $ = (n) => document.getElementById(`room-float-${n}-${c}`);
  const shown = (n) => !!$(n) && $(n).style.display !== 'none';
  const name = $('music-sharer-label').querySelector('.room-float-music-sharer-name');
  const frame = $('music-embed').querySelector('iframe');
  return {
    shown: shown('music-bar'),
    title: $('music-label').textContent,
    upNext: $('music-upnext').textContent,
    hint: $('music-hint').textContent,
    sharer: shown('music-sharer') ? $('music-sharer-label').textContent : null,
    sharerColor: name ? name.style.color : null,
    sharerHtml: name ? name.innerHTML : null,
    embed: shown('music-embed'),
    frame: frame ? frame.src : null,
    next: shown('music-next-btn') ? ($('music-next-btn').disabled ? 'disabled' : 'enabled') : 'hidden',
    stop: $('music-stop-btn').disabled ? 'disabled' : 'enabled',
    muted: $('music-mute-btn').classList.contains('muted'),
  };
}, code);

export const barShows = (page, code, probe, what) => until(async () => probe(await bar(page, code)), { what });

// The stand-in frames a key names (a page name "dj", "embed", "widget", an id or link, a number).
export const frames = (t, key) => t.env.control.musicFrames(key);
// The stand-in frame number of the page's player (path: "/dj-player.html", "/embed/", "/player/").
export async function frameNumber(page, path = '/dj-player.html') {
  let id = null;
  await until(async () => {
    const f = page.frames().find((fr) => fr.url().includes(path));
    id = f ? await f.evaluate(() => (typeof FRAME === 'undefined' ? null : FRAME.id)).catch(() => null) : null;
    return id !== null;
  }, { what: `the page's ${path} frame` });
  return id;
}
export const lastFrame = (t, key) => frames(t, key).at(-1) || null;
export const commands = (frame, cmd) => (frame ? frame.commands.filter((c) => c.cmd === cmd) : []);
export const lastVolume = (frame) => {
  const list = frame ? frame.commands.filter((c) => ['volume', 'mute', 'unmute'].includes(c.cmd)) : [];
  const volume = list.filter((c) => c.cmd === 'volume').at(-1);
  const mute = list.filter((c) => c.cmd !== 'volume').at(-1);
  return { volume: volume ? volume.volume : null, muted: mute ? mute.cmd === 'mute' : null };
};

// The music events a user's sockets sent since a mark.
export const musicSent = (t, userId, since, names = ['music-share', 'music-search', 'music-control', 'music-finished', 'music-stop']) => sentSince(t.env, userId, since, names);

export const newRoomCode = () => uniq('mr');

// A sharer without a window: an administrator's socket with the rooms open, sharing links.
export async function sharer(t, who, codes) {
  const p = await peer(t.env.chatOrigin, who);
  t.closers.push(() => p.socket.close());
  for (const code of [].concat(codes)) {
    p.socket.emit('join-channel', { code });
    p.socket.emit('request-online-users', { code });
  }
  await p.socket.timeout(10000).emitWithAck('ping-check');
  return { ...p, share: (code, url) => p.socket.emit('music-share', { code, url }) };
}

// The stand-in frame number of the room's player frame in a page (its element's id).
export async function roomFrameNumber(page, code) {
  let id = null;
  await until(async () => {
    for (const f of page.frames()) {
      const owner = await f.frameElement().catch(() => null);
      if (!owner || (await owner.getAttribute('id')) !== `room-float-music-iframe-${code}`) continue;
      id = await f.evaluate(() => (typeof FRAME === 'undefined' ? null : FRAME.id)).catch(() => null);
    }
    return id !== null;
  }, { what: `room ${code}'s player frame` });
  return id;
}
