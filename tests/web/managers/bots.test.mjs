// The webhook bot and elite bot managers as an administrator meets them in the settings window,
// against the dev server: both webhook lists (the window's and the section's) with create checks,
// toggle and delete; payloads whose secrets are never drawn, kept or logged; the elite bot list
// with its badge, creation, sign-in, assignment and deletion; members' forged requests refused.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv, waitInPage } from '../harness/env.mjs';
import { clearNotices, openAdminSettings, waitNotice, waitShown } from '../admin/support.mjs';

let env;
let admin;
let rooms;
const consoleLines = [];
before(async () => {
  env = await startEnv();
  rooms = [
    env.control.addChannel({ code: 'botlobby', name: 'Bot <Lobby>' }),
    env.control.addChannel({ code: 'botquiet', name: 'Quiet' }),
  ];
  env.control.addChannel({ code: 'botsub', name: 'Sub room', parent_channel_id: rooms[0].id });
  admin = await openAdminSettings(env, { fields: { username: 'botchief', isAdmin: true } });
  admin.page.on('console', (m) => consoleLines.push(m.text()));
});
after(() => env?.close());

const page = () => admin.page;
const control = () => env.control;
let n = 0;
const sent = (since, event) => control().log.since(since).filter((e) => e.kind === 'event' && e.event === event && e.userId === admin.user.id).map((e) => e.payload);
const posted = (since, path) => control().log.since(since).filter((e) => e.kind === 'request' && e.method === 'POST' && e.path === path).map((e) => e.body);
// Every event the page sent so far has reached the server.
const flush = async () => {
  n += 1;
  const mark = `mark${n}`;
  await page().evaluate((m) => window.bramlyneCore.getSocket().emit('test-marker', { m }), mark);
  await control().log.waitFor((e) => e.kind === 'event' && e.event === 'test-marker' && e.payload?.m === mark);
};
const until = (fn, arg) => waitInPage(page(), fn, arg);
const options = (id) => page().evaluate((i) => [...document.getElementById(i).options].map((o) => [o.value, o.textContent]), id);

// Both webhook lists as drawn: rows [name line, room line, toggle title] or the empty text.
const waitLists = (want) => until((w) => {
  const read = (id) => {
    const box = document.getElementById(id);
    const rows = [...box.querySelectorAll('.bots-row')];
    return rows.length ? rows.map((r) => [r.querySelector('.bots-row-name').textContent, r.querySelector('.bots-row-meta').textContent, r.querySelector('[data-webhook-toggle]').title]) : box.textContent;
  };
  return JSON.stringify([read('webhook-list'), read('webhooks-list')]) === JSON.stringify([w['webhook-list'], w['webhooks-list']]);
}, want);
const EMPTY = { 'webhook-list': 'No bots configured.', 'webhooks-list': 'No bots configured' };

async function confirmDialog(answer) {
  await waitShown(page(), 'native-dialog');
  const dialog = await page().evaluate(() => [document.getElementById('native-dialog-title').textContent, document.getElementById('native-dialog-text').textContent, document.getElementById('native-dialog-ok').textContent]);
  await page().click(answer ? '#native-dialog-ok' : '#native-dialog-cancel');
  return dialog;
}

