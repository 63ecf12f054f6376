// The sound manager against the dev server, opened by staff from the panel and by a member from
// their own sound settings: the list, previews (audio spied), uploads the server refuses by
// content and size, delete of uploaded sounds only, and answers that are no list.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv, waitInPage } from '../harness/env.mjs';
import { openAdminSettings } from '../admin/support.mjs';
import { clearNotices, uniq, waitNotice } from './emojiSupport.mjs';
import { toneWav } from '../../../devserver/features/managers/sounds.mjs';

let env;
before(async () => {
  env = await startEnv();
});
after(() => env?.close());

// Every Audio the page makes records its address and plays; "refused.wav" refuses to play.
function spyAudio() {
  window.__played = [];
  window.Audio = class {
    constructor(src) {
      this.src = src;
    }

    play() {
      window.__played.push(this.src);
      return this.src.endsWith('/refused.wav') ? Promise.reject(new DOMException('no', 'NotAllowedError')) : Promise.resolve();
    }

    pause() {}
  };
}

async function soundManager(fields, button) {
  const s = await openAdminSettings(env, { fields: { username: uniq('s'), ...fields }, init: spyAudio });
  await s.page.click(`#${button}`);
  await waitInPage(s.page, () => document.getElementById('sound-manager-modal').style.display !== 'none'
    && !document.querySelector('#sound-manager-list .sound-manager-note'));
  return s;
}
const asStaff = (fields = { isAdmin: true }) => soundManager(fields, 'open-sound-manager-btn');
const asMember = () => soundManager({}, 'open-sound-manager-user-btn');

const shown = (page) => page.evaluate(() => {
  const note = document.querySelector('#sound-manager-list .sound-manager-note');
  if (note) return note.textContent;
  return [...document.querySelectorAll('#sound-manager-list .sound-row')].map((r) => `${r.querySelector('.sound-row-name').textContent}${r.querySelector('.sound-delete-btn') ? ' 🗑️' : ''}`);
});
const rowOf = (name) => `#sound-manager-list .sound-row:has(.sound-row-name:text-is("${name}"))`;

test('staff: built-in and uploaded sounds, delete only on uploads; previews play the server\'s addresses, a refused playback ignored', async () => {
  env.control.setUploadedSounds([{ name: 'Door <b>bell</b>' }, { name: 'Refused', url: '/uploads/sounds/refused.wav' }, { name: 'Odd', url: '/elsewhere/odd.wav' }]);
  const s = await asStaff();
  try {
    assert.deepEqual(await s.page.evaluate(() => ({
      title: document.getElementById('sound-manager-title').textContent,
      upload: document.getElementById('sound-upload-row').style.display,
      nameMax: document.getElementById('sound-upload-name').maxLength,
    })), { title: 'Sound Manager', upload: '', nameMax: 32 });
    assert.deepEqual(await shown(s.page), ['Chime', 'Ping', 'Knock', 'Door <b>bell</b> 🗑️', 'Refused 🗑️', 'Odd']);
    for (const name of ['Chime', 'Door <b>bell</b>', 'Refused']) await s.page.click(`${rowOf(name)} .sound-preview-btn`);
    assert.deepEqual(await s.page.evaluate(() => window.__played), [
      `${env.chatOrigin}/sounds/chime.wav`, `${env.chatOrigin}/uploads/sounds/seeded-0.wav`, `${env.chatOrigin}/uploads/sounds/refused.wav`,
    ]);
    assert.deepEqual(s.main.errors.concat(s.host.window('settings-self').errors), []);
  } finally {
    await s.host.close();
  }
});

