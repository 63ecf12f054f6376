// Registration: the live checks 450 ms after the last key (only the newest availability answer
// counts), the submit's checks in order, the server's field routing, the account signed in at
// once; and the Terms of Use dialog that unlocks its agree button only at the end.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv, waitInPage } from '../harness/env.mjs';
import {
  CONNECT_FAILED, LOCK_REFUSED, busy, clickParked, fieldError, history, hostCommands, inLobby, notices, openCard,
  sessionKeys, waitNotice,
} from './support.mjs';

let env;
before(async () => {
  env = await startEnv();
  env.control.createUser({ username: 'takenname', password: 'taken-password' });
  env.control.createUser({ username: 'inviter01', password: 'inviter-password' });
});
after(() => env?.close());

const RULE = 'Lowercase letters, numbers, underscores, and hyphens only (underscores/hyphens can\'t be first or last).';
const EMAIL_RULE = 'Please enter a valid email address, e.g. name@example.com';
const SUBMIT = '#register-form button[type="submit"]';

async function registerCard(opts = {}) {
  const card = await openCard(env, opts);
  await card.page.click('.toggle-btn[data-tab="register"]');
  await waitInPage(card.page, () => document.getElementById('register-form').classList.contains('active'));
  // The window follows the taller card (on a paused clock its frames must be run).
  const tall = () => card.host.window('main').state.size.height > 600;
  for (let i = 0; opts.clock && i < 40 && !tall(); i++) {
    await card.page.clock.runFor(50);
    await card.host.settle();
  }
  await card.host.waitFor(tall, 'the window fitted to the registration card');
  return card;
}

const checksSince = (since) => env.control.log.since(since).filter((e) => e.kind === 'request' && e.path === '/api/auth/check-username');
const hintState = (page, id) => page.evaluate((i) => {
  const el = document.getElementById(i);
  const hint = el.parentElement.querySelector('.input-hint');
  const cls = ['field-error', 'field-success', 'field-checking'].filter((c) => el.classList.contains(c));
  return { field: cls.join(' '), hint: hint.textContent, hintClass: ['is-error', 'is-success', 'is-checking'].filter((c) => hint.classList.contains(c)).join(' ') };
}, id);

