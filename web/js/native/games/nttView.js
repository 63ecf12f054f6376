// Name That Tune: the game window's four panels (song search with genre chips and the pre-game
// queue, the chosen song with the settings, the running game, the locked note), the room
// window's marks while a game runs (hidden title, disabled music button, locked game button),
// the approve buttons of the controllers, and the game's events.
import {
  escapeHtml, findChannel, getCurrentUser, isGamePopout, safeHexColor, seams, showDialog,
} from '../core/index.js';
import {
  addToPreQueue, GENRES, mayApproveNtt, mayControlNtt, mayHostGames, rankedScores, readNttState, readScores, searchPage, songOf,
  startPayload, statusBadge, winScoreOf,
} from './nttStore.js';
import { decorateRelayed, gameEmit } from './relay.js';

export const nttStates = new Map();
export const nttActive = new Map();
export const nttGameMasters = new Map();
export const nttPanels = new Map();
const nttHighlightTimers = new Map();
const listWatchers = new Map();
const searchContexts = new Map(); // code -> {kind: 'ntt' | 'nttGame', query, offset}
const shownResults = new Map(); // code + kind -> songs shown

const NTT_TITLE = 'Name That Tune — guess songs and win points';
const LOCKED_TITLE = 'NTT game in progress — only the Game Master, kapitan, or moderators can access controls';
const NOTE_ICON = '🎵';
const PLAY_ICON = '<svg width="14" height="14" viewBox="0 0 16 16" aria-hidden="true"><circle cx="8" cy="8" r="7" fill="none" stroke="currentColor" stroke-width="1.4"/><path fill="currentColor" d="M6.5 5v6l5-3z"/></svg>';

const $ = (name, code) => document.getElementById(`room-ntt-${name}-${code}`);
const show = (el, on, display = '') => {
  if (el) el.style.display = on ? display : 'none';
};
const isShown = (el) => !!el && el.style.display !== 'none';
const channel = (code) => findChannel(code);
export const canControlNtt = (code) => mayControlNtt(getCurrentUser(), channel(code), nttGameMasters.get(String(code)));
export const canApproveNtt = (code) => mayApproveNtt(getCurrentUser(), channel(code), nttGameMasters.get(String(code)), nttActive.get(String(code)) === true);
export const canHostGames = (code) => mayHostGames(getCurrentUser(), channel(code));

// The window's state of a room: the server's fields and this window's choices.
export function nttState(code) {
  let s = nttStates.get(code);
  if (!s) nttStates.set(code, (s = { ...readNttState({}), known: false, genres: new Set(), preQueue: [], selectedSong: null }));
  return s;
}

// --- markup ------------------------------------------------------------------------------------

