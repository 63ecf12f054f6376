// Access control as an administrator meets it in the settings window, on the paused page
// clock: the ban and deleted-user windows (escaped names, the unban and its reload), the
// whitelist, the gatekeeper's search (debounce, stale answers, invited rows, keys), the invite
// code, account creation (the debounced check, late answers, bounds, field errors, sending
// again), and the gatekeeper signing an uninvited member out.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv, until as untilBound, waitInPage } from '../harness/env.mjs';
import { clearNotices, notices, openAdminSettings, waitShown } from './support.mjs';

let env;
let admin;
before(async () => {
  env = await startEnv();
  admin = await openAdminSettings(env, { fields: { username: 'gatechief', isAdmin: true }, host: { clock: true } });
});
after(() => env?.close());

const page = () => admin.page;
const control = () => env.control;
let n = 0;
const unique = (name) => {
  n += 1;
  return `${name}${n}`;
};
const sent = (since, event) => control().log.since(since).filter((e) => e.kind === 'event' && e.event === event && e.userId === admin.user.id).map((e) => e.payload);
// On the paused clock: time moves 100 ms between probes until the condition holds.
const until = (fn, arg) => untilBound(async () => {
  if (await page().evaluate(fn, arg)) return true;
  await page().clock.runFor(100);
  return false;
}, { what: String(fn) });
const text = (id) => page().evaluate((i) => document.getElementById(i).textContent, id);
// Every event the page sent so far has reached the server.
const flush = async () => {
  const mark = unique('mark');
  await page().evaluate((m) => window.bramlyneCore.getSocket().emit('test-marker', { m }), mark);
  await control().log.waitFor((e) => e.kind === 'event' && e.event === 'test-marker' && e.payload?.m === mark);
};
const type = async (id, value) => {
  await page().fill(`#${id}`, value);
};
const field = (id) => page().evaluate((i) => {
  const el = document.getElementById(i);
  const hint = document.getElementById(`${i}-hint`);
  return { cls: [...el.classList].filter((c) => c.startsWith('field-')), hint: hint?.textContent, hintCls: hint ? [...hint.classList].filter((c) => c.startsWith('is-')) : null };
}, id);
const createEnabled = () => page().evaluate(() => !document.getElementById('create-account-save-btn').disabled);

describe('lists', () => {
  test('bans: escaped names, reasons, unban and the reload 400 ms later; deleted users read-only', async () => {
    const bad = control().createUser({ username: '<img src=x>', extra: { banned: true, banReason: '' } });
    const spammer = control().createUser({ username: unique('spam'), extra: { banned: true, banReason: 'Spam links' } });
    await page().click('#view-bans-btn');
    await waitShown(page(), 'bans-modal');
    await until(() => document.querySelectorAll('#bans-list .access-row').length === 2);
    const rows = await page().evaluate(() => [...document.querySelectorAll('#bans-list .access-row')].map((r) => [r.querySelector('.access-row-name').textContent, r.querySelector('.access-row-meta span').textContent]));
    assert.deepEqual(rows, [['<img src=x>', 'No reason given'], [spammer.user.username, 'Spam links']]);
    assert.equal(await page().evaluate(() => document.querySelectorAll('#bans-list img').length), 0);
    const since = control().log.lastSeq();
    await page().click(`#bans-list .access-unban-btn[data-user-id="${bad.user.id}"]`);
    await flush();
    assert.deepEqual([sent(since, 'unban-user'), sent(since, 'get-bans')], [[{ userId: bad.user.id }], []]);
    await page().clock.runFor(399);
    await flush();
    assert.equal(sent(since, 'get-bans').length, 0);
    await page().clock.runFor(1);
    await until(() => document.querySelectorAll('#bans-list .access-row').length === 1);
    await page().click('#close-bans-btn');

    const gone = control().createUser({ username: unique('gone'), displayName: 'Gone <b>Soon</b>' });
    await page().evaluate((id) => window.bramlyneCore.getSocket().emit('delete-user', { userId: id, reason: 'abuse' }), gone.user.id);
    await page().click('#view-deleted-users-btn');
    await until(() => document.querySelector('#deleted-users-list .access-row'));
    const deleted = await page().evaluate(() => [...document.querySelectorAll('#deleted-users-list .access-row')].map((r) => [r.querySelector('.access-row-name').textContent, r.querySelector('.access-row-meta span').textContent]));
    assert.deepEqual(deleted[0], ['Gone <b>Soon</b>', 'abuse']);
    assert.equal(await page().evaluate(() => document.querySelectorAll('#deleted-users-list button').length), 0);
    await page().evaluate(() => document.getElementById('deleted-users-modal').click());
    assert.equal(await page().evaluate(() => document.getElementById('deleted-users-modal').style.display), 'none');
  });

  test('the whitelist: Enter adds and clears the field, Remove takes a name off', async () => {
    const name = unique('friend');
    await type('whitelist-username-input', `  ${name} `);
    await page().press('#whitelist-username-input', 'Enter');
    await until((nm) => document.getElementById('whitelist-list').textContent.includes(nm), name);
    assert.equal(await page().inputValue('#whitelist-username-input'), '');
    const since = control().log.lastSeq();
    await page().click('#whitelist-add-btn');
    await flush();
    assert.deepEqual(sent(since, 'whitelist-add'), [], 'an empty field sends nothing');
    await page().click(`#whitelist-list .access-remove-btn[data-name="${name}"]`);
    await until(() => document.getElementById('whitelist-list').textContent === 'No whitelisted usernames.');
  });
});

