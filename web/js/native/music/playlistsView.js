// Saved playlists inside the music window: "Save" and "Playlists" on the "Up next" head, a
// bookmark on every search result, the list and detail views in the results box, the sheets for
// saving, naming and deleting, and short flashes. Published as `QZMusicPlaylists` {mount,
// videoIdOf, toTrack}; the music window mounts it with its callbacks. Requests go over REST.
import { escapeHtml, rest, youtubeThumbnailUrl, youtubeWatchUrl } from '../core/index.js';
import {
  coverIds, counted, DRAG_THRESHOLD_PX, dropIndex, ERROR_FLASH_MS, FLASH_MS, NAME_MAX, PLAYLIST_LIMIT, playedFlash, readPlaylist,
  readSummaries, relativeTime, sameOrder, shuffled, toTrack as readTrack, uniqueName, videoIdOf,
} from './playlistsStore.js';

const BASE = '/api/music/playlists';
const SAVE_FOCUS_MS = 30;
const noteHtml = '<svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true"><path fill="currentColor" d="M12 3v10.55A4 4 0 1 0 14 17V7h4V3h-6z"/></svg>';
const bookmarkHtml = '<svg width="14" height="14" viewBox="0 0 24 24" aria-hidden="true"><path fill="none" stroke="currentColor" stroke-width="2" stroke-linejoin="round" d="M6 3h12v18l-6-4.5L6 21z"/></svg>';
const playHtml = '<svg width="12" height="12" viewBox="0 0 24 24" aria-hidden="true"><path fill="currentColor" d="M7 4v16l13-8z"/></svg>';
const closeHtml = '<svg width="11" height="11" viewBox="0 0 10 10" aria-hidden="true"><path stroke="currentColor" stroke-width="1.5" d="M1 1l8 8M9 1l-8 8"/></svg>';
const penHtml = '<svg width="13" height="13" viewBox="0 0 24 24" aria-hidden="true"><path fill="none" stroke="currentColor" stroke-width="2" d="M4 20h4L19 9l-4-4L4 16zM14 6l4 4"/></svg>';
const trashHtml = '<svg width="13" height="13" viewBox="0 0 24 24" aria-hidden="true"><path fill="none" stroke="currentColor" stroke-width="2" d="M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13"/></svg>';
const spinnerHtml = '<div class="mpl-loading"><span class="mpl-spinner"></span></div>';

export const toTrack = (item) => readTrack(item, youtubeWatchUrl);

const controllers = new WeakMap();

// A callback that may throw counts as giving nothing.
function safely(fn, fallback, ...args) {
  try {
    return typeof fn === 'function' ? fn(...args) : fallback;
  } catch {
    return fallback;
  }
}

function coverHtml(ids) {
  if (ids.length >= 4) return `<span class="mpl-cover">${ids.slice(0, 4).map((id) => `<img src="${escapeHtml(youtubeThumbnailUrl(id))}" alt="" loading="lazy">`).join('')}</span>`;
  if (ids.length) return `<span class="mpl-cover is-single"><img src="${escapeHtml(youtubeThumbnailUrl(ids[0]))}" alt="" loading="lazy"></span>`;
  return `<span class="mpl-cover is-empty">${noteHtml}</span>`;
}

class Playlists {
  constructor(o) {
    this.o = o;
    this.panel = o.panel;
    this.code = String(o.code ?? '');
    this.token = typeof o.token === 'string' ? o.token : '';
    this.cache = null; // summaries, null when stale
    this.detail = null; // {id, name, tracks}
    this.view = null; // 'list' | 'detail'
    this.sheet = null;
    this.savedLabel = null;
    this.flashEl = null;
    this.flashTimer = null;
    this.wire();
  }

  $(name) {
    return this.panel.querySelector(`#${CSS.escape(`${name}-${this.code}`)}`);
  }

  get box() {
    return this.$('rfm-panel-queue');
  }

  isDJ() {
    return safely(this.o.isDJ, false) === true;
  }

  // --- requests --------------------------------------------------------------------------------

  async call(method, path = '', body) {
    const res = await rest.apiRequest(`${BASE}${path}`, { method, body, auth: this.token || true });
    const data = res.data && typeof res.data === 'object' ? res.data : {};
    if (!res.ok) throw new Error(res.error || `Request failed (${res.status})`);
    return data;
  }