function panelHtml(code) {
  const c = escapeHtml(code);
  const id = (n) => `room-ntt-${n}-${c}`;
  const chips = GENRES.map(([v, label]) => `<button type="button" class="ntt-genre-chip" data-genre="${escapeHtml(v)}">${escapeHtml(label)}</button>`).join('');
  const box = (name, label, title = '') => `<label class="ntt-check"${title ? ` title="${escapeHtml(title)}"` : ''}><input type="checkbox" id="${id(name)}"> ${label}</label>`;
  const score = (name, title = '') => `<input type="number" id="${id(name)}" class="ntt-win-score" min="0" max="999" value="0"${title ? ` title="${escapeHtml(title)}"` : ''}>`;
  return `<div id="${id('drag-handle')}" class="room-karaoke-header room-ntt-header">`
    + `<span class="room-ntt-title-icon" aria-hidden="true">${PLAY_ICON}</span><span class="room-karaoke-title room-ntt-title">Name That Tune</span>`
    + `<span id="${id('status')}" class="ntt-status-badge">Idle</span><span class="room-ntt-header-gap"></span>`
    + `<button type="button" id="${id('close')}" class="room-karaoke-close room-ntt-close" title="Close" aria-label="Close NTT">✕</button></div>`
    + `<div class="room-ntt-body">`
    + `<div id="${id('search-panel')}" class="ntt-panel ntt-search-panel">`
    + `<div class="ntt-search-row"><input type="text" id="${id('search-input')}" class="ntt-search-input" placeholder="Search for a song or genre…" maxlength="200" autocomplete="off">`
    + `<button type="button" id="${id('search-btn')}" class="ntt-search-btn" title="Search">🔍</button></div>`
    + `<div id="${id('genre-chips')}" class="ntt-genre-chips">${chips}</div>`
    + `<div id="${id('search-empty')}" class="ntt-search-empty"><span class="ntt-spinner" aria-hidden="true"></span><span class="ntt-empty-text">Loading suggestions…</span></div>`
    + `<div id="${id('search-results')}" class="ntt-results" style="display:none"></div>`
    + `<div id="${id('search-footer')}" class="ntt-search-footer"><button type="button" id="${id('more-btn')}" class="ntt-more-btn" style="display:none">Load more results</button></div>`
    + `<div id="${id('pregame-queue')}" class="ntt-pregame-queue" style="display:none">`
    + `<div class="ntt-queue-head"><span>Queue (<span id="${id('pregame-queue-count')}">0</span>)</span>`
    + `<button type="button" id="${id('pregame-queue-clear')}" class="ntt-link-btn" title="Clear queue">Clear</button></div>`
    + `<div id="${id('pregame-queue-list')}" class="ntt-queue-list"></div>`
    + `<div class="ntt-start-area">${box('continuous-q', 'Continuous')}${box('time-limit-q', '1-Min Limit')}`
    + `<label class="ntt-score-label">Win Score: ${score('win-score-q')}</label>`
    + `<button type="button" id="${id('start-queued-btn')}" class="ntt-start-btn">Start NTT</button></div></div></div>`
    + `<div id="${id('ready-panel')}" class="ntt-panel ntt-ready-panel" style="display:none">`
    + `<div class="ntt-ready-song"><div id="${id('ready-art')}" class="ntt-art"></div><div class="ntt-ready-info">`
    + `<div id="${id('ready-title')}" class="ntt-ready-title"></div><div id="${id('ready-artist')}" class="ntt-ready-artist"></div></div></div>`
    + `<div class="ntt-settings"><div class="ntt-settings-title">Game Settings</div>`
    + `${box('continuous', 'Continuous Random Playback')}${box('time-limit', '1-Minute Time Limit')}`
    + `<label class="ntt-score-label">Win Score: ${score('win-score')}</label><div class="ntt-hint">0 = unlimited</div></div>`
    + `<div class="ntt-ready-actions"><button type="button" id="${id('ready-back')}" class="ntt-secondary-btn">Back</button>`
    + `<button type="button" id="${id('start-btn')}" class="ntt-start-btn">Start NTT</button></div></div>`
    + `<div id="${id('game-panel')}" class="ntt-panel ntt-game-panel" style="display:none">`
    + `<div id="${id('game-search')}" class="ntt-game-search" style="display:none">`
    + `<div class="ntt-search-row"><input type="text" id="${id('gs-input')}" class="ntt-search-input" placeholder="Search for a song to play…" maxlength="200" autocomplete="off"></div>`
    + `<div id="${id('gs-empty')}" class="ntt-search-empty"><span class="ntt-empty-text">Search for a song to play next.</span></div>`
    + `<div id="${id('gs-results')}" class="ntt-results" style="display:none"></div>`
    + `<div id="${id('gs-footer')}" class="ntt-search-footer"><button type="button" id="${id('gs-more-btn')}" class="ntt-more-btn" style="display:none">Load more results</button></div></div>`
    + `<div id="${id('game-content')}" class="ntt-game-content">`
    + `<div class="ntt-current"><div id="${id('current-art')}" class="ntt-art"></div><div class="ntt-current-info">`
    + `<div class="ntt-answer-label">Answer</div><div id="${id('current-title')}" class="ntt-current-title">—</div>`
    + `<div id="${id('current-artist')}" class="ntt-current-artist"></div></div>`
    + `<span id="${id('paused-badge')}" class="ntt-paused-badge" style="display:none">Paused</span></div>`
    + `<div id="${id('scoreboard')}" class="ntt-scoreboard"></div>`
    + `<div id="${id('queue-section')}" class="ntt-queue-section" style="display:none"><div class="ntt-queue-head">`
    + `<span>Up Next (<span id="${id('queue-count')}">0</span>)</span></div><div id="${id('queue-list')}" class="ntt-queue-list"></div></div></div>`
    + `<div class="ntt-controls">`
    + `<button type="button" id="${id('pause-btn')}" class="ntt-ctrl-btn" title="Pause NTT">Pause</button>`
    + `<button type="button" id="${id('resume-btn')}" class="ntt-ctrl-btn" title="Resume NTT" style="display:none">Resume</button>`
    + `<button type="button" id="${id('skip-btn')}" class="ntt-ctrl-btn" title="Skip current song">Skip</button>`
    + `<button type="button" id="${id('end-btn')}" class="ntt-ctrl-btn ntt-end-btn" title="End NTT game">End NTT</button>`
    + `<button type="button" id="${id('search-song-btn')}" class="ntt-ctrl-btn" title="Search for a song to play">Song</button>`
    + `<button type="button" id="${id('cancel-gs-btn')}" class="ntt-ctrl-btn" title="Back to game" style="display:none">Back</button></div>`
    + `<div class="ntt-settings-bar">`
    + `<label class="ntt-check" title="Auto-play random songs after each round"><input type="checkbox" id="${id('continuous-game')}"> Continuous</label><span class="ntt-sep">|</span>`
    + `<label class="ntt-check" title="Skip to next song after 1 minute if no one guesses correctly"><input type="checkbox" id="${id('time-limit-game')}"> 1-Min Limit</label><span class="ntt-sep">|</span>`
    + `<label class="ntt-score-label">Win Score: ${score('win-score-game', '0 = unlimited')}</label>`
    + `<button type="button" id="${id('set-win-btn')}" class="ntt-link-btn" title="Apply win score">Set</button><span class="ntt-sep">|</span>`
    + `<button type="button" id="${id('reset-btn')}" class="ntt-link-btn" title="Reset all scores">↺ Reset</button></div></div>`
    + `<div id="${id('locked-panel')}" class="ntt-panel ntt-locked-panel" style="display:none">`
    + `<div class="ntt-locked-icon" aria-hidden="true">🔒</div><div class="ntt-locked-title">NTT Game in Progress</div>`
    + `<div class="ntt-locked-text">A game is currently running.</div><div class="ntt-locked-text">Only the Game Master, kapitan, or moderators can control it.</div></div>`
    + `</div>`;
}

