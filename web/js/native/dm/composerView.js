// Sending in a DM window (text, the waiting file, optimistic elements), the composer's keys,
// emoji picker and completion, attachments, BUZZ both ways, arrivals in any window, offline
// notices and the DM chime.
import {
  LOCAL_KEYS, WebviewWindowFactory, appWindow, currentUser, findChannel, flashWindow, getSocket, isPopout,
  openDmWindow, popoutCode, popoutKind, requestAttention, seams, serverSettings, shakeWindow, showToast, storage,
  windowLabel,
} from '../core/index.js';
import {
  BUZZ_COOLDOWN_MS, BUZZ_FX_MS, BUZZ_SENT_CLASS_MS, BUZZ_TEXT, BUZZ_TIMEOUT_MS, dmRegistry, mayBuzz, offlineNotice,
  sameUser, settingOn,
} from './dmStore.js';
import {
  appendDmMessage, markDmRead, setChannelUnread,
} from './messagesView.js';
import {
  closeDmWindow, dmWindowOf, isDmFocused, isLocked, onDmWindowBuilt, part, setUnreadBadge,
} from './windowView.js';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const editors = new Map(); // code -> rich-text editor
const completions = new Map(); // code -> emoji completion
const quiet = (p) => {
  if (p && typeof p.catch === 'function') p.catch(() => {});
};
const connected = () => {
  const s = getSocket();
  return s && s.connected ? s : null;
};
const isDmPage = (code) => isPopout && popoutKind === 'dm' && String(popoutCode) === String(code);
const myName = () => (currentUser && (currentUser.displayName || currentUser.display_name || currentUser.username)) || '';

// Optimistic ids: the time in ms, kept unique within the page.
let lastStamp = 0;
function stamp() {
  const now = Date.now();
  lastStamp = now > lastStamp ? now : lastStamp + 1;
  return lastStamp;
}

function ownMessage(prefix, content) {
  const t = stamp();
  return {
    id: `${prefix}-${t}`, user_id: currentUser && currentUser.id, username: myName(), content,
    created_at: new Date(Date.now()).toISOString(), role: currentUser && currentUser.role,
  };
}

// --- sending -----------------------------------------------------------------------------

const hasText = (tagged) => String(tagged || '').replace(/\u200B/g, '').replace(/\[\/?(?:b|i|u|color|size|font)(?:=[^\]]*)?\]/gi, '').trim() !== '';

export async function sendDmMessage(code) {
  if (isLocked(code)) return;
  const s = dmRegistry.state(code);
  const editor = editors.get(code);
  const tagged = editor ? editor.getTaggedText().text : (part(code, 'input')?.textContent || '');
  const file = s.pendingFile;
  if (!hasText(tagged) && !file) return;
  seams.call('hideEmojiPicker', part(code, 'emoji-picker'));
  if (hasText(tagged)) {
    const sent = await seams.callAsync('sendComposerText', code, tagged);
    if (typeof sent !== 'string' || !sent) return;
    appendDmMessage(code, ownMessage('sending', sent));
    if (editor) editor.clearKeepingStyle();
  }
  if (file) {
    s.pendingFile = null;
    const bar = part(code, 'file-queue-bar');
    if (bar) {
      bar.replaceChildren();
      bar.style.display = 'none';
    }
    const content = await seams.callAsync('uploadAndSend', file, code);
    if (typeof content === 'string' && content) appendDmMessage(code, ownMessage('sent-file', content));
  }
  part(code, 'input')?.focus();
}

// A file for the conversation's one waiting attachment (the attachments switch is checked there).
export function queueDmAttachment(code, file) {
  if (file) seams.call('queueDmAttachment', file, code);
}

// --- BUZZ --------------------------------------------------------------------------------

export function addBuzzLine(code, fromUserId, fromUsername) {
  return appendDmMessage(code, {
    id: `buzz-${stamp()}`, user_id: fromUserId, username: fromUsername || 'Someone', content: BUZZ_TEXT, is_buzz: true,
    created_at: new Date(Date.now()).toISOString(),
  });
}

export function sendBuzz(code) {
  const s = dmRegistry.state(code);
  const now = Date.now();
  if (!mayBuzz(s, now, isLocked(code))) return;
  s.buzzCooldownUntil = now + BUZZ_COOLDOWN_MS;
  const line = addBuzzLine(code, currentUser && currentUser.id, myName());
  const btn = part(code, 'buzz-btn');
  if (btn) {
    btn.classList.add('buzz-sent');
    btn.disabled = true;
    setTimeout(() => btn.classList.remove('buzz-sent'), BUZZ_SENT_CLASS_MS);
  }
  let settled = false;
  const fail = (text) => {
    s.buzzCooldownUntil = 0;
    if (btn) btn.disabled = false;
    if (line) line.remove();
    showToast(text || "Buzz didn't go through — try again", 'warning');
  };
  const live = connected();
  if (!live) {
    fail('Not connected — buzz not sent');
    return;
  }
  const timer = setTimeout(() => {
    if (settled) return;
    settled = true;
    fail('Buzz timed out — try again');
  }, BUZZ_TIMEOUT_MS);
  live.emit('dm-buzz', { code }, (answer) => {
    if (settled) return;
    settled = true;
    clearTimeout(timer);
    if (!isObject(answer) || answer.ok === false || !answer.ok) {
      fail(isObject(answer) && typeof answer.error === 'string' ? answer.error : '');
      return;
    }
    setTimeout(() => {
      if (btn) btn.disabled = false;
    }, BUZZ_COOLDOWN_MS);
  });
}

