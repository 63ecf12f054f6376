// The set-topic dialog: for administrators, the room's creator, its enforcers and holders of
// the topic right; the bar changes when the server confirms.
import {
  currentUser, escapeHtml, findChannel, getSocket, hasPermission, seams,
} from '../core/index.js';
import { roomEnforcers } from './registryStore.js';
import { maySetTopic } from './roomsStore.js';

const DIALOG_ID = 'room-set-topic-modal';

function dialogHtml(topic) {
  return '<div class="room-set-topic-box" role="dialog" aria-label="Set Room Topic">'
    + '<div class="room-set-topic-head"><span class="room-set-topic-title">Set Room Topic</span>'
    + '<button type="button" class="room-set-topic-close" aria-label="Close">×</button></div>'
    + `<textarea class="room-set-topic-input" placeholder="Enter a topic for this room…">${escapeHtml(topic)}</textarea>`
    + '<div class="room-set-topic-hint">Ctrl+Enter to save · Esc to cancel</div>'
    + '<div class="room-set-topic-actions"><button type="button" class="room-set-topic-clear">Clear</button>'
    + '<button type="button" class="room-set-topic-save">Save</button></div></div>';
}

export function openSetTopic(code) {
  const open = document.getElementById(DIALOG_ID);
  if (open) {
    open.remove();
    return;
  }
  const channel = findChannel(code);
  if (!channel || !maySetTopic(currentUser, channel, roomEnforcers.get(String(code)), hasPermission('set_channel_topic'))) return;
  const overlay = document.createElement('div');
  overlay.id = DIALOG_ID;
  overlay.className = 'room-set-topic-modal';
  overlay.style.zIndex = String((Number(seams.call('topRoomZ')) || 0) + 1);
  const boxHtml = dialogHtml(typeof channel.topic === 'string' ? channel.topic : '');
  overlay.innerHTML = boxHtml;
  document.body.appendChild(overlay);
  const input = overlay.querySelector('.room-set-topic-input');
  const close = () => overlay.remove();
  const save = () => {
    const socket = getSocket();
    if (socket && socket.connected) socket.emit('set-channel-topic', { code, topic: input.value.trim() });
    close();
  };
  overlay.addEventListener('click', (e) => {
    if (e.target === overlay) close();
  });
  overlay.querySelector('.room-set-topic-close').addEventListener('click', close);
  overlay.querySelector('.room-set-topic-clear').addEventListener('click', () => {
    input.value = '';
    input.focus();
  });
  overlay.querySelector('.room-set-topic-save').addEventListener('click', save);
  input.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      save();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      close();
    }
  });
  input.focus();
  input.select();
}
