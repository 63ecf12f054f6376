// How every page holds its call controller: the host in the call window (pop-out kind dmcall),
// a relay elsewhere; its options over the page; opening, showing and closing the call window;
// the events between windows; the routing of notes.
import {
  WebviewWindowFactory, appWindow, findChannel, flashWindow, getCurrentUser, getSocket, hostBridge, isDmCallPopout,
  isPopout, isUtilityPopout, patchCurrentUser, popoutCode, popoutSize, query, resolveMediaUrl, safeHexColor, safeUrl, seams,
  serverSettings, showDialog, showToast, themeKind, userNameColor, windowLabel,
} from '../core/index.js';
import { CALL_STATES } from './callStore.js';
import { CallView } from './callView.js';
import { DmCall } from './dmCall.js';
import { CallSurfaces } from './surfaces.js';
import {
  CLOSE_DESTROY_MS, callWindowPartner, callWindowQuery, callWindowTitle, callsAllowed, lockReasonOf, withoutSymbol,
} from './viewStore.js';

export const isCallHost = isDmCallPopout && !!popoutCode;
const CALL_PREFIX = 'dmcall-';
const COMMANDS = new Set(['focus', 'show', 'accept', 'decline', 'hangup', 'end', 'mic', 'cam']);
const fromCallWindow = (label) => typeof label === 'string' && label.startsWith(CALL_PREFIX);
const quiet = (p) => {
  if (p && typeof p.catch === 'function') p.catch(() => {});
};
const attempt = async (fn) => {
  try {
    return await fn();
  } catch {
    return undefined;
  }
};
const text = (v) => (typeof v === 'string' ? v : '');
const isObject = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
let dmCallPinned = false;
let closing = false;

export function emitAppEvent(name, payload) {
  if (!hostBridge.hasHost()) return;
  quiet(hostBridge.emit(name, payload));
}

// The partner of a DM conversation: its window state's target, else the channel list's.
export function dmPartnerOf(code) {
  const s = seams.call('dmState', code);
  if (s && s.dmTarget) return s.dmTarget;
  const ch = findChannel(code);
  return (ch && ch.dm_target) || null;
}
const partnerDisplayName = (p) => (p ? seams.call('displayNameFor', p.id, p.display_name || p.username || '') || '' : '');

// A system line in this page's DM list of the conversation; false without one.
export function appendDmCallNote(code, line) {
  const list = document.getElementById(`dm-float-messages-${code}`);
  if (!list) return false;
  const el = document.createElement('div');
  el.className = 'dm-float-system-note dm-call-note';
  el.textContent = String(line ?? '');
  list.appendChild(el);
  list.scrollTop = list.scrollHeight;
  return true;
}
const noteHere = (code, line) => appendDmCallNote(code, line) || showToast(withoutSymbol(line), 'info');

// --- opening the call window (any window but the call window) -----------------------------

export async function openDmCallWindow(code, opts = {}) {
  if (!WebviewWindowFactory || code === undefined || code === null || code === '') return null;
  const label = windowLabel('dmcall', code);
  let wins;
  try {
    wins = await WebviewWindowFactory.getAll();
  } catch (err) {
    console.error('call window lookup failed', err);
    return null;
  }
  const own = wins.find((w) => w.label === label);
  if (own) {
    await attempt(() => own.unminimize());
    await attempt(() => own.show());
    await attempt(() => own.setFocus());
    return own;
  }
  if (wins.some((w) => fromCallWindow(w.label))) {
    if (!opts.incoming) showToast('You are already in a call', 'info');
    return null;
  }
  const p = dmPartnerOf(code);
  const color = p ? userNameColor(p) : '';
  const who = callWindowPartner({ partner: p, displayName: partnerDisplayName(p), opts, color: safeHexColor(color) ? color : '' });
  const size = popoutSize('dmcall');
  const ringing = !!opts.incoming;
  const url = `index.html?popout=dmcall&code=${encodeURIComponent(String(code))}${callWindowQuery({ ...who, start: !ringing && !!opts.start })}`;
  let win = null;
  try {
    // A ring must not take the keyboard from whatever the user is typing in; it asks for
    // attention instead (a window manager refuses that to the focused window).
    win = await WebviewWindowFactory(label, {
      url, title: callWindowTitle(who.name), width: size.width, height: size.height, minWidth: size.minWidth, minHeight: size.minHeight,
      decorations: false, transparent: true, shadow: false, resizable: true, center: true, focus: !ringing, theme: themeKind(), alwaysOnTop: ringing,
    });
  } catch (err) {
    console.error('call window failed to open', err);
    return null;
  }
  if (win && ringing) flashWindow(win);
  return win;
}

