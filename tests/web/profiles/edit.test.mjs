// The edit-profile pop-out against the dev server: the name by tier and level, refusals with
// nothing sent, the bio alone, the server's answer awaited, avatar files and the shape.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { waitInPage } from '../harness/env.mjs';
import { flushWindow, sent, useLobbyEnv } from '../social/support.mjs';
import { closed, editProfileWindow, entries } from './support.mjs';

const t = useLobbyEnv();
const until = (page, fn, arg) => waitInPage(page, fn, arg);
// A real 1 x 1 picture, padded after its end to the size wanted (decoders stop at its end).
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64');
const png = (size) => Buffer.concat([PNG, Buffer.alloc(size - PNG.length)]);

describe('the display name', () => {
  test('without a tier the input is disabled and only the bio is saved', async () => {
    const lobby = await t.lobbyFor({ username: 'edplain' });
    const win = await editProfileWindow(lobby);
    assert.deepEqual(await win.page.evaluate(() => [
      document.getElementById('rename-input').disabled, document.getElementById('rename-hint').textContent,
      document.getElementById('rename-input').value,
    ]), [true, 'Get a color subscription to set a custom nickname.', 'edplain']);
    const since = t.env.control.log.lastSeq();
    await win.page.fill('#edit-profile-bio', 'just me');
    assert.equal(await win.page.textContent('#bio-char-count'), '7');
    await win.page.click('#save-rename-btn');
    await closed(lobby, 'editprofile-self');
    await flushWindow(t.env, lobby.page, lobby.id, 'bio');
    assert.deepEqual(sent(t.env, lobby.id, 'set-bio', since).map((e) => e.payload), [{ bio: 'just me' }]);
    assert.equal(sent(t.env, lobby.id, 'rename-user', since).length, 0);
  });

  const cases = [
    { what: '25 characters at level 10', user: { effectiveLevel: 10 }, name: 'n'.repeat(25), refused: 'Display name too long (max 20 chars)' },
    { what: '25 characters at level 40', user: { effectiveLevel: 40 }, name: 'n'.repeat(25) },
    { what: '25 characters for an administrator', user: { effectiveLevel: 0 }, admin: true, name: 'n'.repeat(25) },
    { what: '41 characters at level 40', user: { effectiveLevel: 40 }, name: 'n'.repeat(41), refused: 'Display name too long (max 40 chars)' },
    { what: '41 characters for an administrator', user: {}, admin: true, name: 'n'.repeat(41), refused: 'Display name too long (max 40 chars)' },
    { what: 'a bell character, bio included', user: {}, name: 'bell\u0007name', refused: 'Display name has invalid characters' },
  ];
  for (const c of cases) {
    test(c.what, async () => {
      const lobby = await t.lobbyFor({ isAdmin: !!c.admin, extra: { subTier: 'gold', ...c.user } });
      const win = await editProfileWindow(lobby);
      // The input's own limit would cut the typed text: the rules are what is tested.
      await win.page.evaluate((name) => {
        const input = document.getElementById('rename-input');
        input.maxLength = 100;
        input.value = name;
      }, c.name);
      await win.page.fill('#edit-profile-bio', 'a bio');
      const since = t.env.control.log.lastSeq();
      await win.page.click('#save-rename-btn');
      if (c.refused) {
        await until(win.page, (m) => window.bramlyneCore.seams.call('notificationEntries').some((e) => e.message === m), c.refused);
        await flushWindow(t.env, win.page, lobby.id, 'refused');
        assert.equal(sent(t.env, lobby.id, 'rename-user', since).length + sent(t.env, lobby.id, 'set-bio', since).length, 0);
        assert.equal(await win.page.isDisabled('#save-rename-btn'), false);
      } else {
        await closed(lobby, 'editprofile-self');
        assert.deepEqual(sent(t.env, lobby.id, 'rename-user', since).map((e) => e.payload), [{ username: c.name }]);
        await until(lobby.page, (n) => document.getElementById('home-username').textContent.includes(n), c.name);
      }
    });
  }

  test('the limits and hint follow the level when the view opens', async () => {
    const lobby = await t.lobbyFor({ extra: { subTier: 'gold', effectiveLevel: 30 } });
    const win = await editProfileWindow(lobby);
    assert.deepEqual(await win.page.evaluate(() => [
      document.getElementById('rename-input').minLength, document.getElementById('rename-input').maxLength,
      document.getElementById('rename-hint').textContent, document.getElementById('rename-input').disabled,
    ]), [5, 40, 'Letters, numbers, symbols/emoji, and spaces (5–40 chars)', false]);
  });

  test('an unchanged name sends only the bio and closes at once', async () => {
    const lobby = await t.lobbyFor({ displayName: 'Same Name', extra: { subTier: 'gold' } });
    const win = await editProfileWindow(lobby);
    await win.page.fill('#rename-input', '  Same   Name ');
    const since = t.env.control.log.lastSeq();
    await win.page.click('#save-rename-btn');
    await closed(lobby, 'editprofile-self');
    await flushWindow(t.env, lobby.page, lobby.id, 'same');
    assert.deepEqual([sent(t.env, lobby.id, 'rename-user', since).length, sent(t.env, lobby.id, 'set-bio', since).length], [0, 1]);
  });

  test('a refusal from the server stays inline, Save comes back and the window stays', async () => {
    const lobby = await t.lobbyFor({ extra: { subTier: 'gold' } });
    const win = await editProfileWindow(lobby);
    // The server no longer sees the tier the window still holds.
    t.env.control.setProfile(lobby.id, { subTier: '' });
    await win.page.fill('#rename-input', 'Brand New');
    await win.page.click('#save-rename-btn');
    await until(win.page, () => document.getElementById('rename-error').style.display !== 'none');
    assert.deepEqual(await win.page.evaluate(() => [
      document.getElementById('rename-error').textContent, document.getElementById('save-rename-btn').disabled,
      document.getElementById('save-rename-btn').textContent,
    ]), ['A color subscription is required to set a display name', false, 'Save']);
    assert.equal(lobby.host.destroyed.includes('editprofile-self'), false);
    // Allowed again: the next save closes on the server's answer.
    t.env.control.setProfile(lobby.id, { subTier: 'gold' });
    await win.page.click('#save-rename-btn');
    await closed(lobby, 'editprofile-self');
    // The main window hears "renamed" on its own connection.
    await until(lobby.page, () => window.bramlyneCore.getCurrentUser().displayName === 'Brand New');
  });
});