test('staff uploads: no file, refused by content and by size with the server\'s reason, then one accepted (fields cleared, list reloaded)', async () => {
  env.control.setUploadedSounds([]);
  env.control.setServerSetting('max_sound_kb', '256');
  const s = await asStaff({ isDev: true });
  try {
    const wav = toneWav({ ms: 50 });
    const CASES = [
      [null, '', 'Choose an audio file.'],
      [{ name: 'notes.mp3', mimeType: 'audio/mpeg', buffer: Buffer.from('just some text') }, '', 'Not an audio file'],
      [{ name: 'long.wav', mimeType: 'audio/wav', buffer: Buffer.concat([wav, Buffer.alloc(256 * 1024)]) }, '', 'File too large (max 256 KB)'],
      [{ name: 'chime.wav', mimeType: 'audio/wav', buffer: wav }, '  ', 'A sound with that name already exists'],
    ];
    for (const [file, name, said] of CASES) {
      await clearNotices(s.page);
      if (file) await s.page.setInputFiles('#sound-upload-input', file);
      await s.page.fill('#sound-upload-name', name);
      await s.page.click('#sound-upload-btn');
      const n = await waitNotice(s.page, said);
      assert.equal(n.kind, 'error', said);
    }
    assert.deepEqual(env.control.sounds().length, 3);
    await s.page.setInputFiles('#sound-upload-input', { name: 'x.wav', mimeType: 'audio/wav', buffer: wav });
    await s.page.fill('#sound-upload-name', '  Gentle ping ');
    await s.page.click('#sound-upload-btn');
    assert.equal((await waitNotice(s.page, 'Sound uploaded.')).kind, 'success');
    assert.deepEqual(await shown(s.page), ['Chime', 'Ping', 'Knock', 'Gentle ping 🗑️']);
    assert.deepEqual(await s.page.evaluate(() => [document.getElementById('sound-upload-input').files.length, document.getElementById('sound-upload-name').value]), [0, '']);
    // An answer that is not JSON reads as a network error.
    env.control.failRoute({ method: 'POST', path: '/api/upload-sound', mode: 'html', status: 502, times: 1 });
    await s.page.setInputFiles('#sound-upload-input', { name: 'y.wav', mimeType: 'audio/wav', buffer: wav });
    await s.page.click('#sound-upload-btn');
    await waitNotice(s.page, 'Network error.');
  } finally {
    env.control.setServerSetting('max_sound_kb', '1024');
    await s.host.close();
  }
});

test('staff delete: asked first (cancel keeps it), then deleted and the list reloaded; a failure noticed', async () => {
  env.control.setUploadedSounds([{ name: 'Tick' }, { name: 'Tock' }]);
  const s = await asStaff();
  try {
    await s.page.click(`${rowOf('Tick')} .sound-delete-btn`);
    await waitInPage(s.page, () => document.getElementById('native-dialog').style.display !== 'none');
    assert.deepEqual(await s.page.evaluate(() => [document.getElementById('native-dialog-title').textContent, document.getElementById('native-dialog-text').textContent,
      document.getElementById('native-dialog-ok').textContent]), ['Delete Sound', 'Delete "Tick"?', 'Delete']);
    await s.page.click('#native-dialog-cancel');
    assert.equal(env.control.sounds().length, 5);
    await s.page.click(`${rowOf('Tick')} .sound-delete-btn`);
    await s.page.click('#native-dialog-ok');
    await waitInPage(s.page, () => document.querySelectorAll('#sound-manager-list .sound-row').length === 4);
    assert.deepEqual(await shown(s.page), ['Chime', 'Ping', 'Knock', 'Tock 🗑️']);
    env.control.failRoute({ method: 'DELETE', path: '/api/sounds/Tock', times: 1 });
    await s.page.click(`${rowOf('Tock')} .sound-delete-btn`);
    await s.page.click('#native-dialog-ok');
    await waitNotice(s.page, 'Failed to delete.');
    assert.deepEqual(env.control.sounds().map((x) => x.name), ['Chime', 'Ping', 'Knock', 'Tock']);
  } finally {
    await s.host.close();
  }
});

test('a member from their sound settings: the list and previews, no upload row, no delete; answers that are no list', async () => {
  env.control.setUploadedSounds([{ name: 'Tick' }]);
  const s = await asMember();
  try {
    assert.equal(await s.page.$eval('#sound-upload-row', (el) => el.style.display), 'none');
    assert.deepEqual(await shown(s.page), ['Chime', 'Ping', 'Knock', 'Tick']);
    await s.page.click(`${rowOf('Tick')} .sound-preview-btn`);
    assert.deepEqual(await s.page.evaluate(() => window.__played), [`${env.chatOrigin}/uploads/sounds/seeded-0.wav`]);

    const BAD = [
      [{ scripted: { status: 200, body: { sounds: 'not a list' } } }, 'No sounds available.'],
      [{ scripted: { status: 500, body: { error: 'down' } } }, 'No sounds available.'],
      [{ scripted: { status: 200, body: { sounds: [{ url: '/sounds/chime.wav' }, { name: 'NoUrl' }, 'text', { name: 'Kept', url: '/uploads/sounds/k.wav' }] } } }, ['Kept']],
      [{ fault: { mode: 'html', status: 502 } }, 'Failed to load sounds.'],
      [{ fault: { status: 500 } }, 'No sounds available.'],
    ];
    for (const [how, want] of BAD) {
      if (how.scripted) env.control.scriptReply('/api/sounds', { method: 'GET', ...how.scripted });
      else env.control.failRoute({ method: 'GET', path: '/api/sounds', times: 1, ...how.fault });
      await s.page.click('#close-sound-manager-btn');
      await s.page.click('#open-sound-manager-user-btn');
      await waitInPage(s.page, () => document.querySelector('#sound-manager-list .sound-manager-note')?.textContent !== 'Loading...');
      assert.deepEqual(await shown(s.page), want, JSON.stringify(how));
    }
  } finally {
    await s.host.close();
  }
});