  async loadList() {
    const list = readSummaries(await this.call('GET'));
    this.cache = list;
    return list;
  }

  // --- flash -----------------------------------------------------------------------------------

  flash(text, type = 'info') {
    if (!this.flashEl || !this.flashEl.isConnected) {
      this.flashEl = document.createElement('div');
      this.flashEl.className = 'mpl-flash';
      this.flashEl.setAttribute('role', 'status');
      this.panel.appendChild(this.flashEl);
    }
    const el = this.flashEl;
    el.textContent = text;
    el.dataset.type = type;
    el.classList.remove('is-on');
    void el.offsetWidth; // restarts the animation
    el.classList.add('is-on');
    clearTimeout(this.flashTimer);
    this.flashTimer = setTimeout(() => {
      el.remove();
      if (this.flashEl === el) this.flashEl = null;
    }, type === 'error' ? ERROR_FLASH_MS : FLASH_MS);
  }

  // --- views -----------------------------------------------------------------------------------

  openView(kind) {
    const label = this.$('rfm-panel-results-label');
    if (!this.view && label) this.savedLabel = label.textContent;
    this.view = kind;
    this.panel.setAttribute('data-mpl-view', kind);
    this.panel.querySelector('[data-mpl="lists"]')?.classList.add('is-on');
    if (label) label.textContent = 'Playlists';
  }

  close(restore = false) {
    const wasOpen = !!this.view;
    this.view = null;
    this.detail = null;
    this.closeSheet();
    this.panel.removeAttribute('data-mpl-view');
    this.panel.querySelector('[data-mpl="lists"]')?.classList.remove('is-on');
    if (wasOpen && restore) {
      const label = this.$('rfm-panel-results-label');
      if (label) label.textContent = this.savedLabel || 'Trending now';
      if (this.box) this.box.innerHTML = '';
      safely(this.o.restore);
    }
    this.savedLabel = null;
    if (wasOpen) this.addBookmarks();
  }

  async open() {
    this.openView('list');
    if (this.cache) this.renderList();
    else if (this.box) this.box.innerHTML = spinnerHtml;
    try {
      await this.loadList();
      if (this.view === 'list') this.renderList();
    } catch (err) {
      if (this.view === 'list' && this.box) this.box.innerHTML = `<div class="mpl-view mpl-list"><div class="mpl-empty mpl-error">${escapeHtml(err.message)}</div></div>`;
    }
  }

  render() {
    if (this.view === 'list') this.renderList();
    else if (this.view === 'detail') this.renderDetail();
  }

  renderList() {
    const box = this.box;
    if (!box) return;
    const list = this.cache;
    const title = list ? counted(list.length, 'playlist') : 'Your playlists';
    const dj = this.isDJ();
    const rowsHtml = (list || []).map((p) => {
      const when = relativeTime(p.updatedAt);
      const meta = `${counted(p.count, 'track')}${when ? ` · ${when}` : ''}`;
      const playTitle = dj ? 'Play now' : 'Add all to the room queue';
      return `<div class="mpl-row" data-id="${escapeHtml(String(p.id))}" tabindex="0" role="button">${coverHtml(coverIds(p.covers))}
  <div class="mpl-row-text"><div class="mpl-row-name">${escapeHtml(p.name)}</div><div class="mpl-row-meta">${escapeHtml(meta)}</div></div>
  <button type="button" class="mpl-round" data-mpl="play-row" title="${escapeHtml(playTitle)}" aria-label="${escapeHtml(playTitle)}"${p.count ? '' : ' disabled'}>${playHtml}</button></div>`;
    }).join('');
    const emptyHtml = list && !list.length
      ? '<div class="mpl-empty"><div class="mpl-empty-title">No playlists yet.</div><div class="mpl-empty-hint">Hit <b>Save</b> on Up next to keep this queue, or the bookmark on any song.</div></div>'
      : '';
    const bodyHtml = list ? rowsHtml + emptyHtml : spinnerHtml;
    box.innerHTML = `<div class="mpl-view mpl-list"><div class="mpl-bar"><span class="mpl-bar-title">${escapeHtml(title)}</span>
  <button type="button" class="mpl-pill" data-mpl="new">New</button>
  <button type="button" class="mpl-icon" data-mpl="close" title="Back to songs" aria-label="Back to songs">${closeHtml}</button></div>
  ${bodyHtml}</div>`;
  }