describe('live checks', () => {
  const cases = [
    { field: 'reg-username', value: 'ab', text: 'Must be at least 5 characters.' },
    { field: 'reg-username', value: 'Abcdef', text: RULE },
    { field: 'reg-username', value: 'abcde-', text: RULE },
    { field: 'reg-username', value: '_abcde', text: RULE },
    { field: 'reg-age', value: '17', text: 'You must be at least 18 years old to register.' },
    { field: 'reg-age', value: '121', text: 'Age must be 120 or under.' },
    { field: 'reg-email', value: 'someone@host', text: EMAIL_RULE },
    { field: 'reg-email', value: 'a b@host.io', text: EMAIL_RULE },
  ];
  test('each field shows its error 450 ms after the last key, without asking the server', async () => {
    const { page } = await registerCard({ clock: true });
    const since = env.control.log.lastSeq();
    for (const c of cases) {
      await page.fill(`#${c.field}`, '');
      await page.type(`#${c.field}`, c.value);
      await page.clock.runFor(449);
      assert.equal((await hintState(page, c.field)).field, '', `${c.field} ${c.value}: nothing before 450 ms`);
      await page.clock.runFor(1);
      assert.deepEqual(await fieldError(page, c.field), { error: true, text: c.text }, `${c.field} ${c.value}`);
    }
    await page.fill('#reg-age', '30');
    await page.clock.runFor(450);
    assert.deepEqual(await hintState(page, 'reg-age'), { field: '', hint: 'Must be 18 or older', hintClass: '' }, 'a good value resets the field');
    assert.deepEqual(checksSince(since), []);
  });

  test('the confirmation follows either password field', async () => {
    const { page } = await registerCard({ clock: true });
    await page.fill('#reg-password', 'abcdefgh');
    await page.fill('#reg-confirm', 'abcdefgX');
    await page.clock.runFor(450);
    assert.deepEqual(await fieldError(page, 'reg-confirm'), { error: true, text: 'Passwords do not match.' });
    await page.fill('#reg-password', 'abcdefgX');
    assert.equal((await hintState(page, 'reg-confirm')).field, '', 'an input resets the field at once');
    await page.clock.runFor(450);
    assert.deepEqual(await hintState(page, 'reg-confirm'), { field: '', hint: 'Must match password', hintClass: '' });
    assert.equal(await page.evaluate(() => document.activeElement.id), 'reg-password', 'the check does not take the caret away');
  });

  test('typing quickly asks once; the answer marks the name', async () => {
    const { page } = await registerCard({ clock: true });
    const since = env.control.log.lastSeq();
    let release;
    const released = new Promise((r) => { release = r; });
    await page.route('**/api/auth/check-username*', async (route) => {
      await released;
      await route.continue();
    });
    await page.click('#reg-username');
    for (const ch of 'newname01') {
      await page.keyboard.type(ch);
      await page.clock.runFor(200);
    }
    assert.equal(checksSince(since).length, 0);
    await page.clock.runFor(250);
    assert.deepEqual(await hintState(page, 'reg-username'), { field: 'field-checking', hint: 'Checking availability…', hintClass: 'is-checking' });
    release();
    await waitInPage(page, () => document.getElementById('reg-username').classList.contains('field-success'));
    assert.deepEqual(await hintState(page, 'reg-username'), { field: 'field-success', hint: 'Username is available', hintClass: 'is-success' });
    assert.deepEqual(checksSince(since).map((e) => e.query), [{ username: 'newname01' }]);
  });

  test('a slow older answer does not overwrite the newer one; a failed check leaves the field neutral', async () => {
    const { page } = await registerCard({ clock: true });
    const held = [];
    await page.route('**/api/auth/check-username*', (route) => {
      if (route.request().url().includes('oldername')) held.push(route);
      else route.continue();
    });
    await page.fill('#reg-username', 'oldername');
    await page.clock.runFor(450);
    await new Promise((resolve) => {
      const poll = () => (held.length ? resolve() : setTimeout(poll, 10));
      poll();
    });
    await page.fill('#reg-username', 'takenname');
    await page.clock.runFor(450);
    await waitInPage(page, () => document.getElementById('reg-username').classList.contains('field-error'));
    const finished = page.waitForEvent('requestfinished', (r) => r.url().includes('oldername'));
    await held[0].continue();
    await finished;
    await page.evaluate(() => fetch('/__blank').then((r) => r.text()));
    assert.deepEqual(await fieldError(page, 'reg-username'), { error: true, text: 'That username is already taken.' });

    env.control.failRoute({ path: '/api/auth/check-username', mode: 'fail', status: 500, times: 1 });
    await page.fill('#reg-username', 'another01');
    await page.clock.runFor(450);
    await waitInPage(page, () => !document.getElementById('reg-username').classList.contains('field-checking'));
    assert.deepEqual(await hintState(page, 'reg-username'), { field: '', hint: '5–26 chars, lowercase letters / numbers / _ / -', hintClass: '' });
  });
});

const GOOD = { 'reg-username': 'goodname1', 'reg-email': 'good@example.com', 'reg-age': '30', 'reg-referrer': '', 'reg-password': 'good-password', 'reg-confirm': 'good-password' };

async function fillForm(page, values, { age = true, terms = true } = {}) {
  for (const [id, v] of Object.entries(values)) await page.fill(`#${id}`, v);
  await page.evaluate(({ a, t }) => {
    document.getElementById('age-verify-register').checked = a;
    const box = document.getElementById('terms-agree-register');
    box.disabled = !t;
    box.checked = t;
  }, { a: age, t: terms });
}

