// Privacy switches, badge display, server themes and desktop preferences of the settings
// window, against the dev server.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv, until, waitInPage } from '../harness/env.mjs';
import { isShown, openSettingsWindow, text, waitNotice, waitShown, waitText } from './support.mjs';

let env;
before(async () => {
  env = await startEnv();
});
after(() => env?.close());

const sent = (userId, event) => env.control.log.find((e) => e.kind === 'event' && e.userId === userId && e.event === event);

describe('privacy and badges', () => {
  test('a privacy switch sends its key; the echo updates the user in every window', async () => {
    const s = await openSettingsWindow(env, { fields: { extra: { profilePrivate: true } } });
    assert.deepEqual(await s.page.evaluate(() => [document.getElementById('dm-friends-only-toggle').checked, document.getElementById('profile-private-toggle').checked]), [false, true]);
    await s.page.check('#dm-friends-only-toggle');
    await until(() => sent(s.user.id, 'update-user-privacy-setting').length === 1, { what: 'the privacy request' });
    assert.deepEqual(sent(s.user.id, 'update-user-privacy-setting')[0].payload, { key: 'dm_friends_only', value: true });
    for (const page of [s.page, s.main.page]) {
      await waitInPage(page, () => window.bramlyneCore.getCurrentUser().dmFriendsOnly === true);
    }
  });

  test('without badge tiers the section stays hidden; with them the choice is sent', async () => {
    const plain = await openSettingsWindow(env);
    assert.equal(await isShown(plain.page, 'badges-nav-item'), false);
    assert.equal(await isShown(plain.page, 'section-badges'), false);

    const s = await openSettingsWindow(env, { fields: { extra: { badgeTiers: ['star', 'heart'], badgeDisplay: ['heart'] } } });
    await waitShown(s.page, 'section-badges');
    assert.equal(await isShown(s.page, 'badges-nav-item'), true);
    const buttons = () => s.page.evaluate(() => [...document.querySelectorAll('.badge-pick-btn')]
      .map((b) => [b.textContent, b.dataset.tier, b.classList.contains('settings-btn-accent')]));
    // A tier the catalogue knows shows its badge and name; one it does not know, its id.
    assert.deepEqual(await buttons(), [['⭐ Star', 'star', false], ['heart', 'heart', true], ['None', '', false]]);
    await s.page.click('.badge-pick-btn[data-tier="star"]');
    await s.page.click('#save-badge-display-btn');
    await waitNotice(s.page, 'Badge display updated');
    await until(() => sent(s.user.id, 'set-badge-display').length === 1, { what: 'the badge request' });
    assert.deepEqual(sent(s.user.id, 'set-badge-display')[0].payload, { badges: ['star'] });
    await s.page.click('.badge-pick-btn[data-tier=""]');
    await s.page.click('#save-badge-display-btn');
    await until(() => sent(s.user.id, 'set-badge-display').length === 2, { what: 'the second badge request' });
    assert.deepEqual(sent(s.user.id, 'set-badge-display')[1].payload, { badges: [] });
    // New subscriptions while the window shows: the picker follows.
    env.control.emitToUser(s.user.id, 'my-badge-subscriptions', [{ tier: 'crown' }]);
    await waitInPage(s.page, () => [...document.querySelectorAll('.badge-pick-btn')].map((b) => b.dataset.tier).join() === 'crown,');
  });
});

describe('server themes', () => {
  test('listed, applied as one path segment, removed again; failures read as such', async () => {
    const odd = 'dark night/../x?.theme.css';
    env.control.setThemes([
      { file: 'ocean.theme.css', name: 'Ocean <b>', author: 'Mara', css: 'body { --probe-ocean: 1; }' },
      { file: odd, name: '', css: 'body { --probe-odd: 1; }' },
    ]);
    const s = await openSettingsWindow(env);
    const rows = () => s.page.evaluate(() => [...document.querySelectorAll('#theme-list .plugin-item')].map((r) => [r.querySelector('.plugin-name').textContent, r.querySelector('button').textContent]));
    await waitInPage(s.page, () => document.querySelectorAll('#theme-list .plugin-item').length === 2);
    assert.deepEqual(await rows(), [['Ocean <b> by Mara', 'Apply'], [odd, 'Apply']]);

    await s.page.click(`.theme-apply-btn[data-file="${odd}"]`);
    await waitInPage(s.page, () => getComputedStyle(document.body).getPropertyValue('--probe-odd').trim() === '1');
    const href = await s.page.evaluate(() => document.getElementById('bramlyne-server-theme').href);
    assert.ok(href.startsWith(`${env.chatOrigin}/themes/${encodeURIComponent(odd)}?_=`), href);
    assert.equal(await s.page.evaluate(() => localStorage.getItem('morva_native_theme')), odd);
    await waitInPage(s.page, () => document.querySelectorAll('#theme-list .settings-btn-accent').length === 1);
    assert.deepEqual((await rows())[1], [odd, 'Active']);

    // "Active" removes it and stores the empty text.
    await s.page.click(`.theme-apply-btn[data-file="${odd}"]`);
    await waitInPage(s.page, () => !document.getElementById('bramlyne-server-theme'));
    assert.equal(await s.page.evaluate(() => localStorage.getItem('morva_native_theme')), '');

    // A window started after a choice applies it at its start.
    await s.page.click('.theme-apply-btn[data-file="ocean.theme.css"]');
    await s.main.page.reload();
    await waitInPage(s.main.page, () => getComputedStyle(document.body).getPropertyValue('--probe-ocean').trim() === '1');

    env.control.setThemes([]);
    await s.page.click('#theme-refresh-btn');
    await waitText(s.page, 'theme-list', 'No custom themes installed.');
    env.control.failRoute({ method: 'GET', path: '/api/themes', times: 1 });
    await s.page.click('#theme-refresh-btn');
    await waitText(s.page, 'theme-list', 'Failed to load themes.');
  });
});

describe('desktop preferences', () => {
  test('tray and performance mode switches, and the server version line', async () => {
    env.control.setServerVersion('2.7.1');
    const s = await openSettingsWindow(env, { host: { perfTier: 'legacy' } });
    await waitText(s.page, 'desktop-version-info', 'Bramlyne Native · server v2.7.1');
    assert.deepEqual(await s.page.evaluate(() => [document.getElementById('pref-minimize-to-tray').checked, document.getElementById('pref-performance-mode').checked]), [true, true]);
    await s.page.uncheck('#pref-minimize-to-tray');
    await s.page.uncheck('#pref-performance-mode');
    assert.deepEqual(await s.page.evaluate(() => [localStorage.getItem('morva_minimize_to_tray'), localStorage.getItem('morva_perf_mode'), document.documentElement.classList.contains('perf-mode')]), ['false', 'false', false]);
    await s.page.check('#pref-performance-mode');
    assert.equal(await s.page.evaluate(() => document.documentElement.classList.contains('perf-mode')), true);
    assert.equal(await text(s.page, 'settings-server-url'), `Server: ${env.chatOrigin}`);
    env.control.setServerVersion('1.0.0');
  });
});
