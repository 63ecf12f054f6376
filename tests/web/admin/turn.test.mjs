// The TURN relay section against the dev server and a real coturn on loopback: load, save with
// blank secrets kept, reset, the status line's 4 s, and the probe: a relay gathered, a refused
// credential, a dead port ended by the 12 s timer, the connection closed, secrets kept out of
// storage, the console, notices and the result box.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import dgram from 'node:dgram';
import { startEnv, waitInPage } from '../harness/env.mjs';
import { WEBRTC_ARGS } from '../harness/browser.mjs';
import { startTurnServer } from '../voice/turn.mjs';
import { notices, openAdminSettings, PEOPLE } from './support.mjs';

let env;
let turn;
let secretTurn;
const SECRET = randomBytes(12).toString('hex');
before(async () => {
  env = await startEnv({ browserArgs: WEBRTC_ARGS });
  turn = await startTurnServer();
  secretTurn = await startTurnServer({ secret: SECRET });
});
after(async () => {
  await turn?.stop();
  await secretTurn?.stop();
  await env?.close();
});

// Counts the probe's connections and their closings.
function countConnections() {
  const Real = window.RTCPeerConnection;
  window.__pcs = { made: 0, closed: 0 };
  window.RTCPeerConnection = class extends Real {
    constructor(...args) {
      super(...args);
      window.__pcs.made += 1;
    }
    close() {
      window.__pcs.closed += 1;
      return super.close();
    }
  };
}

const pill = (page) => page.evaluate(() => {
  const el = document.getElementById('turn-active-state');
  return [el.textContent, el.dataset.state];
});
const chips = (page) => page.evaluate(() => ['urls', 'username', 'password', 'secret'].map((f) => document.getElementById(`turn-${f}-src`).textContent));
const resultText = (page) => page.evaluate(() => document.getElementById('turn-test-result').textContent);

