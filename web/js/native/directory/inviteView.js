// The room invitation window (pop-out kind roominvite): who invites to which room, Decline and
// Join Room; joining waits for the server's next channel list before opening the room.
import { appWindow, escapeHtml, fetchChannelsRest, getChannelList, openRoomWindow, query } from '../core/index.js';
import { connectedSocket } from './directoryView.js';
import {
  DECLINE_CLOSE_MS, findRoom, inviteSentence, JOIN_WAIT_MS, OPEN_AFTER_LIST_MS, readInviteQuery,
} from './inviteStore.js';
import { roomInitial } from './directoryStore.js';

const byId = (id) => document.getElementById(id);
let invite = null;
let closing = false;
let declined = false;
let joining = false;
let listWaiter = null;
let joinTimer = null;
// The room list as the window opened (a ping opens a room already joined without asking).
let listLoaded = Promise.resolve();

function closeOnce() {
  if (closing) return;
  closing = true;
  appWindow?.close().catch(() => {});
}

function setBusy(on) {
  const accept = byId('room-invite-popout-accept');
  const decline = byId('room-invite-popout-decline');
  const label = byId('room-invite-popout-accept-label');
  if (accept) {
    accept.disabled = on;
    accept.classList.toggle('is-loading', on);
  }
  if (decline) decline.disabled = on;
  if (label) label.textContent = on ? 'Opening…' : 'Join Room';
}

// The next channel list, then the room found by `by` opened (or the window just closed).
function openAfterNextList(by, value) {
  if (joinTimer) clearTimeout(joinTimer);
  joinTimer = setTimeout(() => {
    // No list came: leave the busy state so the user may try again or decline.
    joinTimer = null;
    listWaiter = null;
    joining = false;
    setBusy(false);
  }, JOIN_WAIT_MS);
  listWaiter = () => {
    clearTimeout(joinTimer);
    joinTimer = null;
    setTimeout(() => openAndClose(findRoom(getChannelList(), by, value)), OPEN_AFTER_LIST_MS);
  };
}

function openAndClose(room) {
  if (!room) {
    closeOnce();
    return;
  }
  openRoomWindow(room).then(closeOnce, closeOnce);
}

export function onChannelsList() {
  const waiter = listWaiter;
  listWaiter = null;
  if (waiter) waiter();
}

async function join() {
  if (joining || !invite) return;
  if (!connectedSocket()) return;
  if (invite.mode === 'invite') {
    if (invite.invitationId === null) return;
    joining = true;
    setBusy(true);
    openAfterNextList('id', invite.channelId);
    connectedSocket()?.emit('respond-room-invitation', { invitationId: invite.invitationId, accept: true });
    return;
  }
  if (!invite.code) return;
  joining = true;
  setBusy(true);
  await listLoaded;
  const socket = connectedSocket();
  if (!socket) {
    joining = false;
    setBusy(false);
    return;
  }
  const room = findRoom(getChannelList(), 'code', invite.code);
  if (room && (room.is_member === 1 || room.is_member === true)) {
    openAndClose(room);
    return;
  }
  openAfterNextList('code', invite.code);
  socket.emit('join-channel', { code: invite.code });
}

function decline() {
  if (declined || !invite) return;
  declined = true;
  const socket = connectedSocket();
  if (invite.mode === 'invite' && socket && invite.invitationId) {
    socket.emit('respond-room-invitation', { invitationId: invite.invitationId, accept: false });
  }
  setTimeout(closeOnce, DECLINE_CLOSE_MS);
}

export function wireInvite() {
  byId('room-invite-popout-close')?.addEventListener('click', closeOnce);
  byId('room-invite-popout-decline')?.addEventListener('click', decline);
  byId('room-invite-popout-accept')?.addEventListener('click', () => {
    join().catch((err) => console.error('[directory] joining failed:', err));
  });
}

let rendered = false;
export function renderRoomInvitePopout() {
  if (rendered) return;
  rendered = true;
  invite = readInviteQuery(query);
  if (invite.mode === 'ping') listLoaded = fetchChannelsRest().catch(() => {});
  if (appWindow) appWindow.setTitle('Room Invitation').catch(() => {});
  const avatar = byId('room-invite-popout-avatar');
  if (avatar) avatar.textContent = roomInitial(invite.inviter);
  const textEl = byId('room-invite-popout-text');
  if (textEl) textEl.innerHTML = `<strong>${escapeHtml(invite.inviter)}</strong>${escapeHtml(inviteSentence(invite.mode))}`;
  const room = byId('room-invite-popout-room-name');
  if (room) room.textContent = invite.room;
  const view = byId('room-invite-popout-view');
  if (view) view.style.display = 'flex';
}