  async openDetail(id) {
    this.openView('detail');
    this.detail = null;
    if (this.box) this.box.innerHTML = spinnerHtml;
    try {
      const p = readPlaylist(await this.call('GET', `/${encodeURIComponent(id)}`));
      if (!p) throw new Error('Playlist not found');
      if (this.view !== 'detail') return;
      this.detail = p;
      this.renderDetail();
    } catch (err) {
      this.flash(err.message, 'error');
      if (this.view === 'detail') await this.open();
    }
  }

  renderDetail() {
    const box = this.box;
    const p = this.detail;
    if (!box || !p) return;
    const dj = this.isDJ();
    const n = p.tracks.length;
    const btn = (name, text, title, disabled, cls = 'mpl-pill') => `<button type="button" class="${cls}" data-mpl="${name}"${title ? ` title="${escapeHtml(title)}" aria-label="${escapeHtml(title)}"` : ''}${disabled ? ' disabled' : ''}>${text}</button>`;
    const actionsHtml = [
      btn('play-all', dj ? 'Play' : 'Add to room', '', !n, 'mpl-pill mpl-pill--main'),
      btn('shuffle', 'Shuffle', '', n < 2),
      dj ? btn('upnext', 'Up next', '', !n) : '',
      btn('add-queue', 'Add queue', 'Add the current queue to this playlist', false),
      btn('rename', penHtml, 'Rename', false, 'mpl-icon'),
      btn('delete', trashHtml, 'Delete playlist', false, 'mpl-icon mpl-icon--danger'),
    ].join('');
    const playTitle = dj ? 'Play from here' : 'Add to the room queue';
    const tracksHtml = p.tracks.map((t, i) => {
      const id = videoIdOf(t);
      return `<div class="mpl-track" data-index="${i}"><span class="mpl-grip" title="Drag to reorder">⋮⋮</span><span class="mpl-pos">${i + 1}</span>
  ${coverHtml(id ? [id] : [])}<div class="mpl-row-text"><div class="mpl-row-name">${escapeHtml(t.title)}</div><div class="mpl-row-meta">${escapeHtml(t.artist)}</div></div>
  <button type="button" class="mpl-round" data-mpl="play-track" title="${escapeHtml(playTitle)}" aria-label="${escapeHtml(playTitle)}">${playHtml}</button>
  <button type="button" class="mpl-icon" data-mpl="remove-track" title="Remove from playlist" aria-label="Remove from playlist">${closeHtml}</button></div>`;
    }).join('');
    const emptyHtml = n ? '' : '<div class="mpl-empty"><div class="mpl-empty-title">This playlist is empty.</div><div class="mpl-empty-hint">Use the bookmark on a song, or <b>Add queue</b>.</div></div>';
    box.innerHTML = `<div class="mpl-view mpl-detail"><div class="mpl-bar">
  <button type="button" class="mpl-icon" data-mpl="back" title="All playlists" aria-label="All playlists">‹</button>
  <div class="mpl-detail-head"><div class="mpl-detail-name" data-mpl="rename" title="Click to rename">${escapeHtml(p.name)}</div><div class="mpl-row-meta">${escapeHtml(counted(n, 'track'))}</div></div></div>
  <div class="mpl-actions">${actionsHtml}</div><div class="mpl-tracks">${tracksHtml}${emptyHtml}</div></div>`;
  }

  // --- playing ---------------------------------------------------------------------------------

  playPlaylist(tracks, how, name) {
    if (!tracks || !tracks.length) {
      this.flash('That playlist is empty', 'error');
      return;
    }
    const dj = this.isDJ();
    const taken = safely(this.o.play, 0, tracks, how, name);
    if (dj && taken === 0) {
      this.flash('DJ mode plays YouTube tracks only — none in this playlist', 'error');
      return;
    }
    const n = Number.isSafeInteger(taken) && taken > 0 ? taken : tracks.length;
    const [text, type] = playedFlash(dj ? 'dj' : 'room', how, n, name);
    this.flash(text, type);
  }

  async playRow(id) {
    try {
      const p = readPlaylist(await this.call('GET', `/${encodeURIComponent(id)}`));
      if (p) this.playPlaylist(p.tracks, 'play', p.name);
    } catch (err) {
      this.flash(err.message, 'error');
    }
  }

  currentQueue() {
    const list = safely(this.o.getQueue, [], this.isDJ());
    return (Array.isArray(list) ? list : []).map(toTrack).filter(Boolean);
  }

