// The rules of the webhook bot and elite bot managers, without DOM: rows read from the server's
// lists (only the fields drawn are kept, never an address, token or secret that rides along),
// the checks before a request and the texts its answer gives.
const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const text = (v) => (typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');
const idOf = (v) => (Number.isSafeInteger(v) ? v : typeof v === 'string' && /^\d{1,15}$/.test(v) ? Number(v) : null);

export const BOT_COUNT_MIN = 1;
export const BOT_COUNT_MAX = 20;

// "webhooks-list": {webhooks}; entries without an id cannot be switched or deleted and are left out.
export function webhookRows(payload) {
  const list = isObj(payload) && Array.isArray(payload.webhooks) ? payload.webhooks : [];
  const rows = [];
  for (const w of list) {
    const id = isObj(w) ? idOf(w.id) : null;
    if (id === null) continue;
    rows.push({ id, name: text(w.name), room: text(w.channel_name), active: w.is_active !== false && w.is_active !== 0 });
  }
  return rows;
}

export const toggleLook = (active) => (active ? { icon: '⏸️', title: 'Disable' } : { icon: '▶️', title: 'Enable' });

// The "create-webhook" payload for the typed name and the chosen room code, looked up in the
// room list; or the error notice.
export function webhookCreate(name, code, rooms) {
  const trimmed = typeof name === 'string' ? name.trim() : '';
  const chosen = typeof code === 'string' ? code : '';
  if (!trimmed || !chosen) return { error: 'Name and room are required.' };
  const room = (Array.isArray(rooms) ? rooms : []).find((c) => isObj(c) && c.code !== undefined && c.code !== null && String(c.code) === chosen);
  const id = room ? idOf(room.id) : null;
  if (id === null) return { error: 'Room not found.' };
  return { payload: { name: trimmed, channel_id: id } };
}

// GET /api/admin/roles: a list of roles or {roles}; each kept by name with its id as text.
export function roleOptions(data) {
  const list = Array.isArray(data) ? data : isObj(data) && Array.isArray(data.roles) ? data.roles : null;
  if (!list) return null;
  return list.filter((r) => isObj(r) && text(r.id) !== '').map((r) => ({ value: text(r.id), name: text(r.name) || text(r.id) }));
}

// GET /api/admin/elite-bots as the rest module answers it: a failure to draw, or the rows and
// the cap. An error answer in JSON reads as an empty list.
export function readEliteBots(res) {
  if (!res || !res.json) return { failed: true, bots: [], maxCount: null };
  const data = res.data;
  const list = isObj(data) && Array.isArray(data.bots) ? data.bots : [];
  const bots = [];
  for (const b of list) {
    const id = isObj(b) ? idOf(b.id) : null;
    if (id === null) continue;
    bots.push({ id, name: text(b.username) || text(b.displayName), online: b.online === true, room: text(b.roomCode) });
  }
  const cap = isObj(data) ? data.maxCount : undefined;
  return { failed: false, bots, maxCount: Number.isSafeInteger(cap) && cap >= 0 ? cap : null };
}

export const eliteCountBadge = (count, maxCount) => (maxCount === null || maxCount === undefined ? `(${count})` : `(${count}/${maxCount})`);

// The count field's integer, 1 when it reads as none.
export function createCount(value) {
  const n = Number.parseInt(String(value ?? '').trim(), 10);
  return Number.isSafeInteger(n) ? n : BOT_COUNT_MIN;
}

export const createBody = (countField, roleValue) => ({ count: createCount(countField), roleId: typeof roleValue === 'string' && roleValue ? roleValue : null });

const answerError = (res) => (isObj(res.data) && typeof res.data.error === 'string' && res.data.error ? res.data.error : '');

// The notice after POST create: {message, kind, reload}.
export function createOutcome(res, requested) {
  if (res.status === 0) return { message: 'Network error.', kind: 'error', reload: false };
  const error = answerError(res);
  if (!res.ok || error) return { message: error || 'Failed to create bots.', kind: 'error', reload: false };
  const made = isObj(res.data) && Array.isArray(res.data.created) ? res.data.created.length : requested;
  return { message: `Created ${made} bot(s).`, kind: 'success', reload: true };
}

// The assign-room body for the chosen room and the checked ids, or the error notice.
export function assignBody(roomCode, checkedIds) {
  const ids = (Array.isArray(checkedIds) ? checkedIds : []).map(idOf).filter((id) => id !== null);
  if (typeof roomCode !== 'string' || !roomCode || !ids.length) return { error: 'Select a room and at least one bot.' };
  return { body: { botIds: ids, roomCode } };
}

// After POST assign-room: a network failure says nothing.
export function assignOutcome(res) {
  if (res.status === 0) return null;
  const error = answerError(res);
  if (!res.ok || error) return { message: error || 'Failed to assign.', kind: 'error', reload: false };
  return { message: 'Assigned bots to room.', kind: 'success', reload: true };
}
