// The games' cards in a room's message list. Names are coloured and Trivia Bot's **bold**
// stretches found in one pass over the raw text, each piece escaped on its own, so a name
// never matches inside markup already made.
import { escapeHtml, safeHexColor, seams } from '../core/index.js';
import { hintParts } from './nttStore.js';

export const LIST_MAX = 120;
const NTT_TYPES = new Set(['gameover', 'started', 'ended']);
const TRIVIA_TYPES = new Set(['gameover', 'started', 'question', 'win']);
const BOLD = '\\*\\*((?:(?!\\*\\*)[\\s\\S])+)\\*\\*';
const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const reEscape = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// name -> colour, only valid colours and non-empty names.
function colourTable(colours) {
  const out = new Map();
  if (!isObj(colours)) return out;
  for (const [name, c] of Object.entries(colours)) {
    const colour = safeHexColor(c);
    if (name && colour) out.set(name, colour);
  }
  return out;
}

// The card's markup: names in their colours, bold stretches when asked.
export function announcementHtml(text, colours, { bold = false } = {}) {
  const raw = String(text ?? '');
  const table = colourTable(colours);
  const names = [...table.keys()].sort((a, b) => b.length - a.length);
  const nameAlt = names.map(reEscape).join('|');
  const parts = [];
  if (bold) parts.push(BOLD);
  if (nameAlt) parts.push(`(${nameAlt})`);
  if (!parts.length) return escapeHtml(raw);
  const pattern = new RegExp(parts.join('|'), 'g');
  const nameGroup = bold ? 2 : 1;
  let out = '';
  let at = 0;
  for (const m of raw.matchAll(pattern)) {
    out += escapeHtml(raw.slice(at, m.index));
    if (bold && m[1] !== undefined) out += `<strong>${announcementHtml(m[1], colours)}</strong>`;
    else {
      const name = m[nameGroup];
      out += `<span class="game-announce-name" style="color:${table.get(name)}">${escapeHtml(name)}</span>`;
    }
    at = m.index + m[0].length;
  }
  return out + escapeHtml(raw.slice(at));
}

// A copy of the message's colours, else the winner's role colour by name from the room's members.
function coloursFor(code, colours, winnerId) {
  if (isObj(colours) && Object.keys(colours).length) return { ...colours };
  if (winnerId === null || winnerId === undefined || winnerId === '') return {};
  const member = seams.call('roomMember', code, Number(winnerId));
  const colour = member && safeHexColor(member.role && member.role.color);
  return member && colour && typeof member.username === 'string' ? { [member.username]: colour } : {};
}

function append(code, card) {
  const list = document.getElementById(`room-float-messages-${code}`);
  if (!list) return;
  list.appendChild(card);
  while (list.children.length > LIST_MAX) list.firstElementChild.remove();
  requestAnimationFrame(() => requestAnimationFrame(() => {
    list.scrollTop = list.scrollHeight;
  }));
}

export function addNttAnnouncement(code, text, type = 'win', winnerId = null, colours = null) {
  const card = document.createElement('div');
  const kind = typeof type === 'string' && type ? type : 'win';
  if (kind === 'hint') {
    card.className = 'ntt-announcement-msg hint';
    const split = hintParts(text);
    if (split) {
      card.innerHTML = `<span class="ntt-hint-label">${escapeHtml(split.label)}</span><span class="ntt-hint-text">${escapeHtml(split.line)}</span>`;
    } else card.textContent = String(text ?? '');
  } else {
    card.className = `ntt-announcement-msg${NTT_TYPES.has(kind) ? ` ${kind}` : ''}`;
    const table = coloursFor(code, colours, winnerId);
    if (Object.keys(table).length) card.innerHTML = announcementHtml(text, table);
    else card.textContent = String(text ?? '');
  }
  append(code, card);
}

export function addTriviaAnnouncement(code, text, type = 'question', winnerId = null, colours = null) {
  const card = document.createElement('div');
  const kind = typeof type === 'string' && type ? type : 'question';
  card.className = `trivia-announcement-msg${TRIVIA_TYPES.has(kind) ? ` ${kind}` : ''}`;
  card.innerHTML = announcementHtml(text, coloursFor(code, colours, winnerId), { bold: true });
  append(code, card);
}

// A routed room message that is a game's line: drawn as its card (true), else false.
export function showGameAnnouncement(code, m) {
  if (!isObj(m)) return false;
  if (m.ntt_announcement) {
    addNttAnnouncement(String(code), m.content, m.ntt_type || 'win', m.ntt_winner_id, m.ntt_score_colors);
    return true;
  }
  if (m.trivia_announcement) {
    addTriviaAnnouncement(String(code), m.content, m.trivia_type || 'question', m.trivia_winner_id, m.trivia_score_colors);
    return true;
  }
  return false;
}
