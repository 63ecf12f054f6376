// Profile changes applied to what a window has drawn, the profile viewer pop-out and local
// nicknames, against the dev server.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { waitInPage } from '../harness/env.mjs';
import { roundTrip, useLobbyEnv } from '../social/support.mjs';
import { profileWindow } from './support.mjs';

const t = useLobbyEnv();
const until = (page, fn, arg) => waitInPage(page, fn, arg);

// Messages as the room and DM windows draw them: one of the user's own, a webhook and an
// imported one under the same id, and a DM avatar circle.
function drawMessages(page, userId) {
  return page.evaluate((id) => {
    const box = document.createElement('div');
    box.id = 'fixture-messages';
    const row = (cls, author) => `<div class="message ${cls}" data-msg-id="m-${cls || 'own'}" data-user-id="${id}"><div class="message-row">`
      + `<div class="message-avatar avatar-rounded" style="background-color: rgb(10, 20, 30)">${author[0]}</div>`
      + `<div class="message-content"><span class="message-author">${author}</span></div></div></div>`;
    box.innerHTML = row('', 'Oldname') + row('webhook-message', 'Hook') + row('imported-message', 'Imported')
      + `<div class="dm-float-msg-wrap" data-user-id="${id}"><span class="dm-float-av-circle">O</span></div>`;
    document.body.appendChild(box);
  }, userId);
}

const drawn = (page) => page.evaluate(() => [...document.querySelectorAll('#fixture-messages .message')].map((m) => ({
  author: m.querySelector('.message-author').textContent,
  avatar: m.querySelector('.message-avatar').outerHTML,
})));

describe('profile changes', () => {
  test('a new name reaches the friends row and the drawn authors, not webhook or imported ones; a bio changes nothing drawn', async () => {
    const a = await t.lobbyFor({ username: 'pcann' });
    const b = await t.lobbyFor({ username: 'pcbob', displayName: 'Oldname', extra: { subTier: 'gold' } });
    t.env.control.befriend(a.id, b.id);
    await a.page.evaluate(() => window.bramlyneCore.getSocket().emit('get-friends'));
    await until(a.page, (id) => document.querySelector(`.friend-item[data-uid="${id}"] .friend-name`)?.textContent === 'Oldname', String(b.id));
    await drawMessages(a.page, b.id);
    const before = await drawn(a.page);

    await b.page.evaluate(() => window.bramlyneCore.getSocket().emit('rename-user', { username: 'Newname' }));
    await until(a.page, (id) => document.querySelector(`.friend-item[data-uid="${id}"] .friend-name`)?.textContent === 'Newname', String(b.id));
    const after = await drawn(a.page);
    assert.deepEqual(after.map((m) => m.author), ['Newname', 'Hook', 'Imported']);
    assert.match(after[0].avatar, /class="message-avatar avatar-rounded"/);
    assert.match(after[0].avatar, />N</);
    assert.deepEqual(after.slice(1), before.slice(1), 'webhook and imported rows untouched');
    assert.equal(await a.page.textContent('#fixture-messages .dm-float-av-circle'), 'N');

    const html = await a.page.innerHTML('#fixture-messages');
    await b.page.evaluate(() => window.bramlyneCore.getSocket().emit('set-bio', { bio: 'new bio' }));
    await roundTrip(b.page);
    await roundTrip(a.page);
    assert.equal(await a.page.innerHTML('#fixture-messages'), html);

    // A shape change rebuilds the avatar with its class; an avatar address makes it an image.
    t.env.control.pushProfileChange({ userId: b.id, avatarShape: 'hex', avatar: '/uploads/avatars/x.png' });
    await until(a.page, () => document.querySelector('#fixture-messages .message:not(.webhook-message) img.message-avatar'));
    const img = await a.page.evaluate(() => {
      const el = document.querySelector('#fixture-messages .message:not(.webhook-message):not(.imported-message) .message-avatar');
      return [el.className, el.getAttribute('src').endsWith('/uploads/avatars/x.png')];
    });
    assert.deepEqual(img, ['message-avatar message-avatar-img avatar-hex', true]);
    // A hostile address never becomes a source.
    t.env.control.pushProfileChange({ userId: b.id, avatar: 'javascript:alert(1)' });
    await until(a.page, () => !document.querySelector('#fixture-messages .message:not(.webhook-message):not(.imported-message) img'));
  });
});

