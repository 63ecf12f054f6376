// Confinement of pages on the real host: outside pages never reach the private origin or the
// app's stored data, pop-ups open nothing but the system browser (with a user gesture, within
// the opener scope), pages get no native alert or confirm, and capture is for our origin only.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { HostProcess, OFFLINE_RESOLVER, recordingBrowser, waitFor } from './harness.mjs';
import { answerPrompt, openAppWindow, openOutside as openPage, outsideServer } from './pages.mjs';

let server;
let origin;
let browser;

// Outside pages: plain loopback http, a secure context like any loopback origin.
before(async () => {
  server = await outsideServer();
  ({ origin } = server);
  // The system browser is a script that writes down each address it is handed.
  browser = recordingBrowser('bramlyne-confine-');
});

after(async () => {
  server?.close();
  browser?.cleanup();
});

function startHost() {
  return new HostProcess({
    env: {
      ...browser.env,
      QTWEBENGINE_CHROMIUM_FLAGS: `${OFFLINE_RESOLVER} --use-fake-device-for-media-stream`,
    },
  }).start();
}

const opened = () => browser.opened();

const openOutside = (host, main, label, pathname) => openPage(host, main, label, `${origin}${pathname}`);

const appPages = async (host) => (await host.targets()).filter((t) => t.type === 'page' && t.url.startsWith('bramlyne:'));

test('outside pages never reach the private origin nor the app profile\'s data', async () => {
  const host = await startHost();
  try {
    const main = await host.page();
    // The page policy takes http(s) frames only (the music players); the host must confine every frame.
    await main.setBypassCSP(true);
    await main.reload();
    // An outside frame inside our page lives in the app's profile: it stores a value there,
    // and may not load the private origin's files either.
    const framed = await main.evaluate(async (src) => {
      const f = document.createElement('iframe');
      f.src = src;
      await new Promise((r) => { f.onload = r; document.body.append(f); });
      const img = (doc) => new Promise((r) => {
        const i = doc.createElement('img');
        i.onload = () => r('load');
        i.onerror = () => r('error');
        i.src = 'bramlyne://app/images/logo.png';
        doc.body.append(i);
      });
      return { own: await img(document) };
    }, `${origin}/framed`);
    assert.deepEqual(framed, { own: 'load' });
    const frame = await waitFor(() => main.frames().find((f) => f.url() === `${origin}/framed`), { what: 'outside frame' });
    const inFrame = await frame.evaluate(async () => {
      localStorage.setItem('secret', 'kept-in-the-app-profile');
      const img = await new Promise((r) => {
        const i = document.createElement('img');
        i.onload = () => r('load');
        i.onerror = () => r('error');
        i.src = 'bramlyne://app/images/logo.png';
        document.body.append(i);
      });
      const fetched = await fetch('bramlyne://app/index.html').then(() => 'read', () => 'refused');
      return { img, fetched };
    });
    assert.deepEqual(inFrame, { img: 'error', fetched: 'refused' });

    const outside = await openOutside(host, main, 'ytwatch-confine', '/outside');
    const seen = [];
    outside.on('framenavigated', (f) => { if (f === outside.mainFrame()) seen.push(f.url()); });
    const inWindow = await outside.evaluate(async () => ({
      secret: localStorage.getItem('secret'),
      bridge: typeof window.bramlyneHostTransport,
      fetched: await fetch('bramlyne://app/index.html').then(() => 'read', () => 'refused'),
    }));
    assert.deepEqual(inWindow, { secret: null, bridge: 'undefined', fetched: 'refused' });

    // Framing and navigating to the private origin: neither loads it.
    await outside.evaluate(() => new Promise((r) => {
      const f = document.createElement('iframe');
      f.onload = r;
      f.src = 'bramlyne://app/index.html';
      document.body.append(f);
      setTimeout(r, 3000); // a refused frame may never fire load
    }));
    for (const f of outside.frames()) {
      const app = await f.evaluate(() => Boolean(document.querySelector('script[src$="native.js"]') || window.bramlyneCore)).catch(() => false);
      assert.equal(app, false, `frame ${f.url()} shows the app`);
    }
    await outside.evaluate(() => { setTimeout(() => { location.href = 'bramlyne://app/index.html'; }, 0); });
    // The marker: a later navigation of the same window lands; the refused one never did.
    await outside.evaluate((o) => { setTimeout(() => { location.href = `${o}/outside?after`; }, 200); }, origin);
    await waitFor(() => outside.url() === `${origin}/outside?after`, { what: 'marker navigation' });
    assert.ok(!seen.some((u) => u.startsWith('bramlyne:')), seen.join());
    assert.equal((await appPages(host)).length, 1, 'only the main window shows the app');
  } finally {
    await host.stop();
  }
});

