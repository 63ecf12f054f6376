// The Discord import window as an administrator meets it in the settings window: both paths
// with each status text and button stage, the refusals that send nothing, failures in the
// status line, reopening from scratch, a large export streamed without the page reading it,
// and the bot token kept out of storage, the console and notices. Members are refused by the
// server whatever they send.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startEnv, waitInPage } from '../harness/env.mjs';
import { notices, openAdminSettings } from '../admin/support.mjs';
import { exportOf, importSpies, jsonEntry, sha256Of, writeZip } from './import-support.mjs';

const TOKEN = 'MTIz.secret-bot-token.XYZ';
const REMOTE = {
  token: TOKEN,
  username: 'Porter',
  guilds: [
    {
      id: 'g1', name: 'Old <Haunt>',
      channels: [{ id: 'c1', name: 'general', category: 'Text', topic: 'chat', messages: 4 }, { id: 'c2', name: 'memes', messages: 2 }],
      threads: [{ id: 't1', name: 'long-thread', category: '', messages: 3 }],
    },
    { id: 'g2', name: 'Side Project', channels: [{ id: 'c9', name: 'dev', messages: 1 }] },
  ],
};

let env;
let admin;
let dir;
const consoleLines = [];
const requests = [];
before(async () => {
  env = await startEnv();
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'import-test-'));
  admin = await openAdminSettings(env, { fields: { username: 'porter', isAdmin: true }, init: importSpies });
  admin.host.context.on('console', (m) => consoleLines.push(m.text()));
  admin.host.context.on('request', (r) => requests.push({ url: r.url(), body: r.postData() || '' }));
});
after(async () => {
  await env?.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});
beforeEach(() => {
  env.control.clearFaults();
  env.control.clearScriptedReplies();
  env.control.setDiscordRemote(REMOTE);
  env.control.setImportCap(null);
});

const page = () => admin.page;
const control = () => env.control;
let n = 0;
const status = () => page().evaluate(() => document.getElementById('import-status-msg').textContent);
const waitStatus = (want) => waitInPage(page(), (w) => document.getElementById('import-status-msg').textContent === w, want);
const posts = (since, step) => control().log.since(since).filter((e) => e.kind === 'request' && e.method === 'POST' && e.path === `/api/import/discord/${step}`);

async function openImport() {
  // A test that failed midway may have left the window up.
  if (await page().evaluate(() => document.getElementById('discord-import-modal').style.display !== 'none')) await page().click('#close-import-btn');
  await page().click('#open-import-btn');
  await waitInPage(page(), () => document.getElementById('discord-import-modal').style.display === 'flex');
  await page().evaluate(() => {
    window.__importTrail.status.length = 0;
    window.__importTrail.button.length = 0;
  });
}
const trail = () => page().evaluate(() => ({ status: [...window.__importTrail.status], button: [...window.__importTrail.button] }));
const view = () => page().evaluate(() => {
  const shown = (id) => document.getElementById(id).style.display !== 'none';
  const btn = document.getElementById('import-execute-btn');
  return {
    tab: [...document.querySelectorAll('.import-tab-btn.active')].map((b) => b.dataset.importTab),
    upload: shown('import-panel-upload'),
    connect: shown('import-panel-connect'),
    picker: shown('import-channel-picker'),
    rows: [...document.querySelectorAll('#import-channel-list .import-ch-row')].map((r) => `${r.querySelector('input').checked ? '☑' : '☐'}${r.textContent}`),
    guilds: [...document.querySelectorAll('#import-guild-list .import-guild-row')].map((r) => r.textContent),
    file: document.getElementById('import-file-input').files.length,
    token: document.getElementById('import-discord-token').value,
    status: document.getElementById('import-status-msg').textContent,
    button: `${btn.textContent}|${btn.dataset.stage}|${btn.disabled ? 'disabled' : 'enabled'}`,
  };
});
function exportFile(channels, name = `export${++n}.zip`) {
  const file = path.join(dir, name);
  if (name.endsWith('.json')) fs.writeFileSync(file, JSON.stringify(exportOf(channels[0])));
  else writeZip(file, channels.map((c) => jsonEntry(exportOf(c))));
  return file;
}
async function upload(file) {
  await page().setInputFiles('#import-file-input', file);
  await page().click('#import-upload-btn');
}
async function connectAndChoose(guild = 'Old <Haunt>') {
  await page().click('#import-tab-connect-btn');
  await page().fill('#import-discord-token', `  ${TOKEN} `);
  await page().click('#import-connect-btn');
  await waitStatus('Connected as Porter. Choose a server:');
  await guildRow(guild).click();
  await waitInPage(page(), () => /channel\(s\) found/.test(document.getElementById('import-status-msg').textContent));
}
const guildRow = (name) => page().locator('#import-guild-list .import-guild-row', { hasText: name });
const untick = (value) => page().uncheck(`#import-channel-list input[value="${value}"]`);

