// Name That Tune without the page: the genre chips, the search filter and paging, the pre-game
// queue, start payloads, the state as received, the scoreboard's order, who may control and
// approve, and the hint card's parts.
import { isAdmin, safeUrl, serverText } from '../core/index.js';

export const GENRES = [
  ['pop', 'Pop'], ['rock', 'Rock'], ['hip hop', 'Hip-Hop'], ['r&b', 'R&B'], ['country', 'Country'], ['electronic', 'Electronic'],
  ['soul', 'Soul'], ['jazz', 'Jazz'], ['latin', 'Latin'], ['indie', 'Indie'], ['metal', 'Metal'], ['blues', 'Blues'], ['kpop', 'K-Pop'],
  ['opm', 'OPM'], ['filipino music', 'Filipino'], ['reggae', 'Reggae'], ['classical', 'Classical'], ['dance', 'Dance'],
];
export const PREQUEUE_MAX = 50;
export const MAX_SONG_SECONDS = 480;
export const MORE_AT = 5;
export const HOST_LEVEL = 50;
const VIDEO_ID = /^[A-Za-z0-9_-]{11}$/;
const LEFT_OUT = /\b(remix|remixes|remixed|playlist|mashup|mash[\s-]up|nonstop|non[\s-]stop)\b/;

const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const level = (u) => {
  const n = Number(u && u.effectiveLevel);
  return Number.isFinite(n) ? n : 0;
};
const sameId = (a, b) => a !== null && a !== undefined && b !== null && b !== undefined && String(a) !== '' && String(a) === String(b);

// Seconds of "m:ss" or "h:mm:ss"; NaN for anything else.
export function durationSeconds(text) {
  if (typeof text !== 'string') return NaN;
  const parts = text.trim().split(':');
  if (parts.length < 2 || parts.length > 3 || !parts.every((p) => /^\d+$/.test(p))) return NaN;
  return parts.reduce((total, p) => total * 60 + Number(p), 0);
}

// Results the game leaves out: remixes, playlists, mash-ups, non-stop mixes, and songs over 8 minutes.
export function leftOut(result) {
  const title = typeof result.title === 'string' ? result.title.toLowerCase() : '';
  if (LEFT_OUT.test(title)) return true;
  const seconds = durationSeconds(result.duration);
  return Number.isFinite(seconds) && seconds > MAX_SONG_SECONDS;
}

// A song as the game sends it (texts only, no odd values).
export function songOf(r) {
  const o = isObj(r) ? r : {};
  const t = (v) => (typeof v === 'string' ? v : '');
  return { videoId: VIDEO_ID.test(t(o.videoId)) ? o.videoId : '', title: t(o.title), channel: t(o.channel), thumbnail: safeUrl(t(o.thumbnail)) || '' };
}

// One page of search results: the kept songs, whether "Load more results" shows and its offset.
export function searchPage(payload) {
  const p = isObj(payload) ? payload : {};
  const results = (Array.isArray(p.results) ? p.results : []).filter(isObj);
  const offset = Number.isInteger(p.offset) && p.offset >= 0 ? p.offset : 0;
  const kept = results.filter((r) => !leftOut(r)).map((r) => ({ ...songOf(r), duration: typeof r.duration === 'string' ? r.duration : '' }))
    .filter((s) => s.videoId);
  return { offset, total: results.length, kept, more: results.length >= MORE_AT, nextOffset: offset + results.length, query: serverText(p.query) };
}

export function addToPreQueue(list, song) {
  if (list.length >= PREQUEUE_MAX || !song || !song.videoId) return false;
  list.push(song);
  return true;
}

// A win score field: a decimal integer, else 0.
export function winScoreOf(text) {
  const n = Number.parseInt(String(text ?? ''), 10);
  return Number.isFinite(n) ? n : 0;
}

export function startPayload(code, song, settings, queue, genres) {
  const s = songOf(song);
  return {
    code, videoId: s.videoId, title: s.title, channel: s.channel, thumbnail: s.thumbnail,
    continuous: !!settings.continuous, timeLimitEnabled: !!settings.timeLimitEnabled, winScore: winScoreOf(settings.winScore),
    queue: (queue || []).map(songOf), genres: [...(genres || [])],
  };
}

// "ntt-state" as kept: missing or odd fields take their defaults.
export function readNttState(p) {
  const o = isObj(p) ? p : {};
  const scores = {};
  if (isObj(o.scores)) {
    for (const [id, s] of Object.entries(o.scores)) {
      if (!isObj(s)) continue;
      const score = Number(s.score);
      scores[id] = { username: serverText(s.username) || 'Player', score: Number.isFinite(score) ? score : 0 };
    }
  }
  const win = Number(o.winScore);
  return {
    active: o.active === true, paused: o.paused === true, continuous: o.continuous === true, timeLimitEnabled: o.timeLimitEnabled === true,
    winScore: Number.isInteger(win) && win >= 0 ? win : 0, scores,
    currentSong: isObj(o.currentSong) ? songOf(o.currentSong) : null,
    queue: (Array.isArray(o.queue) ? o.queue : []).filter(isObj).map(songOf),
  };
}

export function readScores(p) {
  return readNttState({ scores: p }).scores;
}

const MEDALS = [['🥇', 'gold'], ['🥈', 'silver'], ['🥉', 'bronze']];
// Scores highest first, with rank marks: [{id, username, score, rank, cls, points}].
export function rankedScores(scores) {
  return Object.entries(isObj(scores) ? scores : {})
    .map(([id, s]) => ({ id, username: s.username, score: s.score }))
    .sort((a, b) => b.score - a.score)
    .map((s, i) => ({ ...s, rank: MEDALS[i] ? MEDALS[i][0] : `#${i + 1}`, cls: MEDALS[i] ? MEDALS[i][1] : '', points: pointsText(s.score) }));
}
export const pointsText = (n) => `${n} ${n === 1 ? 'pt' : 'pts'}`;

// Who may host the room's games: an administrator, level 50 or more, the room's creator.
export function mayHostGames(user, channel) {
  if (!user) return false;
  if (isAdmin(user) || level(user) >= HOST_LEVEL) return true;
  return !!channel && sameId(channel.created_by, user.id);
}
// Controls: a host or the Game Master.
export const mayControlNtt = (user, channel, gameMasterId) => mayHostGames(user, channel) || (!!user && sameId(gameMasterId, user.id));
// The approve buttons: a controller while a game runs.
export const mayApproveNtt = (user, channel, gameMasterId, active) => !!active && mayControlNtt(user, channel, gameMasterId);

// A hint card's label and line, split at the first ": ".
export function hintParts(text) {
  const t = String(text ?? '');
  const at = t.indexOf(': ');
  return at < 0 ? null : { label: t.slice(0, at), line: t.slice(at + 2) };
}

// A status badge's text and class: "active", "paused" or idle, with the game's own words.
export function statusBadge(status, activeText) {
  if (status === 'active') return { text: activeText, cls: 'active' };
  if (status === 'paused') return { text: 'Paused', cls: 'paused' };
  return { text: 'Idle', cls: '' };
}
