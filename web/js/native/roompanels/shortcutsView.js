// The room's keyboard shortcuts dialog.
import { escapeHtml } from '../core/index.js';
import { roomTopZ } from './greeterView.js';

const AWAY = ' — also sets you Away';

export const ROOM_SHORTCUTS = [
  { label: 'Messaging', rows: [
    { keys: ['Enter'], text: 'Send message' },
    { keys: ['Shift', 'Enter'], text: 'New line' },
    { keys: ['Esc'], text: 'Cancel reply, edit, or whisper' },
  ] },
  { label: 'Voice', rows: [
    { keys: ['Ctrl', 'L'], text: 'Lock / release the mic' },
    { keys: ['Ctrl', 'H'], text: 'Raise / lower your hand' },
  ] },
  { label: 'Moderation', rows: [
    { keys: ['Shift', 'Click user'], text: "Disable / re-enable that user's camera" },
  ] },
  { label: 'Chat commands — type in the message box', rows: [
    { keys: ['/brb'], text: `"Be right back"${AWAY}` },
    { keys: ['/afk'], text: `"Away from keyboard"${AWAY}` },
    { keys: ['/bbs'], text: `"Be back soon"${AWAY}` },
    { keys: ['/me'], text: '/me waves — posts an action line' },
    { keys: ['/spoiler'], text: '/spoiler text — hidden until clicked' },
    { keys: ['/tts'], text: '/tts text — read aloud (mods only)' },
    { keys: ['/flip'], text: 'Flip a coin' },
    { keys: ['/roll'], text: 'Roll dice, e.g. /roll 2d6' },
    { keys: ['/hug'], text: '/hug name — hug someone' },
    { keys: ['/wave'], text: 'Wave to the room' },
    { keys: ['/shrug'], text: 'Text emoticon — also /tableflip, /unflip, /lenny, /disapprove' },
    { keys: ['/help'], text: 'List every command in chat' },
  ] },
];

function groupHtml(group) {
  const rows = group.rows.map((r) => {
    const keys = r.keys.map((k) => `<kbd class="room-shortcuts-key">${escapeHtml(k)}</kbd>`).join('<span class="room-shortcuts-plus">+</span>');
    return `<div class="room-shortcuts-row"><span class="room-shortcuts-keys">${keys}</span><span class="room-shortcuts-desc">${escapeHtml(r.text)}</span></div>`;
  }).join('');
  return `<div class="room-shortcuts-group"><div class="room-shortcuts-group-label">${escapeHtml(group.label)}</div>${rows}</div>`;
}

const dialogHtml = () => '<div class="room-shortcuts-box" role="dialog" aria-modal="true" aria-labelledby="room-shortcuts-title">'
  + '<div class="room-shortcuts-header"><span id="room-shortcuts-title" class="room-shortcuts-title">Keyboard Shortcuts</span>'
  + '<button type="button" class="room-shortcuts-close" data-shortcuts-close aria-label="Close">×</button></div>'
  + `<div class="room-shortcuts-body">${ROOM_SHORTCUTS.map(groupHtml).join('')}</div>`
  + '<div class="room-shortcuts-footer"><button type="button" class="room-shortcuts-ok" data-shortcuts-close>Got it</button></div></div>';

let onKey = null;

function closeShortcuts() {
  document.getElementById('room-shortcuts-modal')?.remove();
  if (onKey) document.removeEventListener('keydown', onKey, true);
  onKey = null;
}

export function openShortcuts() {
  if (document.getElementById('room-shortcuts-modal')) {
    closeShortcuts();
    return;
  }
  const modal = document.createElement('div');
  modal.id = 'room-shortcuts-modal';
  modal.className = 'room-shortcuts-modal';
  modal.style.zIndex = String(roomTopZ() + 1000);
  modal.innerHTML = dialogHtml();
  modal.addEventListener('click', (e) => {
    const t = e.target instanceof Element ? e.target : null;
    if (e.target === modal || (t && t.closest('[data-shortcuts-close]'))) closeShortcuts();
  });
  onKey = (e) => {
    if (e.key !== 'Escape') return;
    e.stopPropagation();
    closeShortcuts();
  };
  document.addEventListener('keydown', onKey, true);
  document.body.appendChild(modal);
  modal.querySelector('.room-shortcuts-ok').focus();
}
