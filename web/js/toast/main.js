// The presence toast page (toast.html): shows what its query says, counts down, pauses while
// the pointer rests on it and closes its own window. It talks to nothing but its window.
import { currentWindow } from '../native/core/hostBridge.js';
import { safeUrl } from '../native/core/helpers.js';
import { CLOSE_DELAY_MS, othersText, readToastQuery, remainingAfterHover } from './toastQuery.js';

const byId = (id) => document.getElementById(id);
const toast = readToastQuery(location.search);

function fill() {
  const root = document.documentElement;
  root.setAttribute('data-theme', toast.theme);
  // css-checked: readToastQuery keeps hex colours and three whole numbers only, so do the next two
  if (toast.accent) root.style.setProperty('--accent', toast.accent);
  // css-checked: as above
  if (toast.accentHover) root.style.setProperty('--accent-hover', toast.accentHover);
  // css-checked: as above
  if (toast.accentRgb) root.style.setProperty('--accent-rgb', toast.accentRgb);

  byId('friend-toast-avatar-fallback').textContent = toast.initial;
  byId('friend-toast-dot').classList.toggle('friend-toast-dot-offline', toast.kind === 'offline');
  const name = byId('friend-toast-name');
  name.textContent = toast.name;
  if (toast.extra > 0) {
    const accent = document.createElement('span');
    accent.className = 'friend-toast-accent';
    accent.textContent = othersText(toast.extra);
    name.appendChild(accent);
  }
  byId('friend-toast-sub').textContent = toast.sub;
  if (toast.avatar) {
    const img = document.createElement('img');
    img.id = 'friend-toast-avatar-img';
    img.className = 'friend-toast-avatar-img';
    img.alt = '';
    img.addEventListener('error', () => img.remove(), { once: true });
    img.src = safeUrl(toast.avatar);
    byId('friend-toast-avatar').appendChild(img);
  }
}

let remaining = toast.duration;
let startedAt = 0;
let timer = null;
let dismissed = false;

function countDown() {
  const bar = byId('friend-toast-progress');
  startedAt = performance.now();
  timer = setTimeout(dismiss, remaining);
  requestAnimationFrame(() => {
    bar.style.transitionDuration = `${remaining}ms`;
    bar.style.transform = 'scaleX(0)';
  });
}

function pause() {
  if (dismissed || timer === null) return;
  clearTimeout(timer);
  timer = null;
  remaining = remainingAfterHover(remaining, performance.now() - startedAt);
  const bar = byId('friend-toast-progress');
  const now = getComputedStyle(bar).transform;
  bar.style.transitionDuration = '0ms';
  bar.style.transform = now && now !== 'none' ? now : '';
}

function resume() {
  if (dismissed || timer !== null) return;
  countDown();
}

function dismiss() {
  if (dismissed) return;
  dismissed = true;
  clearTimeout(timer);
  timer = null;
  byId('friend-toast-card').classList.add('removing');
  setTimeout(() => {
    const win = currentWindow();
    if (win) win.close().catch(() => {});
  }, CLOSE_DELAY_MS);
}

fill();
const card = byId('friend-toast-card');
card.addEventListener('pointerenter', pause);
card.addEventListener('pointerleave', resume);
card.addEventListener('click', dismiss);
byId('friend-toast-close').addEventListener('click', (e) => {
  e.stopPropagation();
  dismiss();
});
requestAnimationFrame(() => {
  card.classList.add('show');
  countDown();
});