describe('the upload path', () => {
  test('a zip of three channels: the parse, the rows all ticked, the import of two; rooms and messages marked, the list asked again', async () => {
    await openImport();
    const file = exportFile([{ id: '11', name: 'general', messages: 500 }, { id: '12', name: 'art <b>', messages: 400 }, { id: '13', name: 'off-topic', messages: 300 }]);
    await upload(file);
    await waitStatus('1200 messages found across 3 channel(s).');
    assert.deepEqual(await view(), {
      tab: ['upload'], upload: true, connect: false, picker: true,
      rows: ['☑#general (500 msgs)', '☑#art <b> (400 msgs)', '☑#off-topic (300 msgs)'],
      guilds: [], file: 1, token: '', status: '1200 messages found across 3 channel(s).', button: 'Import Selected Channels|execute|enabled',
    });
    await untick('12');
    const since = control().log.lastSeq();
    await page().click('#import-execute-btn');
    await waitStatus('Import complete: 2 channel(s), 800 message(s).');
    assert.deepEqual(posts(since, 'execute').map((e) => e.body.selectedChannels), [['11', '13']]);
    assert.deepEqual(await trail(), {
      status: ['Uploading & parsing…', '1200 messages found across 3 channel(s).', 'Importing…', 'Import complete: 2 channel(s), 800 message(s).'],
      button: ['Import Selected Channels|execute|enabled', 'Import Selected Channels|execute|disabled', 'Import Selected Channels|execute|enabled'],
    });
    await control().log.waitFor((e) => e.kind === 'event' && e.event === 'get-channels' && e.userId === admin.user.id && e.seq > since);
    const general = control().messagesOf('general');
    assert.equal(general.length, 500);
    assert.deepEqual({ ...general[0], id: 0 }, {
      ...general[0], id: 0, content: 'general line 1', username: 'poster0', imported_from: 'discord', user_id: null, created_at: '2023-05-01T12:00:00.000Z',
    });
    assert.equal(control().messagesOf('off-topic').length, 300);
    assert.equal(control().messagesOf('art-b').length, 0);
    await page().click('#close-import-btn');
  });

  test('a single .json export is read by its content', async () => {
    await openImport();
    await upload(exportFile([{ id: '21', name: 'solo', messages: 7 }], `solo${++n}.json`));
    await waitStatus('7 messages found across 1 channel(s).');
    assert.deepEqual((await view()).rows, ['☑#solo (7 msgs)']);
  });
});