function deadUdpPort() {
  return new Promise((resolve) => {
    const s = dgram.createSocket('udp4');
    s.bind(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

test('load, save with blank secrets kept, the status line\'s 4 s and reset', async () => {
  const s = await openAdminSettings(env, { fields: PEOPLE.admin, host: { clock: true } });
  const { page } = s;
  try {
    await waitInPage(page, () => document.getElementById('turn-active-state').dataset.state === 'stun');
    assert.deepEqual(await pill(page), ['STUN only — no relay', 'stun']);
    assert.deepEqual(await chips(page), ['not set', 'not set', 'not set', 'not set']);
    await page.fill('#turn-urls-input', ' 127.0.0.1:3478 ');
    await page.fill('#turn-username-input', 'alice');
    await page.fill('#turn-password-input', 'pw-one-two-three');
    await page.click('#turn-save-btn');
    await waitInPage(page, () => document.getElementById('turn-active-state').dataset.state === 'active');
    assert.deepEqual(await pill(page), ['Relay active · static auth', 'active']);
    assert.equal(await page.textContent('#turn-status-msg'), 'Saved — new calls use the updated relay.');
    assert.equal(await page.inputValue('#turn-urls-input'), 'turn:127.0.0.1:3478');
    assert.equal(await page.inputValue('#turn-password-input'), '');
    assert.equal(await page.getAttribute('#turn-password-input', 'placeholder'), 'current: pw… — blank keeps it');
    assert.equal(await page.getAttribute('#turn-secret-input', 'placeholder'), 'not set (optional)');
    assert.deepEqual(await chips(page), ['saved', 'saved', 'saved', 'not set']);
    // The status line goes 4 s after its last message.
    await page.clock.runFor(3900);
    assert.equal(await page.isVisible('#turn-status-msg'), true);
    await page.clock.runFor(200);
    await waitInPage(page, () => document.getElementById('turn-status-msg').style.display === 'none');
    // Saved again with the password left blank and the user name cleared: the password stays.
    await page.fill('#turn-username-input', '');
    await page.click('#turn-save-btn');
    await waitInPage(page, () => document.getElementById('turn-username-src').textContent === 'not set');
    assert.deepEqual(await chips(page), ['saved', 'not set', 'saved', 'not set']);
    assert.deepEqual(await pill(page), ['STUN only — no relay', 'stun']);
    // Reset asks first; cancelled changes nothing, confirmed clears all four.
    await page.click('#turn-clear-btn');
    await page.click('#native-dialog-cancel');
    await page.click('#turn-clear-btn');
    await page.click('#native-dialog-ok');
    await waitInPage(page, () => document.getElementById('turn-urls-src').textContent === 'not set');
    assert.deepEqual(await chips(page), ['not set', 'not set', 'not set', 'not set']);
    const kept = JSON.stringify([await page.evaluate(() => [{ ...localStorage }, { ...sessionStorage }]), await notices(page), s.settings.console]);
    assert.equal(kept.includes('pw-one-two-three'), false);
  } finally {
    await s.host.close();
  }
});

test('the probe against a real coturn: a relay, a refused credential, a dead port after 12 s', async () => {
  const s = await openAdminSettings(env, { fields: PEOPLE.admin, host: { clock: true }, init: countConnections });
  const { page } = s;
  try {
    await waitInPage(page, () => document.getElementById('turn-active-state').dataset.state === 'stun');
    await page.fill('#turn-urls-input', turn.url);
    await page.fill('#turn-username-input', turn.username);
    await page.fill('#turn-password-input', turn.credential);
    await page.click('#turn-test-btn');
    await waitInPage(page, () => document.getElementById('turn-test-result').textContent.startsWith('✓'));
    assert.match(await resultText(page), /^✓ TURN relay works \(static auth\)\. Relay candidate 127\.0\.0\.1:\d+\.$/);
    assert.equal(await page.textContent('#turn-test-btn'), 'Test connection');

    await page.fill('#turn-password-input', 'not-the-credential');
    await page.click('#turn-test-btn');
    await waitInPage(page, () => !document.getElementById('turn-test-btn').disabled);
    const refused = await resultText(page);
    assert.match(refused, /^✗ /);
    assert.match(refused, /ICE error 401/);

    await page.fill('#turn-urls-input', `turn:127.0.0.1:${await deadUdpPort()}`);
    await page.fill('#turn-password-input', turn.credential);
    await page.click('#turn-test-btn');
    await waitInPage(page, () => document.getElementById('turn-test-result').textContent.startsWith('Dialing'));
    await page.clock.runFor(11900);
    assert.match(await resultText(page), /^Dialing turn:127\.0\.0\.1:\d+ …$/);
    await page.clock.runFor(200);
    await waitInPage(page, () => !document.getElementById('turn-test-btn').disabled);
    assert.equal(await resultText(page), '✗ No answer from the TURN server. It may be offline, the URL/port wrong, or blocked on this network.');
    assert.deepEqual(await page.evaluate(() => window.__pcs), { made: 3, closed: 3 });
    const seen = JSON.stringify([await page.evaluate(() => [{ ...localStorage }, { ...sessionStorage }]), await notices(page), s.settings.console, await resultText(page)]);
    assert.equal(seen.includes(turn.credential), false);
  } finally {
    await s.host.close();
  }
});

test('a saved shared secret gives time-limited credentials the relay accepts', async () => {
  const s = await openAdminSettings(env, { fields: PEOPLE.admin });
  const { page } = s;
  try {
    await waitInPage(page, () => document.getElementById('turn-active-state').dataset.state === 'stun');
    await page.fill('#turn-urls-input', secretTurn.url);
    await page.fill('#turn-secret-input', SECRET);
    await page.click('#turn-save-btn');
    await waitInPage(page, () => document.getElementById('turn-active-state').dataset.state === 'active');
    assert.deepEqual(await pill(page), ['Relay active · secret auth', 'active']);
    assert.equal(await page.inputValue('#turn-secret-input'), '');
    // Blank fields test the saved values.
    await page.click('#turn-test-btn');
    await waitInPage(page, () => !document.getElementById('turn-test-btn').disabled && document.getElementById('turn-test-result').textContent.startsWith('✓'));
    assert.match(await resultText(page), /^✓ TURN relay works \(secret auth\)\. Relay candidate 127\.0\.0\.1:\d+\.$/);
    await page.click('#turn-clear-btn');
    await page.click('#native-dialog-ok');
    await waitInPage(page, () => document.getElementById('turn-active-state').dataset.state === 'stun');
    const seen = JSON.stringify([await page.evaluate(() => [{ ...localStorage }, { ...sessionStorage }]), await notices(page), s.settings.console, await resultText(page)]);
    assert.equal(seen.includes(SECRET), false);
  } finally {
    await s.host.close();
  }
});
