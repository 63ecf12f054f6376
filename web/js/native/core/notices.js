// Notices: every result a feature reports to the user becomes an entry of this window's
// notification center (the social feature provides the sink). Where that center is not on
// screen (sign-in card, pop-outs, settings window), the notice also shows for a few seconds in
// a line of its own, or nobody would ever see it.
import { call } from './seams.js';

export const NOTICE_KINDS = ['success', 'error', 'warning', 'info'];
export const NOTICE_LINE_MS = 5000;

// Title of a notice entry by kind; any kind outside the four reads "Notice".
export function noticeTitle(kind) {
  if (kind === 'success') return 'Success';
  if (kind === 'error') return 'Error';
  if (kind === 'warning') return 'Warning';
  return 'Notice';
}

let lineTimer = null;

function noticeLine() {
  let line = document.getElementById('notice-line');
  if (line || !document.body) return line;
  line = document.createElement('div');
  line.id = 'notice-line';
  line.className = 'notice-line';
  line.setAttribute('role', 'status');
  line.hidden = true;
  const text = document.createElement('span');
  text.className = 'notice-line-text';
  const close = document.createElement('button');
  close.type = 'button';
  close.className = 'notice-line-close';
  close.title = 'Dismiss';
  close.setAttribute('aria-label', 'Dismiss');
  close.textContent = '×';
  close.addEventListener('click', hideNoticeLine);
  line.append(text, close);
  document.body.appendChild(line);
  return line;
}

export function hideNoticeLine() {
  if (lineTimer) clearTimeout(lineTimer);
  lineTimer = null;
  const line = document.getElementById('notice-line');
  if (line) line.hidden = true;
}

// One line at a time: a newer notice replaces the text and restarts the time.
export function showNoticeLine(message, kind) {
  const line = noticeLine();
  if (!line) return;
  line.querySelector('.notice-line-text').textContent = message == null ? '' : String(message);
  line.dataset.kind = NOTICE_KINDS.includes(kind) ? kind : 'info';
  line.hidden = false;
  if (lineTimer) clearTimeout(lineTimer);
  lineTimer = setTimeout(hideNoticeLine, NOTICE_LINE_MS);
}

export function showToast(message, kind) {
  const k = kind === undefined || kind === null || kind === '' ? 'error' : kind;
  call('pushLocalNotice', message, k);
  if (!call('noticeCenterShown')) showNoticeLine(message, k);
}
