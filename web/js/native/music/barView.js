// The music bar of a room window: title, "Up next", hint, sharer row, embed area and buttons.
import { escapeHtml, safeHexColor, seams, userNameColor } from '../core/index.js';
import { HINT_MS, upNextText } from './musicStore.js';

export const el = (name, code) => document.getElementById(`room-float-${name}-${code}`);

const show = (node, on) => {
  if (node) node.style.display = on ? '' : 'none';
};

export function renderLabel(code, state) {
  const label = el('music-label', code);
  if (!label) return;
  const title = state.active && typeof state.active.title === 'string' ? state.active.title : '';
  label.textContent = state.gameMode ? '' : title || 'No shared audio';
}

export function renderUpNext(code, state) {
  const line = el('music-upnext', code);
  if (line) line.textContent = state.gameMode ? '' : upNextText(state.upNext);
}

export function renderButtons(code, state, allowed) {
  const next = el('music-next-btn', code);
  show(next, state.queue.length > 0 || state.platform === 'soundcloud');
  if (next) next.disabled = !allowed;
  const stop = el('music-stop-btn', code);
  if (stop) stop.disabled = !allowed;
}

export function renderMute(code, volume) {
  const button = el('music-mute-btn', code);
  if (!button) return;
  button.classList.toggle('muted', volume === 0);
  const text = volume === 0 ? 'Unmute music' : 'Mute music';
  button.title = text;
  button.setAttribute('aria-label', text);
}

export function showBar(code, on) {
  show(el('music-bar', code), on);
}

// The player area: collapsed for the unseen video, natural height for the widget, hidden
// without a player or during a game round.
export function prepareEmbed(code, state) {
  const embed = el('music-embed', code);
  if (!embed) return null;
  embed.innerHTML = '';
  const wrapper = document.createElement('div');
  wrapper.className = 'music-embed-wrapper';
  embed.appendChild(wrapper);
  const hideVideo = state.platform === 'youtube';
  embed.style.height = hideVideo ? '0px' : '';
  embed.style.overflow = hideVideo ? 'hidden' : '';
  showEmbed(code, state);
  return wrapper;
}

export function showEmbed(code, state) {
  show(el('music-embed', code), !!state.platform && !state.gameMode);
}

export function clearEmbed(code) {
  const embed = el('music-embed', code);
  if (!embed) return;
  embed.innerHTML = '';
  embed.style.height = '';
  embed.style.overflow = '';
  show(embed, false);
}

export function toggleEmbedCollapsed(code) {
  const embed = el('music-embed', code);
  if (!embed) return;
  const collapsed = embed.style.height === '0px';
  embed.style.height = collapsed ? '' : '0px';
  embed.style.overflow = collapsed ? '' : 'hidden';
}

// "🎤 {name} is sharing audio", the name in the sharer's voice colour when known.
export function renderMusicSharer(code, sharer) {
  const row = el('music-sharer', code);
  const label = el('music-sharer-label', code);
  if (!row || !label) return;
  if (!sharer) {
    show(row, false);
    label.textContent = '';
    return;
  }
  const voice = seams.call('roomVoiceState', code);
  const users = voice && Array.isArray(voice.users) ? voice.users : [];
  const entry = sharer.userId === null ? null : users.find((u) => u && Number(u.id ?? u.userId) === sharer.userId);
  const colour = entry ? safeHexColor(userNameColor(entry)) : null;
  const style = colour ? ` style="color:${colour}"` : '';
  const sharerHtml = `🎤 <span class="room-float-music-sharer-name"${style}>${escapeHtml(sharer.username)}</span> is sharing audio`;
  label.innerHTML = sharerHtml;
  show(row, true);
}

const hintTimers = new Map();

export function showHint(code, text) {
  const hint = el('music-hint', code);
  if (!hint) return;
  hint.textContent = text;
  clearTimeout(hintTimers.get(code));
  hintTimers.set(code, setTimeout(() => {
    hintTimers.delete(code);
    const now = el('music-hint', code);
    if (now) now.textContent = '';
  }, HINT_MS));
}

export function forgetHint(code) {
  clearTimeout(hintTimers.get(code));
  hintTimers.delete(code);
}

// A new track starts without the last one's hint.
export function clearHint(code) {
  forgetHint(code);
  const hint = el('music-hint', code);
  if (hint) hint.textContent = '';
}
