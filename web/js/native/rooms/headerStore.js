// The room header's rules without the page: the category badge, the owner's name, the room
// icon, the owner's colour and the text colours that read on it, and the window size modes.
import { isObject, isPrivateRoom } from './roomsStore.js';

export const COMPACT_SCALE = 0.8;
export const ROOM_SIZE_DEFAULT = Object.freeze({ width: 716, height: 672, minWidth: 715, minHeight: 600 });
export const ROOM_SIZE_COMPACT = Object.freeze({
  width: Math.round(ROOM_SIZE_DEFAULT.width * COMPACT_SCALE),
  height: Math.round(ROOM_SIZE_DEFAULT.height * COMPACT_SCALE),
  minWidth: 460,
  minHeight: 400,
});
// The size mode of each room this page has shown, by code.
export const roomSizeModes = new Map();

// Any mode but "compact" is "default".
export const sizeModeOf = (mode) => (mode === 'compact' ? 'compact' : 'default');
export const sizeOfMode = (mode) => (sizeModeOf(mode) === 'compact' ? ROOM_SIZE_COMPACT : ROOM_SIZE_DEFAULT);

// The mode a room shows: the one remembered in this page, else the room's stored one, else the
// one last chosen in any room, else "default". A stored value that is neither mode counts as
// "default" (it is not passed over).
export function resolveSizeMode(remembered, ownStored, lastStored) {
  for (const v of [remembered, ownStored, lastStored]) {
    if (v !== null && v !== undefined) return sizeModeOf(v);
  }
  return 'default';
}

export function categoryBadge(channel) {
  if (isPrivateRoom(channel)) return { cls: 'cat-private', letter: 'P', title: 'Private Room' };
  if (channel && channel.room_category === 'adult') return { cls: 'cat-adult', letter: 'A', title: 'Adult Room' };
  return { cls: 'cat-general', letter: 'G', title: 'General Room' };
}
export const CATEGORY_CLASSES = Object.freeze(['cat-private', 'cat-adult', 'cat-general']);

const named = (v) => (typeof v === 'string' && v.trim() ? v : null);

// The owner chip's text: the creator's name (after local nicknames, nameFor(id, fallback)) from
// the channel, else from the member whose id is the creator's, else "—".
export function ownerName(channel, members, nameFor = (_id, fallback) => fallback) {
  if (!isObject(channel)) return '—';
  const id = channel.created_by;
  const hasId = id !== undefined && id !== null && id !== '';
  const member = hasId && Array.isArray(members)
    ? members.find((m) => isObject(m) && m.id !== undefined && m.id !== null && String(m.id) === String(id))
    : null;
  const base = named(channel.creator_username)
    || (member ? named(member.display_name) || named(member.displayName) || named(member.username) : null);
  if (!base) return '—';
  return (hasId && named(nameFor(id, base))) || base;
}

// The header icon without an avatar: a lock for a private room, "#" for a room without voice,
// a speaker otherwise.
export function roomIconText(channel) {
  if (isPrivateRoom(channel)) return '🔒';
  if (channel && (channel.voice_enabled === 0 || channel.voice_enabled === '0' || channel.voice_enabled === false)) return '#';
  return '🔊';
}

const SIX_HEX = /^#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$/;

// {r, g, b} of a colour of exactly six hex digits, else null.
export function sixHexRgb(colour) {
  const m = typeof colour === 'string' ? SIX_HEX.exec(colour) : null;
  return m ? { r: parseInt(m[1], 16), g: parseInt(m[2], 16), b: parseInt(m[3], 16) } : null;
}

export const brightness = ({ r, g, b }) => (0.299 * r + 0.587 * g + 0.114 * b) / 255;
export const LIGHT_ABOVE = 0.58;

const HEADER_TEXT = Object.freeze({
  light: { '--header-fg': 'rgba(0,0,0,0.85)', '--header-fg-muted': 'rgba(0,0,0,0.58)', '--header-divider': 'rgba(0,0,0,0.14)', '--header-btn-hover': 'rgba(0,0,0,0.10)' },
  dark: { '--header-fg': '#ffffff', '--header-fg-muted': 'rgba(255,255,255,0.74)', '--header-divider': 'rgba(255,255,255,0.22)', '--header-btn-hover': 'rgba(255,255,255,0.15)' },
});
export const HEADER_VARIABLES = Object.freeze(Object.keys(HEADER_TEXT.light));
const HEADER_SHINE = 'linear-gradient(180deg, rgba(255,255,255,0.10) 0%, rgba(0,0,0,0.08) 100%), ';

// What the owner's colour puts on the frame and its header, or null for no valid colour.
export function roomAccent(colour) {
  const rgb = sixHexRgb(colour);
  if (!rgb) return null;
  const light = brightness(rgb) > LIGHT_ABOVE;
  return {
    colour,
    light,
    frameVars: { '--room-accent': colour, '--room-accent-rgb': `${rgb.r},${rgb.g},${rgb.b}` },
    header: {
      background: HEADER_SHINE + colour,
      boxShadow: 'inset 0 -1px 0 rgba(0,0,0,0.18)',
      borderBottomColor: 'rgba(0,0,0,0.16)',
      vars: { ...HEADER_TEXT[light ? 'light' : 'dark'] },
    },
  };
}
