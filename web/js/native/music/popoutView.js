// The music window of a room: "Room" mirrors the room's shared track and queue and adds to it,
// "DJ" is the member's private player in this window. Room actions travel to the window that
// shows the room (core's room relay picks it), which sends them and publishes the state back.
import {
  appWindow, createRelayClient, escapeHtml, findChannel, hostBridge, isVideoId, mediaConfig, popoutTitle, safeHexColor, safeUrl, seams,
  serverUrl, sessionToken, wirePinButton, youtubeThumbnailUrl,
} from '../core/index.js';
import {
  addedIds, countText, heroOf, playedLine, readPanelState, RESULTS_PAGE_MIN, upNextRows,
} from './djStore.js';
import {
  destroyDjPlayer, djEnqueue, djNext, djPlayTracks, djPrev, djRemoveAt, djState, djTogglePlay, onDjChange,
} from './djPlayer.js';
import { youtubeIdOf } from './musicStore.js';
import { ACTION_EVENT, djSettingsOf, musicPanelTabs, RESULTS_EVENT, STATE_EVENT } from './relay.js';

export const HELLO_DELAYS_MS = [0, 300, 900];
export const TRENDING_DELAY_MS = 400;
export const FOCUS_DELAY_MS = 60;
export const TRENDING_QUERY = 'top hits';
const BROADCAST = new Set(['hello', 'bye', 'djstatus']);

export const musicPanels = new Map(); // code -> root element
const panels = new Map(); // code -> panel runtime

const watchHost = () => {
  try {
    return new URL(mediaConfig().youtubeWatch).host;
  } catch {
    return null;
  }
};
const idOf = (url) => youtubeIdOf(url, watchHost());
const cover = (id) => (isVideoId(id) ? `${mediaConfig().thumbnails}/vi/${encodeURIComponent(id)}/hqdefault.jpg` : '');

const ICONS = {
  note: '<svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true"><path fill="currentColor" d="M12 3v10.55A4 4 0 1 0 14 17V7h4V3z"/></svg>',
  pin: '<svg width="12" height="12" viewBox="0 0 16 16" aria-hidden="true"><path fill="currentColor" d="M9.8 1.2 14.8 6.2 13.4 7.6 12.7 6.9 10 9.6 10.3 13 9 14.3 6.2 11.5 2.4 15.3 1.6 15.3 1.6 14.5 5.4 10.7 2.6 7.9 3.9 6.6 7.3 6.9 10 4.2 9.3 3.5Z"/></svg>',
  close: '<svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true"><path stroke="currentColor" stroke-width="1.4" d="M1 1l8 8M9 1l-8 8"/></svg>',
  headphones: '<svg width="14" height="14" viewBox="0 0 24 24" aria-hidden="true"><path fill="currentColor" d="M12 3a9 9 0 0 0-9 9v7a2 2 0 0 0 2 2h2v-8H5v-1a7 7 0 0 1 14 0v1h-2v8h2a2 2 0 0 0 2-2v-7a9 9 0 0 0-9-9z"/></svg>',
  people: '<svg width="14" height="14" viewBox="0 0 24 24" aria-hidden="true"><path fill="currentColor" d="M16 11a3 3 0 1 0-3-3 3 3 0 0 0 3 3zm-8 0a3 3 0 1 0-3-3 3 3 0 0 0 3 3zm0 2c-2.3 0-7 1.2-7 3.5V19h14v-2.5C15 14.2 10.3 13 8 13zm8 0c-.3 0-.6 0-1 .1a4.2 4.2 0 0 1 2 3.4V19h6v-2.5c0-2.3-4.7-3.5-7-3.5z"/></svg>',
  volOn: '<svg class="rfm-vol-on" width="16" height="16" viewBox="0 0 24 24" aria-hidden="true"><path fill="currentColor" d="M3 10v4h4l5 5V5L7 10zm13.5 2A4.5 4.5 0 0 0 14 8v8a4.5 4.5 0 0 0 2.5-4z"/></svg>',
  volOff: '<svg class="rfm-vol-off" width="16" height="16" viewBox="0 0 24 24" aria-hidden="true"><path fill="currentColor" d="M3 10v4h4l5 5V5L7 10zm13.6 2 2.7-2.7-1.4-1.4-2.7 2.7-2.7-2.7-1.4 1.4 2.7 2.7-2.7 2.7 1.4 1.4 2.7-2.7 2.7 2.7 1.4-1.4z"/></svg>',
  skip: '<svg width="18" height="18" viewBox="0 0 24 24" aria-hidden="true"><path fill="currentColor" d="M6 18l8.5-6L6 6zm9-12h2v12h-2z"/></svg>',
  prev: '<svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true"><path fill="currentColor" d="M6 6h2v12H6zm3.5 6 8.5 6V6z"/></svg>',
  play: '<svg class="mp-icon-play" width="18" height="18" viewBox="0 0 24 24" aria-hidden="true"><path fill="currentColor" d="M8 5v14l11-7z"/></svg>',
  pause: '<svg class="mp-icon-pause" width="18" height="18" viewBox="0 0 24 24" aria-hidden="true"><path fill="currentColor" d="M6 19h4V5H6zm8-14v14h4V5z"/></svg>',
  stop: '<svg width="14" height="14" viewBox="0 0 24 24" aria-hidden="true"><path fill="currentColor" d="M6 6h12v12H6z"/></svg>',
  search: '<svg width="14" height="14" viewBox="0 0 24 24" aria-hidden="true"><path fill="currentColor" d="M15.5 14h-.8l-.3-.3A6.5 6.5 0 1 0 14 15.5l.3.3v.8l5 5 1.5-1.5zm-6 0A4.5 4.5 0 1 1 14 9.5 4.5 4.5 0 0 1 9.5 14z"/></svg>',
};