const artHtml = (song) => (song && song.thumbnail ? `<img src="${escapeHtml(song.thumbnail)}" alt="" loading="lazy">` : `<span class="ntt-art-note">${NOTE_ICON}</span>`);

// --- panels ------------------------------------------------------------------------------------

const PANELS = ['search', 'ready', 'game', 'locked'];
function showPanel(code, which) {
  for (const p of PANELS) show($(`${p}-panel`, code), p === which);
}

export function setNttStatus(code, status) {
  const badge = $('status', code);
  if (!badge) return;
  const b = statusBadge(status, 'Live');
  badge.textContent = b.text;
  for (const cls of ['active', 'paused']) badge.classList.toggle(cls, b.cls === cls);
}

export function showNttSearchPanel(code) {
  showPanel(code, 'search');
  renderPreQueue(code);
}
export const showNttLockedPanel = (code) => showPanel(code, 'locked');

function showReady(code, song) {
  showPanel(code, 'ready');
  const art = $('ready-art', code);
  if (art) art.innerHTML = artHtml(song);
  const title = $('ready-title', code);
  if (title) title.textContent = song.title || 'Unknown Song';
  const artist = $('ready-artist', code);
  if (artist) artist.textContent = song.channel || '';
}

function memberColour(code, id) {
  const m = seams.call('roomMember', code, Number(id));
  if (!m) {
    const known = nttState(code).memberColors;
    return known && Object.prototype.hasOwnProperty.call(known, id) ? safeHexColor(known[id]) : null;
  }
  return safeHexColor(m.subColor) || (m.isAdmin ? '#e74c3c' : null) || safeHexColor(m.role && m.role.color);
}

// The room window hands the game window the scorers' colours from its member list.
function withColours(code, data) {
  const memberColors = {};
  if (data.scores && typeof data.scores === 'object') {
    for (const id of Object.keys(data.scores)) {
      const c = memberColour(code, id);
      if (c) memberColors[id] = c;
    }
  }
  return { ...data, memberColors };
}
decorateRelayed('ntt-state', withColours);
decorateRelayed('ntt-round-win', withColours);