describe('webhook bots', () => {
  test('create checks, both lists kept alike, toggle from either list, delete after the question', async () => {
    control().clearBots();
    await page().click('#open-bot-editor-btn');
    await waitShown(page(), 'webhook-modal');
    await waitLists(EMPTY);
    assert.deepEqual(await options('webhook-channel-select'), [['', 'Select room…'], ['botlobby', 'Bot <Lobby>'], ['botquiet', 'Quiet']]);

    let since = control().log.lastSeq();
    await clearNotices(page());
    await page().fill('#webhook-name-input', 'Relay');
    await page().click('#webhook-create-btn');
    await waitNotice(page(), 'Name and room are required.');
    await page().fill('#webhook-name-input', '   ');
    await page().selectOption('#webhook-channel-select', 'botlobby');
    await page().click('#webhook-create-btn');
    await until(() => window.__notices.filter((x) => x.message === 'Name and room are required.' && x.kind === 'error').length === 2);
    // A room the select offers but the room list no longer holds.
    await page().evaluate(() => document.getElementById('webhook-channel-select').add(new Option('Gone', 'gone-room')));
    await page().fill('#webhook-name-input', 'Relay');
    await page().selectOption('#webhook-channel-select', 'gone-room');
    await page().click('#webhook-create-btn');
    await waitNotice(page(), 'Room not found.');
    await flush();
    assert.deepEqual(sent(since, 'create-webhook'), []);

    await page().fill('#webhook-name-input', '  Relay <b> ');
    await page().selectOption('#webhook-channel-select', 'botlobby');
    await page().click('#webhook-create-btn');
    const relay = [['Relay <b>', '#Bot <Lobby>', 'Disable']];
    await waitLists({ 'webhook-list': relay, 'webhooks-list': relay });
    assert.equal(await page().inputValue('#webhook-name-input'), '');
    assert.deepEqual(sent(since, 'create-webhook'), [{ name: 'Relay <b>', channel_id: rooms[0].id }]);
    assert.equal(await page().evaluate(() => document.querySelectorAll('#webhook-list b, #webhooks-list b').length), 0);

    // Closed by ✕, the section's list still follows the server and its buttons work alike.
    await page().click('#close-webhook-modal-btn');
    await page().click('#webhooks-list [data-webhook-toggle]');
    const off = [['Relay <b> Disabled', '#Bot <Lobby>', 'Enable']];
    await waitLists({ 'webhook-list': off, 'webhooks-list': off });
    assert.equal(await page().evaluate(() => document.querySelector('#webhooks-list [data-webhook-toggle]').textContent), '▶️');
    await page().click('#open-bot-editor-btn');
    await waitLists({ 'webhook-list': off, 'webhooks-list': off });
    await page().click('#webhook-list [data-webhook-toggle]');
    await waitLists({ 'webhook-list': relay, 'webhooks-list': relay });
    const id = control().webhookList()[0].id;

    since = control().log.lastSeq();
    await page().click('#webhook-list [data-webhook-delete]');
    assert.deepEqual(await confirmDialog(false), ['Delete Webhook', 'Delete this webhook bot?', 'Delete']);
    await flush();
    assert.deepEqual(sent(since, 'delete-webhook'), []);
    await page().click('#webhook-list [data-webhook-delete]');
    await confirmDialog(true);
    await waitLists(EMPTY);
    assert.deepEqual(sent(since, 'delete-webhook'), [{ id }]);
    // A click on the backdrop closes.
    await page().click('#webhook-modal', { position: { x: 24, y: 120 } });
    await until(() => document.getElementById('webhook-modal').style.display === 'none');
  });

  test('payloads: an address, token or secret is never drawn, stored or logged; bad lists read as empty', async () => {
    control().clearBots();
    // The server's own list carries none.
    const since = control().log.lastSeq();
    await page().click('#open-bot-editor-btn');
    await page().fill('#webhook-name-input', 'Feeder');
    await page().selectOption('#webhook-channel-select', 'botquiet');
    await page().click('#webhook-create-btn');
    await waitLists({ 'webhook-list': [['Feeder', '#Quiet', 'Disable']], 'webhooks-list': [['Feeder', '#Quiet', 'Disable']] });
    const pushed = control().log.since(since).filter((e) => e.kind === 'push' && e.event === 'webhooks-list').map((e) => e.payload);
    assert.ok(pushed.length > 0);
    for (const p of pushed) for (const w of p.webhooks) assert.deepEqual(Object.keys(w).sort(), ['channel_name', 'id', 'is_active', 'name']);

    control().pushWebhooksRaw({
      webhooks: [
        { id: 5, name: '<img src=x>', channel_name: 'Quiet', is_active: false, token: 'SECRET-TOKEN-77', url: 'http://127.0.0.1/hooks/SECRET-URL-77', secret: 'SECRET-KEY-77' },
        { name: 'no id', token: 'SECRET-TOKEN-78' }, 'text', null, { id: 'abc' },
      ],
    });
    const row = [['<img src=x> Disabled', '#Quiet', 'Enable']];
    await waitLists({ 'webhook-list': row, 'webhooks-list': row });
    const kept = await page().evaluate(() => [document.documentElement.outerHTML, JSON.stringify({ ...localStorage }), JSON.stringify({ ...sessionStorage }), document.querySelectorAll('#webhook-list img').length]);
    assert.equal(kept[3], 0);
    for (const text of [...kept.slice(0, 3), ...consoleLines]) assert.ok(!/SECRET-/.test(text), String(text).slice(0, 200));

    for (const payload of ['not a list', { webhooks: 'x' }, {}, null]) {
      control().pushWebhooksRaw({ webhooks: [{ id: 6, name: 'Before' }] });
      await waitLists({ 'webhook-list': [['Before', '#', 'Disable']], 'webhooks-list': [['Before', '#', 'Disable']] });
      control().pushWebhooksRaw(payload);
      await waitLists(EMPTY);
    }
    await page().click('#close-webhook-modal-btn');
  });
});