function popoutHtml(code, roomName) {
  const c = escapeHtml(code);
  const id = (name) => `${name}-${c}`;
  const btn = (name, cls, title, inner, extra = '') => `<button type="button" id="${id(name)}" class="${cls}" title="${title}" aria-label="${title}"${extra}>${inner}</button>`;
  return `<div id="${id('mp-ambient')}" class="mp-ambient"></div>
<div id="${id('rfm-panel-drag')}" class="rfm-panel-drag">
  <span class="mp-logo">${ICONS.note}</span><span class="mp-heading">Music</span>
  ${roomName ? `<span class="mp-room-pill">${escapeHtml(roomName)}</span>` : ''}
  <span class="mp-head-gap"></span>
  <button type="button" id="music-popout-pin" class="rfm-panel-close rfm-panel-pin" title="Pin on top" aria-label="Pin on top" aria-pressed="false">${ICONS.pin}</button>
  ${btn('rfm-panel-close', 'rfm-panel-close', 'Close', ICONS.close)}
</div>
<div class="mp-col mp-col-main">
  <div id="${id('rfm-panel-tabs')}" class="rfm-panel-tabs" role="tablist">
    <span class="mp-tab-pill"></span>
    <button type="button" role="tab" id="${id('rfm-tab-dj')}" class="rfm-tab rfm-tab-dj">${ICONS.headphones}<span>DJ</span></button>
    <button type="button" role="tab" id="${id('rfm-tab-room')}" class="rfm-tab rfm-tab-room">${ICONS.people}<span>Room</span></button>
  </div>
  <div class="mp-hero">
    <div class="mp-vinyl"><div id="${id('mp-vinyl-label')}" class="mp-vinyl-label"></div></div>
    <div id="${id('rfm-artwork-bg')}" class="rfm-artwork-bg"><span class="mp-note">${ICONS.note}</span><img id="${id('mp-cover-img')}" class="mp-cover-img" alt=""></div>
    <div class="mp-meta">
      <div class="mp-eyebrow"><span id="${id('rfm-panel-viz')}" class="rfm-panel-viz"><i></i><i></i><i></i><i></i><i></i></span><span id="${id('rfm-panel-eyebrow')}" class="rfm-panel-eyebrow">NOW PLAYING</span></div>
      <div id="${id('rfm-panel-title')}" class="rfm-panel-title">—</div>
      <div id="${id('rfm-panel-sharer')}" class="rfm-panel-sharer"></div>
    </div>
  </div>
  <div class="mp-controls">
    <div id="${id('rfm-panel-shared-ctrl')}" class="rfm-panel-shared-ctrl">
      <button type="button" id="${id('rfm-panel-mute')}" class="mp-btn rfm-panel-mute" title="Mute music" aria-label="Mute music">${ICONS.volOn}${ICONS.volOff}</button>
      ${btn('rfm-panel-skip', 'mp-btn mp-btn--big rfm-panel-skip', 'Skip to next', ICONS.skip, ' style="display:none"')}
      ${btn('rfm-panel-stop', 'mp-btn mp-btn--stop rfm-panel-stop', 'Stop music', ICONS.stop)}
    </div>
    <div id="${id('rfm-panel-dj-ctrl')}" class="rfm-panel-dj-ctrl" style="display:none">
      ${btn('rfm-panel-prev', 'mp-btn rfm-panel-prev', 'Previous', ICONS.prev)}
      ${btn('rfm-panel-playpause', 'mp-btn mp-btn--big rfm-panel-playpause', 'Play / Pause', ICONS.play + ICONS.pause)}
      ${btn('rfm-panel-next', 'mp-btn rfm-panel-next', 'Next', ICONS.skip)}
      ${btn('rfm-panel-dj-stop', 'mp-btn mp-btn--stop rfm-panel-dj-stop', 'Stop DJ', ICONS.stop)}
    </div>
  </div>
  <div id="${id('mp-upnext-wrap')}" class="mp-upnext-wrap">
    <div class="mp-upnext-head"><span class="mp-upnext-label">Up next</span><span id="${id('mp-upnext-count')}" class="mp-upnext-count"></span></div>
    <div id="${id('mp-upnext')}" class="mp-upnext"></div>
  </div>
</div>
<div class="mp-col mp-col-side">
  <div class="mp-search">
    <input id="${id('rfm-panel-search-input')}" class="rfm-panel-search-input" type="text" placeholder="Find a song, artist, vibe…" maxlength="200" autocomplete="off" spellcheck="false">
    ${btn('rfm-panel-search-clear', 'rfm-panel-search-clear', 'Clear', ICONS.close, ' style="display:none"').replace('title="Clear"', 'title="Clear search"')}
    ${btn('rfm-panel-search-btn', 'rfm-panel-search-btn', 'Search', ICONS.search)}
  </div>
  <div class="mp-results">
    <div id="${id('rfm-panel-queue-header')}" class="rfm-panel-queue-header"><span id="${id('rfm-panel-results-label')}" class="rfm-panel-results-label">Trending now</span><span id="${id('rfm-panel-count')}" class="rfm-panel-count"></span></div>
    <div id="${id('rfm-panel-queue')}" class="rfm-panel-queue"></div>
  </div>
</div>`;
}

