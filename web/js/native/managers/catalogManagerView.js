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

const failureText = (res, fallback) => (res.data && typeof res.data === 'object' && typeof res.data.error === 'string' && res.data.error
  ? res.data.error : `${fallback} (${res.status})`);

// A change to the catalogue; resolves to null, or the failure's text ("Request failed (N)"
// when the answer has no `error`).
export async function catalogCall(method, path, body) {
  const res = await rest.apiRequest(path, { method, body, auth: true });
  return res.ok ? null : failureText(res, 'Request failed');
}

// An upload's failure text: the answer's `error`, else "Upload failed (N)".
async function uploadCall(path, form) {
  const res = await rest.apiRequest(path, { method: 'POST', body: form, auth: true });
  return res.ok ? null : failureText(res, 'Upload failed');
}

// An add form's send: its first problem (or null) in the status, else the button held while
// "Uploading…", the answer's failure in the status, or `added` (resets the form, says so and
// reloads). The button is enabled again in every case.
export async function sendAddForm({ status, button, problem, path, form, added }) {
  if (problem) {
    setStatus(status, problem, 'error');
    return;
  }
  button.disabled = true;
  setStatus(status, 'Uploading…');
  try {
    const error = await uploadCall(path, form());
    if (error) setStatus(status, error, 'error');
    else await added();
  } finally {
    button.disabled = false;
  }
}

export const switchHtml = (on, title) => `<label class="fm-switch" title="${title}"><input type="checkbox" class="fm-switch-input"${on ? ' checked' : ''} aria-label="${title}">`
  + '<span class="fm-switch-track" aria-hidden="true"></span></label>';

// A manager window's opener (only for those `allowed`: it wires once, shows, loads) and its
// redraw on the catalogue's change event (only while on screen).
export function managerWindow(modalId, allowed, wire, render) {
  const modal = () => document.getElementById(modalId);
  return {
    open() {
      const el = modal();
      if (!el || !allowed()) return;
      wire();
      el.style.display = 'flex';
      render().catch(() => {});
    },
    updated() {
      const el = modal();
      if (el && el.style.display !== 'none') render().catch(() => {});
    },
  };
}

// Clicks on a list's row buttons (data-act, not disabled) as act(row, name).
export function onRowButtons(list, rowSelector, act) {
  list.addEventListener('click', (e) => {
    const button = e.target instanceof Element ? e.target.closest('button[data-act]') : null;
    const row = button && button.closest(rowSelector);
    if (row && !button.disabled) act(row, button.getAttribute('data-act')).catch(() => {});
  });
}
