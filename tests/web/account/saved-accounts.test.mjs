// The user-name field's list of saved accounts: at most 15 names, newest first, one per name
// whatever its case; picking one fills the password the host keeps; removing one forgets both.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv, waitInPage } from '../harness/env.mjs';
import { WELCOME, history, hostCommands, openCard, signIn, waitNotice } from './support.mjs';

let env;
before(async () => {
  env = await startEnv();
});
after(() => env?.close());

const rows = (page) => page.evaluate(() => {
  const list = document.getElementById('login-username-dropdown');
  return {
    open: !list.classList.contains('hidden') && list.closest('.username-combo').classList.contains('open'),
    names: [...list.querySelectorAll('.username-dropdown-item-name')].map((e) => e.textContent),
    empty: list.querySelector('.username-dropdown-empty')?.textContent ?? null,
  };
});
const form = (page) => page.evaluate(() => ({
  username: document.getElementById('login-username').value,
  password: document.getElementById('login-password').value,
  saved: document.getElementById('save-password').checked,
  focus: document.activeElement.id,
}));
const pressRow = (page, name, part = '.username-dropdown-item') => page.evaluate(({ n, p }) => {
  const row = [...document.querySelectorAll('.username-dropdown-item')].find((r) => r.getAttribute('data-username') === n);
  const target = p === '.username-dropdown-item' ? row : row.querySelector(p);
  target.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
}, { n: name, p: part });
const seeded = (names) => ({ bramlyne_login_history: JSON.stringify(names) });

describe('login history', () => {
  test('a sixteenth distinct name pushes the oldest out; the newest leads', async () => {
    const names = Array.from({ length: 15 }, (_, i) => `old${i + 1}`);
    const { password } = { password: 'sixteenth-pass' };
    env.control.createUser({ username: 'sixteenth', password });
    const { page } = await openCard(env, { local: seeded(names) });
    await signIn(page, { username: 'sixteenth', password });
    await waitNotice(page, WELCOME);
    assert.deepEqual(await history(page), ['sixteenth', ...names.slice(0, 14)]);
  });

  test('an unreadable history reads as empty and is replaced at the next write', async () => {
    env.control.createUser({ username: 'fresh1', password: 'fresh-pass-1' });
    const { page } = await openCard(env, { local: { bramlyne_login_history: '{not json' } });
    await page.click('#login-username');
    assert.equal((await rows(page)).open, false, 'focus with nothing saved opens nothing');
    await signIn(page, { username: 'fresh1', password: 'fresh-pass-1' });
    await waitNotice(page, WELCOME);
    assert.deepEqual(await history(page), ['fresh1']);
  });
});

