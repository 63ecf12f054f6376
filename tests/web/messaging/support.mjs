// Shared steps of the messaging tests: a signed-in main window on the dev server, the
// messaging feature's public names in the page, and stand-ins for the seams of features
// that are not built yet (rooms, DMs, emoji, encryption) that record what reached them.
import { waitInPage } from '../harness/env.mjs';
import { ready, roundTrip, sent, useLobbyEnv } from '../social/support.mjs';

export { ready, roundTrip, sent, useLobbyEnv, waitInPage };

// Custom emoji and short codes the renderer tests look up.
export const EMOJIS = [
  { name: 'party', code: ':party:', url: '/emojis/party.png', size: 'l' },
  { name: 'lol', code: '=))', url: '/emojis/lol.png' },
  { name: 'grin', code: '=D', url: '/emojis/grin.gif', size: 'bogus' },
];
export const SHORTCODES = { fire: '\u{1F525}', smile: '\u{1F604}' };

// Installs the emoji seams in a page.
export function provideEmoji(page) {
  return page.evaluate(({ emojis, shortcodes }) => {
    const { seams } = window.bramlyneCore;
    seams.provide('findCustomEmoji', (code) => emojis.find((e) => e.code === code || `:${e.name}:` === code) || null, { replace: true });
    seams.provide('customEmojis', () => emojis, { replace: true });
    seams.provide('emojiShortcode', (name) => shortcodes[name] || null, { replace: true });
  }, { emojis: EMOJIS, shortcodes: SHORTCODES });
}

// Room and DM stand-ins: window.__rec records every hand-over as [seam, ...args]; rooms and
// DMs listed in `rooms`/`dms` have states and windows (divs in the page holding their
// messages as data-msg-id elements).
export function provideConversations(page, { rooms = [], dms = [], knownDms = [] } = {}) {
  return page.evaluate(({ rooms, dms, knownDms }) => {
    const { seams } = window.bramlyneCore;
    window.__rec = [];
    const rec = (name) => (...args) => {
      window.__rec.push([name, ...JSON.parse(JSON.stringify(args))]);
    };
    const windows = {};
    const make = (code) => {
      const el = document.createElement('div');
      el.className = 'test-conversation';
      el.dataset.code = code;
      document.body.appendChild(el);
      windows[code] = el;
      return el;
    };
    window.__states = {};
    for (const code of rooms) {
      make(code);
      window.__states[code] = { pendingHistory: true };
    }
    for (const code of dms) {
      make(code);
      window.__states[code] = { visible: true, pendingAutoShow: true, dmTarget: { id: 999 } };
    }
    const opts = { replace: true };
    seams.provide('roomState', (code) => (rooms.includes(code) ? window.__states[code] : null), opts);
    seams.provide('roomWindow', (code) => (rooms.includes(code) ? windows[code] : null), opts);
    seams.provide('visibleRoomCodes', () => rooms.slice(), opts);
    seams.provide('dmState', (code) => (dms.includes(code) ? window.__states[code] : null), opts);
    seams.provide('dmWindow', (code) => (dms.includes(code) ? windows[code] : null), opts);
    seams.provide('isKnownDmCode', (code) => knownDms.includes(code) || dms.includes(code), opts);
    for (const name of ['receiveRoomMessage', 'appendRoomMessages', 'renderRoomHistory', 'applyRoomHistoryMeta', 'renderRoomReactions',
      'setRoomMessageFlag', 'showTyping', 'receiveDmMessage', 'appendDmMessage', 'confirmOwnDmMessage', 'renderDmHistory',
      'prependDmHistory', 'renderDmReactions', 'showMicGiftEffect']) seams.provide(name, rec(name), opts);
    seams.provide('addAdminAnnouncement', (code, a) => {
      rec('addAdminAnnouncement')(code, a);
      const card = document.createElement('div');
      card.className = 'announcement-card';
      card.setAttribute('data-announcement-id', String(a.id));
      windows[code].appendChild(card);
    }, opts);
    seams.provide('linkPreviewHtml', (p) => `<a class="link-preview-card">${window.bramlyneCore.escapeHtml(p.title || '')}</a>`, opts);
    // Decryption marks what it decrypted.
    seams.provide('ensurePartnerKey', async (code, partner) => rec('ensurePartnerKey')(code, partner), opts);
    seams.provide('decryptMessages', async (code, list) => {
      rec('decryptMessages')(code, list.map((m) => m.id));
      for (const m of list) m.content = `plain:${m.content}`;
    }, opts);
  }, { rooms, dms, knownDms });
}

// Puts message elements into a stand-in window: [{id, body, editing}].
export function showMessages(page, code, list, bodyClass = 'message-content') {
  return page.evaluate(({ code, list, bodyClass }) => {
    const win = document.querySelector(`.test-conversation[data-code="${code}"]`);
    for (const m of list) {
      const el = document.createElement('div');
      el.className = 'message';
      el.setAttribute('data-msg-id', String(m.id));
      const body = document.createElement('div');
      body.className = bodyClass;
      body.textContent = m.body || '';
      el.appendChild(body);
      if (m.editing) {
        const edit = document.createElement('div');
        edit.className = 'dm-edit-textarea';
        edit.setAttribute('contenteditable', 'true');
        el.appendChild(edit);
      }
      win.appendChild(el);
    }
  }, { code, list, bodyClass });
}

export const recorded = (page, name) => page.evaluate((n) => window.__rec.filter((r) => !n || r[0] === n), name);