export async function focusDmCallWindow(code) {
  if (!WebviewWindowFactory) return;
  try {
    const win = await WebviewWindowFactory.getByLabel(windowLabel('dmcall', code));
    if (!win) return;
    await attempt(() => win.unminimize());
    await attempt(() => win.show());
    await attempt(() => win.setFocus());
  } catch {
    // the window went away meanwhile
  }
}

// --- the page's controller ----------------------------------------------------------------

const self = () => {
  const u = getCurrentUser() || {};
  return { name: u.displayName || u.username || '', avatarUrl: u.avatar ? resolveMediaUrl(u.avatar) : null, color: safeHexColor(userNameColor(u)) };
};
const hostPartner = () => ({
  name: text(query.name),
  avatarUrl: query.avatar ? resolveMediaUrl(query.avatar) : null,
  color: safeHexColor(query.color),
});

function lockReason(code) {
  const modal = document.getElementById(`dm-float-modal-${code}`);
  const target = modal ? modal.getAttribute('data-dm-fo-target') : '';
  const u = getCurrentUser();
  const name = target ? seams.call('displayNameFor', target, partnerDisplayName(dmPartnerOf(code))) : '';
  return lockReasonOf({ target, selfId: u ? u.id : null, friendState: target ? seams.call('friendState', target) : 'none', name });
}
const canCall = () => callsAllowed(serverSettings, !!(getCurrentUser() && getCurrentUser().isAdmin));

async function setPinned(pinned) {
  dmCallPinned = !!pinned;
  if (hostBridge.hasHost()) {
    hostBridge.invoke('set_window_pinned', { pinned: dmCallPinned }).catch((err) => console.error('set_window_pinned failed', err));
  }
  if (appWindow) quiet(appWindow.setAlwaysOnTop(dmCallPinned));
}
async function toggleFullscreen() {
  if (!appWindow) return;
  const full = await attempt(() => appWindow.isFullscreen());
  quiet(appWindow.setFullscreen(!full));
}
async function focusOwnWindow() {
  if (!appWindow) return;
  await attempt(() => appWindow.unminimize());
  await attempt(() => appWindow.show());
  await attempt(() => appWindow.setFocus());
}

export const view = isCallHost ? new CallView({
  hostEl: typeof document !== 'undefined' ? document.getElementById('dmcall-popout-view') : null,
  partner: hostPartner, self, isAdmin: () => !!(getCurrentUser() && getCurrentUser().isAdmin), safeUrl,
  resolveUrl: (path) => resolveMediaUrl(path), closeWindow: () => closeDmCallWindow(), minimize: () => appWindow && quiet(appWindow.minimize()),
  toggleFullscreen, setPinned,
}) : null;

export const surfaces = new CallSurfaces({
  modalEl: (code) => document.getElementById(`dm-float-modal-${code}`),
  buttonEl: (code) => document.getElementById(`dm-float-call-btn-${code}`),
  canCall, lockReason,
  sendCommand: (code, cmd) => emitAppEvent('dmcall-cmd', { code, cmd }),
  focusCallWindow: (code) => focusDmCallWindow(code),
});

export function createDmCall(fetchIceServers) {
  const dmCall = new DmCall({
    mode: isCallHost ? 'host' : 'relay',
    hostEl: view ? view.env.hostEl : null,
    getSelfId: () => (getCurrentUser() && getCurrentUser().id) || 0,
    getSelfName: () => self().name,
    getSelfAvatar: () => ({ url: self().avatarUrl, color: self().color }),
    getModalEl: (code) => seams.call('dmWindow', code),
    getPartnerName: (code) => {
      if (isCallHost) return String(code) === String(popoutCode) ? text(query.name) : '';
      return partnerDisplayName(dmPartnerOf(code));
    },
    getPartnerAvatar: (code) => {
      if (isCallHost) return String(code) === String(popoutCode) ? { url: hostPartner().avatarUrl, color: hostPartner().color } : null;
      const p = dmPartnerOf(code);
      return p ? { url: p.avatar ? resolveMediaUrl(p.avatar) : null, color: safeHexColor(userNameColor(p)) } : null;
    },
    resolveAvatarUrl: (path) => resolveMediaUrl(path),
    isAdmin: () => !!(getCurrentUser() && getCurrentUser().isAdmin),
    callLockReason: lockReason,
    canCall,
    fetchIceServers,
    notify: !isPopout,
    openCallWindow: (code, opts) => openDmCallWindow(code, opts),
    focusCallWindow: (code) => focusDmCallWindow(code),
    sendCommand: (code, cmd) => emitAppEvent('dmcall-cmd', { code, cmd }),
    publish: (code, snap) => {
      if (isCallHost) emitAppEvent('dmcall-state', { code, snap });
    },
    closeWindow: () => closeDmCallWindow(),
    minimizeWindow: () => appWindow && quiet(appWindow.minimize()),
    focusWindow: () => focusOwnWindow(),
    toggleFullscreen,
    setPinned,
    onIncoming: async () => {
      if (!appWindow) return;
      await attempt(() => appWindow.unminimize());
      await attempt(() => appWindow.show());
      flashWindow(appWindow);
    },
    confirm: async (question) => (await showDialog({ title: 'Camera unavailable', text: question, okLabel: 'Send test pattern' })) === true,
    toast: (line, kind) => showToast(line, kind),
    note: (code, line) => (isCallHost ? emitAppEvent('dmcall-note', { code, text: line }) : noteHere(code, line)),
    refreshButton: (code) => surfaces.refresh(code),
    render: () => view && view.render(),
    getViewElements: () => (view ? view.elements() : null),
    mountCallPref: (el, onChange) => surfaces.mountPref(el, onChange),
    setCallPref: (off, bump) => surfaces.setPref(off, bump),
  });
  surfaces.env.dmCall = dmCall;
  if (view) view.env.dmCall = dmCall;
  return dmCall;
}