export function showIncomingBuzz(code, fromUserId, fromUsername) {
  const root = dmWindowOf(code);
  const header = part(code, 'header');
  if (isDmPage(code) && appWindow) {
    quiet(shakeWindow(appWindow));
    if (header) {
      header.classList.add('dm-buzz-flash');
      setTimeout(() => header.classList.remove('dm-buzz-flash'), BUZZ_FX_MS);
    }
  } else if (root) {
    root.classList.add('dm-buzz-shake', 'dm-buzz-flash');
    setTimeout(() => root.classList.remove('dm-buzz-shake', 'dm-buzz-flash'), BUZZ_FX_MS);
  }
  addBuzzLine(code, fromUserId, fromUsername);
}

async function dmWindowLabelled(code) {
  if (!WebviewWindowFactory) return null;
  try {
    return await WebviewWindowFactory.getByLabel(windowLabel('dm', code));
  } catch {
    return null;
  }
}

export async function receiveDmBuzz(payload) {
  if (!isObject(payload)) return;
  const code = payload.channelCode;
  if (code === undefined || code === null || code === '') return;
  if (sameUser(payload.fromUserId, currentUser && currentUser.id)) return;
  playDmChimeIfOn();
  const name = typeof payload.fromUsername === 'string' ? payload.fromUsername : '';
  if (isPopout) {
    const s = dmRegistry.existing(code);
    if (!isDmPage(code) || !s || !s.visible) return;
    const minimized = appWindow ? await appWindow.isMinimized().catch(() => false) : false;
    if (minimized) {
      addBuzzLine(code, payload.fromUserId, name || 'Someone');
      if (!isDmFocused(code)) {
        s.unreadCount += 1;
        setUnreadBadge(code, s.unreadCount);
      }
      requestAttention(appWindow);
    } else {
      showIncomingBuzz(code, payload.fromUserId, name || 'Someone');
      quiet(flashWindow(appWindow));
    }
    return;
  }
  const channel = findChannel(code) || { code, is_dm: true, dm_target: { id: payload.fromUserId, username: name } };
  await openDmWindow(channel, false, { fromUserId: payload.fromUserId, fromUsername: name });
  requestAttention(await dmWindowLabelled(code));
  showToast(`${name || 'Someone'} buzzed you!`, 'info');
}

// --- arrivals ----------------------------------------------------------------------------

export function receiveDmMessage(code, message, partner) {
  if (!isObject(message)) return;
  let channel = findChannel(code);
  if (!channel && dmRegistry.isKnown(code)) channel = { code, is_dm: true, dm_target: partner || null };
  if (!channel) return;
  const s = dmRegistry.state(code);
  const visible = s.visible;
  const focused = isDmFocused(code);
  if (visible) {
    appendDmMessage(code, message);
    if (focused) markDmRead(code, message.id);
  }
  playDmChimeIfOn();
  countUnreadDm(code, channel, visible && !focused);
}

// An unread DM in a window that does not show it read: its badge and count when shown but not
// focused; else the auto pop-up in the main window, or the conversation's count.
function countUnreadDm(code, channel, unfocused) {
  const s = dmRegistry.state(code);
  if (unfocused) {
    s.unreadCount += 1;
    setUnreadBadge(code, s.unreadCount);
    setChannelUnread(code, s.unreadCount);
    return;
  }
  if (s.visible) return;
  if (!isPopout && settingOn(serverSettings, 'dm_auto_popup')) {
    quiet(openDmWindow(channel, false));
    return;
  }
  const entry = findChannel(code);
  if (entry) setChannelUnread(code, (Number(entry.unreadCount) || 0) + 1);
}

// Whether this window's latest connect was a reconnect: the DMs that came meanwhile arrive as
// offline threads, and count as any unread DM does.
let reconnected = false;
seams.addHook('connected', ({ first }) => {
  reconnected = !first;
});
// Conversations counted that way before the refreshed channel list came: it replaces their
// entries, so the count is put back on the new ones (at least the one DM).
const countAfterRefresh = new Set();
seams.addHook('channelsChanged', () => {
  for (const code of [...countAfterRefresh]) {
    const entry = findChannel(code);
    if (!entry) continue;
    countAfterRefresh.delete(code);
    setChannelUnread(code, Math.max(Number(entry.unreadCount ?? entry.unread_count) || 0, 1));
  }
});

