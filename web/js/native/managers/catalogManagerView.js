// What the font and gift manager windows share: the status line under a form, the catalogue
// calls with their failure texts, the on/off switch and the window's showing.
import { rest } from '../core/index.js';

const STATUS_COLORS = { error: '#e5534b', success: '#43b581' };

// An empty status is hidden; kind "error" or "success" colours it, anything else is muted.
export function setStatus(el, message, kind) {
  if (!el) return;
  el.textContent = message || '';
  el.style.display = message ? '' : 'none';
  el.style.color = STATUS_COLORS[kind] || 'var(--text-muted)';
}

// A change to the catalogue; resolves to null, or the failure's text ("Request failed (N)"
// when the answer has no `error`).
export async function catalogCall(method, path, body) {
  const res = await rest.apiRequest(path, { method, body, auth: true });
  if (res.ok) return null;
  return res.data && typeof res.data === 'object' && typeof res.data.error === 'string' && res.data.error
    ? res.data.error : `Request failed (${res.status})`;
}

// An upload's failure text: the answer's `error`, else "Upload failed (N)".
export async function uploadCall(path, form) {
  const res = await rest.apiRequest(path, { method: 'POST', body: form, auth: true });
  if (res.ok) return null;
  return res.data && typeof res.data === 'object' && typeof res.data.error === 'string' && res.data.error
    ? res.data.error : `Upload failed (${res.status})`;
}

export const switchHtml = (on, title) => `<label class="fm-switch" title="${title}"><input type="checkbox" class="fm-switch-input"${on ? ' checked' : ''} aria-label="${title}">`
  + '<span class="fm-switch-track" aria-hidden="true"></span></label>';

export function showWindow(el) {
  if (!el) return;
  el.style.display = 'flex';
}