const spinnerHtml = '<div class="mp-spinner" role="status" aria-label="Loading"></div>';

function upNextRowHtml(r, i, djMode) {
  const thumb = isVideoId(r.id) ? `<img class="mp-upnext-thumb" src="${escapeHtml(youtubeThumbnailUrl(r.id))}" alt="" loading="lazy">` : '<span class="mp-upnext-thumb mp-upnext-thumb--none"></span>';
  const color = !djMode && /^#[0-9a-fA-F]{6}$/.test(r.color) ? safeHexColor(r.color) : '';
  const by = `<div class="mp-upnext-by"${color ? ` style="color:${color}"` : ''}>${escapeHtml(r.by)}</div>`;
  const remove = djMode ? `<button type="button" class="mp-upnext-remove" data-index="${i}" title="Remove from queue" aria-label="Remove from queue">${ICONS.close}</button>` : '';
  return `<div class="mp-upnext-row" style="--i:${Math.min(i, 12)}"><span class="mp-upnext-pos">${thumb}<span class="mp-upnext-num">${i + 1}</span></span>`
    + `<div class="mp-upnext-text"><div class="mp-upnext-title">${escapeHtml(r.title || 'Untitled')}</div>${by}</div>${remove}</div>`;
}

class MusicPanel {
  constructor(code, root) {
    this.code = code;
    this.root = root;
    this.room = readPanelState({});
    this.room.volume = 80;
    this.search = null; // {query, offset} of the page asked for last; null: no panel search
    this.lastStatus = null;
    this.coverUrl = '';
    this.upNextKey = null;
    this.byeSent = false;
    this.searching = false;
    this.relay = createRelayClient(code, { onOwnerLost: () => this.hello() });
  }