describe('gatekeeper', () => {
  test('the search: 220 ms after the last key, stale answers dropped, invited rows inert, the keys', async () => {
    const tag = unique('gk');
    control().createUser({ username: `${tag}ann` });
    control().createUser({ username: `${tag}bob` });
    await page().evaluate((nm) => window.bramlyneCore.getSocket().emit('gatekeeper-invite-add', { username: nm }), `${tag}bob`);
    await until((t) => document.getElementById('gatekeeper-list').textContent.includes(t), `${tag}bob`);
    const since = control().log.lastSeq();
    await type('gatekeeper-username-input', tag.slice(0, 3));
    await page().clock.runFor(100);
    await type('gatekeeper-username-input', tag);
    await page().clock.runFor(219);
    await flush();
    assert.deepEqual(sent(since, 'gatekeeper-user-search'), []);
    await page().clock.runFor(1);
    await until(() => document.getElementById('gatekeeper-search-results').style.display !== 'none');
    assert.deepEqual(sent(since, 'gatekeeper-user-search'), [{ query: tag }]);
    const results = () => page().evaluate(() => [...document.querySelectorAll('#gatekeeper-search-results .gk-result')].map((r) => r.textContent));
    assert.deepEqual(await results(), [`${tag}ann+ invite`, `${tag}bob` + 'invited']);

    control().emitToUser(admin.user.id, 'gatekeeper-user-search-results', { query: 'older', users: [{ username: 'stale', invited: false }] });
    await flush();
    await page().evaluate(() => new Promise((r) => window.bramlyneCore.getSocket().emit('ping-check', r)));
    assert.deepEqual(await results(), [`${tag}ann+ invite`, `${tag}bobinvited`], 'an answer for another text leaves the box');

    const before = control().log.lastSeq();
    await page().dispatchEvent(`#gatekeeper-search-results .gk-result[data-name="${tag}bob"]`, 'mousedown');
    await flush();
    assert.deepEqual(sent(before, 'gatekeeper-invite-add'), [], 'an invited row invites nobody');
    await page().press('#gatekeeper-username-input', 'Escape');
    assert.equal(await page().evaluate(() => document.getElementById('gatekeeper-search-results').style.display), 'none');
    await type('gatekeeper-username-input', `${tag}a`);
    await page().clock.runFor(220);
    await until(() => document.getElementById('gatekeeper-search-results').style.display !== 'none');
    await page().dispatchEvent(`#gatekeeper-search-results .gk-result[data-name="${tag}ann"]`, 'mousedown');
    await until((t) => document.getElementById('gatekeeper-list').textContent.includes(t), `${tag}ann`);
    assert.deepEqual([await page().inputValue('#gatekeeper-username-input'), sent(before, 'gatekeeper-invite-add')], ['', [{ username: `${tag}ann` }]]);
    await type('gatekeeper-username-input', 'nobody-at-all');
    await page().press('#gatekeeper-username-input', 'Enter');
    await until(() => document.getElementById('gatekeeper-list').textContent.includes('nobody-at-all'));
  });

  test('an uninvited member is signed out when the invitation goes', async () => {
    const member = control().createUser({ username: unique('guest') });
    const host = await env.newHost();
    const main = await host.open('main', { session: { morva_token: member.token, morva_user: JSON.stringify(member.user) } });
    await waitInPage(main.page, () => !!window.bramlyneCore.getSocket()?.connected);
    await page().evaluate((nm) => window.bramlyneCore.getSocket().emit('gatekeeper-invite-add', { username: nm }), member.user.username);
    await until((nm) => document.getElementById('gatekeeper-list').textContent.includes(nm), member.user.username);
    control().setServerSetting('gatekeeper_enabled', 'true');
    try {
      await page().click(`#gatekeeper-list .access-remove-btn[data-name="${member.user.username}"]`);
      await waitInPage(main.page, () => !window.bramlyneCore.getCurrentUser());
      assert.equal(control().sessionsOf(member.user.id), 0);
    } finally {
      control().setServerSetting('gatekeeper_enabled', 'false');
      await host.close();
    }
  });
});

