// The Discord import's rules without a page: answers that are no list, rows without ids and
// odd numbers read with their defaults; failure texts; what the action button does per stage.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  actionFor, doneText, failureText, freshImportState, readConnect, readGuildChannels, readImport,
} from '../../../web/js/native/managers/importStore.js';

test('failure texts: the server\'s own error, else the step\'s, a lost connection its own', () => {
  for (const [res, want] of [
    [{ ok: false, status: 400, data: { error: 'Bad export' } }, 'Bad export'],
    [{ ok: false, status: 500, data: { error: '  ' } }, 'Upload failed.'],
    [{ ok: true, status: 200, data: null }, 'Upload failed.'],
    [{ ok: false, status: 502, data: ['error'] }, 'Upload failed.'],
    [{ ok: false, status: 0, data: null }, 'Network error — please try again.'],
    [null, 'Network error — please try again.'],
  ]) assert.equal(failureText(res, 'Upload failed.'), want, JSON.stringify(res));
});

test('answers read with defaults: no list is empty, rows without ids dropped, counts not below 0', () => {
  assert.deepEqual(readImport({ importId: 7, totalMessages: '9', channels: [{ discordId: 1, name: 'a', messageCount: 2.5 }, { name: 'b' }, 3] }), {
    importId: '7', totalMessages: 0, channels: [{ discordId: '1', name: 'a', messageCount: 0 }],
  });
  assert.deepEqual(readImport({ channels: 'nope' }), { importId: null, totalMessages: 0, channels: [] });
  assert.deepEqual(readConnect({ user: 'x', guilds: [{ id: 'g', name: '' }, { name: 'no id' }] }), { status: 'Connected as bot. Choose a server:', guilds: [{ id: 'g', name: 'g' }] });
  assert.deepEqual(readGuildChannels({ channels: [{ id: 'c', name: 'x', topic: 5 }], threads: [{ id: 't', category: 'Q' }, {}] }), {
    rows: [{ id: 'c', name: 'x', topic: '', category: '' }, { id: 't', name: '', topic: '', category: 'Q' }],
    status: '2 channel(s) found. Select which to import, then click Fetch.',
  });
  assert.equal(doneText({ channelsCreated: 2 }), 'Import complete: 2 channel(s), 0 message(s).');
});

test('the action button by stage: refusals first, then the request', () => {
  const fetching = { ...freshImportState(), stage: 'fetch', discordToken: 'tok', selectedGuild: { id: 'g', name: 'G' } };
  const rows = [{ id: 'c', name: 'x', topic: '', category: '' }];
  for (const [state, ticked, want] of [
    [freshImportState(), [], { refuse: 'Select at least one channel.' }],
    [fetching, [], { refuse: 'Select at least one channel.' }],
    [freshImportState(), ['1'], { refuse: 'Nothing to import — start over.' }],
    [{ ...freshImportState(), importId: 'imp' }, ['1'], { path: '/api/import/discord/execute', body: { importId: 'imp', selectedChannels: ['1'] } }],
    [fetching, rows, { path: '/api/import/discord/fetch', body: { discordToken: 'tok', guildName: 'G', channels: [{ id: 'c', name: 'x', topic: '', category: null }] } }],
  ]) {
    const got = actionFor(state, ticked);
    assert.deepEqual(want.refuse ? got : { path: got.path, body: got.body }, want);
  }
});