  // --- changes ---------------------------------------------------------------------------------

  // After a successful save: cache dropped, the detail updated, the view redrawn, a list reloaded.
  saved(playlist) {
    this.cache = null;
    if (playlist && this.detail && String(this.detail.id) === String(playlist.id)) this.detail = playlist;
    if (this.view === 'list') quietly(this.open());
    else this.render();
  }

  async update(body) {
    const p = this.detail;
    if (!p) return false;
    try {
      const data = await this.call('PUT', `/${encodeURIComponent(p.id)}`, body);
      const next = readPlaylist(data);
      const skipped = Number.isSafeInteger(data.skipped) && data.skipped > 0 ? data.skipped : 0;
      if (next && this.detail === p) this.detail = next;
      if (skipped) this.flash(`${counted(skipped, 'track')} skipped — a playlist holds up to ${PLAYLIST_LIMIT}`, 'info');
      this.saved(next);
      return true;
    } catch (err) {
      this.flash(err.message, 'error');
      return false;
    }
  }

  // --- sheets ----------------------------------------------------------------------------------

  openSheet(cardHtml) {
    this.closeSheet();
    const sheet = document.createElement('div');
    sheet.className = 'mpl-sheet';
    sheet.innerHTML = `<div class="mpl-backdrop" data-mpl="sheet-cancel"></div><div class="mpl-card" role="dialog" aria-modal="true">${cardHtml}</div>`;
    this.panel.appendChild(sheet);
    this.sheet = sheet;
    sheet.addEventListener('click', (e) => this.onSheetClick(e));
    sheet.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' && e.target instanceof HTMLInputElement) {
        e.preventDefault();
        sheet.querySelector('[data-mpl="confirm"]')?.click();
      }
    });
    return sheet;
  }

  closeSheet() {
    if (this.sheet) this.sheet.remove();
    this.sheet = null;
    this.sheetDo = null;
  }

  onSheetClick(e) {
    const t = e.target instanceof Element ? e.target.closest('[data-mpl]') : null;
    if (!t || !this.sheetDo) return;
    const name = t.getAttribute('data-mpl');
    if (name === 'sheet-cancel' || name === 'cancel') this.closeSheet();
    else this.sheetDo(name, t);
  }

  nameSheet({ title, confirm, name, onName }) {
    const start = name || (this.cache ? uniqueName('My playlist', this.cache) : '');
    const sheet = this.openSheet(`<div class="mpl-sheet-title">${escapeHtml(title)}</div>
  <input class="mpl-input" type="text" placeholder="Playlist name" maxlength="${NAME_MAX}" autocomplete="off" spellcheck="false" value="${escapeHtml(start)}">
  <div class="mpl-sheet-buttons"><button type="button" class="mpl-pill" data-mpl="cancel">Cancel</button><button type="button" class="mpl-pill mpl-pill--main" data-mpl="confirm">${escapeHtml(confirm)}</button></div>`);
    const input = sheet.querySelector('input');
    setTimeout(() => {
      input.focus();
      input.select();
    }, SAVE_FOCUS_MS);
    this.sheetDo = async (action, btn) => {
      if (action !== 'confirm') return;
      const value = input.value.trim();
      if (!value) {
        input.focus();
        return;
      }
      if (name && value === name) {
        this.closeSheet();
        return;
      }
      btn.disabled = true;
      const done = await onName(value);
      if (done) {
        if (this.sheet === sheet) this.closeSheet();
      } else {
        btn.disabled = false;
      }
    };
  }

  newPlaylist() {
    this.nameSheet({
      title: 'New playlist',
      confirm: 'Create',
      onName: async (name) => {
        try {
          const p = readPlaylist(await this.call('POST', '', { name, tracks: [] }));
          this.cache = null;
          this.flash(`Created “${name}”`, 'success');
          this.closeSheet();
          if (p) await this.openDetail(p.id);
          return true;
        } catch (err) {
          this.flash(err.message, 'error');
          return false;
        }
      },
    });
  }

  renameSheet() {
    const p = this.detail;
    if (!p) return;
    this.nameSheet({ title: 'Rename playlist', confirm: 'Rename', name: p.name, onName: (name) => this.update({ name }) });
  }

  deleteSheet() {
    const p = this.detail;
    if (!p) return;
    this.openSheet(`<div class="mpl-sheet-title">Delete playlist</div>
  <div class="mpl-sheet-text">Delete ${escapeHtml(p.name)} and its ${escapeHtml(counted(p.tracks.length, 'track'))}? This can't be undone.</div>
  <div class="mpl-sheet-buttons"><button type="button" class="mpl-pill" data-mpl="cancel">Cancel</button><button type="button" class="mpl-pill mpl-pill--danger" data-mpl="confirm">Delete</button></div>`);
    this.sheetDo = async (action, btn) => {
      if (action !== 'confirm') return;
      btn.disabled = true;
      try {
        await this.call('DELETE', `/${encodeURIComponent(p.id)}`);
        this.closeSheet();
        this.flash(`Deleted “${p.name}”`, 'success');
        if (this.cache) this.cache = this.cache.filter((x) => String(x.id) !== String(p.id));
        this.detail = null;
        await this.open();
      } catch (err) {
        btn.disabled = false;
        this.flash(err.message, 'error');
      }
    };
  }

  saveTracks(tracks, title = 'Save to playlist') {
    const list = (Array.isArray(tracks) ? tracks : []).map(toTrack).filter(Boolean);
    if (!list.length) return;
    const several = list.length > 1;
    const given = typeof this.o.defaultName === 'string' ? this.o.defaultName : safely(this.o.defaultName, '');
    const base = (typeof given === 'string' && given) || 'My playlist';
    const sheet = this.openSheet(`<div class="mpl-sheet-head"><div class="mpl-sheet-title">${escapeHtml(title)}</div><div class="mpl-row-meta">${escapeHtml(counted(list.length, 'track'))}</div></div>
  <div class="mpl-save-row"><input class="mpl-input" type="text" placeholder="New playlist name" maxlength="${NAME_MAX}" autocomplete="off" spellcheck="false">
  <button type="button" class="mpl-pill mpl-pill--main" data-mpl="confirm">Save</button></div>
  <div class="mpl-sheet-label">${several ? 'Or update a playlist' : 'Or add to a playlist'}</div><div class="mpl-sheet-list"></div>`);
    const input = sheet.querySelector('input');
    let preset = true;
    const presetName = () => {
      if (preset) input.value = uniqueName(base, this.cache || []);
    };
    presetName();
    input.addEventListener('input', () => {
      preset = false;
    });
    setTimeout(() => {
      input.focus();
      input.select();
    }, SAVE_FOCUS_MS);
    const listBox = sheet.querySelector('.mpl-sheet-list');
    const drawList = (message) => {
      if (message) {
        listBox.innerHTML = `<div class="mpl-empty mpl-error">${escapeHtml(message)}</div>`;
        return;
      }
      const all = this.cache || [];
      const itemsHtml = all.length ? all.map((p) => `<div class="mpl-sheet-item" data-id="${escapeHtml(String(p.id))}">${coverHtml(coverIds(p.covers))}
  <div class="mpl-row-text"><div class="mpl-row-name">${escapeHtml(p.name)}</div><div class="mpl-row-meta">${escapeHtml(counted(p.count, 'track'))}</div></div>
  <button type="button" class="mpl-pill" data-mpl="add">Add</button>${several && p.count > 0 ? `<button type="button" class="mpl-pill" data-mpl="replace" title="Replace its tracks with these">Replace</button>` : ''}</div>`).join('')
        : this.cache ? '<div class="mpl-empty">No playlists yet — name one above.</div>' : spinnerHtml;
      listBox.innerHTML = itemsHtml;
    };
    drawList();
    this.loadList().then(() => {
      if (this.sheet !== sheet) return;
      presetName();
      drawList();
    }, (err) => {
      if (this.sheet === sheet) drawList(err.message);
    });
    const buttons = () => [...sheet.querySelectorAll('button')];
    const attempt = async (request, success) => {
      for (const b of buttons()) b.disabled = true;
      try {
        const data = await request();
        const p = readPlaylist(data);
        if (this.sheet === sheet) this.closeSheet();
        this.flash(success(data, p), 'success');
        this.saved(p);
      } catch (err) {
        for (const b of buttons()) b.disabled = false;
        this.flash(err.message, 'error');
      }
    };
    const first = list.slice(0, PLAYLIST_LIMIT);
    this.sheetDo = (action, btn) => {
      const item = btn.closest('.mpl-sheet-item');
      const target = item && (this.cache || []).find((p) => String(p.id) === item.dataset.id);
      if (action === 'confirm') {
        const name = input.value.trim();
        if (!name) {
          input.focus();
          return;
        }
        attempt(() => this.call('POST', '', { name, tracks: first }), (data, p) => `Saved “${name}” · ${counted(p ? p.tracks.length : first.length, 'track')}`);
      } else if (action === 'add' && target) {
        attempt(() => this.call('PUT', `/${encodeURIComponent(target.id)}`, { append: list }), (data) => {
          const skipped = Number.isSafeInteger(data.skipped) && data.skipped > 0 ? data.skipped : 0;
          return `Added ${counted(Math.max(0, list.length - skipped), 'track')} to “${target.name}”`;
        });
      } else if (action === 'replace' && target) {
        if (!btn.classList.contains('is-armed')) {
          btn.classList.add('is-armed');
          btn.textContent = `Replace ${counted(target.count, 'track')}?`;
          return;
        }
        attempt(() => this.call('PUT', `/${encodeURIComponent(target.id)}`, { tracks: first }), (data, p) => `Replaced “${target.name}” · ${counted(p ? p.tracks.length : first.length, 'track')}`);
      }
    };
  }

  // --- the panel's events ----------------------------------------------------------------------

  addBookmarks() {
    const box = this.box;
    if (!box || this.view) return;
    for (const row of box.querySelectorAll('.mp-result')) {
      if (row.querySelector('.mpl-save-one')) continue;
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'mpl-save-one';
      b.title = 'Save to a playlist';
      b.setAttribute('aria-label', 'Save to a playlist');
      b.innerHTML = bookmarkHtml;
      const add = row.querySelector('.mp-add');
      if (add) row.insertBefore(b, add);
      else row.appendChild(b);
    }
  }

  onClick(e) {
    const t = e.target instanceof Element ? e.target : null;
    if (!t || (this.sheet && this.sheet.contains(t))) return;
    const own = t.closest('[data-mpl], .mpl-save-one, .mpl-row');
    if (!own) {
      const search = t.closest(`#${CSS.escape(`rfm-panel-search-btn-${this.code}`)}, #${CSS.escape(`rfm-panel-search-clear-${this.code}`)}`);
      if (search && this.view) this.close(false);
      if (t.closest('.rfm-tab') && this.view) setTimeout(() => this.render(), 0);
      return;
    }
    if (own.classList.contains('mpl-save-one')) {
      e.stopPropagation();
      const row = own.closest('.mp-result');
      if (row) this.saveTracks([{ videoId: row.dataset.videoId, title: row.dataset.title, channel: row.dataset.channel }], 'Save song');
      return;
    }
    const action = own.getAttribute('data-mpl');
    const row = own.closest('.mpl-row');
    const track = own.closest('.mpl-track');
    const p = this.detail;
    switch (action) {
      case 'save': this.saveTracks(this.currentQueue(), 'Save queue'); break;
      case 'lists': if (this.view) this.close(true); else quietly(this.open()); break;
      case 'close': this.close(true); break;
      case 'new': this.newPlaylist(); break;
      case 'back': quietly(this.open()); break;
      case 'play-row': if (row) quietly(this.playRow(row.dataset.id)); break;
      case 'play-all': if (p) this.playPlaylist(p.tracks, 'play', p.name); break;
      case 'shuffle': if (p) this.playPlaylist(shuffled(p.tracks, Math.random), 'play', p.name); break;
      case 'upnext': if (p) this.playPlaylist(p.tracks, 'queue', p.name); break;
      case 'add-queue': {
        const queue = this.currentQueue();
        if (!queue.length) this.flash('The queue is empty', 'error');
        else quietly(this.update({ append: queue }));
        break;
      }
      case 'rename': this.renameSheet(); break;
      case 'delete': this.deleteSheet(); break;
      case 'play-track': if (p && track) this.playTrack(Number(track.dataset.index)); break;
      case 'remove-track': if (p && track) quietly(this.update({ tracks: p.tracks.filter((_, i) => i !== Number(track.dataset.index)) })); break;
      default:
        if (!action && row) quietly(this.openDetail(row.dataset.id));
    }
  }

  playTrack(index) {
    const p = this.detail;
    if (!p || !p.tracks[index]) return;
    if (this.isDJ()) this.playPlaylist(p.tracks.slice(index), 'play', p.name);
    else this.playPlaylist([p.tracks[index]], 'queue', p.name);
  }

  // A grip pressed: the row follows the pointer once it moved 3 px; on release a new order is sent.
  startDrag(e, grip) {
    const row = grip.closest('.mpl-track');
    const list = row && row.parentElement;
    const p = this.detail;
    if (!row || !list || !p || e.button !== 0) return;
    e.preventDefault();
    const startY = e.clientY;
    const before = [...list.querySelectorAll('.mpl-track')].map((r) => Number(r.dataset.index));
    let moving = false;
    const { pointerId } = e;
    // On the document: moving the row in the list would drop a capture on the grip.
    const move = (ev) => {
      if (ev.pointerId !== pointerId) return;
      if (!moving && Math.abs(ev.clientY - startY) < DRAG_THRESHOLD_PX) return;
      if (!moving) row.classList.add('is-dragging');
      moving = true;
      const others = [...list.querySelectorAll('.mpl-track')].filter((r) => r !== row);
      const middles = others.map((r) => {
        const b = r.getBoundingClientRect();
        return b.top + b.height / 2;
      });
      const at = dropIndex(middles, ev.clientY);
      if (at < others.length) list.insertBefore(row, others[at]);
      else list.appendChild(row);
    };
    const end = (ev) => {
      if (ev.pointerId !== pointerId) return;
      document.removeEventListener('pointermove', move);
      document.removeEventListener('pointerup', end);
      document.removeEventListener('pointercancel', end);
      row.classList.remove('is-dragging');
      const after = [...list.querySelectorAll('.mpl-track')].map((r) => Number(r.dataset.index));
      if (moving && !sameOrder(before, after) && this.detail === p) quietly(this.update({ tracks: after.map((i) => p.tracks[i]) }));
    };
    document.addEventListener('pointermove', move);
    document.addEventListener('pointerup', end);
    document.addEventListener('pointercancel', end);
  }

  wire() {
    const head = this.panel.querySelector('.mp-upnext-head');
    if (head && !head.querySelector('.mpl-head-actions')) {
      const actions = document.createElement('span');
      actions.className = 'mpl-head-actions';
      actions.innerHTML = '<button type="button" class="mpl-pill mpl-pill--small" data-mpl="save" title="Save Up next (with the current song) as a playlist">Save</button>'
        + '<button type="button" class="mpl-pill mpl-pill--small" data-mpl="lists" title="Your playlists">Playlists</button>';
      head.appendChild(actions);
    }
    this.panel.addEventListener('click', (e) => this.onClick(e), true);
    this.panel.addEventListener('pointerdown', (e) => {
      const grip = e.target instanceof Element ? e.target.closest('.mpl-grip') : null;
      if (grip) this.startDrag(e, grip);
    });
    this.panel.addEventListener('keydown', (e) => {
      const t = e.target instanceof Element ? e.target : null;
      if (e.key === 'Escape' && this.sheet) this.closeSheet();
      else if (e.key === 'Enter' && t && t.classList.contains('mpl-row')) quietly(this.openDetail(t.dataset.id));
    });
    const input = this.$('rfm-panel-search-input');
    if (input) {
      input.addEventListener('input', () => this.view && this.close(false), true);
      input.addEventListener('keydown', (e) => e.key === 'Enter' && this.view && this.close(false), true);
    }
    if (this.box) new MutationObserver(() => this.addBookmarks()).observe(this.box, { childList: true });
    this.addBookmarks();
  }
}

function quietly(promise) {
  if (promise && typeof promise.catch === 'function') promise.catch(() => {});
}

export function mount(options) {
  const o = options && typeof options === 'object' ? options : {};
  if (!(o.panel instanceof Element)) return null;
  if (controllers.has(o.panel)) return controllers.get(o.panel).api;
  const c = new Playlists(o);
  c.api = Object.freeze({
    open: () => quietly(c.open()),
    close: (restore) => c.close(!!restore),
    refresh: () => {
      c.cache = null;
      if (c.view === 'list') quietly(c.open());
      else c.render();
    },
    saveTracks: (tracks, title) => c.saveTracks(tracks, title),
  });
  controllers.set(o.panel, c);
  return c.api;
}

export function publishPlaylists() {
  Object.defineProperty(globalThis, 'QZMusicPlaylists', {
    value: Object.freeze({ mount, videoIdOf, toTrack }), configurable: true, writable: false, enumerable: false,
  });
}
