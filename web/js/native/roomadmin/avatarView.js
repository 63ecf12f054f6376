// The options window's Avatar tab: the room's current picture, upload through the crop tool,
// removal, and the status line.
import { escapeHtml, findChannel, rest, resolveMediaUrl, safeUrl } from '../core/index.js';
import { openAvatarCrop } from './cropView.js';
import { openOptionsCode, optionsPanel } from './optionsView.js';
import { renderRoomListIcon, roomSymbol } from './iconView.js';

export const STATUS_HIDE_MS = 3000;
const ACCEPT = 'image/jpeg,image/png,image/gif,image/webp';

const avatarOf = (code) => {
  const channel = findChannel(code);
  return channel ? safeUrl(resolveMediaUrl(channel.avatar)) : null;
};

let hideTimer = null;
function status(panel, text, kind) {
  const el = panel && panel.querySelector('.room-avatar-status');
  if (!el) return;
  clearTimeout(hideTimer);
  el.textContent = text;
  el.dataset.kind = kind;
  el.style.display = '';
  if (kind === 'success') {
    hideTimer = setTimeout(() => {
      el.style.display = 'none';
    }, STATUS_HIDE_MS);
  }
}

function drawPreview(panel, code, src) {
  const preview = panel.querySelector('.room-avatar-preview');
  preview.textContent = '';
  if (src) {
    const img = document.createElement('img');
    img.alt = 'Room avatar';
    img.src = safeUrl(src) || '';
    preview.appendChild(img);
  } else {
    const glyph = document.createElement('span');
    glyph.className = 'room-avatar-symbol';
    glyph.textContent = roomSymbol(findChannel(code));
    preview.appendChild(glyph);
  }
  panel.querySelector('.room-avatar-remove').style.display = src ? '' : 'none';
}

export function renderAvatarPanel(code, panel) {
  if (!panel) return;
  panel.innerHTML = '<div class="room-avatar-tab"><div class="room-avatar-preview" role="img" aria-label="Current avatar"></div>'
    + '<div class="room-avatar-buttons"><button type="button" class="room-avatar-upload">Upload Image</button>'
    + '<button type="button" class="room-avatar-remove">Remove</button>'
    + `<input type="file" class="room-avatar-file" accept="${escapeHtml(ACCEPT)}" hidden></div>`
    + '<div class="room-avatar-hint">JPEG, PNG, GIF or WebP · Max 2 MB</div>'
    + '<div class="room-avatar-status" role="status" style="display:none"></div></div>';
  drawPreview(panel, code, avatarOf(code));
  const input = panel.querySelector('.room-avatar-file');
  panel.querySelector('.room-avatar-upload').addEventListener('click', () => input.click());
  input.addEventListener('change', () => {
    const file = input.files && input.files[0];
    input.value = '';
    if (file) openAvatarCrop(file, (blob) => uploadRoomAvatar(code, blob));
  });
  panel.querySelector('.room-avatar-remove').addEventListener('click', () => removeRoomAvatar(code));
}

// The open window's Avatar panel of this room, or null.
const panelOf = (code) => (openOptionsCode() === String(code) ? optionsPanel('avatar') : null);
const errorOf = (res) => (res.data && typeof res.data.error === 'string' && res.data.error ? res.data.error : null);

// A file as chosen, or a cut (a Blob without a name) sent as "avatar.jpg" of its own type.
export async function uploadRoomAvatar(code, blob) {
  const key = String(code);
  status(panelOf(key), 'Uploading…', 'info');
  const form = new FormData();
  if (blob instanceof File) form.append('avatar', blob, blob.name);
  else form.append('avatar', new File([blob], 'avatar.jpg', { type: blob.type || 'image/jpeg' }));
  const res = await rest.apiPost(`/api/upload-room-avatar?channelCode=${encodeURIComponent(key)}`, form, { auth: true });
  const url = res.ok && res.data && typeof res.data.url === 'string' ? res.data.url : null;
  const panel = panelOf(key);
  if (!url) {
    status(panel, res.status === 0 ? 'Upload failed' : errorOf(res) || 'Upload failed', 'error');
    return;
  }
  renderRoomListIcon(key, url);
  if (panel) {
    drawPreview(panel, key, safeUrl(resolveMediaUrl(url)));
    status(panel, 'Avatar updated!', 'success');
  }
}

export async function removeRoomAvatar(code) {
  const key = String(code);
  const res = await rest.apiPost('/api/remove-room-avatar', { channelCode: key }, { auth: true });
  const panel = panelOf(key);
  if (!res.ok || (res.data && res.data.error)) {
    status(panel, res.status === 0 ? 'Failed to remove avatar' : errorOf(res) || 'Failed to remove avatar', 'error');
    return;
  }
  renderRoomListIcon(key, null);
  if (panel) {
    drawPreview(panel, key, null);
    status(panel, 'Avatar removed', 'success');
  }
}