// The elite bot list as drawn: badge and rows [name line, room line, checked].
const eliteList = () => page().evaluate(() => ({
  badge: document.getElementById('elite-bots-count').textContent,
  rows: [...document.querySelectorAll('#elite-bots-list .bots-row')].map((r) => [r.querySelector('.bots-row-name').textContent, r.querySelector('.bots-row-meta').textContent, r.querySelector('input').checked]),
  text: document.getElementById('elite-bots-list').textContent,
}));
const waitElite = (fn, arg) => until(fn, arg);
const botNames = () => control().eliteBots().map((b) => b.username);

describe('elite bots', () => {
  test('the badge with and without a cap, the default count and role, a chosen role, refusals and the network', async () => {
    control().clearBots();
    await page().click('#open-elite-bots-btn');
    await waitShown(page(), 'elite-bots-modal');
    await waitElite(() => document.getElementById('elite-bots-list').textContent === 'No elite bots yet.');
    assert.equal((await eliteList()).badge, '(0/50)');
    await until(() => document.getElementById('elite-bot-role-select').options.length > 1);
    assert.deepEqual(await options('elite-bot-role-select'), [['', 'Default role'], ...control().roleList().map((r) => [String(r.id), r.name])]);
    assert.deepEqual(await options('elite-bot-room-select'), [['', 'Assign to room…'], ['botlobby', 'Bot <Lobby>'], ['botquiet', 'Quiet']]);

    let since = control().log.lastSeq();
    await page().fill('#elite-bot-count-input', '');
    await page().click('#elite-bot-create-btn');
    await waitNotice(page(), 'Created 1 bot(s).');
    await waitElite(() => document.querySelectorAll('#elite-bots-list .bots-row').length === 1 && document.getElementById('elite-bots-count').textContent === '(1/50)');
    const moderator = control().roleList().find((r) => r.name === 'Moderator');
    await page().fill('#elite-bot-count-input', '2');
    await page().selectOption('#elite-bot-role-select', String(moderator.id));
    await page().click('#elite-bot-create-btn');
    await waitNotice(page(), 'Created 2 bot(s).');
    await waitElite(() => document.getElementById('elite-bots-count').textContent === '(3/50)');
    assert.deepEqual(posted(since, '/api/admin/elite-bots/create'), [{ count: 1, roleId: null }, { count: 2, roleId: String(moderator.id) }]);
    assert.deepEqual(control().eliteBots().map((b) => [b.role.name, b.status, b.online]), [['Elite', 'offline', false], ['Moderator', 'offline', false], ['Moderator', 'offline', false]]);
    assert.deepEqual((await eliteList()).rows.map((r) => r.slice(1)), [['Unassigned', false], ['Unassigned', false], ['Unassigned', false]]);

    // Without a cap the badge shows the count alone.
    control().setEliteBotCap(null);
    await page().click('#elite-bot-login-all-btn');
    await waitElite(() => document.getElementById('elite-bots-count').textContent === '(3)' && document.querySelectorAll('#elite-bots-list .bots-badge-online').length === 3);
    assert.deepEqual(control().eliteBots().map((b) => b.status), ['online', 'online', 'online']);
    await page().click('#elite-bot-logout-all-btn');
    await waitElite(() => document.querySelectorAll('#elite-bots-list .bots-row').length === 3 && !document.querySelector('#elite-bots-list .bots-badge-online'));
    since = control().log.lastSeq();
    assert.deepEqual(control().eliteBots().map((b) => b.online), [false, false, false]);

    control().setEliteBotCap(3);
    for (const [count, message] of [['25', 'Count must be between 1 and 20.'], ['1', 'Elite bot limit reached (max 3).']]) {
      await clearNotices(page());
      await page().fill('#elite-bot-count-input', count);
      await page().click('#elite-bot-create-btn');
      assert.equal((await waitNotice(page(), message)).kind, 'error');
    }
    // The browser tries a dropped request again: every try is dropped.
    control().scriptReply('/api/admin/elite-bots/create', { drop: true, times: 1000 });
    await page().click('#elite-bot-create-btn');
    await waitNotice(page(), 'Network error.');
    control().clearScriptedReplies();
    control().scriptReply('/api/admin/elite-bots/create', { status: 502, body: {} });
    await page().click('#elite-bot-create-btn');
    await waitNotice(page(), 'Failed to create bots.');
    assert.equal(control().eliteBots().length, 3);
    assert.ok(posted(since, '/api/admin/elite-bots/create').length >= 4);
    control().setEliteBotCap(50);
    await page().click('#close-elite-bots-btn');
  });

  test('assignment checks and the seat; delete one (and its failure) and all; lists that fail to load', async () => {
    control().clearBots();
    await page().click('#open-elite-bots-btn');
    await waitElite(() => document.getElementById('elite-bots-list').textContent === 'No elite bots yet.');
    await page().fill('#elite-bot-count-input', '3');
    await page().click('#elite-bot-create-btn');
    await waitElite(() => document.querySelectorAll('#elite-bots-list .bots-row').length === 3);
    const ids = control().eliteBots().map((b) => b.id);
    const since = control().log.lastSeq();

    await clearNotices(page());
    await page().check(`#elite-bots-list [data-bot-check="${ids[0]}"]`);
    await page().selectOption('#elite-bot-room-select', '');
    await page().click('#elite-bot-assign-btn');
    await waitNotice(page(), 'Select a room and at least one bot.');
    await page().uncheck(`#elite-bots-list [data-bot-check="${ids[0]}"]`);
    await page().selectOption('#elite-bot-room-select', 'botquiet');
    await clearNotices(page());
    await page().click('#elite-bot-assign-btn');
    await waitNotice(page(), 'Select a room and at least one bot.');
    assert.deepEqual(posted(since, '/api/admin/elite-bots/assign-room'), []);

    await page().check(`#elite-bots-list [data-bot-check="${ids[0]}"]`);
    await page().check(`#elite-bots-list [data-bot-check="${ids[2]}"]`);
    control().scriptReply('/api/admin/elite-bots/assign-room', { status: 409, body: { error: 'That room is full.' } });
    await page().click('#elite-bot-assign-btn');
    await waitNotice(page(), 'That room is full.');
    await page().click('#elite-bot-assign-btn');
    await waitNotice(page(), 'Assigned bots to room.');
    await waitElite(() => [...document.querySelectorAll('#elite-bots-list .bots-row-meta')].map((m) => m.textContent).join() === 'botquiet,Unassigned,botquiet');
    // Selections go with the reload.
    assert.deepEqual((await eliteList()).rows.map((r) => r[2]), [false, false, false]);
    assert.deepEqual(posted(since, '/api/admin/elite-bots/assign-room').at(-1), { botIds: [ids[0], ids[2]], roomCode: 'botquiet' });
    assert.deepEqual(control().eliteBots().map((b) => b.roomCode ?? null), ['botquiet', null, 'botquiet']);

    control().failRoute({ method: 'DELETE', path: `/api/admin/elite-bots/${ids[1]}`, times: 1 });
    await page().click(`#elite-bots-list [data-bot-delete="${ids[1]}"]`);
    await waitNotice(page(), 'Failed to delete bot.');
    assert.equal(control().eliteBots().length, 3);
    await page().click(`#elite-bots-list [data-bot-delete="${ids[1]}"]`);
    await waitElite(() => document.querySelectorAll('#elite-bots-list .bots-row').length === 2 && document.getElementById('elite-bots-count').textContent === '(2/50)');
    assert.equal(botNames().length, 2);

    await page().click('#elite-bot-delete-all-btn');
    assert.deepEqual(await confirmDialog(false), ['Delete All Elite Bots', 'This permanently deletes every elite bot account. Continue?', 'Delete All']);
    await page().click('#elite-bot-delete-all-btn');
    await confirmDialog(true);
    await waitElite(() => document.getElementById('elite-bots-list').textContent === 'No elite bots yet.' && document.getElementById('elite-bots-count').textContent === '(0/50)');
    assert.deepEqual(botNames(), []);
    assert.equal(ids.filter((id) => control().state.users.has(id)).length, 0);

    for (const [rule, text] of [[{ mode: 'html' }, 'Failed to load bots.'], [{ status: 500 }, 'No elite bots yet.']]) {
      control().failRoute({ method: 'GET', path: '/api/admin/elite-bots', times: 1, ...rule });
      await page().click('#elite-bot-login-all-btn');
      await waitElite((t) => document.getElementById('elite-bots-list').textContent === t, text);
    }
    await page().click('#elite-bots-modal', { position: { x: 24, y: 120 } });
    await until(() => document.getElementById('elite-bots-modal').style.display === 'none');
  });
});

