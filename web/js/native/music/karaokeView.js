// The karaoke window (pop-out kind "karaoke"): its own search over this window's connection, a
// visible player (the server's player page, else the direct embed), a queue kept only here,
// and the decorated watch window for videos whose uploader allows playback only on YouTube.
import {
  appWindow, availableScreen, escapeHtml, findChannel, getSocket, hostBridge, isVideoId, mediaConfig, safeUrl, seams,
  WebviewWindowFactory, windowLabel, wirePinButton, youtubeThumbnailUrl,
} from '../core/index.js';
import { openKaraokePlayerPage } from './players.js';
import {
  FOCUS_DELAY_MS, KaraokeQueue, karaokeTitle, QUERY_MAX, readResults, SUGGESTIONS_QUERY, watchTitle, watchWindowSize,
} from './karaokeStore.js';

export const karaokeQueues = new Map(); // code -> KaraokeQueue
export const karaokePanels = new Map(); // code -> root
const rooms = new Map(); // code -> {bridge, watchLabel, context, results: rows shown}

const EDGES = ['n', 's', 'e', 'w', 'ne', 'nw', 'sw'];
const DIRECTIONS = { n: 'North', s: 'South', e: 'East', w: 'West', ne: 'NorthEast', nw: 'NorthWest', se: 'SouthEast', sw: 'SouthWest' };

const quiet = (p) => {
  if (p && typeof p.catch === 'function') p.catch(() => {});
};
const noteIconHtml = '<svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true"><path fill="currentColor" d="M12 3v10.55A4 4 0 1 0 14 17V7h4V3h-6z"/></svg>';
const pinIconHtml = '<svg width="13" height="13" viewBox="0 0 16 16" aria-hidden="true"><path fill="currentColor" d="M9.8 1.2 14.8 6.2 13.4 7.6 12.7 6.9 10 9.6 10.3 13 9 14.3 6.2 11.5 2.4 15.3 1.6 15.3 1.6 14.5 5.4 10.7 2.6 7.9 3.9 6.6 7.3 6.9 10 4.2 9.3 3.5Z"/></svg>';
const expandIconHtml = '<svg width="13" height="13" viewBox="0 0 16 16" aria-hidden="true"><path fill="none" stroke="currentColor" stroke-width="1.6" d="M2 6V2h4M14 6V2h-4M2 10v4h4M14 10v4h-4"/></svg>';
const closeIconHtml = '<svg width="12" height="12" viewBox="0 0 10 10" aria-hidden="true"><path stroke="currentColor" stroke-width="1.4" d="M1 1l8 8M9 1l-8 8"/></svg>';
const searchIconHtml = '<svg width="14" height="14" viewBox="0 0 24 24" aria-hidden="true"><path fill="none" stroke="currentColor" stroke-width="2.2" d="M10.5 17a6.5 6.5 0 1 0 0-13 6.5 6.5 0 0 0 0 13zM15.5 15.5 21 21"/></svg>';

const byId = (name, code) => document.getElementById(`${name}-${code}`);
const show = (el, on, display = '') => {
  if (el) el.style.display = on ? display : 'none';
};
const roomOf = (code) => {
  if (!rooms.has(code)) rooms.set(code, { bridge: null, watchLabel: null, context: null, listed: 0 });
  return rooms.get(code);
};
function roomName(code) {
  const ch = findChannel(code);
  return ch && typeof ch.name === 'string' ? ch.name : '';
}
function thumbHtml(song) {
  const src = safeUrl(song.thumbnail) || (isVideoId(song.videoId) ? youtubeThumbnailUrl(song.videoId) : null);
  return src ? `<img class="room-karaoke-thumb-img" src="${escapeHtml(src)}" alt="" loading="lazy">` : `<span class="room-karaoke-thumb-note">${noteIconHtml}</span>`;
}
// YouTube's public watch page for an id.
const watchPageUrl = (videoId) => `${mediaConfig().youtubeEmbed}/watch?v=${encodeURIComponent(videoId)}`;