const readColours = (p) => {
  const out = {};
  if (p && p.memberColors && typeof p.memberColors === 'object' && !Array.isArray(p.memberColors)) {
    for (const [id, c] of Object.entries(p.memberColors)) if (safeHexColor(c)) out[id] = c;
  }
  return out;
};

export function renderNttScoreboard(code) {
  const board = $('scoreboard', code);
  if (!board) return;
  const rows = rankedScores(nttState(code).scores);
  if (!rows.length) {
    board.innerHTML = '<div class="ntt-empty-scores">No scores yet. First correct guess wins the round!</div>';
    return;
  }
  board.innerHTML = scoreboardHtml(code, rows);
}

function scoreboardHtml(code, rows) {
  return '<div class="ntt-scoreboard-title">Scoreboard</div>' + rows.map((r) => {
    const colour = memberColour(code, r.id);
    return `<div class="ntt-score-row${r.cls ? ` ${r.cls}` : ''}"><span class="ntt-rank">${escapeHtml(r.rank)}</span>`
      + `<span class="ntt-score-name"${colour ? ` style="color:${colour}"` : ''}>${escapeHtml(r.username)}</span>`
      + `<span class="ntt-score-points">${escapeHtml(r.points)}</span></div>`;
  }).join('');
}

export function showNttGamePanel(code) {
  const s = nttState(code);
  showPanel(code, 'game');
  const song = s.currentSong;
  const art = $('current-art', code);
  if (art) art.innerHTML = artHtml(song);
  const title = $('current-title', code);
  if (title) title.textContent = (song && song.title) || '—';
  const artist = $('current-artist', code);
  if (artist) artist.textContent = (song && song.channel) || '';
  show($('paused-badge', code), s.paused);
  show($('resume-btn', code), s.paused);
  show($('pause-btn', code), !s.paused);
  const cont = $('continuous-game', code);
  if (cont) cont.checked = s.continuous;
  const limit = $('time-limit-game', code);
  if (limit) limit.checked = s.timeLimitEnabled;
  const win = $('win-score-game', code);
  if (win && document.activeElement !== win) win.value = String(s.winScore);
  renderNttScoreboard(code);
  const section = $('queue-section', code);
  show(section, s.queue.length > 0);
  const count = $('queue-count', code);
  if (count) count.textContent = String(s.queue.length);
  const list = $('queue-list', code);
  if (list) {
    list.innerHTML = serverQueueHtml(s.queue);
  }
}

const serverQueueHtml = (queue) => queue.map((q, i) => `<div class="ntt-queue-row" data-index="${i}"><span class="ntt-queue-title">${escapeHtml(q.title || 'Unknown')}</span>`
  + `<button type="button" class="ntt-queue-remove" data-index="${i}" title="Remove from queue">×</button></div>`).join('');
const preQueueHtml = (queue) => queue.map((q, i) => `<div class="ntt-queue-row"><span class="ntt-queue-art">${artHtml(q)}</span>`
  + `<span class="ntt-queue-title">${escapeHtml(q.title || 'Unknown')}</span>`
  + `<button type="button" class="ntt-queue-remove" data-index="${i}" title="Remove">×</button></div>`).join('');

function renderPreQueue(code) {
  const s = nttState(code);
  show($('pregame-queue', code), s.preQueue.length > 0);
  const count = $('pregame-queue-count', code);
  if (count) count.textContent = String(s.preQueue.length);
  const list = $('pregame-queue-list', code);
  if (list) {
    list.innerHTML = preQueueHtml(s.preQueue);
  }
}

// Back to the search once no game runs; a state without a game that comes again while none ran
// (a pop-out's hello is answered twice) keeps a chosen song on its ready panel.
function showSearchUnlessChosen(code, gameEnded) {
  if (gameEnded || !isShown($('ready-panel', code))) showNttSearchPanel(code);
}