// --- the call window's page ---------------------------------------------------------------

export function closeDmCallWindow() {
  if (!isCallHost || closing) return;
  closing = true;
  const dmCall = view.dmCall;
  if (dmCall && dmCall.inCall(popoutCode)) dmCall.hangup(popoutCode);
  emitAppEvent('dmcall-state', { code: String(popoutCode), snap: null });
  setTimeout(() => {
    if (appWindow) quiet(appWindow.destroy());
  }, CLOSE_DESTROY_MS);
}

export function renderDmCallPopout() {
  const host = document.getElementById('dmcall-popout-view');
  const dmCall = view && view.dmCall;
  if (!host || !dmCall || view.root) return;
  host.style.display = 'flex';
  view.build();
  if (appWindow) {
    quiet(appWindow.setTitle(callWindowTitle(text(query.name))));
    quiet(appWindow.onCloseRequested(() => closeDmCallWindow()));
    quiet(appWindow.onFocusChanged(async (focused) => {
      if (focused || !dmCallPinned) return;
      await attempt(() => appWindow.setAlwaysOnTop(false));
      await attempt(() => appWindow.setAlwaysOnTop(true));
    }));
  }
  view.render();
  dmCall.attach(String(popoutCode), { start: query.start === '1' });
  view.render();
}

// --- events between windows ---------------------------------------------------------------

// A published snapshot as the relays keep it, or null.
export function readSnapshot(snap) {
  if (!isObject(snap) || !CALL_STATES.includes(snap.state)) return null;
  return {
    callId: text(snap.callId), state: snap.state, startedAt: Number.isFinite(snap.startedAt) ? snap.startedAt : 0,
    shaky: snap.shaky === true, peerName: text(snap.peerName),
  };
}
const codeOf = (p) => (isObject(p) && (typeof p.code === 'string' || typeof p.code === 'number') && p.code !== '' ? String(p.code) : null);

async function onCallWindowNote(payload) {
  const code = codeOf(payload);
  if (!code || typeof payload.text !== 'string') return;
  if (appendDmCallNote(code, payload.text) || isPopout) return;
  let wins = [];
  try {
    wins = WebviewWindowFactory ? await WebviewWindowFactory.getAll() : [];
  } catch {
    wins = [];
  }
  if (!wins.some((w) => w.label === windowLabel('dm', code))) showToast(withoutSymbol(payload.text), 'info');
}

export function listenBetweenWindows(dmCall) {
  if (!hostBridge.hasHost()) return;
  if (isCallHost) {
    quiet(hostBridge.onWindowEvent('dmcall-cmd', { from: hostBridge.ANY_WINDOW }, (p) => {
      const code = codeOf(p);
      if (code === String(popoutCode) && COMMANDS.has(p.cmd)) dmCall.command(code, p.cmd);
    }));
    quiet(hostBridge.onWindowEvent('dmcall-state-req', { from: hostBridge.ANY_WINDOW }, () => dmCall.republish()));
    return;
  }
  if (isUtilityPopout) return;
  hostBridge.onWindowEvent('dmcall-state', { from: fromCallWindow }, (p) => {
    const code = codeOf(p);
    if (code) dmCall.setRemoteState(code, readSnapshot(p.snap));
  }).then(() => emitAppEvent('dmcall-state-req', {}), () => {});
  quiet(hostBridge.onWindowEvent('dmcall-note', { from: fromCallWindow }, (p) => onCallWindowNote(p)));
}

// --- the lobby's call preference ----------------------------------------------------------

export function mountCallPreference(dmCall) {
  if (isPopout) return;
  const el = document.getElementById('call-pref');
  if (!el) return;
  dmCall.mountCallPref(el, (off) => {
    patchCurrentUser({ dmCallsOff: off });
    const socket = getSocket();
    if (socket) socket.emit('update-user-privacy-setting', { key: 'dm_calls_off', value: off });
  });
}
