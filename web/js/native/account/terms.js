// The Terms of Use dialog over the sign-in card. "I Agree & Continue" unlocks only once the
// text has been scrolled to its end; reading and agreeing last for the page's life.
import {
  getServerUrl, openExternal,
} from '../core/index.js';


export const READ_END_SLACK_PX = 4;

const byId = (id) => document.getElementById(id);

let termsRead = false;
let termsAgreed = false;

export const termsAgreedOnce = () => termsAgreed;

const overlay = () => byId('tou-modal');
const isOpen = () => {
  const el = overlay();
  return !!el && el.classList.contains('is-open');
};

function markRead() {
  termsRead = true;
  const agree = byId('tou-agree');
  if (agree) agree.disabled = false;
  const hint = byId('tou-foot-hint');
  if (hint) hint.textContent = 'You have reached the end — you may now agree.';
  const el = overlay();
  if (el) el.classList.add('is-complete');
}

export function updateTermsProgress() {
  const body = byId('tou-modal-body');
  if (!body) return;
  const range = body.scrollHeight - body.clientHeight;
  const top = body.scrollTop;
  const progress = range <= 0 ? 1 : Math.min(1, top / range);
  const bar = byId('tou-modal-progress-bar');
  if (bar) bar.style.width = `${(progress * 100).toFixed(1)}%`;
  if (!termsRead && (range <= READ_END_SLACK_PX || top >= range - READ_END_SLACK_PX)) markRead();
}

function onResize() {
  if (isOpen()) updateTermsProgress();
}

// What had the focus before the Terms opened; it gets it back when they close.
let focusBefore = null;

export function openTermsDialog() {
  const el = overlay();
  if (!el) return;
  if (!isOpen()) focusBefore = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  el.classList.add('is-open');
  requestAnimationFrame(() => {
    const body = byId('tou-modal-body');
    if (!body) return;
    body.scrollTop = 0;
    updateTermsProgress();
    body.focus();
  });
}

export function closeTermsDialog() {
  const el = overlay();
  if (!el) return;
  const wasOpen = isOpen();
  el.classList.remove('is-open');
  const back = focusBefore;
  focusBefore = null;
  if (wasOpen && back && back.isConnected) back.focus();
}

function agree() {
  if (!termsRead) return;
  termsAgreed = true;
  const box = byId('terms-agree-register');
  if (box) {
    box.disabled = false;
    box.checked = true;
  }
  const row = byId('tou-agree-row');
  if (row) row.classList.add('is-agreed');
  closeTermsDialog();
}

let wired = false;

export function wireTerms() {
  const el = overlay();
  if (wired || !el) return;
  wired = true;
  const body = byId('tou-modal-body');
  if (body) body.addEventListener('scroll', updateTermsProgress, { passive: true });
  window.addEventListener('resize', onResize);
  byId('tou-agree').addEventListener('click', agree);
  byId('tou-decline').addEventListener('click', closeTermsDialog);
  byId('tou-modal-close').addEventListener('click', closeTermsDialog);
  el.addEventListener('click', (e) => {
    if (e.target === el) closeTermsDialog();
  });
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && isOpen()) closeTermsDialog();
  });

  const row = byId('tou-agree-row');
  const open = byId('tou-open-link');
  const guidelines = byId('guidelines-open-link');
  if (open) {
    open.addEventListener('click', (e) => {
      e.preventDefault();
      e.stopPropagation();
      openTermsDialog();
    });
  }
  if (guidelines) {
    guidelines.addEventListener('click', (e) => {
      e.preventDefault();
      e.stopPropagation();
      openExternal(`${getServerUrl()}/guidelines`);
    });
  }
  if (row) {
    // Until the Terms are agreed the row opens them instead of toggling the box.
    row.addEventListener('click', (e) => {
      if (termsAgreed) return;
      e.preventDefault();
      openTermsDialog();
    });
  }
}