describe('submit', () => {
  const cases = [
    [{ 'reg-username': '' }, 'reg-username', 'Username is required.'],
    [{ 'reg-username': 'abc' }, 'reg-username', 'Username must be at least 5 characters.'],
    [{ 'reg-username': 'Goodname' }, 'reg-username', RULE],
    [{ 'reg-email': '' }, 'reg-email', 'Email is required.'],
    [{ 'reg-email': 'x@y' }, 'reg-email', EMAIL_RULE],
    [{ 'reg-age': '' }, 'reg-age', 'Age is required.'],
    [{ 'reg-age': '17' }, 'reg-age', 'You must be at least 18 years old to register.'],
    [{ 'reg-age': '130' }, 'reg-age', 'Age must be 120 or under.'],
    [{ 'reg-password': '', 'reg-confirm': '' }, 'reg-password', 'Password is required.'],
    [{ 'reg-password': 'short', 'reg-confirm': 'short' }, 'reg-password', 'Password must contain at least 8 characters.'],
    [{ 'reg-password': 'p'.repeat(129), 'reg-confirm': 'p'.repeat(129) }, 'reg-password', 'Password must be 128 characters or fewer.'],
    [{ 'reg-confirm': '' }, 'reg-confirm', 'Please confirm your password.'],
    [{ 'reg-confirm': 'other-password' }, 'reg-confirm', 'Passwords do not match.'],
    // Several faults at once: the first in order wins.
    [{ 'reg-email': 'x@y', 'reg-age': '' }, 'reg-email', EMAIL_RULE],
  ];
  test('checks in order, each a field error, nothing sent', async () => {
    const { page } = await registerCard({ clock: true });
    const since = env.control.log.lastSeq();
    for (const [change, id, text] of cases) {
      await fillForm(page, { ...GOOD, ...change });
      await clickParked(page, SUBMIT);
      const errors = await page.evaluate(() => [...document.querySelectorAll('#register-form .field-error')].map((e) => e.id));
      assert.deepEqual(errors, [id], JSON.stringify(change));
      assert.equal((await fieldError(page, id)).text, text, JSON.stringify(change));
    }
    assert.equal(env.control.log.since(since).filter((e) => e.path === '/api/auth/register').length, 0);
  });

  test('the age box, then the Terms box', async () => {
    const { page } = await registerCard({ clock: true });
    await fillForm(page, GOOD, { age: false, terms: false });
    await clickParked(page, SUBMIT);
    assert.equal(await page.evaluate(() => document.getElementById('age-verify-register-label').classList.contains('error')), true);
    await fillForm(page, GOOD, { age: true, terms: false });
    await clickParked(page, SUBMIT);
    assert.equal(await page.evaluate(() => document.getElementById('tou-agree-row').classList.contains('error')), true);
    assert.equal(await page.evaluate(() => document.getElementById('tou-modal').classList.contains('is-open')), true);
    assert.deepEqual(await notices(page), [
      { kind: 'warning', message: 'You must confirm you are 18 or older to create an account.' },
      { kind: 'warning', message: 'Please open and read the Terms of Use, then agree to continue.' },
    ]);
    await page.clock.runFor(1000);
    assert.equal(await page.evaluate(() => document.querySelectorAll('#register-form .error').length), 0, 'the marks last a second');
  });

  const replies = [
    { name: 'field referrer', script: { status: 400, body: { error: 'No such inviter.', field: 'referrer' } }, field: ['reg-referrer', 'No such inviter.'] },
    { name: 'field email', script: { status: 409, body: { error: 'Email in use.', field: 'email' } }, field: ['reg-email', 'Email in use.'] },
    { name: 'field age', script: { status: 400, body: { error: 'Too young.', field: 'age' } }, field: ['reg-age', 'Too young.'] },
    { name: 'no field', script: { status: 400, body: { error: 'Registration is closed.' } }, notice: { kind: 'error', message: 'Registration is closed.' } },
    { name: 'an unknown field', script: { status: 400, body: { error: 'Odd.', field: 'shoe-size' } }, notice: { kind: 'error', message: 'Odd.' } },
    { name: 'no text', script: { status: 500, body: {} }, notice: { kind: 'error', message: 'Registration failed.' } },
    { name: 'not JSON', fault: { mode: 'html', status: 502 }, notice: { kind: 'error', message: CONNECT_FAILED } },
  ];
  test('the server\'s answers land where its field says', async () => {
    const { page } = await registerCard({ clock: true });
    for (const r of replies) {
      await page.evaluate(() => { window.__notices.length = 0; });
      if (r.script) env.control.scriptReply('/api/auth/register', r.script);
      if (r.fault) env.control.failRoute({ path: '/api/auth/register', method: 'POST', times: 1, ...r.fault });
      await fillForm(page, GOOD);
      await clickParked(page, SUBMIT);
      await waitInPage(page, () => !document.querySelector('#register-form button[type="submit"]').disabled
        && (window.__notices.length > 0 || document.querySelector('#register-form .field-error')));
      if (r.field) assert.deepEqual(await fieldError(page, r.field[0]), { error: true, text: r.field[1] }, r.name);
      else assert.deepEqual(await notices(page), [r.notice], r.name);
      assert.deepEqual(await busy(page, SUBMIT), { disabled: false, loading: false, label: 'Create Account' }, r.name);
    }
  });

  test('a new account is locked and signed in at once, without history or saved password', async () => {
    const { host, page } = await registerCard({ clock: true });
    await fillForm(page, { ...GOOD, 'reg-username': 'newbie01', 'reg-email': 'newbie@example.com', 'reg-age': '018', 'reg-referrer': '  Inviter01 ' });
    await clickParked(page, SUBMIT);
    await waitNotice(page, 'Account created successfully.');
    const sent = env.control.state.account.registrations.find((r) => r.username === 'newbie01');
    assert.deepEqual(sent, { username: 'newbie01', email: 'newbie@example.com', age: '018', referrer: 'inviter01' });
    assert.deepEqual(hostCommands(host).filter((c) => /lock|password/.test(c.cmd)), [{ cmd: 'acquire_login_lock', args: { username: 'newbie01' } }]);
    assert.deepEqual(await history(page), []);
    assert.ok((await sessionKeys(page)).token);
    assert.ok(await page.evaluate(() => window.bramlyneCore.seams.call('getWrapSecret')));
    // A second submit before the lobby creates nothing and signs in nothing.
    const before = env.control.state.account.registrations.length;
    await page.evaluate(() => document.getElementById('register-form').requestSubmit());
    await host.settle();
    assert.equal(env.control.state.account.registrations.length, before);
    assert.equal(await page.evaluate(() => document.querySelector('#register-form button[type="submit"]').disabled), true);
    await page.clock.runFor(599);
    assert.equal(await inLobby(page), false);
    await page.clock.runFor(1);
    assert.equal(await inLobby(page), true);
    assert.equal(hostCommands(host).filter((c) => c.cmd === 'acquire_login_lock').length, 1);
  });

  test('a refused lock stores nothing', async () => {
    const { host, page } = await registerCard({ clock: true });
    host.answer('acquire_login_lock', false);
    await fillForm(page, { ...GOOD, 'reg-username': 'newbie02', 'reg-email': 'newbie2@example.com' });
    await clickParked(page, SUBMIT);
    await waitNotice(page, LOCK_REFUSED);
    assert.deepEqual(await sessionKeys(page), { token: null, user: null });
    assert.deepEqual(await busy(page, SUBMIT), { disabled: false, loading: false, label: 'Create Account' });
  });
});

