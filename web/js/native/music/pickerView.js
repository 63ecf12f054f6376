// The music bar's search picker: one card of results over the room's body.
import { escapeHtml } from '../core/index.js';
import { readResults } from './musicStore.js';
import { el } from './barView.js';

const pickerId = (code) => `room-float-music-search-picker-${code}`;

export function closeMusicSearchPicker(code) {
  document.getElementById(pickerId(code))?.remove();
}

export const isPickerOpen = (code) => !!document.getElementById(pickerId(code));

// payload {results, query, offset}; actions {pick(row), more(query, offset), cancel()}.
export function showMusicSearchPicker(code, payload, actions) {
  closeMusicSearchPicker(code);
  const offset = Number.isInteger(payload.offset) && payload.offset >= 0 ? payload.offset : 0;
  const raw = Array.isArray(payload.results) ? payload.results : [];
  const rows = readResults(raw, offset);
  const body = el('body', code);
  if (!rows.length || !body) return;
  if (getComputedStyle(body).position === 'static') body.style.position = 'relative';
  const query = typeof payload.query === 'string' ? payload.query : '';
  const picker = document.createElement('div');
  picker.id = pickerId(code);
  picker.className = 'music-search-picker';
  picker.setAttribute('role', 'dialog');
  const pickerHtml = `<div class="music-search-picker-head"><span class="music-search-picker-title">🔍 Results for "${escapeHtml(query)}"</span>`
    + '<button type="button" class="music-search-picker-close" title="Cancel" aria-label="Cancel">✕</button></div>'
    + `<div class="music-search-picker-list">${rows.map((r, i) => rowHtml(r, i)).join('')}</div>`
    + '<div class="music-search-picker-foot"><button type="button" class="music-search-picker-more">More results</button>'
    + '<button type="button" class="music-search-picker-cancel">Cancel</button></div>';
  picker.innerHTML = pickerHtml;
  picker.addEventListener('click', (e) => {
    const target = e.target instanceof Element ? e.target : null;
    if (!target) return;
    e.stopPropagation();
    if (target.closest('.music-search-picker-close, .music-search-picker-cancel')) {
      actions.cancel();
      return;
    }
    if (target.closest('.music-search-picker-more')) {
      actions.more(query, offset + raw.length);
      return;
    }
    const row = target.closest('.music-search-picker-row');
    if (row) actions.pick(rows[Number(row.dataset.index)]);
  });
  body.appendChild(picker);
}

function rowHtml(r, i) {
  const thumb = r.thumbnail
    ? `<img class="music-search-picker-thumb" src="${escapeHtml(r.thumbnail)}" alt="" width="48" height="36" loading="lazy">`
    : '<span class="music-search-picker-thumb music-search-picker-thumb-empty" aria-hidden="true">🎵</span>';
  return `<div class="music-search-picker-row" data-index="${i}">${thumb}`
    + `<div class="music-search-picker-text"><div class="music-search-picker-name">${escapeHtml(r.title)}</div>`
    + `<div class="music-search-picker-channel">${escapeHtml(r.channel)}</div></div>`
    + '<button type="button" class="music-search-picker-play" title="Play this" aria-label="Play this">▶</button></div>';
}
