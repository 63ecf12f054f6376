// The page's only way to the native host. The host (or the browser tests' fake host) injects
// `window.bramlyneHostTransport` into the top frame before any script runs; everything else in
// the client goes through the functions below. See docs/host-bridge.md for the wire format.

const transport = (typeof window !== 'undefined' && window.bramlyneHostTransport) || null;

let nextId = 1;
const pending = new Map(); // request id -> {resolve, reject}
// Event name -> {handlers: Set, eventId: Promise<number>|null}
const listeners = new Map();
let receiverSet = false;

export class HostError extends Error {
  constructor(text) {
    super(String(text));
    this.name = 'HostError';
  }
}

export function hasHost() {
  return transport !== null;
}

// The label the host gave this window ("main", "dm-abc", ...), or null without a host.
export function currentLabel() {
  return transport ? String(transport.label) : null;
}

function deliverEvent(msg) {
  const entry = listeners.get(msg.event);
  if (!entry) return;
  for (const handler of [...entry.handlers]) {
    // One failing listener must not stop the others.
    try {
      handler(msg.payload === undefined ? null : msg.payload, { event: msg.event, source: msg.source });
    } catch (err) {
      console.error('[hostBridge] listener of', msg.event, 'failed:', err);
    }
  }
}

function receive(text) {
  let msg;
  try {
    msg = JSON.parse(text);
  } catch {
    console.error('[hostBridge] unreadable message from host');
    return;
  }
  if (!msg || typeof msg !== 'object') return;
  if (typeof msg.event === 'string') {
    deliverEvent(msg);
    return;
  }
  const waiter = pending.get(msg.id);
  if (!waiter) return;
  pending.delete(msg.id);
  waiter.resolve(msg);
}

function ensureReceiver() {
  if (receiverSet || !transport) return;
  receiverSet = true;
  transport.setReceiver(receive);
}

// Sends one request and resolves to the host's whole reply {id, ok, value|error}.
// Rejects only when there is no host or the request cannot be posted.
export function request(cmd, args = {}) {
  if (!transport) return Promise.reject(new HostError('no host'));
  ensureReceiver();
  const id = nextId++;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject });
    try {
      transport.post(JSON.stringify({ id, cmd, args: args ?? {} }));
    } catch (err) {
      pending.delete(id);
      reject(new HostError(err && err.message ? err.message : err));
    }
  });
}

// Invokes a host command or shell operation; resolves to its value, rejects with the host's
// error text as a plain string (not an Error), as callers show it as it stands.
export async function invoke(cmd, args = {}) {
  let reply;
  try {
    reply = await request(cmd, args);
  } catch (err) {
    throw String(err && err.message !== undefined ? err.message : err);
  }
  if (reply.ok) return reply.value === undefined ? null : reply.value;
  throw String(reply.error ?? 'unknown error');
}

// Listens to a host event or an event between windows. handler(payload, {event, source}).
// Resolves to an unlisten function. Several local handlers share one host subscription.
export async function listen(event, handler) {
  if (!transport) throw new HostError('no host');
  let entry = listeners.get(event);
  if (!entry) {
    entry = { handlers: new Set(), eventId: null };
    listeners.set(event, entry);
  }
  entry.handlers.add(handler);
  if (!entry.eventId) {
    entry.eventId = invoke('plugin:event|listen', { event });
    entry.eventId.catch(() => {
      // Let a later listen try again.
      if (listeners.get(event) === entry) entry.eventId = null;
    });
  }
  try {
    await entry.eventId;
  } catch (err) {
    entry.handlers.delete(handler);
    throw err;
  }
  let done = false;
  return () => {
    if (done) return;
    done = true;
    entry.handlers.delete(handler);
    if (entry.handlers.size > 0 || listeners.get(event) !== entry) return;
    listeners.delete(event);
    const idPromise = entry.eventId;
    if (idPromise) {
      idPromise
        .then((eventId) => invoke('plugin:event|unlisten', { event, eventId }))
        .catch(() => {});
    }
  };
}

// Whether a sender label passes `from`: a label, a list of labels, or a test of the label.
function senderAccepted(from, source) {
  if (typeof source !== 'string' || !source) return false;
  if (typeof from === 'function') {
    try {
      return from(source) === true;
    } catch {
      return false;
    }
  }
  if (Array.isArray(from)) return from.includes(source);
  return typeof from === 'string' && from === source;
}

// Any window of this instance, but not the host itself.
export const ANY_WINDOW = (label) => label !== 'host';

// listen(), but the handler only sees events whose sender's label passes `from` ("host" for the
// host's own events); everything else is dropped unseen. handler(payload, {event, source}).
export function onWindowEvent(event, { from } = {}, handler) {
  if (from === undefined || from === null) return Promise.reject(new HostError(`no sender rule for ${event}`));
  return listen(event, (payload, meta) => {
    if (senderAccepted(from, meta && meta.source)) handler(payload, meta);
  });
}