describe('removing the display name', () => {
  test('Remove shows for a name other than the user name and asks the server once', async () => {
    const lobby = await t.lobbyFor({ username: 'edremove', displayName: 'Fancy Name', extra: { subTier: 'gold' } });
    const win = await editProfileWindow(lobby);
    assert.equal(await win.page.isVisible('#remove-display-name-btn'), true);
    await win.page.click('#remove-display-name-btn');
    await until(win.page, () => document.getElementById('remove-display-name-btn').style.display === 'none');
    assert.equal(await win.page.inputValue('#rename-input'), 'edremove');
    await until(lobby.page, () => window.bramlyneCore.getCurrentUser().displayName === 'edremove');
  });
});

describe('the avatar', () => {
  test('a file at the limit is taken, one byte over is refused; upload then shape', async () => {
    const lobby = await t.lobbyFor({ username: 'edavatar' });
    const win = await editProfileWindow(lobby);
    await win.page.setInputFiles('#avatar-file-input', { name: 'big.png', mimeType: 'image/png', buffer: png(5 * 1024 * 1024 + 1) });
    await until(win.page, () => window.bramlyneCore.seams.call('notificationEntries').some((e) => e.message === 'Image too large (max 5 MB)'));
    await win.page.setInputFiles('#avatar-file-input', { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('hi') });
    await until(win.page, () => window.bramlyneCore.seams.call('notificationEntries').some((e) => e.message === 'Not an image file'));
    await win.page.setInputFiles('#avatar-file-input', { name: 'ok.png', mimeType: 'image/png', buffer: png(5 * 1024 * 1024) });
    // The picture as chosen, decoded.
    await until(win.page, () => {
      const img = document.querySelector('#avatar-upload-preview img');
      return img && img.src.startsWith('data:image/png') && img.complete && img.naturalWidth === 1;
    });
    await win.page.click('#avatar-shape-picker [data-shape="hex"]');
    const since = t.env.control.log.lastSeq();
    await win.page.click('#avatar-save-btn');
    await until(win.page, () => document.getElementById('avatar-save-status').textContent === '✅ Saved!');
    await flushWindow(t.env, win.page, lobby.id, 'avatar');
    const order = t.env.control.log.since(since).filter((e) => (e.kind === 'request' && /upload-avatar|set-avatar-shape/.test(e.path || e.url || ''))
      || (e.kind === 'event' && /^set-avatar/.test(e.event))).map((e) => e.event || (e.path || e.url).replace(/^.*\/api\//, 'POST '));
    // The upload comes first and each step once; a socket event and a request sent one after
    // the other may reach the server in either order.
    assert.equal(order[0], 'POST upload-avatar');
    assert.deepEqual([...order].sort(), ['POST set-avatar-shape', 'POST upload-avatar', 'set-avatar', 'set-avatar-shape']);
    assert.ok(order.indexOf('POST set-avatar-shape') < order.indexOf('set-avatar-shape'));
    const profile = t.env.control.profileOf(lobby.id);
    assert.match(profile.avatar, /^\/uploads\/avatars\//);
    assert.equal(profile.avatarShape, 'hex');
    assert.equal(await win.page.evaluate(() => localStorage.getItem('morva_avatar_shape')), 'hex');
  });

  test('a failed shape keeps the uploaded avatar and says so', async () => {
    const lobby = await t.lobbyFor({ username: 'edshapefail' });
    const win = await editProfileWindow(lobby);
    await win.page.setInputFiles('#avatar-file-input', { name: 'ok.png', mimeType: 'image/png', buffer: png(PNG.length) });
    await until(win.page, () => document.querySelector('#avatar-upload-preview img')?.complete);
    await win.page.click('#avatar-shape-picker [data-shape="diamond"]');
    t.env.control.failRoute({ method: 'POST', path: '/api/set-avatar-shape', status: 500, times: 1 });
    await win.page.click('#avatar-save-btn');
    await until(win.page, () => document.getElementById('avatar-save-status').textContent === 'Failed to save');
    assert.ok((await entries(win.page)).includes('Failed to save avatar settings'));
    const me = await win.page.evaluate(() => window.bramlyneCore.getCurrentUser());
    assert.match(me.avatar, /^\/uploads\/avatars\//);
    assert.notEqual(me.avatarShape, 'diamond');
    assert.match(t.env.control.profileOf(lobby.id).avatar, /^\/uploads\/avatars\//);
  });
});

describe('a rename without an answer', () => {
  test('after 8 s the window says so under the name and offers Save again', async () => {
    const me = t.env.control.createUser({ extra: { subTier: 'gold' } });
    const lobby = await t.open(me, { clock: true });
    const run = async (page, probe, what) => {
      for (let ran = 0; ran <= 20000; ran += 100) {
        if (await probe().catch(() => false)) return;
        await page.clock.runFor(100);
      }
      throw new Error(`the clock ran 20 s without ${what}`);
    };
    await run(lobby.page, () => lobby.page.evaluate(() => !!window.bramlyneCore.getSocket()?.connected), 'the connect');
    await lobby.page.click('#home-edit-profile-btn');
    const win = await lobby.host.waitForWindow('editprofile-self');
    await win.loading;
    await run(win.page, () => win.page.evaluate(() => document.getElementById('rename-modal').style.display === 'flex'
      && !!window.bramlyneCore.getSocket()?.connected), 'the edit view');
    t.env.control.silenceRenames(true);
    try {
      await win.page.fill('#rename-input', 'Quiet Name');
      await win.page.click('#save-rename-btn');
      assert.deepEqual(await win.page.evaluate(() => [document.getElementById('save-rename-btn').disabled, document.getElementById('save-rename-btn').textContent]),
        [true, 'Saving…']);
      await win.page.clock.runFor(7999);
      assert.equal(await win.page.evaluate(() => document.getElementById('rename-error').style.display), 'none');
      await win.page.clock.runFor(1);
      assert.deepEqual(await win.page.evaluate(() => [
        document.getElementById('rename-error').textContent, document.getElementById('save-rename-btn').disabled,
      ]), ['No response from server', false]);
      assert.equal(lobby.host.destroyed.includes('editprofile-self'), false);
    } finally {
      t.env.control.silenceRenames(false);
    }
  });
});