test('pop-ups open nothing; the system browser only for a gesture, an app window and the opener scope', async () => {
  fs.rmSync(browser.log, { force: true });
  const host = await startHost();
  try {
    const main = await host.page();
    const targetsBefore = (await host.targets()).length;
    // Each with a gesture of its own (puppeteer's evaluate carries one; an open uses it up).
    const open = (url) => main.evaluate((u) => {
      window.__opened = window.__opened || [];
      window.__opened.push(u === undefined ? window.open() : window.open(u));
    }, url);
    await open('https://example.test/one');
    for (let i = 0; i < 5; i++) await open(undefined), await open('about:blank');
    for (const u of ['file:///etc/passwd', 'bramlyne://app/index.html', 'javascript:void(0)', 'ftp://example.test/x']) await open(u);
    await main.evaluate(() => {
      const a = document.createElement('a');
      a.href = 'https://example.test/two';
      a.target = '_blank';
      document.body.append(a);
      a.click();
    });
    // Whatever window.open handed back is closed again: no page stays behind.
    await waitFor(() => main.evaluate(() => window.__opened.every((w) => w === null || w.closed)), { what: 'pop-ups closed' });

    // Without one: the page's activation is waited out first, then checked in the same turn.
    const cdp = await main.target().createCDPSession();
    const noGesture = () => cdp.send('Runtime.evaluate', {
      expression: `navigator.userActivation.isActive ? 'active' : (window.open('https://example.test/no-gesture'), 'sent')`,
      userGesture: false,
      returnByValue: true,
    });
    await waitFor(async () => (await noGesture()).result.value === 'sent', { what: 'a call without activation' });
    await cdp.detach();

    // A toast opens nothing, gesture or not.
    const toast = await openAppWindow(host, main, { label: 'toast-confine', url: 'index.html?popout=rooms', visible: false });
    await toast.evaluate(() => {
      window.open('https://example.test/toast');
      const a = document.createElement('a');
      a.href = 'https://example.test/toast-link';
      a.target = '_blank';
      document.body.append(a);
      a.click();
    });

    // Schemes the engine cannot show are never passed to the system by a frame or an outside page.
    await main.evaluate(() => {
      const f = document.createElement('iframe');
      f.src = 'ssh://example.test/frame';
      document.body.append(f);
    });
    const outside = await openOutside(host, main, 'ytwatch-popups', '/popups');
    await outside.evaluate(() => {
      window.open('https://example.test/from-outside');
      setTimeout(() => { location.href = 'ftp://example.test/outside'; }, 0);
    });

    // The marker: one more allowed open; everything before it has been decided by then.
    await main.evaluate(() => window.open('https://example.test/last'));
    await waitFor(() => opened().includes('https://example.test/last'), { what: 'the marker in the browser' });
    assert.deepEqual(opened(), ['https://example.test/one', 'https://example.test/two', 'https://example.test/last']);
    // Every page the engine made for them goes again (the toast and the outside window stay).
    await waitFor(async () => (await host.targets()).length === targetsBefore + 2, { what: 'pop-up pages gone' });
  } finally {
    await host.stop();
  }
});

test('alert and confirm show nothing and return at once; prompt is for app pages only', async () => {
  const host = await startHost();
  try {
    const main = await host.page();
    assert.deepEqual(await main.evaluate(() => [alert('hello'), confirm('sure?')]), [null, false]);
    const outside = await openOutside(host, main, 'ytwatch-dialogs', '/dialogs');
    assert.deepEqual(await outside.evaluate(() => [alert('x'), confirm('y'), prompt('z', 'w')]), [null, false, null]);

    // Our own page's prompt: a native question the user answers.
    await main.evaluate(() => { setTimeout(() => { window.__answer = prompt('Emoji name', 'smile'); }, 0); });
    await answerPrompt(host, 'party');
    await waitFor(async () => (await main.evaluate(() => window.__answer)) === 'party', { what: 'the prompt answer' });
  } finally {
    await host.stop();
  }
});

test('camera and microphone: fake devices for our origin, refused to an outside page', async () => {
  const host = await startHost();
  try {
    const main = await host.page();
    const capture = () => navigator.mediaDevices.getUserMedia({ audio: true, video: true }).then(
      (s) => {
        const kinds = s.getTracks().map((t) => t.kind).sort();
        s.getTracks().forEach((t) => t.stop());
        return kinds;
      },
      (e) => e.name,
    );
    assert.deepEqual(await main.evaluate(capture), ['audio', 'video']);
    const outside = await openOutside(host, main, 'ytwatch-media', '/media');
    assert.equal(await outside.evaluate(() => window.isSecureContext), true);
    assert.equal(await outside.evaluate(capture), 'NotAllowedError');
  } finally {
    await host.stop();
  }
});