  $(name) {
    return document.getElementById(`${name}-${this.code}`);
  }

  get tab() {
    if (!musicPanelTabs.has(this.code)) musicPanelTabs.set(this.code, djSettingsOf(this.code).djMode ? 'dj' : 'room');
    return musicPanelTabs.get(this.code);
  }

  get djMode() {
    return this.tab === 'dj' && djSettingsOf(this.code).djMode === true;
  }

  get listOpen() {
    return !!this.root.getAttribute('data-mpl-view');
  }

  action(action, data) {
    const payload = { code: this.code, action, ...(data === undefined ? {} : { data }) };
    if (BROADCAST.has(action)) this.relay.broadcast(ACTION_EVENT, payload);
    else this.relay.send(ACTION_EVENT, payload);
  }

  hello() {
    this.lastStatus = null;
    this.action('hello');
    this.sendStatus();
  }

  sendStatus() {
    const status = { active: !!djState(this.code).current };
    const text = JSON.stringify(status);
    if (text === this.lastStatus) return;
    this.lastStatus = text;
    this.action('djstatus', status);
  }

  bye() {
    if (this.byeSent) return;
    this.byeSent = true;
    this.action('bye');
  }

  setTab(dj) {
    musicPanelTabs.set(this.code, dj ? 'dj' : 'room');
    djSettingsOf(this.code).djMode = dj;
    this.action('tab', { dj });
    this.render();
    this.refreshMarks();
  }

  // The results' added marks for the mode now shown.
  refreshMarks() {
    const added = addedIds(this.djMode, djState(this.code), this.room, idOf);
    const addTitle = this.djMode ? 'Add to DJ queue' : 'Add to room queue';
    for (const row of this.$('rfm-panel-queue').querySelectorAll('.mp-result')) {
      const btn = row.querySelector('.mp-add');
      const on = added.has(row.dataset.videoId);
      btn.classList.toggle('is-added', on);
      btn.disabled = on;
      btn.title = on ? 'Added' : addTitle;
      btn.setAttribute('aria-label', btn.title);
      btn.textContent = on ? '✓' : '+';
    }
  }

  // --- search ----------------------------------------------------------------------------------
  ask(query, offset) {
    this.search = { query, offset };
    this.action('search', { query, offset });
  }

  startSearch() {
    const input = this.$('rfm-panel-search-input');
    const query = input.value.trim();
    if (!query) return;
    this.searching = true;
    this.$('rfm-panel-search-clear').style.display = '';
    this.$('rfm-panel-results-label').textContent = 'Results';
    this.$('rfm-panel-queue').innerHTML = spinnerHtml;
    this.ask(query, 0);
  }

  exitSearch() {
    this.search = null;
    this.searching = false;
    this.action('exitSearch');
    this.$('rfm-panel-search-input').value = '';
    this.$('rfm-panel-search-clear').style.display = 'none';
    this.$('rfm-panel-queue-header').style.display = '';
    this.render();
    this.loadTrending();
  }

  loadTrending() {
    if (this.$('rfm-panel-search-input').value.trim() || this.listOpen) return;
    this.$('rfm-panel-results-label').textContent = 'Trending now';
    this.$('rfm-panel-queue').innerHTML = spinnerHtml;
    this.ask(TRENDING_QUERY, 0);
  }

