// The options window's Logs tab: the room's moderation log, page after page with "Load more".
import { escapeHtml, getSocket } from '../core/index.js';
import { logLine } from './logsStore.js';
import { openOptionsCode, optionsPanel } from './optionsView.js';

const whenText = (value) => {
  const d = new Date(value);
  return Number.isNaN(d.getTime()) ? value : d.toLocaleString();
};

function entryHtml(entry) {
  const l = logLine(entry);
  return '<div class="room-log-entry">'
    + `<div class="room-log-text"><strong>${escapeHtml(l.actor)}</strong> ${escapeHtml(l.verb)}`
    + `${l.target ? ` <strong>${escapeHtml(l.target)}</strong>` : ''}</div>`
    + (l.reason ? `<div class="room-log-reason">Reason: ${escapeHtml(l.reason)}</div>` : '')
    + (l.when ? `<div class="room-log-time">${escapeHtml(whenText(l.when))}</div>` : '')
    + '</div>';
}

// "room-logs-data" {channelCode, logs, offset, hasMore}: the first page replaces, later ones append.
export function renderRoomLogs(payload) {
  const code = payload && typeof payload === 'object' && payload.channelCode !== undefined ? String(payload.channelCode) : null;
  if (!code || openOptionsCode() !== code) return;
  const panel = optionsPanel('logs');
  if (!panel) return;
  const logs = Array.isArray(payload.logs) ? payload.logs : [];
  const offset = Number(payload.offset) || 0;
  let list = panel.querySelector('.room-log-list');
  if (!list || offset === 0) {
    panel.innerHTML = '<div class="room-log-list"></div><button type="button" class="room-log-more" style="display:none">Load more</button>';
    list = panel.querySelector('.room-log-list');
    panel.querySelector('.room-log-more').addEventListener('click', () => {
      const s = getSocket();
      if (s) s.emit('get-room-logs', { channelCode: code, offset: list.querySelectorAll('.room-log-entry').length });
    });
  }
  const entriesHtml = logs.map(entryHtml).join('');
  list.insertAdjacentHTML('beforeend', entriesHtml);
  if (!list.querySelector('.room-log-entry')) list.innerHTML = '<div class="room-options-empty">No moderation actions yet.</div>';
  panel.querySelector('.room-log-more').style.display = payload.hasMore === true ? '' : 'none';
}