export function onOfflineDms(payload) {
  const threads = isObject(payload) && Array.isArray(payload.threads) ? payload.threads.filter(isObject) : [];
  if (!threads.length) return;
  for (const t of threads) dmRegistry.know(t.code);
  seams.call('refreshChannelsSoon');
  playDmChimeIfOn();
  if (!settingOn(serverSettings, 'dm_auto_popup') || isPopout) showToast(offlineNotice(threads), 'info');
  if (!reconnected) return;
  for (const t of threads) {
    const code = String(t.code);
    const channel = findChannel(code) || { code, is_dm: true, dm_target: isObject(t.dm_target) ? t.dm_target : null };
    const s = dmRegistry.state(code);
    countUnreadDm(code, channel, s.visible && !isDmFocused(code));
    if (!s.visible && (isPopout || !settingOn(serverSettings, 'dm_auto_popup'))) countAfterRefresh.add(code);
  }
}

// --- the chime ---------------------------------------------------------------------------

let audio = null;

export function playDmChime() {
  try {
    const Ctx = window.AudioContext || window.webkitAudioContext;
    if (!Ctx) return;
    if (!audio || audio.state === 'closed') audio = new Ctx();
    if (audio.state === 'suspended') quiet(audio.resume());
    const t = audio.currentTime;
    const osc = audio.createOscillator();
    const gain = audio.createGain();
    osc.type = 'sine';
    osc.frequency.setValueAtTime(1047, t);
    osc.frequency.exponentialRampToValueAtTime(880, t + 0.08);
    gain.gain.setValueAtTime(0.25, t);
    gain.gain.exponentialRampToValueAtTime(0.001, t + 0.25);
    osc.connect(gain);
    gain.connect(audio.destination);
    osc.start(t);
    osc.stop(t + 0.25);
  } catch {
    // no sound
  }
}

export const chimeOn = () => settingOn(serverSettings, 'dm_sound_alerts') && storage.local.get(LOCAL_KEYS.dmSoundEnabled) !== 'false';
export function playDmChimeIfOn() {
  if (chimeOn()) playDmChime();
}

// --- the composer ------------------------------------------------------------------------

function wireComposer(code) {
  const input = part(code, 'input');
  const body = part(code, 'body');
  const picker = part(code, 'emoji-picker');
  const emojiBtn = part(code, 'emoji-btn');
  const ac = part(code, 'emoji-ac');
  const bar = part(code, 'fmt-toolbar');
  const toolbarHtml = String(seams.call('richToolbarHtml') || '');
  bar.innerHTML = toolbarHtml;
  const editor = seams.call('createRichEditor', bar.firstElementChild || bar, input, code);
  if (editor) editors.set(code, editor);
  const completion = () => {
    if (!completions.has(code)) {
      const c = seams.call('createEmojiCompletion', { list: ac, editable: input, itemClass: 'dm-emoji-ac-item' });
      if (c) completions.set(code, c);
    }
    return completions.get(code) || null;
  };

  part(code, 'send-btn').addEventListener('click', () => sendDmMessage(code));
  part(code, 'buzz-btn').addEventListener('click', () => sendBuzz(code));
  seams.call('bindAttachmentInputs', code, {
    kind: 'dm', body, button: part(code, 'attach-btn'), input: part(code, 'file-input'),
  });
  emojiBtn.addEventListener('click', () => seams.call('toggleEmojiPicker', picker, { layout: 'dm', target: input }));
  input.addEventListener('input', () => {
    input.classList.toggle('is-empty', !input.textContent.replace(/\u200B/g, '') && !input.querySelector('img'));
    completion()?.update();
  });
  input.addEventListener('keydown', (e) => {
    const c = completions.get(code);
    const open = !!(c && c.isOpen());
    if (open && (e.key === 'ArrowDown' || e.key === 'ArrowUp')) {
      e.preventDefault();
      c.move(e.key === 'ArrowDown' ? 1 : -1);
      return;
    }
    // Escape closes an open picker first, then the completion.
    if (e.key === 'Escape' && seams.call('isEmojiPickerShown', picker)) {
      e.preventDefault();
      seams.call('hideEmojiPicker', picker);
      return;
    }
    if (open && e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      c.hide();
      return;
    }
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      if (open) {
        c.accept();
        return;
      }
      if (c) c.hide();
      sendDmMessage(code);
    }
  });
  document.addEventListener('click', (e) => {
    const t = e.target instanceof Node ? e.target : null;
    if (seams.call('isEmojiPickerShown', picker) && t && !picker.contains(t) && !emojiBtn.contains(t)) seams.call('hideEmojiPicker', picker);
    const c = completions.get(code);
    if (c && c.isOpen() && t && !ac.contains(t)) c.hide();
  });
}

onDmWindowBuilt(wireComposer);

// Escape in a DM window: the picker, else the completion, else the window.
export function onDmEscape(e, menuOpen) {
  if (e.key !== 'Escape' || e.defaultPrevented || menuOpen || !isPopout || popoutKind !== 'dm') return;
  const code = String(popoutCode);
  const s = dmRegistry.existing(code);
  if (!s || !s.visible) return;
  const picker = part(code, 'emoji-picker');
  const c = completions.get(code);
  e.preventDefault();
  if (picker && seams.call('isEmojiPickerShown', picker)) seams.call('hideEmojiPicker', picker);
  else if (c && c.isOpen()) c.hide();
  else closeDmWindow(code);
}