  onResults(p) {
    if (!this.search || this.listOpen) return;
    const query = typeof p.query === 'string' ? p.query.trim() : '';
    // A page of an older search never replaces the newer one.
    if (query !== this.search.query) return;
    const offset = Number.isSafeInteger(p.offset) && p.offset >= 0 ? p.offset : 0;
    const list = Array.isArray(p.results) ? p.results : [];
    const rows = list.filter((r) => r && typeof r === 'object' && isVideoId(r.videoId)).map((r) => ({
      videoId: r.videoId,
      title: (typeof r.title === 'string' && r.title.trim()) || 'Untitled',
      channel: typeof r.channel === 'string' ? r.channel : '',
      thumbnail: safeUrl(typeof r.thumbnail === 'string' ? r.thumbnail : '') || youtubeThumbnailUrl(r.videoId),
    }));
    const box = this.$('rfm-panel-queue');
    if (offset === 0) box.replaceChildren();
    else box.querySelector('.mp-load-more')?.remove();
    if (offset === 0 && !rows.length) {
      box.innerHTML = `<div class="mp-empty"><span class="mp-empty-icon">🔎</span><span>No results for "${escapeHtml(query)}"</span></div>`;
      return;
    }
    const added = addedIds(this.djMode, djState(this.code), this.room, idOf);
    const start = box.querySelectorAll('.mp-result').length;
    const rowsHtml = rows.map((r, i) => {
      const isAdded = added.has(r.videoId);
      const addTitle = this.djMode ? 'Add to DJ queue' : 'Add to room queue';
      return `<div class="mp-result" style="--i:${Math.min(start + i, 12)}" data-video-id="${escapeHtml(r.videoId)}" data-title="${escapeHtml(r.title)}" data-channel="${escapeHtml(r.channel)}">
  <img class="mp-result-thumb" src="${escapeHtml(r.thumbnail)}" alt="" loading="lazy">
  <div class="mp-result-text"><div class="mp-result-title">${escapeHtml(r.title)}</div><div class="mp-result-channel">${escapeHtml(r.channel)}</div></div>
  ${isAdded ? '<button type="button" class="mp-add is-added" title="Added" aria-label="Added" disabled>✓</button>' : `<button type="button" class="mp-add" title="${addTitle}" aria-label="${addTitle}">+</button>`}
</div>`;
    }).join('');
    box.insertAdjacentHTML('beforeend', rowsHtml);
    if (list.length >= RESULTS_PAGE_MIN) {
      const moreHtml = `<button type="button" class="mp-load-more" data-query="${escapeHtml(query)}" data-offset="${offset + list.length}">Load more</button>`;
      box.insertAdjacentHTML('beforeend', moreHtml);
    }
  }

  addResult(row) {
    const btn = row.querySelector('.mp-add');
    if (!btn || btn.disabled) return;
    const { videoId, title, channel } = row.dataset;
    if (this.djMode) djEnqueue(this.code, videoId, title, channel);
    else this.action('add', { videoId, title });
    btn.classList.add('is-added');
    btn.disabled = true;
    btn.title = 'Added';
    btn.setAttribute('aria-label', 'Added');
    btn.textContent = '✓';
  }

  loadMore(btn) {
    const offset = Number(btn.dataset.offset);
    const query = btn.dataset.query || '';
    if (!query || !Number.isSafeInteger(offset)) return;
    btn.textContent = 'Loading…';
    btn.disabled = true;
    this.ask(query, offset);
  }