describe('the drop-down', () => {
  test('opens on focus, filters while typing, closes on Escape and outside clicks', async () => {
    const { page } = await openCard(env, { local: seeded(['carol', 'Dave', 'caroline']) });
    await page.click('#login-username');
    assert.deepEqual(await rows(page), { open: true, names: ['carol', 'Dave', 'caroline'], empty: null });
    await page.keyboard.type('CAR');
    assert.deepEqual((await rows(page)).names, ['carol', 'caroline']);
    await page.keyboard.type('x');
    assert.equal((await rows(page)).open, false, 'a name that matches nothing shows no list');
    await page.keyboard.press('Backspace');
    assert.equal((await rows(page)).open, true);
    await page.keyboard.press('Escape');
    assert.equal((await rows(page)).open, false);
    await page.click('#login-username-toggle');
    assert.deepEqual((await rows(page)).names, ['carol', 'Dave', 'caroline'], 'the toggle opens it unfiltered');
    assert.equal((await form(page)).focus, 'login-username');
    await page.click('#login-username-toggle');
    assert.equal((await rows(page)).open, false, 'and closes it again');
    await page.click('#login-username-toggle');
    await page.click('.auth-brand-name');
    assert.equal((await rows(page)).open, false);
  });

  test('with nothing saved only the arrow opens it, and it says so', async () => {
    const { page } = await openCard(env);
    await page.click('#login-username');
    await page.keyboard.type('e');
    assert.equal((await rows(page)).open, false, 'typing opens nothing');
    await page.click('#login-username-toggle');
    assert.deepEqual(await rows(page), { open: true, names: [], empty: 'No saved accounts yet' });
  });

  test('it never lies over the password field while that field is used', async () => {
    const { page } = await openCard(env, { local: seeded(['judy', 'karl', 'liam']) });
    const covers = () => page.evaluate(() => {
      const list = document.getElementById('login-username-dropdown');
      if (list.classList.contains('hidden')) return false;
      const a = list.getBoundingClientRect();
      const b = document.getElementById('login-password').getBoundingClientRect();
      return a.bottom > b.top && a.top < b.bottom;
    });
    const leave = [
      ['Tab', () => page.keyboard.press('Tab')],
      ['a click on the password field', () => page.click('#login-password', { force: true })],
      ['a click elsewhere on the card', () => page.click('.auth-brand-name')],
    ];
    for (const [how, act] of leave) {
      await page.click('#login-username-toggle');
      assert.equal(await covers(), true, `${how}: open over the password field to start with`);
      await act();
      assert.equal((await rows(page)).open, false, `${how} closes it`);
      assert.equal(await covers(), false);
    }
    await page.focus('#login-password');
    await page.keyboard.type('secret');
    assert.equal((await rows(page)).open, false, 'typing the password opens nothing');
  });

  test('typing a name then Tab: the password field takes the caret and what is typed there; a name typed in full shows no list', async () => {
    const { page } = await openCard(env, { local: seeded(['mona', 'morris']) });
    await page.click('#login-username');
    await page.keyboard.type('mo');
    assert.deepEqual((await rows(page)).names, ['mona', 'morris']);
    await page.keyboard.press('Tab');
    assert.equal((await rows(page)).open, false);
    await page.keyboard.type('typed secret');
    assert.deepEqual(await form(page), { username: 'mo', password: 'typed secret', saved: false, focus: 'login-password' });
    await page.click('#login-username');
    await page.keyboard.press('End');
    await page.keyboard.type('na');
    assert.equal((await rows(page)).open, false, 'nothing left to complete');
    assert.equal(await page.evaluate(() => document.getElementById('login-username-toggle').tabIndex), -1, 'the arrow is for the pointer');
  });

  test('picking a name fills its saved password; a name without one leaves the field as it is', async () => {
    const { host, page } = await openCard(env, { local: seeded(['erin', 'frank']) });
    host.credentials.set('erin', 'erin-saved-password');
    await page.click('#login-username');
    await pressRow(page, 'erin');
    await waitInPage(page, () => document.getElementById('login-password').value !== '');
    assert.deepEqual(await form(page), { username: 'erin', password: 'erin-saved-password', saved: true, focus: 'login-password' });
    assert.equal((await rows(page)).open, false);

    await page.evaluate(() => { document.getElementById('save-password').checked = false; });
    await page.click('#login-username');
    await pressRow(page, 'frank');
    await host.waitForCall((c) => c.cmd === 'get_saved_password' && c.args.username === 'frank');
    await host.settle();
    assert.deepEqual(await form(page), { username: 'frank', password: 'erin-saved-password', saved: false, focus: 'login-password' });
  });

  test('typing a saved name in another case fills its password; part of it only filters', async () => {
    const { host, page } = await openCard(env, { local: seeded(['Grace']) });
    host.credentials.set('Grace', 'grace-saved');
    await page.click('#login-username');
    await page.keyboard.type('gra');
    await host.settle();
    assert.deepEqual(await form(page), { username: 'gra', password: '', saved: false, focus: 'login-username' });
    await page.keyboard.type('CE');
    await waitInPage(page, () => document.getElementById('login-password').value === 'grace-saved');
    assert.equal((await form(page)).saved, true);
    assert.deepEqual(host.calls('get_saved_password').map((c) => c.args), [{ username: 'Grace' }]);
  });

  test('removing a name forgets it and its saved password', async () => {
    const { host, page } = await openCard(env, { local: seeded(['heidi', 'ivan']) });
    host.credentials.set('heidi', 'heidi-saved');
    await page.click('#login-username');
    await pressRow(page, 'heidi', '.username-dropdown-item-remove');
    await host.waitForCall('delete_saved_password');
    assert.deepEqual(await history(page), ['ivan']);
    assert.equal(host.credentials.has('heidi'), false);
    assert.deepEqual((await rows(page)).names, ['ivan']);
    assert.equal((await form(page)).username, '', 'removing is not picking');
    assert.deepEqual(hostCommands(host).filter((c) => c.cmd === 'get_saved_password'), []);
  });

  test('names are shown as text', async () => {
    const evil = '<img src=x onerror="window.__pwned=1">';
    const { page } = await openCard(env, { local: seeded([evil]) });
    await page.click('#login-username');
    assert.deepEqual((await rows(page)).names, [evil]);
    assert.equal(await page.evaluate(() => document.querySelector('#login-username-dropdown img') === null && !window.__pwned), true);
  });
});

describe('saving the password', () => {
  test('a keyring that refuses (the user cancelled its prompt) says "Password not saved."; the sign-in goes on', async () => {
    env.control.createUser({ username: 'nina', password: 'nina-pass-1' });
    const { host, page } = await openCard(env);
    host.failCommand('save_saved_password', 'The keyring prompt was dismissed');
    await signIn(page, { username: 'nina', password: 'nina-pass-1', save: true });
    await waitNotice(page, WELCOME);
    assert.deepEqual(await waitNotice(page, 'Password not saved.'), { kind: 'warning', message: 'Password not saved.' });
    assert.deepEqual(await history(page), ['nina']);
  });
});