// The panel for the window's state: the game to a controller, the lock to anyone else.
function refreshPanel(code, wasActive = true) {
  if (!nttPanels.has(code)) return;
  const s = nttState(code);
  if (s.active) {
    setNttStatus(code, s.paused ? 'paused' : 'active');
    if (canControlNtt(code)) showNttGamePanel(code);
    else showNttLockedPanel(code);
  } else {
    setNttStatus(code, 'idle');
    showSearchUnlessChosen(code, wasActive);
  }
}

// --- search ------------------------------------------------------------------------------------

const SEARCH_PARTS = {
  ntt: { empty: 'search-empty', results: 'search-results', more: 'more-btn' },
  nttGame: { empty: 'gs-empty', results: 'gs-results', more: 'gs-more-btn' },
};

function nttSearch(code, query, offset, kind = 'ntt') {
  const q = String(query || '').trim();
  if (!q) return;
  const parts = SEARCH_PARTS[kind];
  searchContexts.set(code, { kind, query: q, offset });
  if (!isGamePopout) seams.call('setMusicSearchContext', code, { [kind]: true, query: q, offset });
  if (offset === 0) {
    const empty = $(parts.empty, code);
    if (empty) {
      empty.innerHTML = '<span class="ntt-spinner" aria-hidden="true"></span><span class="ntt-empty-text">Searching…</span>';
      show(empty, true);
    }
    show($(parts.results, code), false);
  }
  gameEmit(code, 'music-search', { query: q, offset, code });
}

// "music-search-results" for one of the panel's searches (by the pop-out's own context).
export function nttSearchResults(code, payload, kindHint = null) {
  const ctx = searchContexts.get(code);
  const kind = kindHint || (ctx && ctx.kind);
  if (!SEARCH_PARTS[kind] || !nttPanels.has(code)) return;
  if (ctx && payload && typeof payload.query === 'string' && ctx.query !== payload.query) return;
  renderResults(code, kind, searchPage(payload));
}
export const renderNttSearchResults = (code, payload) => nttSearchResults(code, payload, 'ntt');
export const renderNttGameSearchResults = (code, payload) => nttSearchResults(code, payload, 'nttGame');

function renderResults(code, kind, page) {
  const parts = SEARCH_PARTS[kind];
  const empty = $(parts.empty, code);
  const box = $(parts.results, code);
  const more = $(parts.more, code);
  const key = `${kind}:${code}`;
  if (more) {
    show(more, page.more);
    more.dataset.offset = String(page.nextOffset);
    more.dataset.query = page.query;
  }
  if (!page.kept.length) {
    if (page.offset === 0 && empty) {
      empty.innerHTML = '<span class="ntt-empty-text">No results found</span><span class="ntt-empty-sub">Try a different search term</span>';
      show(empty, true);
      show(box, false);
      if (box) box.innerHTML = '';
      shownResults.set(key, []);
    }
    return;
  }
  show(empty, false);
  show(box, true);
  const list = page.offset === 0 ? [] : (shownResults.get(key) || []);
  const start = list.length;
  list.push(...page.kept);
  shownResults.set(key, list);
  const rowsHtml = resultRowsHtml(page, start, kind === 'nttGame');
  if (page.offset === 0) box.innerHTML = rowsHtml;
  else box.insertAdjacentHTML('beforeend', rowsHtml);
}

function resultRowsHtml(page, start, game) {
  return page.kept.map((song, i) => `<div class="ntt-result" data-index="${start + i}"><div class="ntt-art">${artHtml(song)}<span class="ntt-play-overlay" aria-hidden="true">▶</span></div>`
    + `<div class="ntt-result-info"><div class="ntt-result-title">${escapeHtml(song.title || `Result ${page.offset + i + 1}`)}</div>`
    + `<div class="ntt-result-channel">${escapeHtml(song.channel)}</div></div>`
    + (game ? '<button type="button" class="ntt-select-btn" title="Play this song now">Play</button>' : '<button type="button" class="ntt-select-btn" title="Select this song as the first song">Select</button>')
    + '<button type="button" class="ntt-add-btn" title="Add to queue">+ Queue</button></div>').join('');
}

