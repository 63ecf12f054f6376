// The Avatar tab and the crop tool in a real page: the full image, a crop in the file's own
// type, a tiny crop sending the whole file, the status texts, removal, and the header following
// "channel-avatar-changed".
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { until } from '../harness/env.mjs';
import { addRoom, byPart, picture, roomPopout, useLobbyEnv, waitInPage } from './support.mjs';

const t = useLobbyEnv();
const panel = '#room-options-modal .room-options-panel[data-tab="avatar"]';

const uploads = (env) => env.control.log.since(0).filter((e) => e.kind === 'room-avatar');

test('upload: the full image, a crop in the file\'s type, a tiny crop as the whole file; then removal', async () => {
  const creator = t.env.control.createUser({});
  const code = addRoom(t.env, creator.user.id);
  const { page } = await roomPopout(t, code, { who: creator });
  await page.click(byPart(code, 'tb-owner'));
  assert.equal(await page.textContent(`${panel} .room-avatar-symbol`), '🔊');
  assert.equal(await page.isVisible(`${panel} .room-avatar-remove`), false);
  const png = await picture(page, 920, 460, 'image/png');
  const jpeg = await picture(page, 300, 300, 'image/jpeg');
  const choose = async (file) => {
    await page.setInputFiles(`${panel} .room-avatar-file`, file);
    await page.waitForSelector('#avatar-crop-overlay canvas');
  };
  const uploaded = async (n) => {
    await until(() => uploads(t.env).filter((e) => e.code === code).length === n);
    return uploads(t.env).filter((e) => e.code === code)[n - 1];
  };
  // The canvas fits 460 × 460; the whole file goes unchanged.
  await choose(png);
  assert.deepEqual(await page.evaluate(() => [document.querySelector('#avatar-crop-overlay canvas').width, document.querySelector('#avatar-crop-overlay canvas').height]), [460, 230]);
  assert.equal(await page.inputValue(`${panel} .room-avatar-file`), '', 'the input is cleared');
  await page.click('#avatar-crop-overlay .avatar-crop-full');
  const full = await uploaded(1);
  assert.deepEqual([full.type, full.bytes], ['image/png', png.buffer.length]);
  await waitInPage(page, (s) => document.querySelector(`${s} .room-avatar-status`)?.textContent === 'Avatar updated!', panel, { what: 'success status' });
  assert.equal(await page.isVisible(`${panel} .room-avatar-remove`), true);
  // The header and the channel follow.
  await waitInPage(page, (c) => !!document.querySelector(`#room-float-modal-${c} .room-float-icon-wrap img`), code, { what: 'header picture' });
  // A crop of the first selection: the file's own type, other bytes.
  await choose(png);
  await page.click('#avatar-crop-overlay .avatar-crop-apply');
  const cut = await uploaded(2);
  assert.equal(cut.type, 'image/png');
  assert.notEqual(cut.bytes, png.buffer.length);
  // A selection of 10 × 10 sends the whole file.
  await choose(jpeg);
  const box = await page.evaluate(() => document.querySelector('#avatar-crop-overlay canvas').getBoundingClientRect().toJSON());
  await page.mouse.move(box.x + 5, box.y + 5);
  await page.mouse.down();
  await page.mouse.move(box.x + 15, box.y + 15);
  await page.mouse.up();
  await page.click('#avatar-crop-overlay .avatar-crop-apply');
  assert.deepEqual([(await uploaded(3)).type, (await uploaded(3)).bytes], ['image/jpeg', jpeg.buffer.length]);
  // A JPEG cut stays JPEG.
  await choose(jpeg);
  await page.click('#avatar-crop-overlay .avatar-crop-apply');
  assert.equal((await uploaded(4)).type, 'image/jpeg');
  // Closing the tool uploads nothing.
  await choose(jpeg);
  await page.click('#avatar-crop-overlay .avatar-crop-close');
  assert.equal(await page.$('#avatar-crop-overlay'), null);
  await page.click(`${panel} .room-avatar-remove`);
  await waitInPage(page, (s) => document.querySelector(`${s} .room-avatar-status`)?.textContent === 'Avatar removed', panel, { what: 'removed status' });
  assert.equal(await page.textContent(`${panel} .room-avatar-symbol`), '🔊');
  assert.equal(await page.isVisible(`${panel} .room-avatar-remove`), false);
  assert.equal(uploads(t.env).filter((e) => e.code === code).length, 4);
});

test('refusals show the server\'s error; another member\'s change reaches the header', async () => {
  const creator = t.env.control.createUser({});
  const code = addRoom(t.env, creator.user.id);
  const { page } = await roomPopout(t, code, { who: creator });
  await page.click(byPart(code, 'tb-owner'));
  await page.setInputFiles(`${panel} .room-avatar-file`, { name: 'x.png', mimeType: 'image/png', buffer: Buffer.from('not an image') });
  await waitInPage(page, (s) => document.querySelector(`${s} .room-avatar-status`)?.textContent === 'Only JPEG, PNG, GIF or WebP images', panel, { what: 'refusal text' });
  assert.equal(await page.getAttribute(`${panel} .room-avatar-status`, 'data-kind'), 'error');
  t.env.control.pushRoomEvent(null, 'channel-avatar-changed', { code, avatar: '/uploads/face.png' });
  await waitInPage(page, (c) => document.querySelector(`#room-float-modal-${c} .room-float-icon-wrap img`)?.src.endsWith('/uploads/face.png'), code, { what: 'header picture' });
  t.env.control.pushRoomEvent(null, 'channel-avatar-changed', { code, avatar: null });
  await waitInPage(page, (c) => document.querySelector(`#room-float-modal-${c} .room-float-icon-wrap`)?.textContent === '🔊', code, { what: 'symbol again' });
  t.env.control.pushRoomEvent(null, 'channel-avatar-changed', { avatar: 'x' });
});
