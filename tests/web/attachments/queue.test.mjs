// The waiting file of a conversation window, on windows the test builds: queued by the attach
// button, a drop and a paste, replaced by a new file, shown as a thumbnail or a chip, previewed
// through an object URL that lives 5 s, removed; in a DM with attachments off, refused all
// three ways.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { notices, recordNoticesNow } from '../harness/notices.mjs';
import { useLobbyEnv } from '../social/support.mjs';
import { addTestWindow, installFileMaker, openPage, queueState, waitInPage } from './support.mjs';

const t = useLobbyEnv();

// The three ways in, each run in the page: a chosen file, a drop, a paste.
async function chooseFile(page, kind, code, name, type, size) {
  const [chooser] = await Promise.all([
    page.waitForEvent('filechooser'),
    page.click(`#${kind}-float-attach-btn-${code}`),
  ]);
  await chooser.setFiles({ name, mimeType: type, buffer: Buffer.alloc(size, 7) });
}

const drop = (page, kind, code, files) => page.evaluate(async ({ kind, code, files }) => {
  const body = document.getElementById(`${kind}-float-body-${code}`);
  const dt = new DataTransfer();
  for (const [name, type] of files) dt.items.add(await window.__file(name, type, 10));
  body.dispatchEvent(new DragEvent('dragover', { dataTransfer: dt, bubbles: true, cancelable: true }));
  const during = body.classList.contains('drag-over');
  body.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  return { during, after: body.classList.contains('drag-over') };
}, { kind, code, files });

const paste = (page, kind, code, files) => page.evaluate(async ({ kind, code, files }) => {
  const input = document.getElementById(`${kind}-float-input-${code}`);
  input.focus();
  const dt = new DataTransfer();
  for (const [name, type] of files) dt.items.add(await window.__file(name, type, 10));
  input.dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
}, { kind, code, files });

describe('queueing', () => {
  test('button, drop and paste queue one file; a new one replaces it; thumbnail, chip, removal', async () => {
    const { page } = await openPage(t.env);
    await installFileMaker(page);
    await addTestWindow(page, 'room', 'r1');
    await addTestWindow(page, 'dm', 'd1');

    await chooseFile(page, 'room', 'r1', 'notes.zip', 'application/zip', 3000);
    // The chosen file arrives with the input's change event, on a turn of its own.
    await waitInPage(page, () => document.activeElement?.id === 'room-float-input-r1');
    let s = await queueState(page, 'room', 'r1');
    assert.deepEqual([s.file, s.shown, s.items, s.chip, s.thumb, s.remove, s.focused],
      [{ name: 'notes.zip', type: 'application/zip' }, true, 1, '\u{1F4CE} notes.zip', null, 'Remove', true]);
    // The chooser offers images, video, audio, PDF, ZIP and text, and was reset: the same file can
    // be chosen again.
    assert.deepEqual(await page.evaluate(() => {
      const input = document.getElementById('room-float-file-input-r1');
      const button = document.getElementById('room-float-attach-btn-r1');
      return [input.value, input.accept, button.title];
    }), ['', 'image/*,video/*,audio/*,.pdf,.zip,.txt', 'Attach file']);
    await chooseFile(page, 'room', 'r1', 'notes.zip', 'application/zip', 3000);
    assert.equal((await queueState(page, 'room', 'r1')).items, 1);

    const dropped = await drop(page, 'room', 'r1', [['cat.png', 'image/png'], ['second.png', 'image/png']]);
    assert.deepEqual(dropped, { during: true, after: false });
    s = await queueState(page, 'room', 'r1');
    assert.deepEqual([s.file.name, s.items, s.chip, s.thumb], ['cat.png', 1, null, { title: 'Click to preview', blob: true }]);

    await paste(page, 'dm', 'd1', [['shot.png', 'image/png'], ['funny.gif', 'image/gif']]);
    s = await queueState(page, 'dm', 'd1');
    assert.deepEqual([s.file.name, s.thumb.title, s.focused], ['funny.gif', 'Click to preview', true]);
    assert.equal((await queueState(page, 'room', 'r1')).file.name, 'cat.png', 'each window its own file');

    await page.$eval('#dm-float-file-queue-bar-d1 .dm-float-file-remove', (b) => b.click());
    s = await queueState(page, 'dm', 'd1');
    assert.deepEqual([s.file, s.shown, s.items], [null, false, 0]);
    assert.deepEqual(await notices(page), []);
  });

  test('a thumbnail opens the viewer on an object URL that is released 5 s later', async () => {
    const { page } = await openPage(t.env, { clock: true });
    await installFileMaker(page);
    await addTestWindow(page, 'room', 'r2');
    await drop(page, 'room', 'r2', [['cat.png', 'image/png']]);
    await page.$eval('#room-float-file-queue-bar-r2 .dm-float-file-thumb', (img) => img.click());
    const url = await page.evaluate(() => {
      const box = document.getElementById('image-lightbox');
      return box.style.display === 'flex' ? document.getElementById('lightbox-img').getAttribute('src') : null;
    });
    assert.match(url, /^blob:/);
    const readable = (u) => page.evaluate((u) => fetch(u).then(() => true, () => false), u);
    await page.clock.runFor(4900);
    assert.equal(await readable(url), true, 'alive before 5 s');
    await page.clock.runFor(100);
    await waitInPage(page, (u) => fetch(u).then(() => false, () => true), url);
  });
});

describe('a DM with attachments switched off', () => {
  test('the button, a drop and a paste warn and queue nothing; a room still takes files', async () => {
    const { page } = await t.lobbyFor();
    await recordNoticesNow(page);
    await installFileMaker(page);
    await addTestWindow(page, 'dm', 'd9');
    await addTestWindow(page, 'room', 'r9');
    t.env.control.setServerSetting('dm_attachments_enabled', 'false');
    await waitInPage(page, () => window.bramlyneCore.serverSettings.dm_attachments_enabled === 'false');

    await page.click('#dm-float-attach-btn-d9');
    await drop(page, 'dm', 'd9', [['a.png', 'image/png']]);
    await paste(page, 'dm', 'd9', [['b.gif', 'image/gif']]);
    const warning = { kind: 'warning', message: 'Attachments are disabled in DMs' };
    assert.deepEqual(await notices(page), [warning, warning, warning]);
    assert.deepEqual((await queueState(page, 'dm', 'd9')).file, null);

    await drop(page, 'room', 'r9', [['a.png', 'image/png']]);
    assert.equal((await queueState(page, 'room', 'r9')).file.name, 'a.png');
    t.env.control.setServerSetting('dm_attachments_enabled', 'true');
  });
});