function onResultClick(code, kind, e) {
  const row = e.target instanceof Element ? e.target.closest('.ntt-result') : null;
  if (!row) return;
  const song = (shownResults.get(`${kind}:${code}`) || [])[Number(row.dataset.index)];
  if (!song) return;
  const add = e.target.closest('.ntt-add-btn');
  if (add) {
    if (add.disabled) return;
    if (kind === 'ntt') {
      if (!addToPreQueue(nttState(code).preQueue, songOf(song))) return;
      renderPreQueue(code);
    } else gameEmit(code, 'ntt-queue-song', { code, videoId: song.videoId, title: song.title, thumbnail: song.thumbnail, channel: song.channel });
    add.textContent = '✓ Queued';
    add.disabled = true;
    setTimeout(() => {
      add.textContent = '+ Queue';
      add.disabled = false;
    }, 1500);
    return;
  }
  if (kind === 'ntt') {
    nttState(code).selectedSong = songOf(song);
    showReady(code, nttState(code).selectedSong);
  } else {
    gameEmit(code, 'ntt-play-song', { code, videoId: song.videoId, title: song.title, thumbnail: song.thumbnail, channel: song.channel });
    toggleGameSearch(code, false);
  }
}

function toggleGameSearch(code, on) {
  show($('game-search', code), on);
  show($('game-content', code), !on);
  show($('search-song-btn', code), !on);
  show($('cancel-gs-btn', code), on);
  if (on) $('gs-input', code)?.focus();
}

// --- wiring ------------------------------------------------------------------------------------

const checked = (name, code) => !!$(name, code)?.checked;
const valueOf = (name, code) => $(name, code)?.value ?? '';

function wire(code, root, close) {
  const on = (name, fn, type = 'click') => $(name, code)?.addEventListener(type, fn);
  for (const input of root.querySelectorAll('input')) {
    input.addEventListener('keydown', (e) => e.stopPropagation());
    input.addEventListener('keyup', (e) => e.stopPropagation());
  }
  on('close', close);
  on('search-btn', () => nttSearch(code, valueOf('search-input', code), 0));
  on('search-input', (e) => {
    if (e.key === 'Enter') nttSearch(code, valueOf('search-input', code), 0);
  }, 'keydown');
  on('gs-input', (e) => {
    if (e.key === 'Enter') nttSearch(code, valueOf('gs-input', code), 0, 'nttGame');
  }, 'keydown');
  for (const [name, kind] of [['more-btn', 'ntt'], ['gs-more-btn', 'nttGame']]) {
    on(name, (e) => nttSearch(code, e.currentTarget.dataset.query, Number(e.currentTarget.dataset.offset) || 0, kind));
  }
  on('genre-chips', (e) => {
    const chip = e.target instanceof Element ? e.target.closest('.ntt-genre-chip') : null;
    if (!chip) return;
    const genres = nttState(code).genres;
    const value = chip.dataset.genre;
    if (chip.classList.contains('active')) {
      chip.classList.remove('active');
      genres.delete(value);
      return;
    }
    chip.classList.add('active');
    genres.add(value);
    const input = $('search-input', code);
    if (input) input.value = '';
    nttSearch(code, value, 0);
  });
  on('search-results', (e) => onResultClick(code, 'ntt', e));
  on('gs-results', (e) => onResultClick(code, 'nttGame', e));
  on('pregame-queue-list', (e) => {
    const x = e.target instanceof Element ? e.target.closest('.ntt-queue-remove') : null;
    if (!x) return;
    nttState(code).preQueue.splice(Number(x.dataset.index), 1);
    renderPreQueue(code);
  });
  on('pregame-queue-clear', () => {
    nttState(code).preQueue = [];
    renderPreQueue(code);
  });
  on('ready-back', () => showNttSearchPanel(code));
  on('start-btn', () => {
    const s = nttState(code);
    if (!s.selectedSong) return;
    gameEmit(code, 'ntt-start', startPayload(code, s.selectedSong, {
      continuous: checked('continuous', code), timeLimitEnabled: checked('time-limit', code), winScore: valueOf('win-score', code),
    }, s.preQueue, s.genres));
    s.preQueue = [];
  });
  on('start-queued-btn', () => {
    const s = nttState(code);
    if (!s.preQueue.length) return;
    const [first, ...rest] = s.preQueue;
    gameEmit(code, 'ntt-start', startPayload(code, first, {
      continuous: checked('continuous-q', code), timeLimitEnabled: checked('time-limit-q', code), winScore: valueOf('win-score-q', code),
    }, rest, s.genres));
    s.preQueue = [];
    renderPreQueue(code);
  });
  for (const [name, event] of [['pause-btn', 'ntt-pause'], ['resume-btn', 'ntt-resume'], ['skip-btn', 'ntt-skip']]) {
    on(name, () => gameEmit(code, event, { code }));
  }
  on('end-btn', async () => {
    if (await showDialog({ title: 'End NTT', text: 'End the NTT game?', okLabel: 'End', danger: true })) gameEmit(code, 'ntt-end', { code });
  });
  on('reset-btn', async () => {
    if (await showDialog({ title: 'Reset Scores', text: 'Reset all scores?', okLabel: 'Reset', danger: true })) gameEmit(code, 'ntt-reset-scores', { code });
  });
  on('set-win-btn', () => gameEmit(code, 'ntt-set-win-score', { code, winScore: winScoreOf(valueOf('win-score-game', code)) }));
  on('continuous-game', () => gameEmit(code, 'ntt-toggle-continuous', { code, continuous: checked('continuous-game', code) }), 'change');
  on('time-limit-game', () => gameEmit(code, 'ntt-toggle-time-limit', { code, timeLimitEnabled: checked('time-limit-game', code) }), 'change');
  on('search-song-btn', () => toggleGameSearch(code, true));
  on('cancel-gs-btn', () => toggleGameSearch(code, false));
  on('queue-list', (e) => {
    const x = e.target instanceof Element ? e.target.closest('.ntt-queue-remove') : null;
    if (x) gameEmit(code, 'ntt-dequeue-song', { code, index: Number(x.dataset.index) });
  });
}