describe('Terms of Use', () => {
  const dialog = (page) => page.evaluate(() => {
    const o = document.getElementById('tou-modal');
    return {
      open: o.classList.contains('is-open'),
      complete: o.classList.contains('is-complete'),
      agreeEnabled: !document.getElementById('tou-agree').disabled,
      hint: document.getElementById('tou-foot-hint').textContent,
      box: document.getElementById('terms-agree-register').checked,
    };
  });
  const range = (page) => page.evaluate(() => {
    const b = document.getElementById('tou-modal-body');
    return b.scrollHeight - b.clientHeight;
  });
  async function scrollTo(page, top) {
    await page.evaluate((t) => { document.getElementById('tou-modal-body').scrollTop = t; }, top);
    await waitInPage(page, (t) => {
      const b = document.getElementById('tou-modal-body');
      const r = b.scrollHeight - b.clientHeight;
      return document.getElementById('tou-modal-progress-bar').style.width === `${((Math.min(1, t / r)) * 100).toFixed(1)}%`;
    }, top);
  }

  test('agreeing unlocks only within 4 px of the end, and lasts', async () => {
    const { page } = await registerCard();
    // (The box is disabled until agreed, which the pointer check counts against the whole row.)
    await page.click('#tou-agree-row .age-verify-text', { force: true });
    await waitInPage(page, () => document.activeElement.id === 'tou-modal-body');
    assert.deepEqual(await dialog(page), { open: true, complete: false, agreeEnabled: false, hint: 'Scroll through to the end to continue', box: false });
    const r = await range(page);
    assert.ok(r > 100, 'the text is longer than the dialog');
    await scrollTo(page, r - 5);
    assert.equal((await dialog(page)).agreeEnabled, false, '5 px above the end');
    await scrollTo(page, r - 3);
    assert.deepEqual(await dialog(page), { open: true, complete: true, agreeEnabled: true, hint: 'You have reached the end — you may now agree.', box: false });

    await page.keyboard.press('Escape');
    assert.equal((await dialog(page)).open, false);
    assert.equal((await dialog(page)).box, false, 'closing is not agreeing');
    await page.click('#tou-open-link');
    await waitInPage(page, () => document.getElementById('tou-modal-body').scrollTop === 0 && document.activeElement.id === 'tou-modal-body');
    assert.equal((await dialog(page)).agreeEnabled, true, 'read stays read');
    await page.click('#tou-agree');
    assert.deepEqual(await dialog(page), { open: false, complete: true, agreeEnabled: true, hint: 'You have reached the end — you may now agree.', box: true });
    assert.equal(await page.evaluate(() => document.getElementById('tou-agree-row').classList.contains('is-agreed')), true);

    // Once agreed, the row is a plain label for the box.
    await page.click('#tou-agree-row .age-verify-text');
    assert.equal((await dialog(page)).box, false);
    assert.equal((await dialog(page)).open, false);
  });

  test('Decline, the close button and the backdrop close without agreeing', async () => {
    const { page } = await registerCard();
    for (const close of ['#tou-decline', '#tou-modal-close', 'backdrop']) {
      await page.click('#tou-open-link');
      await waitInPage(page, () => document.getElementById('tou-modal').classList.contains('is-open'));
      if (close === 'backdrop') await page.click('#tou-modal', { position: { x: 3, y: 3 } });
      else await page.click(close);
      assert.deepEqual(await dialog(page), { open: false, complete: false, agreeEnabled: false, hint: 'Scroll through to the end to continue', box: false }, close);
    }
  });

  test('a text shorter than the dialog counts as read at once', async () => {
    const { page } = await registerCard();
    await page.evaluate(() => {
      for (const s of document.querySelectorAll('#tou-modal-body .tou-section, #tou-modal-body .tou-lead')) s.remove();
    });
    await page.click('#tou-open-link');
    await waitInPage(page, () => document.getElementById('tou-modal').classList.contains('is-complete'));
    assert.equal((await dialog(page)).agreeEnabled, true);
  });

  test('Community Guidelines opens the server page in the system browser and leaves the box', async () => {
    const { host, page } = await registerCard();
    await page.click('#guidelines-open-link');
    await host.waitFor(() => host.opened.length > 0);
    assert.deepEqual(host.opened, [`${env.chatOrigin}/guidelines`]);
    assert.deepEqual(await dialog(page), { open: false, complete: false, agreeEnabled: false, hint: 'Scroll through to the end to continue', box: false });
    assert.equal(await page.evaluate(() => document.getElementById('register-form').classList.contains('active')), true);
  });

  test('the sections the Terms hold', async () => {
    const { page } = await registerCard();
    const shape = await page.evaluate(() => {
      const body = document.getElementById('tou-modal-body');
      const sections = [...body.querySelectorAll('.tou-section')];
      return {
        leads: body.querySelectorAll('.tou-lead').length,
        headings: sections.map((s) => s.querySelector('h3').textContent),
        conduct: sections[0].querySelectorAll('ol > li > strong:first-child').length,
        actions: sections[2].querySelectorAll('ul > li').length,
        signoff: document.querySelector('.tou-signoff').textContent.replace(/\s+/g, ' ').trim(),
        last: body.lastElementChild.id,
      };
    });
    assert.deepEqual(shape, {
      leads: 2,
      headings: ['1. Acceptable Use', '2. Your Content and Conduct', '3. Moderation and Account Actions', '4. Protection of the Platform',
        '5. Changes to Bramlyne', '6. Changes to These Terms', '7. Agreement to These Terms'],
      conduct: 12,
      actions: 7,
      signoff: 'BRAMLYNE Connect. Communicate. Respect the Community.',
      last: 'tou-end-sentinel',
    });
  });
});
