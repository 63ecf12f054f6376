// The room options window: at most one, for one room, above every room window. Its tabs
// (Avatar, Settings, the three member lists and, for the creator and administrators, Logs)
// ask the server for their data; the list tabs' contents are drawn by the moderation part.
import { escapeHtml, getSocket, seams } from '../core/index.js';
import { mayViewLogs } from './rightsStore.js';
import { rolesIn } from './roomAccess.js';

export const OPTIONS_ID = 'room-options-modal';
const TABS = [['avatar', 'Avatar'], ['settings', 'Settings'], ['disabled', 'Disabled'], ['banned', 'Banned'], ['kicked', 'Kicked'], ['logs', 'Logs']];
const LOADING_HTML = '<div class="room-options-loading"><span class="room-options-spinner" aria-hidden="true"></span>Loading…</div>';

const tabRenderers = new Map(); // tab -> fn(code, panel)
const dataListeners = [];

// A tab's drawing when it is shown (Avatar, Settings); the list tabs fill on data.
export const onTabShown = (tab, fn) => tabRenderers.set(tab, fn);
// Every "room-options-data" (for any room: the disabled list counts even without the window):
// fn(code, payload).
export const onOptionsData = (fn) => dataListeners.push(fn);
export function optionsDataArrived(code, payload) {
  for (const fn of dataListeners) {
    try {
      fn(String(code), payload);
    } catch (err) {
      console.error('room options data', err);
    }
  }
}

const modal = () => document.getElementById(OPTIONS_ID);
export const openOptionsCode = () => modal()?.dataset.channelCode ?? null;
export const optionsPanel = (tab) => modal()?.querySelector(`.room-options-panel[data-tab="${tab}"]`) || null;
export const activeOptionsTab = () => modal()?.querySelector('.room-options-tab.active')?.dataset.tab ?? null;

const emit = (event, payload) => {
  const s = getSocket();
  if (s) s.emit(event, payload);
};

function activate(code, tab) {
  const box = modal();
  if (!box) return;
  for (const t of box.querySelectorAll('.room-options-tab')) {
    const on = t.dataset.tab === tab;
    t.classList.toggle('active', on);
    t.setAttribute('aria-selected', on ? 'true' : 'false');
  }
  for (const p of box.querySelectorAll('.room-options-panel')) p.classList.toggle('active', p.dataset.tab === tab);
  if (tab === 'logs') emit('get-room-logs', { channelCode: code });
  else if (tab !== 'avatar') emit('get-room-options-data', { channelCode: code });
  const draw = tabRenderers.get(tab);
  if (draw) draw(code, optionsPanel(tab));
}

export function closeRoomOptions() {
  modal()?.remove();
}

// Opens the window for a room, or closes the one that is open.
export function openRoomOptions(code) {
  if (modal()) {
    closeRoomOptions();
    return;
  }
  const key = String(code);
  const tabs = TABS.filter(([tab]) => tab !== 'logs' || mayViewLogs(rolesIn(key)));
  const box = document.createElement('div');
  box.id = OPTIONS_ID;
  box.className = 'room-options-modal';
  box.dataset.channelCode = key;
  box.style.zIndex = String(Number(seams.call('topRoomZ')) + 1);
  const tabsHtml = tabs.map(([tab, label], i) => `<button type="button" class="room-options-tab${i ? '' : ' active'}" role="tab"`
    + ` aria-selected="${i ? 'false' : 'true'}" data-tab="${escapeHtml(tab)}">${escapeHtml(label)}</button>`).join('');
  const panelsHtml = tabs.map(([tab], i) => `<div class="room-options-panel${i ? '' : ' active'}" role="tabpanel" data-tab="${escapeHtml(tab)}">`
    + `${tab === 'avatar' ? '' : LOADING_HTML}</div>`).join('');
  box.innerHTML = '<div class="room-options-box" role="dialog" aria-label="Room Options">'
    + '<div class="room-options-header"><span class="room-options-title">👑 Room Options</span>'
    + '<button type="button" class="room-options-close" aria-label="Close">×</button></div>'
    + `<div class="room-options-tabs" role="tablist">${tabsHtml}</div><div class="room-options-panels">${panelsHtml}</div></div>`;
  box.addEventListener('click', (e) => {
    if (e.target === box || e.target.closest('.room-options-close')) {
      closeRoomOptions();
      return;
    }
    const tab = e.target.closest('.room-options-tab');
    if (tab) activate(key, tab.dataset.tab);
  });
  document.body.appendChild(box);
  const draw = tabRenderers.get('avatar');
  if (draw) draw(key, optionsPanel('avatar'));
}