describe('the connect path', () => {
  test('connect, a server, fetch two of three, import: every status and stage; another server goes back to fetch', async () => {
    await openImport();
    const since = control().log.lastSeq();
    await connectAndChoose('Side Project');
    assert.deepEqual((await view()).rows, ['☑#dev']);
    await guildRow('Old <Haunt>').click();
    await waitStatus('3 channel(s) found. Select which to import, then click Fetch.');
    assert.deepEqual((await view()).rows, ['☑#general', '☑#memes', '☑#long-thread']);
    assert.equal((await view()).button, 'Fetch Selected Channels|fetch|enabled');

    await untick('c2');
    control().setDiscordRemote({ ...REMOTE, delays: { fetch: 'hold' } });
    await page().click('#import-execute-btn');
    await waitInPage(page(), () => document.getElementById('import-execute-btn').disabled);
    assert.equal(await status(), 'Fetching messages from Discord — this can take a while…');
    assert.equal(control().releaseDiscordRemote(), 1);
    await waitStatus('7 messages ready across 2 channel(s). Click Import to finish.');
    assert.deepEqual((await view()).rows, ['☑#general (4 msgs)', '☑#long-thread (3 msgs)']);
    await page().click('#import-execute-btn');
    await waitStatus('Import complete: 2 channel(s), 7 message(s).');

    assert.deepEqual(posts(since, 'connect').map((e) => e.body), [{ discordToken: TOKEN }]);
    assert.deepEqual(posts(since, 'guild-channels').map((e) => e.body.guildId), ['g2', 'g1']);
    assert.deepEqual(posts(since, 'fetch').map((e) => e.body), [{
      discordToken: TOKEN, guildName: 'Old <Haunt>',
      channels: [{ id: 'c1', name: 'general', topic: 'chat', category: 'Text' }, { id: 't1', name: 'long-thread', topic: '', category: null }],
    }]);
    assert.deepEqual(await trail(), {
      status: [
        'Connecting…', 'Connected as Porter. Choose a server:', 'Loading channels…', '1 channel(s) found. Select which to import, then click Fetch.',
        'Loading channels…', '3 channel(s) found. Select which to import, then click Fetch.', 'Fetching messages from Discord — this can take a while…',
        '7 messages ready across 2 channel(s). Click Import to finish.', 'Importing…', 'Import complete: 2 channel(s), 7 message(s).',
      ],
      button: [
        'Import Selected Channels|execute|enabled', 'Fetch Selected Channels|fetch|enabled', 'Fetch Selected Channels|fetch|disabled', 'Import Selected Channels|execute|enabled',
        'Import Selected Channels|execute|disabled', 'Import Selected Channels|execute|enabled',
      ],
    });
    assert.equal(control().messagesOf('long-thread').length, 3);
    await page().click('#close-import-btn');
  });

  test('the token stays in page memory: no storage, console line or notice holds it; only the chat server receives it', async () => {
    await openImport();
    await connectAndChoose();
    await page().click('#import-execute-btn');
    await waitInPage(page(), () => /messages ready/.test(document.getElementById('import-status-msg').textContent));
    for (const p of admin.host.context.pages()) {
      const stored = await p.evaluate(() => JSON.stringify([{ ...localStorage }, { ...sessionStorage }, document.cookie]));
      assert.ok(!stored.includes('secret-bot-token'), `storage of ${p.url()}`);
    }
    assert.ok(!consoleLines.some((l) => l.includes('secret-bot-token')));
    assert.ok(!JSON.stringify(await notices(page())).includes('secret-bot-token'));
    const carrying = requests.filter((r) => r.body.includes('secret-bot-token') || r.url.includes('secret-bot-token'));
    assert.ok(carrying.length >= 3);
    for (const r of carrying) assert.equal(new URL(r.url).origin, env.chatOrigin);
    // The next opening forgets it: a fetch after reopening has no token to send.
    await page().click('#close-import-btn');
    await openImport();
    assert.equal((await view()).token, '');
    assert.ok(!(await page().evaluate(() => document.getElementById('discord-import-modal').innerHTML.includes('secret-bot-token'))));
  });
});

