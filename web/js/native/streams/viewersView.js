// The viewers window (pop-out kind "viewers"): the members watching the user's camera and
// screen in one room, as the window holding the room's voice publishes them.
import { appWindow, escapeHtml, findChannel, hostBridge, safeHexColor, windowLabel } from '../core/index.js';
import { avatarLetter, viewerRows } from './streamsStore.js';

// The viewers window asks at once and twice more, in case the room window was still busy.
const REQUEST_DELAYS_MS = [0, 300, 900];

const byId = (id) => document.getElementById(id);

function rowsHtml(rows) {
  return `<div class="svm-list">${rows.map((v) => `<div class="svm-row" data-user-id="${escapeHtml(v.id)}">`
    + `<span class="svm-avatar">${escapeHtml(avatarLetter(v.username))}</span>`
    + `<span class="svm-name">${escapeHtml(v.username || 'User')}</span></div>`).join('')}</div>`;
}

const emptyHtml = (text) => `<div class="svm-empty">${escapeHtml(text)}</div>`;

export function renderViewersSnapshot(body, snapshot) {
  const { state, rows } = viewerRows(snapshot);
  if (state === 'not-sharing') body.innerHTML = emptyHtml('Not sharing');
  else if (state === 'empty') body.innerHTML = emptyHtml('No viewers');
  else body.innerHTML = rowsHtml(rows);
  rows.forEach((v, i) => {
    const colour = safeHexColor(v.color);
    if (!colour) return;
    const row = body.querySelectorAll('.svm-row')[i];
    // css-checked: colour is a safeHexColor value
    row.querySelector('.svm-avatar').style.background = colour;
    row.querySelector('.svm-name').style.color = colour;
  });
}

export function renderViewersPopout(code) {
  const view = byId('viewers-popout-view');
  const body = byId('viewers-popout-body');
  if (!view || !body || !code) return;
  const key = String(code);
  const channel = findChannel(key);
  const title = channel && typeof channel.name === 'string' && channel.name ? channel.name : 'Viewers';
  if (appWindow) appWindow.setTitle(title).catch(() => {});
  view.style.display = 'flex';
  body.innerHTML = emptyHtml('Loading…');
  byId('viewers-popout-close')?.addEventListener('click', () => {
    if (appWindow) appWindow.close().catch(() => {});
  });
  const from = ['main', windowLabel('room', key)];
  const ask = () => Promise.resolve().then(() => hostBridge.emit('room-viewers-request', { code: key })).catch(() => {});
  const listening = hostBridge.onWindowEvent('room-viewers-data', { from }, (p) => {
    if (p && typeof p === 'object' && String(p.code) === key) renderViewersSnapshot(body, p);
  });
  // Asked only once the answer can be heard.
  Promise.resolve(listening).catch(() => {}).then(() => {
    for (const ms of REQUEST_DELAYS_MS) setTimeout(ask, ms);
  });
}
