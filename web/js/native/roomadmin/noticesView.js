// The room access notice (banned, kicked, invisible) and the room limit notice: one of each per
// page, above everything. Closing one in the pop-out of its own room closes that window.
import { findChannel, isPopout, popoutCode, popoutKind, seams } from '../core/index.js';
import {
  ACCESS_NOTICE_MS, CLOSE_AND_OPEN_DELAY_MS, accessNoticeHtml, isAccessKind, readLimitPayload, roomLimitHtml, singleCurrentRoom,
} from './noticesStore.js';

const ACCESS_ID = 'room-access-denied-modal';
const LIMIT_ID = 'room-limit-modal';

const codeText = (code) => (code === undefined || code === null || code === '' ? null : String(code));
const isOwnRoomPopout = (code) => isPopout && popoutKind === 'room' && code !== null && String(popoutCode) === code;


// The shown access notice's removal without its close step (a newer notice replaces it).
let dropAccessNotice = () => document.getElementById(ACCESS_ID)?.remove();

export function showRoomAccessDenied(kind, code, reason) {
  if (!isAccessKind(kind)) return;
  dropAccessNotice();
  const room = codeText(code);
  const channel = room === null ? null : findChannel(room);
  const name = room === null ? null : (channel && channel.name) || room;
  const overlay = document.createElement('div');
  overlay.id = ACCESS_ID;
  overlay.className = 'room-access-denied-overlay';
  overlay.innerHTML = accessNoticeHtml(kind, name, typeof reason === 'string' ? reason : '');
  let timer = null;
  let closed = false;
  const drop = () => {
    closed = true;
    clearTimeout(timer);
    overlay.remove();
  };
  const close = () => {
    if (closed) return;
    drop();
    // The room's own pop-out goes once its leave is answered (the leave is sent once).
    if (isOwnRoomPopout(room)) seams.call('closeRoomWindow', room);
  };
  dropAccessNotice = drop;
  overlay.addEventListener('click', (e) => {
    if (e.target === overlay || (e.target instanceof Element && e.target.closest('.room-access-denied-ok'))) close();
  });
  timer = setTimeout(close, ACCESS_NOTICE_MS);
  document.body.appendChild(overlay);
  overlay.querySelector('.room-access-denied-ok')?.focus();
}

export function showRoomLimit(payload) {
  const limit = readLimitPayload(payload);
  if (!limit) return;
  document.getElementById(LIMIT_ID)?.remove();
  const overlay = document.createElement('div');
  overlay.id = LIMIT_ID;
  overlay.className = 'room-limit-overlay';
  overlay.innerHTML = roomLimitHtml(limit);
  const single = singleCurrentRoom(limit);
  const cancel = () => {
    // The wanted room's pop-out never entered it: it just goes.
    if (isOwnRoomPopout(limit.channelCode)) seams.call('closeRoomPopout', limit.channelCode);
    else overlay.remove();
  };
  overlay.addEventListener('click', (e) => {
    const button = e.target instanceof Element ? e.target.closest('[data-limit]') : null;
    if (e.target === overlay || (button && button.dataset.limit === 'cancel')) {
      cancel();
      return;
    }
    if (!button || button.dataset.limit !== 'close-open' || !single) return;
    overlay.remove();
    // In this page, its window closes; in another window (each room its own pop-out), that
    // window is asked to and the room is left from here.
    if (seams.call('roomWindow', single.code)) seams.call('closeRoomWindow', single.code);
    else seams.call('closeRoomElsewhere', single.code);
    setTimeout(() => seams.call('openRoom', limit.channelCode), CLOSE_AND_OPEN_DELAY_MS);
  });
  document.body.appendChild(overlay);
  overlay.querySelector('.room-limit-primary')?.focus();
}

export function install() {
  seams.provide('showRoomAccessNotice', (kind, code) => showRoomAccessDenied(kind, code, ''));
  seams.provide('showRoomRemovedNotice', (kind, reason, code) => showRoomAccessDenied(kind, code, reason));
  seams.provide('showRoomLimitDialog', showRoomLimit);
  seams.addHook('logoutTeardown', () => {
    dropAccessNotice();
    document.getElementById(LIMIT_ID)?.remove();
  });
}
