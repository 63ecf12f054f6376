// Upkeep without the DOM: the tunnel's look, the version info as drawn, the minimum version's
// check, the broadcast bodies and the texts of their outcomes.

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const text = (v) => (typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');

export function tunnelLook(settings) {
  const active = isObject(settings) && settings.tunnel_enabled === 'true';
  return active
    ? { status: 'Active', button: 'Stop Tunnel', className: 'btn-danger' }
    : { status: 'Inactive', button: 'Start Tunnel', className: 'btn-accent' };
}

// The version info's cards and rows; null for an answer that is no JSON (a failure).
export function readVersionInfo(res) {
  if (!res || !res.json) return null;
  const d = isObject(res.data) && res.ok ? res.data : {};
  const rows = (Array.isArray(d.byVersion) ? d.byVersion : []).filter(isObject).map((v) => {
    const count = Number(v.count) || 0;
    return { version: text(v.version), count: `${count} ${count === 1 ? 'user' : 'users'}` };
  });
  return {
    serverVersion: text(d.serverVersion) || '—',
    minVersion: text(d.minVersion) || '—',
    totalConnected: d.totalConnected === undefined || d.totalConnected === null ? '—' : text(d.totalConnected) || '—',
    rows,
  };
}

export const isVersion = (v) => /^\d+\.\d+\.\d+$/.test(v);

// The broadcast's body from the form's values.
export function broadcastBody(form) {
  const n = parseInt(text(form.countdown), 10);
  const body = {
    updateType: form.updateType === 'optional' ? 'optional' : 'mandatory',
    message: text(form.message),
    autoRefresh: form.autoRefresh === true,
    countdownSecs: Number.isFinite(n) ? n : 10,
  };
  if (form.target === 'room') body.targetRoom = text(form.room);
  if (form.target === 'user') body.targetUserId = text(form.user);
  return body;
}

export const FORCE_ALL_BODY = Object.freeze({
  updateType: 'mandatory',
  message: 'A critical update has been applied. Bramlyne is refreshing now.',
  autoRefresh: true,
  countdownSecs: 5,
});

// The status box after a broadcast: {text, ok}.
export function broadcastOutcome(res, forceAll) {
  if (!res || res.status === 0 || !res.json) return { text: 'Network error — please try again.', ok: false };
  const d = isObject(res.data) ? res.data : {};
  if (!res.ok || d.success === false || typeof d.error === 'string') return { text: text(d.error) || 'Failed to send.', ok: false };
  if (forceAll) return { text: `Force refresh sent to ${d.recipients === undefined ? 'all users' : text(d.recipients)}.`, ok: true };
  return { text: `Update broadcast sent to ${text(d.recipients)}.`, ok: true };
}
