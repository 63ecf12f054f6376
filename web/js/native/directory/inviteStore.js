// Room invitations without the DOM: the descriptor the main window opens a window for, the
// invitation window's query, its texts and the inviter's notice.
import { serverText } from '../core/index.js';

const isObject = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const text = serverText;

export const DECLINE_CLOSE_MS = 150;
export const OPEN_AFTER_LIST_MS = 80;
// Without a channel list this long after "Join Room" the window leaves the busy state.
export const JOIN_WAIT_MS = 8000;

export function inviteDescriptor(payload) {
  if (!isObject(payload) || text(payload.id) === '') return null;
  return {
    mode: 'invite', id: payload.id, channelId: payload.channelId,
    channelName: text(payload.channelName), inviterUsername: text(payload.inviterUsername),
  };
}

export function pingDescriptor(payload) {
  if (!isObject(payload) || text(payload.channelCode) === '') return null;
  return {
    mode: 'ping', code: text(payload.channelCode),
    channelName: text(payload.channelName), inviterUsername: text(payload.inviterUsername),
  };
}

const wholeNumber = (v) => {
  const s = text(v).trim();
  return /^-?\d+$/.test(s) ? Number(s) : null;
};

// The invitation window's query (a URLSearchParams or a plain object of texts).
export function readInviteQuery(q) {
  const get = (k) => (q && typeof q.get === 'function' ? q.get(k) : q && q[k]);
  const mode = get('mode') === 'invite' ? 'invite' : 'ping';
  return {
    mode,
    inviter: text(get('inviterUsername')) || 'Someone',
    room: text(get('channelName')) || 'a room',
    invitationId: wholeNumber(get('invitationId')),
    channelId: wholeNumber(get('channelId')),
    code: text(get('code')),
  };
}

export function inviteSentence(mode) {
  return mode === 'invite' ? ' invited you to join their private room' : ' wants you to join their room';
}

export function responseNotice(payload) {
  if (!isObject(payload)) return null;
  const who = text(payload.invitedUsername) || 'User';
  const room = text(payload.channelName);
  return payload.accepted === true
    ? { message: `${who} joined #${room}`, kind: 'success' }
    : { message: `${who} declined #${room}`, kind: 'info' };
}

export function findRoom(list, by, value) {
  if (!Array.isArray(list) || text(value) === '') return null;
  const want = text(value);
  return list.find((c) => isObject(c) && text(c[by]) === want) || null;
}