describe('refusals and failures', () => {
  test('nothing ticked, no file, no token: the status says so and nothing is sent', async () => {
    await openImport();
    const since = control().log.lastSeq();
    await page().click('#import-upload-btn');
    assert.equal(await status(), 'Choose a file first.');
    await page().click('#import-tab-connect-btn');
    await page().fill('#import-discord-token', '   ');
    await page().click('#import-connect-btn');
    assert.equal(await status(), 'Enter a Discord bot token.');
    await page().click('#import-tab-upload-btn');
    await upload(exportFile([{ id: '31', name: 'a', messages: 1 }, { id: '32', name: 'b', messages: 1 }]));
    await waitStatus('2 messages found across 2 channel(s).');
    await untick('31');
    await untick('32');
    await page().click('#import-execute-btn');
    assert.equal(await status(), 'Select at least one channel.');
    await connectAndChoose();
    for (const id of ['c1', 'c2', 't1']) await untick(id);
    await page().click('#import-execute-btn');
    assert.equal(await status(), 'Select at least one channel.');
    const sent = control().log.since(since).filter((e) => e.kind === 'request' && e.path.startsWith('/api/import/')).map((e) => e.path.split('/').pop());
    assert.deepEqual(sent, ['upload', 'connect', 'guild-channels']);
  });

  test('an answer with rows but no import handle: "Nothing to import — start over."; bad rows dropped, names escaped', async () => {
    await openImport();
    control().scriptReply('/api/import/discord/upload', { body: { totalMessages: 'many', channels: [{ discordId: '5', name: '<img src=x onerror=alert(1)>', messageCount: -3 }, { name: 'no id' }, 'junk', null] } });
    await upload(exportFile([{ id: '41', name: 'x', messages: 1 }]));
    await waitStatus('0 messages found across 1 channel(s).');
    assert.deepEqual((await view()).rows, ['☑#<img src=x onerror=alert(1)> (0 msgs)']);
    assert.equal(await page().evaluate(() => document.querySelectorAll('#import-channel-list img').length), 0);
    const since = control().log.lastSeq();
    await page().click('#import-execute-btn');
    assert.equal(await status(), 'Nothing to import — start over.');
    assert.deepEqual(posts(since, 'execute'), []);
  });

  const FAILURES = [
    ['a wrong token', 'connect', null, 'Discord refused the token'],
    ['a server error without text', 'connect', { status: 500, body: {} }, 'Connection failed.'],
    ['a service page', 'connect', { mode: 'html' }, 'Connection failed.'],
    ['a dropped connection', 'connect', 'drop', 'Network error — please try again.'],
    ['a file that is no export', 'upload', null, 'Not a Discord export: expected a .json export or a .zip of them'],
    ['a file over the cap', 'upload', 'cap', 'File too large'],
    ['the upload failing', 'upload', { status: 500, error: 'Disk full' }, 'Disk full'],
    ['the channels failing', 'guild-channels', { status: 502, body: { error: 7 } }, 'Failed to load channels.'],
    ['the fetch failing', 'fetch', { status: 500, body: {} }, 'Fetch failed.'],
    ['the import failing', 'execute', { status: 200, body: { error: 'Room limit reached' } }, 'Room limit reached'],
  ];
  for (const [what, step, fault, text] of FAILURES) {
    test(`${what}: "${text}" in the status, the window on its step`, async () => {
      await openImport();
      // The browser sends a POST dropped on a kept-alive connection again, up to twice when it
      // holds more idle connections: drop every attempt of this case.
      if (fault === 'drop') control().scriptReply(`/api/import/discord/${step}`, { drop: true, times: 1000 });
      else if (fault?.body) control().scriptReply(`/api/import/discord/${step}`, fault);
      else if (fault === 'cap') control().setImportCap(1000);
      else if (fault) control().failRoute({ method: 'POST', path: `/api/import/discord/${step}`, ...fault });
      if (step === 'upload' || step === 'execute') {
        const file = path.join(dir, `bad${++n}.json`);
        if (step === 'upload' && !fault) fs.writeFileSync(file, 'PK but not really');
        else fs.writeFileSync(file, JSON.stringify(exportOf({ id: '51', name: 'big', messages: 30 })));
        await upload(file);
        if (step === 'execute') {
          await waitStatus('30 messages found across 1 channel(s).');
          await page().click('#import-execute-btn');
        }
      } else {
        await page().click('#import-tab-connect-btn');
        await page().fill('#import-discord-token', step === 'connect' && !fault ? 'wrong' : TOKEN);
        await page().click('#import-connect-btn');
        if (step !== 'connect') {
          await page().click('#import-guild-list .import-guild-row >> nth=0');
          if (step === 'fetch') {
            await waitInPage(page(), () => document.getElementById('import-execute-btn').dataset.stage === 'fetch');
            await page().click('#import-execute-btn');
          }
        }
      }
      await waitStatus(text);
      const v = await view();
      assert.equal(v.button.endsWith('|enabled'), true);
      assert.equal(v.tab[0], step === 'upload' || step === 'execute' ? 'upload' : 'connect');
    });
  }
});

