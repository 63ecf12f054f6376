// The rules of the presence toasts without the DOM or the host: batching, stack slots,
// the monitor cache, the toast's page query and its position on the screen.

export const TOAST = Object.freeze({
  width: 224, height: 64, right: 20, bottom: 56, gap: 8, slots: 3,
  slotHoldMs: 15000, monitorCacheMs: 15000, lookupRetries: 20, lookupRetryMs: 50, batchMs: 250,
});

export const TOAST_WINDOW_OPTIONS = Object.freeze({
  title: 'Notification', width: TOAST.width, height: TOAST.height, decorations: false, transparent: true,
  shadow: false, resizable: false, alwaysOnTop: true, skipTaskbar: true, focus: false, visible: false,
});

export function toastName(record) {
  if (!record) return 'Someone';
  const pick = (v) => (typeof v === 'string' && v ? v : '');
  return pick(record.display_name) || pick(record.username) || 'Someone';
}

export function toastInitial(name) {
  const first = Array.from(String(name ?? '').trim())[0];
  return first ? first.toUpperCase() : '?';
}

// "toast.html?" and the query: name, initial, theme, kind, the accent keys the page has, the
// avatar when there is one and extra above 0.
export function toastQuery({ record, extra = 0, kind, theme, accent, accentHover, accentRgb, avatar }) {
  const name = toastName(record);
  const q = new URLSearchParams();
  q.set('name', name);
  q.set('initial', toastInitial(name));
  q.set('theme', theme || 'nord');
  q.set('kind', kind === 'offline' ? 'offline' : 'online');
  if (accent) q.set('accent', accent);
  if (accentHover) q.set('accentHover', accentHover);
  if (accentRgb) q.set('accentRgb', accentRgb);
  if (avatar) q.set('avatar', avatar);
  if (extra > 0) q.set('extra', String(extra));
  return `toast.html?${q.toString()}`;
}

// Physical position of stack slot n on a monitor {position, size, scaleFactor}, or null.
export function toastPosition(monitor, slot) {
  const size = monitor && monitor.size;
  const pos = (monitor && monitor.position) || { x: 0, y: 0 };
  if (!size || !(Number(size.width) > 0) || !(Number(size.height) > 0)) return null;
  const scale = Number(monitor.scaleFactor) > 0 ? Number(monitor.scaleFactor) : 1;
  const w = Math.round(TOAST.width * scale);
  const h = Math.round(TOAST.height * scale);
  const right = Math.round(TOAST.right * scale);
  const bottom = Math.round(TOAST.bottom * scale);
  const gap = Math.round(TOAST.gap * scale);
  return {
    x: Math.round(Number(pos.x) + Number(size.width) - right - w),
    y: Math.round(Number(pos.y) + Number(size.height) - bottom - h - slot * (h + gap)),
  };
}

export const slotFor = (active) => Math.min(Math.max(0, active), TOAST.slots - 1);

// Collects presence records per kind for the batch window; flush(kind, records, extra) gets
// the records to show: up to three one by one, or the first with the count of the others.
export function createBatcher({ flush, setTimer = setTimeout, clearTimer = clearTimeout, ms = TOAST.batchMs }) {
  const batches = { online: [], offline: [] };
  const timers = { online: null, offline: null };
  const fire = (kind) => {
    timers[kind] = null;
    const records = batches[kind];
    batches[kind] = [];
    if (records.length === 0) return;
    if (records.length <= 3) for (const r of records) flush(kind, r, 0);
    else flush(kind, records[0], records.length - 1);
  };
  return {
    queue(kind, record) {
      if (!batches[kind] || !record) return false;
      if (batches[kind].some((r) => r.friend_id === record.friend_id)) return false;
      batches[kind].push(record);
      if (timers[kind]) clearTimer(timers[kind]);
      timers[kind] = setTimer(() => fire(kind), ms);
      return true;
    },
    pending(kind) {
      return batches[kind].slice();
    },
    reset() {
      for (const kind of Object.keys(batches)) {
        if (timers[kind]) clearTimer(timers[kind]);
        timers[kind] = null;
        batches[kind] = [];
      }
    },
  };
}

// The count of toasts holding a stack slot; each acquire gives a release that works once.
export function createSlots() {
  let active = 0;
  return {
    get active() {
      return active;
    },
    acquire() {
      const slot = slotFor(active);
      active += 1;
      let held = true;
      return {
        slot,
        release() {
          if (!held) return false;
          held = false;
          active = Math.max(0, active - 1);
          return true;
        },
      };
    },
    reset() {
      active = 0;
    },
  };
}

// The last non-empty monitor answer, reused for monitorCacheMs.
export function createMonitorCache({ now = () => Date.now(), ms = TOAST.monitorCacheMs } = {}) {
  let cached = null;
  let at = 0;
  return {
    async get(query) {
      if (cached && now() - at < ms) return cached;
      const answer = await query();
      if (answer && typeof answer === 'object') {
        cached = answer;
        at = now();
        return answer;
      }
      return null;
    },
    reset() {
      cached = null;
      at = 0;
    },
  };
}
