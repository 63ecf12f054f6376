// Reading the notices a page files, in one shape for every suite: { kind, message }, in filing
// order, in window.__notices. Works with Playwright and Puppeteer pages alike.
import { until } from './wait.mjs';

// Replaces the notification center, so every notice lands in window.__notices instead of on
// screen: before the client boots when run as an init script, at once in a booted page.
function noticeRecorder() {
  window.__notices = [];
  const take = () => {
    const core = window.bramlyneCore;
    const push = (message, kind) => window.__notices.push({ kind, message: String(message) });
    if (core) core.seams.provide('pushLocalNotice', push, { replace: true });
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', take);
  else take();
}

// target: a Playwright browser context (every window of an instance) or a Puppeteer page.
export function recordNotices(target) {
  if (typeof target.addInitScript === 'function') return target.addInitScript(noticeRecorder);
  return target.evaluateOnNewDocument(noticeRecorder);
}

// Records from now on in a page that has booted already (earlier notices are dropped).
export const recordNoticesNow = (page) => page.evaluate(noticeRecorder);

export const notices = (page) => page.evaluate(() => (window.__notices || []).slice());

export const clearNotices = (page) => page.evaluate(() => {
  if (window.__notices) window.__notices.length = 0;
});

// The first notice with this message, once filed.
export function waitNotice(page, message, { what } = {}) {
  return until(
    () => page.evaluate((m) => (window.__notices || []).find((n) => n.message === m) || null, message),
    { what: what || `the notice "${message}"` },
  );
}