// Builds the panel into the pop-out's view (once per room). ctx: {root, frame(root, header,
// close), close()}.
export function openNttPanel(code, ctx) {
  if (nttPanels.has(code) || !ctx.root) return;
  const root = ctx.root;
  root.classList.add('room-karaoke-popup', 'room-ntt-popup');
  root.innerHTML = panelHtml(code);
  nttPanels.set(code, root);
  ctx.frame(root, $('drag-handle', code), $('close', code));
  wire(code, root, ctx.close);
  const s = nttState(code);
  if (s.active && s.known) refreshPanel(code);
  else {
    show($('search-empty', code), false);
    $('search-input', code)?.focus();
  }
  gameEmit(code, 'ntt-get-state', { code });
  if (nttActive.get(code) === true && !s.active) showNttLockedPanel(code);
}

// --- the room window ---------------------------------------------------------------------------

const roomEl = (name, code) => document.getElementById(`room-float-${name}-${code}`);

function markRoom(code) {
  const active = nttActive.get(code) === true;
  seams.call('setMusicGameMode', code, active);
  const music = roomEl('tb-ytmusic', code);
  if (music) {
    music.classList.toggle('disabled', active);
    music.disabled = active;
  }
  const game = roomEl('tb-ntt', code);
  if (game) {
    const locked = active && !canControlNtt(code);
    game.disabled = locked;
    game.classList.toggle('disabled', locked);
    game.title = locked ? LOCKED_TITLE : NTT_TITLE;
  }
}

export function removeNttApproveButtons(code) {
  clearTimeout(nttHighlightTimers.get(code));
  nttHighlightTimers.delete(code);
  listWatchers.get(code)?.disconnect();
  listWatchers.delete(code);
  const list = roomEl('messages', code);
  if (!list) return;
  list.classList.remove('ntt-gm-active');
  for (const b of list.querySelectorAll('.ntt-approve-btn')) b.remove();
}

function addApproveButtons(code) {
  const list = roomEl('messages', code);
  if (!list || !canApproveNtt(code)) return;
  list.classList.add('ntt-gm-active');
  for (const row of list.querySelectorAll('[data-msg-id]')) {
    if (row.classList.contains('system-message') || row.querySelector('.ntt-approve-btn')) continue;
    const userId = row.getAttribute('data-user-id');
    if (!userId || userId === '0') continue;
    const author = row.querySelector('.message-author');
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'ntt-approve-btn';
    b.title = 'Mark as correct answer (NTT)';
    b.textContent = '✓';
    b.dataset.userId = userId;
    b.dataset.username = author ? author.textContent.trim() : '';
    row.appendChild(b);
  }
  if (!listWatchers.has(code)) {
    const watcher = new MutationObserver(() => enableNttApproveButtons(code));
    watcher.observe(list, { childList: true });
    listWatchers.set(code, watcher);
  }
}

