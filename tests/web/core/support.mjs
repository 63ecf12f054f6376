// Shared steps of the session, connection and pop-out tests: a signed-in main window, the
// notices and rendered views a page produced, and the dev server's log read per socket.
import { waitInPage } from '../harness/env.mjs';
import { recordNotices } from '../harness/notices.mjs';

export { notices, waitNotice } from '../harness/notices.mjs';

// Before the client boots in any window of the context: notices and feature renders are
// recorded on the page, as the notification center and the feature views would show them.
export async function recordPageEffects(context) {
  await recordNotices(context);
  await context.addInitScript(() => {
    window.__rendered = [];
    document.addEventListener('DOMContentLoaded', () => {
      const core = window.bramlyneCore;
      if (!core) return;
      core.seams.provide('renderPopoutView', (kind, code) => {
        window.__rendered.push({ kind, code });
        document.body.setAttribute('data-rendered', kind);
        return true;
      }, { replace: true });
    });
  });
}

export async function newUser(env, fields = {}) {
  const { user, token } = env.control.createUser(fields);
  return { user, token };
}

// A host whose main window is signed in as `who` (session seeded, as after a sign-in).
export async function signedInMain(env, who, hostOpts = {}, openOpts = {}) {
  const host = await env.newHost(hostOpts);
  await recordPageEffects(host.context);
  const main = await host.open('main', {
    ...openOpts,
    session: { morva_token: who.token, morva_user: JSON.stringify(who.user), ...(openOpts.session || {}) },
  });
  return { host, main };
}

export function connected(page) {
  return waitInPage(page, () => !!window.bramlyneCore?.getSocket()?.connected);
}

// Events a socket of the user sent, in order, from the dev server's log.
export function sentEvents(env, userId, { since = 0, socketId } = {}) {
  return env.control.log.since(since)
    .filter((e) => e.kind === 'event' && e.userId === userId && (!socketId || e.socketId === socketId));
}

export function socketIdOf(page) {
  return page.evaluate(() => window.bramlyneCore.getSocket()?.id || null);
}

export const evalCore = (page, fn, arg) => page.evaluate(fn, arg);
