// The relay between a room's pop-outs that send nothing of their own (music, games) and the
// window that shows the room. With the room in the main window and in its room pop-out, both
// would send a relayed request: so each pop-out picks one window for its room (the room pop-out
// once it answers, else the main window), sends its requests to that window alone and takes
// state only from it. A pop-out window that goes away counts as having said "bye".
import { ANY_WINDOW, emit, emitTo, hasHost, onWindowEvent } from './hostBridge.js';
import { windowLabel } from './popoutTable.js';

// The room window's answer to a pop-out's "hello" {code, kind}.
export const RELAY_HERE_EVENT = 'bramlyne-relay-here';
export const MAIN_LABEL = 'main';

const quiet = (p) => {
  if (p && typeof p.catch === 'function') p.catch(() => {});
};
const codeText = (v) => (typeof v === 'string' && v !== '' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : null);

// In the pop-out. onOwnerLost() runs when the chosen room pop-out goes away and the main window
// takes over (the pop-out says "hello" again there).
export function createRelayClient(code, { onOwnerLost } = {}) {
  const key = String(code);
  const roomLabel = windowLabel('room', key);
  let owner = MAIN_LABEL;
  const unlisteners = [];
  let stopped = false;

  const keep = (promise) => {
    Promise.resolve(promise).then((u) => {
      if (stopped && typeof u === 'function') u();
      else if (typeof u === 'function') unlisteners.push(u);
    }, () => {});
  };

  // Whether a relayed event from this sender is to be taken; the room pop-out speaking makes it
  // the chosen window.
  function accepts(source) {
    if (source === roomLabel) owner = roomLabel;
    return source === owner;
  }

  if (hasHost()) {
    keep(onWindowEvent(RELAY_HERE_EVENT, { from: [MAIN_LABEL, roomLabel] }, (p, meta) => {
      if (p && codeText(p.code) === key) accepts(meta.source);
    }));
    keep(onWindowEvent('window-destroyed', { from: 'host' }, (p) => {
      if (!p || p.label !== owner || owner === MAIN_LABEL) return;
      owner = MAIN_LABEL;
      if (typeof onOwnerLost === 'function') onOwnerLost();
    }));
  }

  return {
    owner: () => owner,
    accepts,
    // To the chosen window alone.
    send(event, payload) {
      if (hasHost()) quiet(emitTo(owner, event, payload));
    },
    // To every window (what each window acts on for itself: "hello", "bye", activity).
    broadcast(event, payload) {
      if (hasHost()) quiet(emit(event, payload));
    },
    stop() {
      stopped = true;
      for (const u of unlisteners.splice(0)) u();
    },
  };
}

// In the main window and the room pop-outs. event: the action event; kinds: the pop-out kinds
// that send it; shows(code): whether this window shows the room; onAction(code, kind, action,
// data, source, payload). A payload's kind is read from `kind`, else the only kind given. An action is
// taken only from the window its code and kind name; "hello" is answered with RELAY_HERE_EVENT,
// and the pop-out's window going away without "bye" is handled as its "bye".
export function serveRoomRelay({ event, kinds, shows, onAction }) {
  const live = new Map(); // pop-out label -> {code, kind}
  const kindOf = (p) => (typeof p.kind === 'string' ? p.kind : kinds.length === 1 ? kinds[0] : null);
  const fromPopout = (label) => ANY_WINDOW(label) && kinds.some((k) => label.startsWith(`${k}-`));
  const run = (code, kind, action, data, source, payload) => {
    try {
      onAction(code, kind, action, data, source, payload || {});
    } catch (err) {
      console.error('[relay] action failed', err);
    }
  };

  function take(p, meta) {
    if (!p || typeof p !== 'object') return;
    const code = codeText(p.code);
    const kind = kindOf(p);
    const { source } = meta;
    if (code === null || !kinds.includes(kind) || typeof p.action !== 'string') return;
    if (source !== windowLabel(kind, code)) return;
    if (p.action === 'bye') {
      const known = live.delete(source);
      if (known || shows(code)) run(code, kind, 'bye', null, source, p);
      return;
    }
    if (!shows(code)) return;
    if (p.action === 'hello') {
      live.set(source, { code, kind });
      quiet(emitTo(source, RELAY_HERE_EVENT, { code, kind }));
    }
    run(code, kind, p.action, p.data === undefined ? null : p.data, source, p);
  }

  if (!hasHost()) return { live, stop: () => {} };
  const unlisteners = [];
  const keep = (promise) => Promise.resolve(promise).then((u) => unlisteners.push(u), () => {});
  keep(onWindowEvent(event, { from: fromPopout }, take));
  keep(onWindowEvent('window-destroyed', { from: 'host' }, (p) => {
    const gone = p && typeof p.label === 'string' ? live.get(p.label) : null;
    if (!gone) return;
    live.delete(p.label);
    run(gone.code, gone.kind, 'bye', null, p.label);
  }));
  return {
    live,
    // A room window closing forgets its pop-outs.
    forget(code) {
      for (const [label, v] of live) if (v.code === String(code)) live.delete(label);
    },
    stop() {
      for (const u of unlisteners.splice(0)) u();
    },
  };
}