export function enableNttApproveButtons(code) {
  if (!canApproveNtt(code)) return;
  clearTimeout(nttHighlightTimers.get(code));
  nttHighlightTimers.set(code, setTimeout(() => {
    nttHighlightTimers.delete(code);
    if (canApproveNtt(code)) addApproveButtons(code);
  }, 80));
}

const followApprove = (code) => (canApproveNtt(code) ? enableNttApproveButtons(code) : removeNttApproveButtons(code));

// The approve buttons' clicks, one listener for the page.
export function wireApproveClicks() {
  document.addEventListener('click', async (e) => {
    const b = e.target instanceof Element ? e.target.closest('.ntt-approve-btn') : null;
    if (!b) return;
    e.stopPropagation();
    const list = b.closest('[id^="room-float-messages-"]');
    const code = list ? list.id.slice('room-float-messages-'.length) : null;
    if (!code || !canApproveNtt(code)) return;
    const name = b.dataset.username || 'this player';
    const ok = await showDialog({
      title: 'Award Point', text: `Award a point to ${name}?\n\nThis will mark their message as the correct NTT answer for the current round.`, okLabel: 'Award',
    });
    const userId = Number(b.dataset.userId);
    if (ok && Number.isFinite(userId)) gameEmit(code, 'ntt-manual-approve', { code, userId, username: b.dataset.username || '' });
  }, true);
}

// --- events ------------------------------------------------------------------------------------

const codeOf = (p) => String(p.channelCode);

export function onNttState(p) {
  const code = codeOf(p);
  const s = nttState(code);
  const wasActive = s.active === true || nttActive.get(code) === true;
  Object.assign(s, readNttState(p), { known: true, memberColors: readColours(p) });
  if (!isGamePopout) followApprove(code);
  refreshPanel(code, wasActive);
}

export function onNttActive(p) {
  const code = codeOf(p);
  const active = p.active === true;
  const was = nttActive.get(code) === true;
  nttActive.set(code, active);
  if (active && p.gameMasterId !== undefined && p.gameMasterId !== null) nttGameMasters.set(code, p.gameMasterId);
  if (!active) nttGameMasters.delete(code);
  if (!isGamePopout) {
    markRoom(code);
    followApprove(code);
    return;
  }
  if (!nttPanels.has(code)) return;
  const s = nttState(code);
  if (active && !s.active) {
    if (canControlNtt(code)) {
      showNttLockedPanel(code);
      if (!was && canHostGames(code)) gameEmit(code, 'ntt-get-state', { code });
    } else seams.call('closeNttPanel', code);
  } else if (!active) {
    const ended = was || s.active;
    s.active = false;
    setNttStatus(code, 'idle');
    showSearchUnlessChosen(code, ended);
  }
}

export function onNttRoundWin(p) {
  const code = codeOf(p);
  Object.assign(nttState(code), { scores: readScores(p.scores), memberColors: readColours(p) });
  if (!nttPanels.has(code)) return;
  renderNttScoreboard(code);
  if (p.continuous !== true) showNttSearchPanel(code);
}

// A room window going: the room's marks and timers go with it.
export function forgetNttRoom(code) {
  removeNttApproveButtons(code);
  for (const m of [nttStates, nttActive, nttGameMasters, nttPanels, searchContexts]) m.delete(code);
  shownResults.delete(`ntt:${code}`);
  shownResults.delete(`nttGame:${code}`);
}

// The stored state and running flag that a pop-out saying "hello" gets at once.
export function nttHelloEvents(code) {
  const out = [];
  const s = nttStates.get(code);
  if (s && s.known) out.push(['ntt-state', { channelCode: code, ...s, genres: undefined, preQueue: undefined, selectedSong: undefined, known: undefined, memberColors: undefined }]);
  if (nttActive.get(code) === true) out.push(['ntt-active', { channelCode: code, active: true, gameMasterId: nttGameMasters.get(code) ?? null }]);
  return out;
}