// Emits to every window of this instance that listens to the event, this one included.
export function emit(event, payload = null) {
  return invoke('plugin:event|emit', { event, payload });
}

export function emitTo(target, event, payload = null) {
  return invoke('plugin:event|emit_to', { target, event, payload });
}

export function logicalSize(width, height) {
  return { type: 'Logical', width, height };
}
export function physicalSize(width, height) {
  return { type: 'Physical', width, height };
}
export function logicalPosition(x, y) {
  return { type: 'Logical', x, y };
}
export function physicalPosition(x, y) {
  return { type: 'Physical', x, y };
}

export const UserAttention = Object.freeze({ Critical: 1, Informational: 2 });

// A host window addressed by label. Every method returns a promise; callers that treat the
// call as fire-and-forget catch it themselves.
export class HostWindow {
  constructor(label) {
    this.label = String(label);
  }

  op(name, extra) {
    return invoke(`plugin:window|${name}`, { label: this.label, ...(extra || {}) });
  }

  isMaximized() { return this.op('is_maximized'); }
  isFullscreen() { return this.op('is_fullscreen'); }
  isMinimized() { return this.op('is_minimized'); }
  isVisible() { return this.op('is_visible'); }
  isFocused() { return this.op('is_focused'); }
  outerPosition() { return this.op('outer_position'); }
  innerSize() { return this.op('inner_size'); }
  scaleFactor() { return this.op('scale_factor'); }
  currentMonitor() { return this.op('current_monitor'); }
  title() { return this.op('title'); }

  show() { return this.op('show'); }
  hide() { return this.op('hide'); }
  close() { return this.op('close'); }
  destroy() { return this.op('destroy'); }
  minimize() { return this.op('minimize'); }
  unminimize() { return this.op('unminimize'); }
  maximize() { return this.op('maximize'); }
  unmaximize() { return this.op('unmaximize'); }
  toggleMaximize() { return this.op('toggle_maximize'); }
  setFocus() { return this.op('set_focus'); }
  center() { return this.op('center'); }
  startDragging() { return this.op('start_dragging'); }
  setSize(size) { return this.op('set_size', { value: size }); }
  setMinSize(size) { return this.op('set_min_size', { value: size }); }
  setPosition(position) { return this.op('set_position', { value: position }); }
  setAlwaysOnTop(on) { return this.op('set_always_on_top', { value: !!on }); }
  setTheme(theme) { return this.op('set_theme', { value: theme ?? null }); }
  setTitle(title) { return this.op('set_title', { value: String(title) }); }
  setFullscreen(on) { return this.op('set_fullscreen', { value: !!on }); }
  setBackgroundColor(color) { return this.op('set_background_color', { value: color ?? null }); }
  requestUserAttention(kind) { return this.op('request_user_attention', { value: kind ?? null }); }
  startResizeDragging(direction) { return this.op('start_resize_dragging', { value: direction }); }

  // Window events reach only the window they concern, so these work for this page's own
  // window; for any other window they resolve to a no-op unlisten.
  onWindowEvent(name, handler) {
    if (this.label !== currentLabel()) return Promise.resolve(() => {});
    return onWindowEvent(name, { from: 'host' }, (payload) => handler(payload || {}));
  }
  isAlwaysOnTop() { return this.op('is_always_on_top'); }
  onFocusChanged(handler) { return this.onWindowEvent('window:focus-changed', (p) => handler(!!p.focused)); }
  onResized(handler) { return this.onWindowEvent('window:resized', handler); }
  onMoved(handler) { return this.onWindowEvent('window:moved', handler); }
  onCloseRequested(handler) { return this.onWindowEvent('window:close-requested', handler); }
}

// This page's own window, or null without a host.
export function currentWindow() {
  return transport ? new HostWindow(currentLabel()) : null;
}

export async function createWebviewWindow(options) {
  await invoke('plugin:webview|create_webview_window', { options });
  return new HostWindow(options.label);
}

// Labels of every window of this instance.
export async function allWindowLabels() {
  const labels = await invoke('plugin:window|get_all_windows', {});
  return Array.isArray(labels) ? labels.map(String) : [];
}

export async function windowByLabel(label) {
  const labels = await allWindowLabels();
  return labels.includes(String(label)) ? new HostWindow(label) : null;
}

export function appVersion() {
  return invoke('plugin:app|version', {});
}

// Whether the desktop shows tray icons now; false when the host cannot tell.
export async function systemTrayAvailable() {
  try {
    return (await invoke('plugin:app|system_tray_available', {})) === true;
  } catch {
    return false;
  }
}

export function openUrl(url) {
  return invoke('plugin:opener|open_url', { url: String(url) });
}

export function revealItemInDir(path) {
  return invoke('plugin:opener|reveal_item_in_dir', { path: String(path) });
}