describe('invite code', () => {
  test('copy does nothing without a code; Generate at once, Clear after asking', async () => {
    await clearNotices(page());
    assert.equal(await text('server-code-value'), '—');
    await page().click('#copy-server-code-btn');
    const since = control().log.lastSeq();
    await page().click('#generate-server-code-btn');
    await until(() => (window.__notices || []).some((x) => x.message === 'Invite code generated.'));
    assert.equal(sent(since, 'generate-server-code').length, 1);
    assert.ok(!(await notices(page())).some((x) => /copied/.test(x.message)));
    await page().click('#clear-server-code-btn');
    await waitShown(page(), 'native-dialog');
    assert.equal(await text('native-dialog-title'), 'Clear Invite Code');
    await page().click('#native-dialog-ok');
    await until(() => (window.__notices || []).some((x) => x.message === 'Invite code cleared.'));
    assert.equal(control().state.core.serverSettings.server_code, '');
  });
});

describe('account creation', () => {
  test('one debounced check for the last name, late answers ignored, bounds, create', async () => {
    await page().click('#open-create-account-btn');
    await waitShown(page(), 'create-account-modal');
    assert.equal(await createEnabled(), false);
    const name = unique('anna');
    const since = control().log.lastSeq();
    await type('create-account-username', name.slice(0, 3));
    await page().clock.runFor(300);
    await type('create-account-username', name);
    await page().clock.runFor(449);
    await flush();
    assert.deepEqual(sent(since, 'admin-check-username'), []);
    await page().clock.runFor(1);
    await until(() => document.getElementById('create-account-username-hint').textContent === 'Username is available.');
    assert.deepEqual(sent(since, 'admin-check-username'), [{ username: name }]);
    assert.deepEqual(await field('create-account-username'), { cls: ['field-success'], hint: 'Username is available.', hintCls: ['is-success'] });
    control().emitToUser(admin.user.id, 'admin-username-availability', { username: name.slice(0, 3), available: false });
    await page().evaluate(() => new Promise((r) => window.bramlyneCore.getSocket().emit('ping-check', r)));
    assert.equal((await field('create-account-username')).hint, 'Username is available.', 'a late answer for an older name is ignored');

    // The field itself holds at most 128 characters.
    const pwCases = [['short', 'Must be at least 8 characters.', ['field-error']], ['', '8–128 characters', []]];
    for (const [pw, hint, cls] of pwCases) {
      await type('create-account-password', pw);
      const f = await field('create-account-password');
      assert.deepEqual([f.hint, f.cls], [hint, cls], pw);
      assert.equal(await createEnabled(), false);
    }
    await type('create-account-password', 'good password');
    assert.deepEqual(await field('create-account-password'), { cls: ['field-success'], hint: 'Meets length requirement.', hintCls: ['is-success'] });
    assert.equal(await createEnabled(), true);

    // An age the server refuses goes to the status line; the form can be sent again.
    await type('create-account-age', '12');
    const first = control().log.lastSeq();
    await page().click('#create-account-save-btn');
    await until(() => document.getElementById('create-account-status').textContent !== '');
    assert.deepEqual(sent(first, 'admin-create-account'), [{ username: name, password: 'good password', email: '', age: 12 }]);
    assert.deepEqual(await page().evaluate(() => [document.getElementById('create-account-status').textContent, document.getElementById('create-account-status').className]),
      ['Age must be a whole number from 13 to 120.', 'create-account-status is-error']);
    assert.equal(await createEnabled(), true);
    await type('create-account-age', '');
    await page().click('#create-account-save-btn');
    await until(() => document.getElementById('create-account-modal').style.display === 'none');
    assert.ok((await notices(page())).some((x) => x.message === 'Account created.' && x.kind === 'success'));
    assert.ok(control().state.users.size > 0 && [...control().state.users.values()].some((u) => u.username === name));
  });

  test('the name\'s own checks and the server\'s field error; opening again empties the form', async () => {
    await page().click('#open-create-account-btn');
    const cases = [['bad\u0001name', 'Control characters are not allowed.', ['field-error']], ['   ', '1–50 characters · letters, numbers, spaces, and special characters allowed', []]];
    for (const [value, hint, cls] of cases) {
      await type('create-account-username', value);
      const f = await field('create-account-username');
      assert.deepEqual([f.hint, f.cls], [hint, cls]);
    }
    // Free when checked, taken by the time Create goes: the name is marked and must be checked again.
    const name = unique('race');
    await type('create-account-username', name);
    await page().clock.runFor(450);
    await until(() => document.getElementById('create-account-username-hint').textContent === 'Username is available.');
    await type('create-account-password', 'good password');
    control().createUser({ username: name });
    await page().click('#create-account-save-btn');
    await until(() => document.getElementById('create-account-username-hint').textContent === 'Username is already taken.');
    assert.deepEqual([(await field('create-account-username')).cls, await createEnabled()], [['field-error'], false]);
    await page().click('#close-create-account-btn');
    await page().click('#open-create-account-btn');
    assert.deepEqual(await page().evaluate(() => ['create-account-username', 'create-account-password'].map((i) => document.getElementById(i).value)), ['', '']);
    assert.equal((await field('create-account-username')).hint, '1–50 characters · letters, numbers, spaces, and special characters allowed');
    await page().click('#close-create-account-btn');
  });
});

