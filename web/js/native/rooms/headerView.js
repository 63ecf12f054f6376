// The room frame's header: name, category badge, room icon, topic bar, owner chip, the owner's
// colour over the frame, the favourite star and the two window sizes.
import {
  appWindow, findChannel, hostBridge, isPopout, LOCAL_KEYS, popoutCode, popoutKind, resolveMediaUrl, roomSizeKey, safeUrl, seams, storage,
} from '../core/index.js';
import {
  CATEGORY_CLASSES, HEADER_VARIABLES, categoryBadge, ownerName, resolveSizeMode, roomAccent, roomIconText, roomSizeModes, sizeModeOf, sizeOfMode,
} from './headerStore.js';
import { roomOnlineUsers } from './registryStore.js';

const { local } = storage;
const part = (code, name) => document.getElementById(`room-float-${name}-${code}`);
const frameOf = (code) => document.getElementById(`room-float-modal-${code}`);
const isOwnPopout = (code) => isPopout && popoutKind === 'room' && String(popoutCode) === String(code);

export function setRoomTopicBar(code, topic) {
  const bar = part(code, 'topic-bar');
  const text = part(code, 'topic-text');
  if (!bar || !text) return;
  const value = typeof topic === 'string' ? topic : '';
  text.textContent = value;
  bar.style.display = value.trim() ? 'flex' : 'none';
}

function renderCategoryBadge(code, channel) {
  const badge = part(code, 'catbadge');
  if (!badge) return;
  const { cls, letter, title } = categoryBadge(channel);
  badge.classList.remove(...CATEGORY_CLASSES);
  badge.classList.add(cls);
  badge.textContent = letter;
  badge.title = title;
  badge.style.display = '';
}

// The room's avatar (a click shows it in the image viewer), else its kind as one character.
function renderRoomIcon(code, channel) {
  const frame = frameOf(code);
  const wrap = frame ? frame.querySelector('.room-float-icon-wrap') : null;
  if (!wrap) return;
  wrap.textContent = '';
  const src = safeUrl(resolveMediaUrl(channel && channel.avatar));
  let icon;
  if (src) {
    icon = document.createElement('img');
    icon.className = 'room-float-icon-img';
    icon.alt = '';
    icon.src = safeUrl(src) || '';
    icon.addEventListener('click', () => seams.call('openLightbox', icon.src));
  } else {
    icon = document.createElement('span');
    icon.className = 'room-float-icon-glyph';
    icon.textContent = roomIconText(channel);
  }
  // A pop-out's header drags its window from every part that is not a button.
  if (wrap.hasAttribute('data-drag-region')) icon.setAttribute('data-drag-region', '');
  wrap.appendChild(icon);
}

export function renderRoomOwnerChip(code) {
  const chip = part(code, 'owner');
  const value = chip ? chip.querySelector('.room-float-chip-value') : null;
  if (!value) return;
  const nameFor = (id, fallback) => seams.call('displayNameFor', id, fallback);
  value.textContent = ownerName(findChannel(code), roomOnlineUsers.get(String(code)), nameFor);
}

// The owner's colour on the frame (accent variables) and its header (background and the text
// colours that read on it); anything but six hex digits removes it all.
export function applyRoomAccent(frame, header, colour) {
  const accent = roomAccent(colour);
  if (frame) {
    for (const name of ['--room-accent', '--room-accent-rgb']) frame.style.removeProperty(name);
    frame.removeAttribute('data-room-sub');
    if (accent) {
      // css-checked: roomAccent builds every value from a safeHexColor colour
      for (const [name, v] of Object.entries(accent.frameVars)) frame.style.setProperty(name, v);
      frame.setAttribute('data-room-sub', '1');
    }
  }
  if (!header) return;
  if (!accent) {
    header.style.background = '';
    header.style.boxShadow = '';
    header.style.borderBottomColor = '';
    header.classList.remove('has-sub-color');
    header.removeAttribute('data-sub-color');
    for (const name of HEADER_VARIABLES) header.style.removeProperty(name);
    return;
  }
  // css-checked: as the frame's values above
  header.style.background = accent.header.background;
  header.style.boxShadow = accent.header.boxShadow;
  header.style.borderBottomColor = accent.header.borderBottomColor;
  header.classList.add('has-sub-color');
  header.setAttribute('data-sub-color', accent.colour);
  // css-checked: as the frame's values above
  for (const [name, v] of Object.entries(accent.header.vars)) header.style.setProperty(name, v);
}

export function renderRoomTitle(channel, code) {
  const key = String(code);
  const name = part(key, 'name');
  if (!name) return;
  name.textContent = (channel && typeof channel.name === 'string' && channel.name) || 'Room';
  renderCategoryBadge(key, channel);
  renderRoomIcon(key, channel);
  setRoomTopicBar(key, channel ? channel.topic : '');
  renderRoomOwnerChip(key);
  applyRoomAccent(frameOf(key), part(key, 'header'), channel ? channel.owner_sub_color : null);
  const star = part(key, 'favorite-btn');
  if (star) star.classList.toggle('active', !!(channel && channel.isFavorite));
  applyRoomSizeMode(key);
}

// --- size modes --------------------------------------------------------------------------------

export function applyRoomSizeMode(code) {
  const key = String(code);
  const mode = resolveSizeMode(roomSizeModes.get(key), local.get(roomSizeKey(key)), local.get(LOCAL_KEYS.roomSize));
  roomSizeModes.set(key, mode);
  const compact = mode === 'compact';
  const frame = frameOf(key);
  if (frame) frame.classList.toggle('room-float-size-compact', compact);
  for (const [name, on] of [['size-default-btn', !compact], ['size-compact-btn', compact]]) {
    const btn = part(key, name);
    if (!btn) continue;
    btn.classList.toggle('active', on);
    btn.setAttribute('aria-pressed', on ? 'true' : 'false');
  }
  return mode;
}

// Ignored failures, in order: a refused minimum size does not stop the size.
async function resizeHostWindow(size) {
  const calls = [
    () => appWindow.setMinSize(hostBridge.logicalSize(size.minWidth, size.minHeight)),
    () => appWindow.setSize(hostBridge.logicalSize(size.width, size.height)),
  ];
  for (const call of calls) {
    try {
      await call();
    } catch {
      // ignored
    }
  }
}

export function setRoomSizeMode(code, mode) {
  const key = String(code);
  const chosen = sizeModeOf(mode);
  roomSizeModes.set(key, chosen);
  local.set(roomSizeKey(key), chosen);
  local.set(LOCAL_KEYS.roomSize, chosen);
  const frame = frameOf(key);
  if (frame) {
    frame.style.width = '';
    frame.style.height = '';
  }
  applyRoomSizeMode(key);
  if (isOwnPopout(key) && appWindow) return resizeHostWindow(sizeOfMode(chosen));
  return Promise.resolve();
}

// The size buttons and the star. In the main window the star's click stays off the frame (a
// click there expands a collapsed frame).
export function wireRoomHeader(code) {
  const key = String(code);
  for (const [name, mode] of [['size-default-btn', 'default'], ['size-compact-btn', 'compact']]) {
    const btn = part(key, name);
    if (btn) btn.addEventListener('click', () => setRoomSizeMode(key, mode));
  }
  const star = part(key, 'favorite-btn');
  if (star) {
    star.addEventListener('click', (e) => {
      if (!isPopout) e.stopPropagation();
      seams.call('toggleFavoriteRoom', key);
    });
  }
  applyRoomSizeMode(key);
}
