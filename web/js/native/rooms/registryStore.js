// The per-room registries of this page, keyed by room code, and the recently closed list.
// Destroying a room drops its entry from each of them; other features drop their own entries
// on the rooms' `roomDestroyed` hook.
import { createRoomUiState } from './roomsStore.js';

export const roomStates = new Map();
export const roomWindows = new Map();
export const roomCascadeOffsets = new Map();
export const roomWindowBound = new Set();
export const roomOnlineUsers = new Map();
export const roomEditors = new Map();
export const roomSettings = new Map();
export const roomUserRestrictions = new Map();
export const roomDisabledUsers = new Map();
export const roomEnforcers = new Map();
export const roomSeniorEnforcers = new Map();
export const typingTimers = new Map();
export const typingSentAt = new Map();
export const roomListeners = new Map(); // code -> [[target, event, fn, capture]]

const REGISTRIES = [
  roomStates, roomWindows, roomCascadeOffsets, roomWindowBound, roomOnlineUsers, roomEditors, roomSettings,
  roomUserRestrictions, roomDisabledUsers, roomEnforcers, roomSeniorEnforcers, typingTimers, typingSentAt, roomListeners,
];

export const recentlyClosed = [];

let timestampsDefault = () => true;
export function setTimestampsDefault(fn) {
  timestampsDefault = fn;
}

export function roomUiState(code) {
  const key = String(code);
  if (!roomStates.has(key)) roomStates.set(key, createRoomUiState(key, { showTimestamps: timestampsDefault() }));
  return roomStates.get(key);
}

export function setRecentlyClosed(list) {
  recentlyClosed.splice(0, recentlyClosed.length, ...list);
}

// Every entry of a room in this page's registries (timers are the caller's to clear first).
export function forgetRoomEntries(code) {
  const key = String(code);
  for (const r of REGISTRIES) r.delete(key);
  setRecentlyClosed(recentlyClosed.filter((c) => c !== key));
}

// Codes with an entry anywhere: what a test hook checks after a destroy.
export function roomEntryCount(code) {
  const key = String(code);
  return REGISTRIES.filter((r) => r.has(key)).length + (recentlyClosed.includes(key) ? 1 : 0);
}

export function clearAllRooms() {
  for (const r of REGISTRIES) r.clear();
  setRecentlyClosed([]);
}