function markupHtml(code) {
  const c = escapeHtml(code);
  const edgesHtml = EDGES.map((d) => `<div class="room-karaoke-edge room-karaoke-edge-${d}" data-direction="${d}"></div>`).join('');
  return `
<div id="room-karaoke-drag-handle-${c}" class="room-karaoke-header room-karaoke-drag-handle">
  <span class="room-karaoke-logo">${noteIconHtml}</span><span class="room-karaoke-title">Karaoke</span>
  <div class="room-karaoke-search" data-search-box>
    <input id="room-karaoke-input-${c}" class="room-karaoke-input" type="text" placeholder="Search songs…" maxlength="${QUERY_MAX}" autocomplete="off" spellcheck="false">
    <button type="button" id="room-karaoke-search-btn-${c}" class="room-karaoke-search-btn" title="Search">${searchIconHtml}</button>
  </div>
  <button type="button" id="karaoke-popout-pin" class="room-karaoke-close room-karaoke-pin" title="Pin on top" aria-label="Pin on top" aria-pressed="false">${pinIconHtml}</button>
  <button type="button" id="karaoke-popout-expand" class="room-karaoke-close room-karaoke-expand" title="Expand player" aria-label="Expand karaoke player">${expandIconHtml}</button>
  <button type="button" id="karaoke-popout-close" class="room-karaoke-close" title="Close" aria-label="Close karaoke">${closeIconHtml}</button>
</div>
<div id="room-karaoke-player-wrap-${c}" class="room-karaoke-player-wrap" style="display:none">
  <div id="room-karaoke-iframe-wrap-${c}" class="room-karaoke-iframe-wrap"></div>
  <div class="room-karaoke-now-bar">
    <span class="room-karaoke-now-label">NOW PLAYING</span>
    <span id="room-karaoke-now-playing-${c}" class="room-karaoke-now-playing"></span>
    <button type="button" id="room-karaoke-next-${c}" class="room-karaoke-next" title="Play next in queue" style="display:none">Next</button>
  </div>
</div>
<div id="room-karaoke-tabs-${c}" class="room-karaoke-tabs">
  <button type="button" id="room-karaoke-tab-search-${c}" class="room-karaoke-tab active" data-tab="search">Search</button>
  <button type="button" id="room-karaoke-tab-queue-${c}" class="room-karaoke-tab" data-tab="queue">Queue <span id="room-karaoke-tab-count-${c}" class="room-karaoke-tab-count" style="display:none"></span></button>
</div>
<div id="room-karaoke-panel-search-${c}" class="room-karaoke-panel">
  <div id="room-karaoke-empty-${c}" class="room-karaoke-empty"><span class="room-karaoke-spinner"></span><span>Loading suggestions…</span></div>
  <div id="room-karaoke-results-${c}" class="room-karaoke-results" style="display:none"></div>
</div>
<div id="room-karaoke-panel-queue-${c}" class="room-karaoke-panel" style="display:none">
  <div id="room-karaoke-queue-list-${c}" class="room-karaoke-queue-list"></div>
</div>
<div id="room-karaoke-footer-${c}" class="room-karaoke-footer" style="display:none">
  <button type="button" id="room-karaoke-more-btn-${c}" class="room-karaoke-more-btn">Load more results</button>
</div>
<div id="room-karaoke-resize-${c}" class="room-karaoke-resize-handle room-karaoke-resize" data-direction="se"></div>
${edgesHtml}`;
}

// --- search ------------------------------------------------------------------------------------

export function karaokeSearch(code, query, offset = 0) {
  const r = roomOf(code);
  r.context = { query, offset, karaoke: true };
  seams.call('setMusicSearchContext', code, r.context);
  if (offset === 0) {
    show(byId('room-karaoke-empty', code), false);
    const box = byId('room-karaoke-results', code);
    if (box) {
      box.innerHTML = '<div class="room-karaoke-status"><span class="room-karaoke-spinner"></span><span>Searching…</span></div>';
      show(box, true);
    }
    r.listed = 0;
    show(byId('room-karaoke-footer', code), false);
  }
  const s = getSocket();
  if (s) s.emit('karaoke-search', { query, offset, code, includeBlocked: true });
}

function resultRowHtml(song) {
  const blocked = !song.embeddable;
  const chipHtml = blocked ? '<span class="room-karaoke-yt-chip" title="The uploader only allows playback on YouTube — opens in a YouTube window">▶ YouTube</span>' : '';
  const playTitle = blocked ? 'Play on YouTube (opens a YouTube window)' : 'Play now';
  return `<div class="room-karaoke-item${blocked ? ' room-karaoke-item--yt' : ''}" data-id="${escapeHtml(song.videoId)}">
  <div class="room-karaoke-thumb">${thumbHtml(song)}</div>
  <div class="room-karaoke-info"><div class="room-karaoke-item-title">${escapeHtml(song.title)}</div>
  <div class="room-karaoke-item-channel">${escapeHtml(song.channel)}${chipHtml}</div></div>
  <div class="room-karaoke-actions"><button type="button" class="room-karaoke-queue-btn" title="Add to queue">Queue</button>
  <button type="button" class="room-karaoke-play-btn" title="${escapeHtml(playTitle)}">Play</button></div>
</div>`;
}

