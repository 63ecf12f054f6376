// Shared steps of the settings tests: a signed-in main window, the settings window opened from
// the lobby as a user opens it, notices recorded in every window, and a spy audio context.
import { waitInPage } from '../harness/env.mjs';
import { recordNotices } from '../harness/notices.mjs';

export { notices, recordNotices, waitNotice } from '../harness/notices.mjs';

const shown = (id) => `(() => { const el = document.getElementById(${JSON.stringify(id)}); return !!el && getComputedStyle(el).display !== 'none'; })()`;
export const isShown = (page, id) => page.evaluate(shown(id));
export const waitShown = (page, id) => waitInPage(page, shown(id));
export const waitHidden = (page, id) => waitInPage(page, `!${shown(id)}`);
export const text = (page, id) => page.evaluate((i) => document.getElementById(i)?.textContent ?? null, id);
// On a time-out it names the element, the text awaited and the text it had then.
export async function waitText(page, id, want) {
  try {
    return await waitInPage(page, ([i, w]) => document.getElementById(i)?.textContent === w, [id, want], { what: `#${id} to read "${want}"` });
  } catch (err) {
    const had = await page.evaluate((i) => document.getElementById(i)?.textContent ?? null, id).catch(() => null);
    throw new Error(`${err.message} (it reads ${JSON.stringify(had)})`);
  }
}

// The settings body scrolls smoothly, so the scroll a test's click makes to reach its target
// runs on after the click has aimed: on a busy machine the click lands where the target was. A
// user's click makes no scroll, so the test windows scroll at once.
export const scrollAtOnce = (page) => page.evaluate(() => {
  const body = document.getElementById('settings-body');
  if (body) body.style.scrollBehavior = 'auto';
});

// A fresh instance: the main window signed in as a new user, and its settings window opened
// from the lobby's settings button. opts: fields (user record), local (storage), beforeOpen(host).
export async function openSettingsWindow(env, opts = {}) {
  const { user, token } = env.control.createUser(opts.fields || {});
  const host = await env.newHost(opts.host || {});
  await recordNotices(host.context);
  if (opts.init) await host.context.addInitScript(opts.init);
  const main = await host.open('main', {
    local: opts.local,
    session: { morva_token: token, morva_user: JSON.stringify(user) },
  });
  await waitInPage(main.page, () => !!window.bramlyneCore.getSocket()?.connected);
  if (opts.beforeOpen) await opts.beforeOpen(host, main);
  await main.page.click('#home-settings-btn');
  const settings = await host.waitForWindow('settings-self');
  await settings.loading;
  await waitShown(settings.page, 'native-settings-modal');
  await waitInPage(settings.page, () => !!window.bramlyneCore.getSocket()?.connected);
  await scrollAtOnce(settings.page);
  return { host, main, settings, page: settings.page, user, token, password: opts.fields?.password || 'password123' };
}

// An AudioContext stand-in that records what each tone schedules (CI has no audio device).
export function spyAudio() {
  window.__audio = { contexts: 0, notes: [] };
  class Param {
    constructor(note, name) {
      this.note = note;
      this.name = name;
    }
    setValueAtTime(v, t) {
      this.note[this.name] = { value: v, at: t };
    }
    exponentialRampToValueAtTime(v, t) {
      this.note[`${this.name}Ramp`] = { value: v, at: t };
    }
  }
  class SpyContext {
    constructor() {
      window.__audio.contexts += 1;
      this.state = 'running';
      this.currentTime = 10;
      this.destination = {};
      this.pending = [];
    }
    resume() {
      return Promise.resolve();
    }
    createOscillator() {
      const note = { type: 'sine' };
      const osc = {
        frequency: new Param(note, 'freq'),
        connect() {},
        start(t) {
          note.start = t;
        },
        stop(t) {
          note.stop = t;
          window.__audio.notes.push(note);
        },
      };
      Object.defineProperty(osc, 'type', { set(v) { note.type = v; }, get() { return note.type; } });
      this.pending.push(note);
      return osc;
    }
    createGain() {
      const note = this.pending[this.pending.length - 1];
      return { gain: new Param(note, 'gain'), connect() {} };
    }
  }
  window.AudioContext = SpyContext;
  window.webkitAudioContext = SpyContext;
}

export const audio = (page) => page.evaluate(() => window.__audio);