  // --- drawing ---------------------------------------------------------------------------------
  render() {
    const dj = djState(this.code);
    const djMode = this.djMode;
    const $ = (n) => this.$(n);
    $('rfm-tab-dj').classList.toggle('rfm-tab--active', djMode);
    $('rfm-tab-room').classList.toggle('rfm-tab--active', !djMode);
    $('rfm-tab-dj').setAttribute('aria-selected', djMode ? 'true' : 'false');
    $('rfm-tab-room').setAttribute('aria-selected', djMode ? 'false' : 'true');
    this.root.classList.toggle('rfm-player-panel--dj', djMode);
    $('rfm-artwork-bg').classList.toggle('rfm-artwork-bg--dj', djMode);

    const title = $('rfm-panel-title');
    const line = $('rfm-panel-sharer');
    $('rfm-panel-dj-ctrl').style.display = djMode ? '' : 'none';
    $('rfm-panel-shared-ctrl').style.display = djMode ? 'none' : '';
    if (djMode) {
      $('rfm-panel-eyebrow').textContent = 'DJ MODE — LOCAL';
      title.textContent = dj.current ? dj.current.title || '—' : '—';
      line.textContent = playedLine(dj.history.length);
      const pp = $('rfm-panel-playpause');
      pp.classList.toggle('is-playing', dj.isPlaying);
      pp.title = dj.isPlaying ? 'Pause' : 'Play';
      $('rfm-panel-prev').disabled = dj.history.length === 0;
      $('rfm-panel-count').textContent = countText(dj.queue.length);
    } else {
      $('rfm-panel-eyebrow').textContent = 'NOW PLAYING';
      const a = this.room.active;
      title.textContent = a ? a.title || '—' : '—';
      line.textContent = a && a.username ? `shared by ${a.username}` : '';
      $('rfm-panel-skip').style.display = this.room.queue.length ? '' : 'none';
      $('rfm-panel-count').textContent = countText(this.room.queue.length);
    }
    const mute = $('rfm-panel-mute');
    const muted = this.room.volume === 0;
    mute.classList.toggle('muted', muted);
    mute.title = muted ? 'Unmute music' : 'Mute music';
    mute.setAttribute('aria-label', mute.title);

    const hero = heroOf(djMode, dj, this.room);
    if (hero.playing) this.root.setAttribute('data-playing', '1');
    else this.root.removeAttribute('data-playing');
    if (hero.item) this.root.removeAttribute('data-idle');
    else this.root.setAttribute('data-idle', '1');
    const itemId = hero.item ? hero.item.videoId || idOf(hero.item.url) : null;
    const url = itemId ? cover(itemId) : '';
    if (url !== this.coverUrl) {
      this.coverUrl = url;
      const img = $('mp-cover-img');
      img.classList.remove('is-loaded');
      if (url) {
        img.onload = () => img.classList.add('is-loaded');
        img.src = safeUrl(url);
      } else {
        img.removeAttribute('src');
      }
      const art = url ? safeUrl(url) : '';
      $('mp-ambient').style.backgroundImage = art ? `url("${safeUrl(art)}")` : '';
      $('mp-vinyl-label').style.backgroundImage = art ? `url("${safeUrl(art)}")` : '';
    }
    if (!hero.item) {
      title.textContent = 'Nothing playing yet';
      line.textContent = hero.idle;
    }
    this.renderUpNext(djMode, dj);
    this.sendStatus();
  }

  renderUpNext(djMode, dj) {
    const { rows, key } = upNextRows(djMode, dj, this.room, idOf);
    this.$('mp-upnext-count').textContent = rows.length ? String(rows.length) : '';
    if (key === this.upNextKey) return;
    this.upNextKey = key;
    const list = this.$('mp-upnext');
    if (!rows.length) {
      list.innerHTML = djMode
        ? '<div class="mp-empty"><span class="mp-empty-icon">🎧</span><span>Nothing queued — hit <b>+</b> on a song</span></div>'
        : '<div class="mp-empty"><span class="mp-empty-icon">🎶</span><span>The room queue is empty</span></div>';
      return;
    }
    const listHtml = rows.map((r, i) => upNextRowHtml(r, i, djMode)).join('');
    list.innerHTML = listHtml;
  }