describe('the profile viewer', () => {
  test('the own card offers only Edit Profile', async () => {
    const a = await t.lobbyFor({ username: 'pvself', displayName: 'Self' });
    const win = await profileWindow(a, a.id, 'Self');
    await until(win.page, () => document.getElementById('profile-view-actions').style.display !== 'none');
    const shown = await win.page.evaluate(() => Object.fromEntries(['message-btn', 'edit-btn', 'nick-btn', 'nickname']
      .map((k) => [k, document.getElementById(`profile-view-${k}`).style.display !== 'none'])));
    assert.deepEqual(shown, { 'message-btn': false, 'edit-btn': true, 'nick-btn': false, nickname: false });
    assert.equal(win.state.title, 'Self\u2019s Profile');
  });

  test('a private profile hides bio, roles and join date, keeps the patron card and level row', async () => {
    const a = await t.lobbyFor({ username: 'pvviewer' });
    const b = t.env.control.createUser({
      username: 'pvprivate', extra: { isPrivate: true, bio: 'secret', roles: [{ name: 'Mod', color: '#00ff00' }], patronSpent: 7525000 },
    });
    const win = await profileWindow(a, b.user.id, 'pvprivate');
    await until(win.page, () => document.getElementById('profile-view-private-note').style.display !== 'none');
    const shown = await win.page.evaluate(() => Object.fromEntries(['bio', 'roles-section', 'joined', 'gift-section', 'level-row']
      .map((k) => [k, document.getElementById(`profile-view-${k}`).style.display !== 'none'])));
    assert.deepEqual(shown, { bio: false, 'roles-section': false, joined: false, 'gift-section': true, 'level-row': true });
    assert.deepEqual(await win.page.evaluate(() => [
      document.querySelector('.pv-level-chip').textContent, document.querySelector('.pv-level-chip').title,
      document.getElementById('profile-view-card').className, document.querySelector('.pt-tier').textContent,
    ]), ['✦ Lv 51', 'VIP · Level 51', 'profile-view-card pat-band-1', 'VIP']);
  });

  test('the accent: subscription colour, else the first role colour, else the theme accent', async () => {
    const a = await t.lobbyFor({ username: 'pvaccent' });
    const cases = [
      { extra: { subColor: '#123456', roles: [{ name: 'R', color: '#abcdef' }] }, want: '#123456' },
      { extra: { subColor: 'red', roles: [{ name: 'R', color: '#abcdef' }] }, want: '#abcdef' },
      { extra: { subColor: 'red', roles: [{ name: 'R', color: 'blue' }] }, want: '' },
    ];
    for (const c of cases) {
      const u = t.env.control.createUser({ extra: c.extra });
      const win = await profileWindow(a, u.user.id, u.user.username);
      await until(win.page, () => document.getElementById('profile-view-actions').style.display !== 'none');
      assert.equal(await win.page.evaluate(() => document.getElementById('profile-view-card').style.getPropertyValue('--profile-accent')), c.want);
    }
  });
});

describe('local nicknames', () => {
  test('set on the card, shown there and to every name drawn through the pipeline, not in the friends panel; empty removes', async () => {
    const a = await t.lobbyFor({ username: 'nkann' });
    const b = await t.lobbyFor({ username: 'nkbob', displayName: 'Bob' });
    t.env.control.befriend(a.id, b.id);
    await a.page.evaluate(() => window.bramlyneCore.getSocket().emit('get-friends'));
    await until(a.page, (id) => !!document.querySelector(`.friend-item[data-uid="${id}"]`), String(b.id));
    await a.page.evaluate(() => {
      window.__nickHooks = [];
      window.bramlyneCore.seams.addHook('nicknamesChanged', (id) => window.__nickHooks.push(id));
    });
    const win = await profileWindow(a, b.id, 'Bob');
    await until(win.page, () => document.getElementById('profile-view-actions').style.display !== 'none');
    assert.equal(await win.page.textContent('#profile-view-nick-btn'), '🏷️ Set Nickname');
    await win.page.evaluate(() => {
      window.__dm = [];
      window.bramlyneCore.seams.provide('startDmWith', (id) => window.__dm.push(id), { replace: true });
    });
    await win.page.click('#profile-view-message-btn');
    assert.deepEqual(await win.page.evaluate(() => window.__dm), [b.id]);
    await win.page.click('#profile-view-nick-btn');
    await until(win.page, () => document.getElementById('native-dialog').style.display === 'flex');
    assert.equal(await win.page.textContent('#native-dialog-text'), 'Local nickname for Bob — only visible to you, stored on this device.');
    await win.page.fill('#native-dialog-input', '  Bobby  ');
    await win.page.click('#native-dialog-ok');
    await until(win.page, () => document.getElementById('profile-view-nickname').textContent === '🏷️ Bobby');
    assert.equal(await win.page.textContent('#profile-view-nick-btn'), '✏️ Edit Nickname');
    // Another window of the device: the name pipeline takes it, the friends panel keeps the server's name.
    await until(a.page, (id) => window.bramlyneCore.seams.call('displayNameFor', id, 'Bob') === 'Bobby', b.id);
    assert.deepEqual(await a.page.evaluate(() => window.__nickHooks), [null]);
    assert.equal(await a.page.textContent(`.friend-item[data-uid="${b.id}"] .friend-name`), 'Bob');

    await win.page.click('#profile-view-nick-btn');
    await until(win.page, () => document.getElementById('native-dialog').style.display === 'flex');
    await win.page.fill('#native-dialog-input', '');
    await win.page.click('#native-dialog-ok');
    await until(win.page, () => document.getElementById('profile-view-nickname').style.display === 'none');
    await until(a.page, (id) => window.bramlyneCore.seams.call('displayNameFor', id, 'Bob') === 'Bob', b.id);
    assert.equal(await a.page.evaluate(() => localStorage.getItem('morva_nicknames')), '{}');
  });

  test('unreadable stored nicknames mean none', async () => {
    const a = await t.lobbyFor({ username: 'nkbad' }, { local: { morva_nicknames: '{"5": "ok", broken' } });
    assert.equal(await a.page.evaluate(() => window.bramlyneCore.seams.call('displayNameFor', 5, 'Server name')), 'Server name');
  });
});
