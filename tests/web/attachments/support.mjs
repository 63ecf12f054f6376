// Shared steps of the attachment tests: a page with the fake host (on the paused clock when
// asked), conversation windows the test builds itself (a body, a queue bar, a composer with the
// rich editor, the attach button and the chooser) wired through the attachment seams, and
// files made in the page.
import { recordNoticesNow } from '../harness/notices.mjs';
import { until, waitInPage } from '../harness/wait.mjs';

export { waitInPage, until };

// A main window of a new fake-host instance, its notices recorded.
export async function openPage(env, { clock = false } = {}) {
  const host = await env.newHost({ clock });
  const win = await host.open('main', {});
  await waitInPage(win.page, () => !!window.bramlyneFeatures && !!document.getElementById('image-lightbox'));
  // The signed-out boot ends by showing the sign-in card with the caret in its first field; a
  // test's own focus must come after that, however late a busy machine gets there.
  await waitInPage(win.page, () => getComputedStyle(document.getElementById('auth-screen')).display === 'flex');
  await recordNoticesNow(win.page);
  return { host, win, page: win.page };
}

// A stand-in conversation window of `kind` ("dm" or "room") for `code`, its state held in
// window.__st[code] and reached through the dmState/roomState seams as the real windows are.
export function addTestWindow(page, kind, code) {
  return page.evaluate(({ kind, code }) => {
    const { seams } = window.bramlyneCore;
    const id = (name) => `${kind}-float-${name}-${code}`;
    const make = (tag, name) => {
      const el = document.createElement(tag);
      if (name) el.id = id(name);
      return el;
    };
    const body = make('div', 'body');
    body.className = 'test-window';
    // Side by side, so no window covers another's button.
    const n = document.querySelectorAll('.test-window').length;
    body.style.cssText = `position:fixed;left:10px;top:${10 + n * 130}px;width:300px;height:120px;z-index:50;overflow:hidden`;
    const bar = make('div', 'file-queue-bar');
    bar.style.display = 'none';
    const toolbar = make('div');
    const input = make('div', 'input');
    input.contentEditable = 'true';
    input.tabIndex = 0;
    input.style.minHeight = '20px';
    const button = make('button', 'attach-btn');
    button.type = 'button';
    button.textContent = 'Attach';
    const chooser = make('input', 'file-input');
    chooser.type = 'file';
    chooser.hidden = true;
    body.append(bar, toolbar, input, button, chooser);
    document.body.append(body);
    if (!window.__st) {
      window.__st = {};
      window.__dms = new Set();
      const opts = { replace: true };
      seams.provide('dmState', (c) => (window.__dms.has(c) ? window.__st[c] || null : null), opts);
      seams.provide('roomState', (c) => (window.__dms.has(c) ? null : window.__st[c] || null), opts);
      seams.provide('isKnownDmCode', (c) => window.__dms.has(c), opts);
    }
    window.__st[code] = { pendingFile: null };
    if (kind === 'dm') window.__dms.add(code);
    seams.call('bindAttachmentInputs', code, { kind, body, button, input: chooser });
    seams.call('createRichEditor', toolbar, input, code);
  }, { kind, code });
}

// What the window shows and holds.
export function queueState(page, kind, code) {
  return page.evaluate(({ kind, code }) => {
    const bar = document.getElementById(`${kind}-float-file-queue-bar-${code}`);
    const file = window.__st[code].pendingFile;
    const thumb = bar.querySelector('.dm-float-file-thumb');
    const chip = bar.querySelector('.dm-float-file-chip');
    return {
      file: file ? { name: file.name, type: file.type } : null,
      shown: bar.style.display !== 'none',
      items: bar.children.length,
      thumb: thumb ? { title: thumb.title, blob: thumb.src.startsWith('blob:') } : null,
      chip: chip ? chip.textContent : null,
      remove: bar.querySelector('.dm-float-file-remove')?.title ?? null,
      focused: document.activeElement && document.activeElement.id === `${kind}-float-input-${code}`,
    };
  }, { kind, code });
}

// Page-side helper source: window.__file(name, type, size) makes a File of that many bytes
// (PNG and GIF files get real pixels so they decode).
export function installFileMaker(page) {
  return page.evaluate(() => {
    window.__file = async (name, type, size = 0, width = 4, height = 4) => {
      if (type === 'image/png' || type === 'image/jpeg') {
        const canvas = document.createElement('canvas');
        canvas.width = width;
        canvas.height = height;
        const ctx = canvas.getContext('2d');
        ctx.fillStyle = '#3a7';
        ctx.fillRect(0, 0, width, height);
        const blob = await new Promise((r) => canvas.toBlob(r, type));
        return new File([blob], name, { type });
      }
      if (type === 'image/gif') {
        // A 1 x 1 GIF.
        const bytes = Uint8Array.from(atob('R0lGODlhAQABAIAAAAAAAP///ywAAAAAAQABAAACAUwAOw=='), (c) => c.charCodeAt(0));
        return new File([bytes], name, { type });
      }
      return new File([new Uint8Array(size)], name, { type });
    };
  });
}