describe('gatekeeper switched on', () => {
  test('saving the switch signs an uninvited member out at once; an invited one stays', async () => {
    const open = async (who) => {
      const host = await env.newHost();
      const main = await host.open('main', { session: { morva_token: who.token, morva_user: JSON.stringify(who.user) } });
      await waitInPage(main.page, () => !!window.bramlyneCore.getSocket()?.connected);
      return { host, main };
    };
    const outsider = control().createUser({ username: unique('outsider') });
    const invited = control().createUser({ username: unique('invited') });
    await page().evaluate((nm) => window.bramlyneCore.getSocket().emit('gatekeeper-invite-add', { username: nm }), invited.user.username);
    await until((nm) => document.getElementById('gatekeeper-list').textContent.includes(nm), invited.user.username);
    const a = await open(outsider);
    const b = await open(invited);
    try {
      await page().check('#gatekeeper-enabled');
      await page().click('#admin-save-btn');
      await waitInPage(a.main.page, () => !window.bramlyneCore.getCurrentUser());
      assert.equal(control().state.core.serverSettings.gatekeeper_enabled, 'true');
      const refused = await fetch(`${env.chatOrigin}/api/auth/login`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username: outsider.user.username, password: 'password123' }) });
      assert.equal((await refused.json()).code, 'GATEKEEPER');
      await b.main.page.evaluate(() => new Promise((r) => window.bramlyneCore.getSocket().emit('ping-check', r)));
      assert.ok(await b.main.page.evaluate(() => !!window.bramlyneCore.getCurrentUser()));
    } finally {
      control().setServerSetting('gatekeeper_enabled', 'false');
      await a.host.close();
      await b.host.close();
    }
  });
});