export function renderKaraokeResults(code, results, query, offset, hasMore, nextOffset) {
  const box = byId('room-karaoke-results', code);
  if (!box || !karaokePanels.has(code)) return;
  const r = roomOf(code);
  const page = readResults({ results, query, offset, hasMore, nextOffset });
  // An answer to an older search never replaces a newer one.
  if (r.context && page.query !== r.context.query) return;
  show(byId('room-karaoke-empty', code), false);
  show(box, true);
  const footer = byId('room-karaoke-footer', code);
  const replace = page.offset === 0 || r.listed === 0;
  if (!page.rows.length && replace) {
    box.innerHTML = '<div class="room-karaoke-none"><div class="room-karaoke-none-title">No results found</div><div class="room-karaoke-none-hint">Try a different search term</div></div>';
    r.listed = 0;
    r.songs = [];
    show(footer, false);
    return;
  }
  const rowsHtml = page.rows.map(resultRowHtml).join('');
  if (replace) {
    box.innerHTML = rowsHtml;
    r.songs = [];
  } else {
    box.insertAdjacentHTML('beforeend', rowsHtml);
  }
  r.songs = (r.songs || []).concat(page.rows);
  r.listed = r.songs.length;
  r.more = { query: page.query, offset: page.nextOffset };
  show(footer, page.hasMore && searchTabShown(code));
  r.hasMore = page.hasMore;
}

const searchTabShown = (code) => byId('room-karaoke-panel-search', code)?.style.display !== 'none';

// --- playing -----------------------------------------------------------------------------------

export function playKaraoke(code, videoId, title, embeddable) {
  const r = roomOf(code);
  const queue = karaokeQueues.get(code);
  const wrap = byId('room-karaoke-iframe-wrap', code);
  if (!queue || !wrap || !isVideoId(videoId)) return;
  const shown = typeof title === 'string' && title ? title : 'Now Playing';
  const now = byId('room-karaoke-now-playing', code);
  if (now) {
    now.textContent = shown;
    now.title = shown;
  }
  if (embeddable === false) {
    if (r.bridge) r.bridge.tearDown();
    r.bridge = null;
    wrap.innerHTML = `<div class="room-karaoke-yt-card"><div class="room-karaoke-yt-badge">▶</div>
  <div class="room-karaoke-yt-card-title">Playing in the YouTube window</div>
  <div class="room-karaoke-yt-card-text">This uploader only allows playback on YouTube itself.</div>
  <button type="button" class="room-karaoke-yt-show">Show YouTube window</button></div>`;
    wrap.querySelector('.room-karaoke-yt-show').addEventListener('click', () => quiet(openWatchWindow(code, videoId, title, true)));
    quiet(openWatchWindow(code, videoId, title, false));
  } else {
    closeCurrentWatch(code);
    r.bridge = openKaraokePlayerPage(code, wrap, videoId, {}, {
      onEnded: () => {
        if (karaokeQueues.get(code) === queue && queue.entries.length) playNext(code);
      },
    });
  }
  show(byId('room-karaoke-player-wrap', code), true, 'flex');
  queue.started(videoId, title);
  renderNext(code);
  renderQueue(code);
}

function playSong(code, song) {
  if (song) playKaraoke(code, song.videoId, song.title, song.embeddable);
}

function playNext(code) {
  const queue = karaokeQueues.get(code);
  if (queue) playSong(code, queue.takeNext());
}

function renderNext(code) {
  const queue = karaokeQueues.get(code);
  const btn = byId('room-karaoke-next', code);
  if (!queue || !btn) return;
  const next = queue.nextButton();
  show(btn, !!next);
  if (next) btn.title = next.title;
}

// --- watch window ------------------------------------------------------------------------------

async function raise(win) {
  for (const op of ['unminimize', 'show', 'setFocus']) {
    try {
      await win[op]();
    } catch {
      // ignored
    }
  }
}

function closeLabel(label) {
  try {
    quiet(new hostBridge.HostWindow(label).close());
  } catch {
    // no host
  }
}

function closeCurrentWatch(code) {
  const r = roomOf(code);
  if (r.watchLabel) closeLabel(r.watchLabel);
  r.watchLabel = null;
}