  // --- wiring ----------------------------------------------------------------------------------
  wire() {
    const $ = (n) => this.$(n);
    const drag = $('rfm-panel-drag');
    for (const el of [drag, ...drag.querySelectorAll('*')]) {
      if (!el.closest('button')) el.setAttribute('data-drag-region', '');
    }
    wirePinButton(document.getElementById('music-popout-pin'));
    $('rfm-panel-close').addEventListener('click', () => {
      this.bye();
      if (appWindow) appWindow.close().catch(() => {});
    });
    window.addEventListener('pagehide', () => this.bye());
    window.addEventListener('beforeunload', () => this.bye());
    $('rfm-tab-dj').addEventListener('click', () => this.setTab(true));
    $('rfm-tab-room').addEventListener('click', () => this.setTab(false));
    const input = $('rfm-panel-search-input');
    input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') this.startSearch();
    });
    input.addEventListener('input', () => {
      if (!input.value.trim() && this.searching) this.exitSearch();
    });
    $('rfm-panel-search-btn').addEventListener('click', () => this.startSearch());
    $('rfm-panel-search-clear').addEventListener('click', () => this.exitSearch());
    const on = (name, fn) => $(name).addEventListener('click', fn);
    on('rfm-panel-mute', () => this.action('mute'));
    on('rfm-panel-skip', () => this.action('skip'));
    on('rfm-panel-stop', () => this.action('stop'));
    on('rfm-panel-prev', () => djPrev(this.code));
    on('rfm-panel-playpause', () => djTogglePlay(this.code));
    on('rfm-panel-next', () => djNext(this.code));
    on('rfm-panel-dj-stop', () => destroyDjPlayer(this.code));
    const results = $('rfm-panel-queue');
    results.addEventListener('click', (e) => {
      const t = e.target instanceof Element ? e.target : null;
      const more = t && t.closest('.mp-load-more');
      if (more) {
        this.loadMore(more);
        return;
      }
      const add = t && t.closest('.mp-add');
      if (add) this.addResult(add.closest('.mp-result'));
    });
    results.addEventListener('dblclick', (e) => {
      const t = e.target instanceof Element ? e.target.closest('.mp-result-title') : null;
      if (t) this.addResult(t.closest('.mp-result'));
    });
    $('mp-upnext').addEventListener('click', (e) => {
      const t = e.target instanceof Element ? e.target.closest('.mp-upnext-remove') : null;
      if (t) djRemoveAt(this.code, Number(t.dataset.index));
    });
  }

  listen() {
    if (!hostBridge.hasHost()) return;
    const from = (label) => label === 'main' || label.startsWith('room-');
    hostBridge.onWindowEvent(STATE_EVENT, { from }, (p, meta) => {
      if (!p || String(p.code) !== this.code || !this.relay.accepts(meta.source)) return;
      const state = readPanelState(p);
      if (!state) return;
      this.room = state;
      this.render();
    }).catch(() => {});
    hostBridge.onWindowEvent(RESULTS_EVENT, { from }, (p, meta) => {
      if (!p || String(p.code) !== this.code || !this.relay.accepts(meta.source)) return;
      this.onResults(p);
    }).catch(() => {});
  }

  mountPlaylists(roomName) {
    const lists = globalThis.QZMusicPlaylists;
    if (!lists || typeof lists.mount !== 'function') return;
    try {
      lists.mount({
        panel: this.root,
        code: this.code,
        apiBase: serverUrl,
        token: sessionToken(),
        isDJ: () => this.djMode,
        defaultName: roomName ? `${roomName} mix` : '',
        restore: () => this.loadTrending(),
        getQueue: (dj) => {
          if (dj) {
            const s = djState(this.code);
            return [s.current, ...s.queue].filter(Boolean).map((t) => ({ videoId: t.videoId, title: t.title, channel: t.channel }));
          }
          return [this.room.active, ...this.room.queue].filter(Boolean).map((e) => ({ url: e.url, title: e.title }));
        },
        play: (tracks, mode, name) => {
          if (this.djMode) return djPlayTracks(this.code, tracks, mode);
          const list = (Array.isArray(tracks) ? tracks : []).map((t) => ({ url: t && t.url, title: t && t.title }));
          this.action('addTracks', { name: name || '', tracks: list });
          return list.length;
        },
      });
    } catch (err) {
      console.error('[music] playlists failed to mount', err);
    }
  }
}

// The music window's page.
export function renderMusicPopout(code) {
  const key = String(code);
  const root = document.getElementById('music-popout-view');
  if (!root || !key) return;
  const ch = findChannel(key);
  const roomName = ch && typeof ch.name === 'string' ? ch.name : '';
  if (appWindow) appWindow.setTitle(popoutTitle('music', { roomName })).catch(() => {});
  root.innerHTML = popoutHtml(key, roomName);
  root.style.display = '';
  musicPanels.set(key, root);
  djSettingsOf(key);
  const panel = new MusicPanel(key, root);
  panels.set(key, panel);
  seams.provide('sendPanelAction', (c, action, data) => {
    if (String(c) === key && typeof action === 'string') panel.action(action, data);
  });
  panel.wire();
  panel.listen();
  onDjChange((c) => {
    if (c === key) panel.render();
  });
  for (const ms of HELLO_DELAYS_MS) {
    if (ms) setTimeout(() => panel.hello(), ms);
    else panel.hello();
  }
  panel.mountPlaylists(roomName);
  panel.render();
  setTimeout(() => panel.loadTrending(), TRENDING_DELAY_MS);
  setTimeout(() => panel.$('rfm-panel-search-input').focus(), FOCUS_DELAY_MS);
}
