// Shared steps of the administration tests: the five kinds of user, a main window signed in and
// its settings window opened from the lobby as a user opens it, with notices recorded.
import { until, waitInPage } from '../harness/env.mjs';
import { recordNotices } from '../harness/notices.mjs';
import { scrollAtOnce } from '../settings/support.mjs';

export { notices, waitNotice, clearNotices } from '../harness/notices.mjs';

// The five users the panel tells apart.
export const PEOPLE = Object.freeze({
  admin: { isAdmin: true },
  developer: { isDev: true },
  emojiKeeper: { permissions: ['manage_emojis'] },
  moderator: { permissions: ['manage_roles'], extra: { effectiveLevel: 60 } },
  member: {},
});

const shownExpr = (id) => `(() => { const el = document.getElementById(${JSON.stringify(id)}); if (!el) return false; for (let e = el; e; e = e.parentElement) if (getComputedStyle(e).display === 'none') return false; return true; })()`;
export const isShown = (page, id) => page.evaluate(shownExpr(id));
export const waitShown = (page, id) => waitInPage(page, shownExpr(id));

// On the paused clock: time moves 100 ms between probes until the condition holds.
export function clockUntil(page, probe, what) {
  return until(async () => {
    if (await page.evaluate(probe)) return true;
    await page.clock.runFor(100);
    return false;
  }, { what });
}

// A fresh instance: the main window signed in, its settings pop-out opened from the lobby.
// opts: fields (user record), host (newHost options), init (an init script).
export async function openAdminSettings(env, opts = {}) {
  const { user, token } = env.control.createUser(opts.fields || {});
  const host = await env.newHost(opts.host || {});
  await recordNotices(host.context);
  if (opts.init) await host.context.addInitScript(opts.init);
  const main = await host.open('main', { session: { morva_token: token, morva_user: JSON.stringify(user) } });
  const wait = (page, fn) => (opts.host?.clock ? clockUntil(page, fn, 'the window ready') : waitInPage(page, fn));
  await wait(main.page, () => !!window.bramlyneCore?.getSocket()?.connected);
  await main.page.click('#home-settings-btn');
  const settings = await host.waitForWindow('settings-self');
  await settings.loading;
  // Staff: until the form shows the server's settings, not the defaults it opened with.
  await wait(settings.page, () => {
    const core = window.bramlyneCore;
    const u = core?.getCurrentUser();
    return !!core?.getSocket()?.connected && document.getElementById('native-settings-modal').style.display !== 'none'
      && (!(u.isAdmin || u.isDev) || document.getElementById('admin-mod-panel').dataset.loaded === 'map');
  });
  await scrollAtOnce(settings.page);
  return { host, main, settings, page: settings.page, user, token };
}

// Opens the settings window again in the same pop-out (the panel reloads from the live map).
export async function reopenSettings(page) {
  await page.evaluate(() => window.bramlyneFeatures.settings.openSettings());
}