export async function openWatchWindow(code, videoId, title, reuse) {
  if (!isVideoId(videoId) || !WebviewWindowFactory) return;
  const r = roomOf(code);
  if (reuse && r.watchLabel) {
    let win = null;
    try {
      win = await WebviewWindowFactory.getByLabel(r.watchLabel);
    } catch {
      win = null;
    }
    if (win) {
      await raise(win);
      return;
    }
  }
  closeCurrentWatch(code);
  const label = `${windowLabel('ytwatch', code)}-${Date.now().toString(36)}`;
  r.watchLabel = label;
  const screen = await availableScreen();
  const size = watchWindowSize(screen);
  try {
    await WebviewWindowFactory(label, {
      url: watchPageUrl(videoId),
      title: watchTitle(title),
      width: size.width,
      height: size.height,
      minWidth: 480,
      minHeight: 320,
      center: true,
      focus: true,
      decorations: true,
      resizable: true,
      transparent: false,
    });
  } catch (err) {
    console.error('YouTube window failed to open', err);
  }
}

export async function closeYoutubeWindows(code) {
  const key = String(code);
  const r = rooms.get(key);
  if (r) r.watchLabel = null;
  if (!WebviewWindowFactory) return;
  const prefix = `${windowLabel('ytwatch', key)}-`;
  let all = [];
  try {
    all = await WebviewWindowFactory.getAll();
  } catch {
    return;
  }
  await Promise.all(all.filter((w) => w.label.startsWith(prefix)).map((w) => w.close().catch(() => {})));
}

// --- queue -------------------------------------------------------------------------------------

function queueRowHtml(song, i) {
  return `<div class="room-karaoke-queue-item" data-index="${i}">
  <span class="room-karaoke-queue-pos">${i + 1}</span>
  <div class="room-karaoke-thumb">${thumbHtml(song)}</div>
  <div class="room-karaoke-info"><div class="room-karaoke-item-title">${escapeHtml(song.title || 'Unknown')}</div>
  <div class="room-karaoke-item-channel">${escapeHtml(song.channel)}</div></div>
  <button type="button" class="room-karaoke-queue-play" title="Play now">▶</button>
  <button type="button" class="room-karaoke-queue-remove" title="Remove from queue">✕</button>
</div>`;
}

function renderQueue(code) {
  const queue = karaokeQueues.get(code);
  const list = byId('room-karaoke-queue-list', code);
  if (!queue || !list) return;
  const count = byId('room-karaoke-tab-count', code);
  if (count) {
    count.textContent = String(queue.entries.length);
    show(count, queue.entries.length > 0);
  }
  const playing = queue.nowPlaying;
  const nowHtml = playing ? `<div class="room-karaoke-queue-section">Now Playing</div>
<div class="room-karaoke-queue-item room-karaoke-queue-now"><div class="room-karaoke-thumb room-karaoke-bars"><span></span><span></span><span></span></div>
<div class="room-karaoke-info"><div class="room-karaoke-item-title">${escapeHtml(playing.title || 'Unknown')}</div></div></div>` : '';
  let restHtml = '';
  if (queue.entries.length) {
    restHtml = `<div class="room-karaoke-queue-section">${playing ? 'Up Next' : 'Queue'}</div>${queue.entries.map(queueRowHtml).join('')}`;
  } else if (!playing) {
    restHtml = '<div class="room-karaoke-none"><div class="room-karaoke-none-title">Queue is empty</div><div class="room-karaoke-none-hint">Add songs from search using the Queue button</div></div>';
  }
  list.innerHTML = nowHtml + restHtml;
}

// --- tabs and frame ----------------------------------------------------------------------------

function switchTab(code, tab) {
  const searchOn = tab === 'search';
  byId('room-karaoke-tab-search', code)?.classList.toggle('active', searchOn);
  byId('room-karaoke-tab-queue', code)?.classList.toggle('active', !searchOn);
  show(byId('room-karaoke-panel-search', code), searchOn);
  show(byId('room-karaoke-panel-queue', code), !searchOn);
  const r = roomOf(code);
  show(byId('room-karaoke-footer', code), searchOn && r.listed > 0 && !!r.context && !!r.hasMore);
}

async function refreshExpanded(root) {
  if (!appWindow) return;
  let max = false;
  try {
    max = !!(await appWindow.isMaximized());
  } catch {
    return;
  }
  root.classList.toggle('expanded', max);
  const btn = document.getElementById('karaoke-popout-expand');
  if (btn) btn.title = max ? 'Restore size' : 'Expand player';
}