describe('rights', () => {
  test("a member's forged requests are refused and change nothing; the windows do not open for members", async () => {
    control().clearBots();
    const { user: member, token } = control().createUser({ username: 'plainmember' });
    const call = async (method, path, body) => {
      const res = await fetch(`${env.chatOrigin}${path}`, { method, headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' }, body: body ? JSON.stringify(body) : undefined });
      return [res.status, typeof (await res.json()).error];
    };
    for (const [method, path, body] of [
      ['GET', '/api/admin/elite-bots'], ['POST', '/api/admin/elite-bots/create', { count: 1, roleId: null }],
      ['POST', '/api/admin/elite-bots/login', { botIds: 'all' }], ['DELETE', '/api/admin/elite-bots/delete-all'], ['DELETE', '/api/admin/elite-bots/1'],
    ]) assert.deepEqual(await call(method, path, body), [403, 'string'], `${method} ${path}`);
    assert.deepEqual(control().eliteBots(), []);

    const host = await env.newHost();
    const main = await host.open('main', { session: { morva_token: token, morva_user: JSON.stringify(member) } });
    await waitInPage(main.page, () => !!window.bramlyneCore?.getSocket()?.connected);
    const since = control().log.lastSeq();
    await main.page.evaluate(() => {
      const s = window.bramlyneCore.getSocket();
      s.emit('create-webhook', { name: 'Forged', channel_id: 1 });
      s.emit('get-webhooks');
      window.bramlyneCore.seams.call('openBotEditor');
      window.bramlyneCore.seams.call('openEliteBots');
    });
    await control().log.waitFor(() => control().log.since(since).filter((e) => e.kind === 'push' && e.event === 'error-msg' && e.userId === member.id).length === 2);
    assert.deepEqual(control().webhookList(), []);
    assert.equal(control().log.since(since).some((e) => e.event === 'webhooks-list' && e.userId === member.id), false);
    assert.deepEqual(await main.page.evaluate(() => ['webhook-modal', 'elite-bots-modal'].map((id) => document.getElementById(id).style.display)), ['none', 'none']);
    await host.close();
  });
});
