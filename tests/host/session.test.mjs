// Signing in on the real host: the account's lock file is held by the host process, a second
// host cannot sign in to the same account, and a pop-out of the signed-in window gets its
// label, size, query and the session.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { HostProcess, tempHome, waitFor, openFiles, lockHeld } from './harness.mjs';
import { openCard, signIn, inLobby } from './signin.mjs';
import { waitNotice } from '../web/harness/notices.mjs';
import { start as startDevServer } from '../../devserver/server.mjs';

const LOCK_REFUSED = 'This account is already signed in in another Bramlyne Native window.';

test('sign-in holds the account lock in the host; a second host cannot sign in to it', async () => {
  const server = await startDevServer({ port: 0, webPort: 0 });
  server.control.createUser({ username: 'alice', password: 'correct horse' });
  const home = tempHome();
  const first = await new HostProcess({ home }).start();
  const second = await new HostProcess({ home }).start();
  try {
    const a = await openCard(first, server.chatOrigin);
    await signIn(a, 'Alice', 'correct horse');
    await waitFor(() => inLobby(a), { what: 'lobby in the first host' });
    const lockFile = path.join(home.appConfig, 'session-locks', 'alice.lock');
    assert.ok(openFiles(first.pid).includes(lockFile), 'held by the first host');
    assert.equal(await lockHeld(lockFile), true);

    const b = await openCard(second, server.chatOrigin);
    await signIn(b, 'alice', 'correct horse');
    await waitNotice(b, LOCK_REFUSED);
    assert.equal(await b.evaluate(() => sessionStorage.getItem('morva_token')), null);
    assert.equal(await inLobby(b), false);
    assert.ok(!openFiles(second.pid).includes(lockFile));
  } finally {
    await first.stop();
    await second.stop();
    home.cleanup();
    await server.close();
  }
});

test('a pop-out opened from the signed-in main window gets its label, size, query and session', async () => {
  const server = await startDevServer({ port: 0, webPort: 0 });
  server.control.createUser({ username: 'bob', password: 'pass word 1' });
  const host = await new HostProcess().start();
  try {
    const main = await openCard(host, server.chatOrigin);
    await signIn(main, 'bob', 'pass word 1');
    await waitFor(() => inLobby(main), { what: 'lobby' });
    const token = await main.evaluate(() => sessionStorage.getItem('morva_token'));
    assert.ok(token);
    await main.evaluate(() => document.getElementById('home-open-addfriend-btn').click());
    const browser = await host.browser();
    const pop = await waitFor(
      async () => {
        for (const p of await browser.pages()) if (/[?&]popout=addfriend\b/.test(p.url())) return p;
        return null;
      },
      { what: 'pop-out page' },
    );
    const label = await waitFor(() => pop.evaluate(() => window.bramlyneHostTransport && window.bramlyneHostTransport.label));
    assert.match(label, /^addfriend-[A-Za-z0-9_-]+$/);
    assert.ok(pop.url().startsWith('bramlyne://app/index.html?'), pop.url());
    const query = new URLSearchParams(pop.url().split('?')[1]);
    assert.equal(query.get('popout'), 'addfriend');
    assert.equal(label, `addfriend-${query.get('code')}`.replace(/[^A-Za-z0-9_-]/g, '_'));
    await waitFor(() => pop.evaluate((t) => sessionStorage.getItem('morva_token') === t, token), {
      what: 'session handed to the pop-out',
    });
    // The window has the size its kind asks for (logical pixels, as the page sees them).
    assert.deepEqual(await pop.evaluate(() => [innerWidth, innerHeight]), [400, 520]);
  } finally {
    await host.stop();
    await server.close();
  }
});