function wireFrame(root, code) {
  const header = byId('room-karaoke-drag-handle', code);
  const draggable = (el) => !el.closest('button, input, [data-search-box]');
  for (const el of [header, ...header.querySelectorAll('*')]) if (draggable(el)) el.setAttribute('data-drag-region', '');
  document.getElementById('native-resize-handles')?.remove();
  for (const h of root.querySelectorAll('[data-direction]')) {
    h.addEventListener('pointerdown', (e) => {
      if (e.button !== 0 || !appWindow) return;
      e.preventDefault();
      quiet(appWindow.startResizeDragging(DIRECTIONS[h.dataset.direction]));
    });
  }
  wirePinButton(document.getElementById('karaoke-popout-pin'));
  document.getElementById('karaoke-popout-expand')?.addEventListener('click', async () => {
    if (!appWindow) return;
    try {
      await appWindow.toggleMaximize();
    } catch {
      // ignored
    }
    await refreshExpanded(root);
  });
  window.addEventListener('resize', () => quiet(refreshExpanded(root)));
  document.getElementById('karaoke-popout-close')?.addEventListener('click', async () => {
    await closeYoutubeWindows(code);
    if (appWindow) quiet(appWindow.close());
  });
}

function wireBody(root, code) {
  const input = byId('room-karaoke-input', code);
  const search = () => {
    const q = input.value.trim();
    if (!q) return;
    switchTab(code, 'search');
    karaokeSearch(code, q, 0);
  };
  byId('room-karaoke-search-btn', code).addEventListener('click', search);
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') search();
  });
  byId('room-karaoke-next', code).addEventListener('click', () => playNext(code));
  for (const tab of root.querySelectorAll('.room-karaoke-tab')) tab.addEventListener('click', () => switchTab(code, tab.dataset.tab));
  byId('room-karaoke-more-btn', code).addEventListener('click', () => {
    const r = roomOf(code);
    if (r.more) karaokeSearch(code, r.more.query, r.more.offset);
  });
  byId('room-karaoke-results', code).addEventListener('click', (e) => {
    const row = e.target instanceof Element ? e.target.closest('.room-karaoke-item') : null;
    if (!row) return;
    const box = byId('room-karaoke-results', code);
    const song = (roomOf(code).songs || [])[[...box.querySelectorAll('.room-karaoke-item')].indexOf(row)];
    if (!song) return;
    if (e.target.closest('.room-karaoke-queue-btn')) {
      karaokeQueues.get(code).add(song);
      renderNext(code);
      renderQueue(code);
    } else {
      playSong(code, song);
    }
  });
  byId('room-karaoke-queue-list', code).addEventListener('click', (e) => {
    const row = e.target instanceof Element ? e.target.closest('.room-karaoke-queue-item[data-index]') : null;
    if (!row) return;
    const queue = karaokeQueues.get(code);
    const index = Number(row.dataset.index);
    if (e.target.closest('.room-karaoke-queue-play')) playSong(code, queue.takeAt(index));
    else if (e.target.closest('.room-karaoke-queue-remove')) queue.removeAt(index);
    else return;
    renderNext(code);
    renderQueue(code);
  });
}

export function renderKaraokePopout(code) {
  const key = String(code);
  const root = document.getElementById('karaoke-popout-view');
  if (!root || karaokePanels.has(key)) return;
  if (!karaokeQueues.has(key)) karaokeQueues.set(key, new KaraokeQueue());
  if (appWindow) quiet(appWindow.setTitle(karaokeTitle(roomName(key))));
  root.innerHTML = markupHtml(key);
  root.classList.add('room-karaoke-popup');
  root.style.display = 'flex';
  karaokePanels.set(key, root);
  wireFrame(root, key);
  wireBody(root, key);
  window.addEventListener('pagehide', () => closeCurrentWatch(key));
  renderQueue(key);
  quiet(refreshExpanded(root));
  setTimeout(() => {
    byId('room-karaoke-input', key)?.focus();
    karaokeSearch(key, SUGGESTIONS_QUERY, 0);
  }, FOCUS_DELAY_MS);
}

// The socket's answer, in the window that holds the room's karaoke panel.
export function onKaraokeResults(p) {
  if (!p || typeof p !== 'object') return;
  const code = typeof p.code === 'string' || typeof p.code === 'number' ? String(p.code) : null;
  if (code === null || !karaokePanels.has(code)) return;
  renderKaraokeResults(code, p.results, p.query, p.offset, p.hasMore, p.nextOffset);
}