describe('reopening', () => {
  test('after an import the window starts empty on the upload tab; a late answer from before is dropped', async () => {
    await openImport();
    await upload(exportFile([{ id: '61', name: 'again', messages: 2 }]));
    await waitStatus('2 messages found across 1 channel(s).');
    await connectAndChoose();
    control().setDiscordRemote({ ...REMOTE, delays: { 'guild-channels': 'hold' } });
    await guildRow('Side Project').click();
    await waitStatus('Loading channels…');
    // The backdrop closes it as ✕ does.
    const box = await page().locator('#discord-import-modal').boundingBox();
    await page().locator('#discord-import-modal').click({ position: { x: 40, y: box.height / 2 } });
    await waitInPage(page(), () => document.getElementById('discord-import-modal').style.display === 'none');
    await openImport();
    const fresh = {
      tab: ['upload'], upload: true, connect: false, picker: false, rows: [], guilds: [], file: 0, token: '', status: '',
      button: 'Import Selected Channels|execute|enabled',
    };
    assert.deepEqual(await view(), fresh);
    const read = await page().evaluate(() => window.__answersRead.length);
    assert.equal(control().releaseDiscordRemote(), 1);
    await waitInPage(page(), (from) => window.__answersRead.slice(from).some((u) => u.endsWith('/guild-channels')), read);
    // The late answer drew nothing into the fresh window.
    assert.deepEqual(await view(), fresh);
    await page().click('#close-import-btn');
  });
});

describe('a large export', () => {
  test('some hundred megabytes reach the server byte for byte while the page reads none of it', async () => {
    const file = path.join(dir, 'big-export.zip');
    writeZip(file, [jsonEntry(exportOf({ id: '71', name: 'archive', messages: 25 }))], { gap: 120 * 1024 * 1024 });
    const size = fs.statSync(file).size;
    const hash = await sha256Of(file);
    const before = control().importUploads().length;
    await openImport();
    await page().evaluate(() => {
      window.__fileReads.length = 0;
    });
    await upload(file);
    await waitStatus('25 messages found across 1 channel(s).');
    const uploads = control().importUploads();
    assert.equal(uploads.length, before + 1);
    assert.deepEqual(uploads.at(-1), { size, sha256: hash });
    assert.deepEqual(await page().evaluate(() => window.__fileReads), []);
    await page().click('#close-import-btn');
    fs.rmSync(file);
  });
});

describe('rights', () => {
  test('a member\'s forged calls are refused and change nothing; the panel\'s opener does nothing for a member', async () => {
    const member = control().createUser({ username: 'plainmember' });
    const rooms = control().messagesOf('general').length;
    const pending = control().pendingImports();
    for (const [step, body] of [['connect', { discordToken: TOKEN }], ['guild-channels', { discordToken: TOKEN, guildId: 'g1' }],
      ['fetch', { discordToken: TOKEN, guildName: 'x', channels: [{ id: 'c1' }] }], ['execute', { importId: 'imp1', selectedChannels: ['11'] }]]) {
      const res = await fetch(`${env.chatOrigin}/api/import/discord/${step}`, {
        method: 'POST', headers: { Authorization: `Bearer ${member.token}`, 'Content-Type': 'application/json' }, body: JSON.stringify(body),
      });
      assert.equal(res.status, 403, step);
      assert.equal(typeof (await res.json()).error, 'string');
    }
    const form = new FormData();
    form.append('file', new Blob([JSON.stringify(exportOf({ id: '81', name: 'sneak', messages: 1 }))]), 'sneak.json');
    const up = await fetch(`${env.chatOrigin}/api/import/discord/upload`, { method: 'POST', headers: { Authorization: `Bearer ${member.token}` }, body: form });
    assert.equal(up.status, 403);
    assert.equal(control().pendingImports(), pending);
    assert.equal(control().messagesOf('general').length, rooms);

    const host = await env.newHost();
    const main = await host.open('main', { session: { morva_token: member.token, morva_user: JSON.stringify(member.user) } });
    await waitInPage(main.page, () => !!window.bramlyneCore?.getSocket()?.connected);
    await main.page.evaluate(() => window.bramlyneCore.seams.call('openDiscordImport'));
    assert.equal(await main.page.evaluate(() => document.getElementById('discord-import-modal').style.display), 'none');
    await host.close();
  });
});
