// The settings window as a user meets it: opened from the lobby, its navigation search and
// scroll tracking, the display pickers, the notification sounds and "Refresh & Update".
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv, waitInPage } from '../harness/env.mjs';
import { audio, isShown, openSettingsWindow, spyAudio, text, waitText } from './support.mjs';

let env;
before(async () => {
  env = await startEnv();
});
after(() => env?.close());

const visibleNavLabels = (page) => page.evaluate(() => [...document.querySelectorAll('#settings-nav .settings-nav-item')]
  .filter((el) => getComputedStyle(el).display !== 'none')
  .map((el) => el.querySelector('.settings-nav-label').textContent));

async function search(page, q) {
  await page.fill('#settings-nav-search', q);
  return {
    labels: await visibleNavLabels(page),
    empty: await isShown(page, 'settings-nav-empty'),
    userHeading: await page.evaluate(() => getComputedStyle(document.querySelector('.settings-nav-group')).display !== 'none'),
  };
}

describe('the window and its navigation', () => {
  let s;
  before(async () => {
    s = await openSettingsWindow(env);
    // The administration feature's markup: an item (hidden for non-administrators) and its section.
    await s.page.evaluate(() => {
      const nav = document.getElementById('settings-nav');
      nav.insertAdjacentHTML('beforeend', '<button type="button" class="settings-nav-item settings-nav-admin" data-target="section-webhooks" style="display:none"><span class="settings-nav-icon">•</span><span class="settings-nav-label">Webhooks</span></button>');
      document.getElementById('admin-mod-panel').insertAdjacentHTML('beforeend', '<section id="section-webhooks" class="settings-section" style="display:none"><h3 class="settings-section-title">Webhooks</h3><p>Outgoing zephyrhook endpoints</p></section>');
    });
  });

  test('it opens as the settings pop-out with its title and the server line', async () => {
    assert.equal(s.settings.state.title, 'Settings');
    assert.equal(await text(s.page, 'settings-server-url'), `Server: ${env.chatOrigin}`);
    assert.equal(await text(s.page, 'app-section-version'), 'Current version: v4.3.4');
    assert.deepEqual(await s.page.evaluate(() => document.querySelector('.settings-nav-item.active').dataset.target), 'section-app');
    assert.equal(await isShown(s.page, 'auth-screen'), false);
  });

  const cases = [
    { q: 'two-factor', want: ['Two-Factor'] },
    { q: 'AUTHENTICATOR', want: ['Two-Factor'] },
    { q: 'tray', want: ['Desktop App'] },
    { q: '  recovery codes ', want: ['Recovery'] },
    // The words users type for a section find it, also where its own text lacks them.
    { q: 'font', want: ['Layout'] },
    { q: 'Dark', want: ['Themes'] },
    { q: 'accent', want: ['Themes'] },
    { q: 'notification', want: ['Sounds'] },
    { q: 'sound', want: ['Sounds'] },
    { q: '2fa', want: ['Two-Factor'] },
    // Only an administration section says it, and the user is no administrator.
    { q: 'zephyrhook', want: [], empty: true },
    { q: 'qwertyuiop', want: [], empty: true },
  ];
  for (const c of cases) {
    test(`searching "${c.q}"`, async () => {
      const r = await search(s.page, c.q);
      assert.deepEqual(r.labels, c.want);
      assert.equal(r.empty, !!c.empty);
      if (c.empty) assert.equal(await text(s.page, 'settings-nav-empty'), 'No matches 🤷');
      assert.equal(r.userHeading, c.want.length > 0);
    });
  }

  // Before any navigation click: a click suspends the tracking for a while.
  test('scroll tracking marks the section in view', async () => {
    await search(s.page, '');
    const activeAfterScrollTo = (id) => s.page.evaluate(async (target) => {
      const body = document.getElementById('settings-body');
      body.style.scrollBehavior = 'auto';
      const sec = document.getElementById(target);
      body.scrollTop += sec.getBoundingClientRect().top - body.getBoundingClientRect().top - 10;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      return document.querySelector('.settings-nav-item.active').dataset.target;
    }, id);
    assert.equal(await activeAfterScrollTo('section-password'), 'section-password');
    // The font-size section belongs to no item: the layout item stays marked.
    assert.equal(await activeAfterScrollTo('section-font-size'), 'section-density');
    assert.equal(await activeAfterScrollTo('section-app'), 'section-app');
  });

  test('Escape empties the search and every item shows again; Enter opens the first match', async () => {
    await search(s.page, 'password');
    await s.page.press('#settings-nav-search', 'Escape');
    assert.equal(await s.page.inputValue('#settings-nav-search'), '');
    assert.equal((await visibleNavLabels(s.page)).length, 11);
    await search(s.page, 'backup codes');
    await s.page.press('#settings-nav-search', 'Enter');
    await waitInPage(s.page, () => document.querySelector('.settings-nav-item.active')?.dataset.target === 'section-2fa');
    assert.ok(await s.page.evaluate(() => document.getElementById('section-2fa').classList.contains('settings-flash')));
    await s.page.press('#settings-nav-search', 'Escape');
  });
});


describe('display pickers', () => {
  test('density, font size, emoji size and image mode store their keys and apply at once', async () => {
    const s = await openSettingsWindow(env, { local: { 'morva-density': 'spacious', 'morva-emojisize': 'no-such-size' } });
    const state = () => s.page.evaluate(() => ({
      density: document.documentElement.getAttribute('data-density'),
      fontsize: document.documentElement.getAttribute('data-fontsize'),
      emojisize: document.documentElement.getAttribute('data-emojisize'),
      full: document.body.classList.contains('image-mode-full'),
      active: [...document.querySelectorAll('.density-btn.active')].map((b) => b.querySelector('.density-label').textContent),
      keys: ['morva-density', 'morva-fontsize', 'morva-emojisize', 'morva-image-mode'].map((k) => localStorage.getItem(k)),
    }));
    assert.deepEqual(await state(), {
      density: 'spacious', fontsize: 'normal', emojisize: 'normal', full: false, active: ['Spacious', 'Normal', 'Normal', 'Thumbnail'],
      keys: ['spacious', null, 'no-such-size', null],
    });
    await s.page.click('#density-picker [data-density="compact"]');
    await s.page.click('#font-size-picker [data-fontsize="x-large"]');
    await s.page.click('#emoji-size-picker [data-emojisize="large"]');
    await s.page.click('#image-mode-picker [data-image-mode="full"]');
    assert.deepEqual(await state(), {
      density: 'compact', fontsize: 'x-large', emojisize: 'large', full: true, active: ['Compact', 'XL', 'Large', 'Full'],
      keys: ['compact', 'x-large', 'large', 'full'],
    });
    // The main window takes the font size from the event.
    await waitInPage(s.main.page, () => document.documentElement.getAttribute('data-fontsize') === 'x-large');
    // The emoji picker sits with the other pickers.
    assert.equal(await s.page.evaluate(() => document.getElementById('emoji-size-picker').closest('.settings-section').previousElementSibling.id), 'section-font-size');
  });

  test('the font-size event goes out only when the size changes', async () => {
    const s = await openSettingsWindow(env);
    const emitted = () => s.host.calls((e) => e.cmd === 'plugin:event|emit' && e.args.event === 'bramlyne-fontsize-changed')
      .map((e) => e.args.payload);
    assert.deepEqual(emitted(), []);
    await s.page.click('#font-size-picker [data-fontsize="normal"]');
    await s.page.click('#font-size-picker [data-fontsize="large"]');
    await s.page.click('#font-size-picker [data-fontsize="large"]');
    await s.host.settle();
    assert.deepEqual(emitted(), [{ fontsize: 'large' }]);
  });
});

describe('notification sounds', () => {
  let s;
  before(async () => {
    s = await openSettingsWindow(env, { init: spyAudio });
  });

  const near = (a, b) => Math.abs(a - b) < 1e-9;

  test('the section shows what is stored, or the defaults', async () => {
    const shownValues = await s.page.evaluate(() => ({
      on: document.getElementById('notif-enabled').checked,
      dm: document.getElementById('dm-sound-enabled').checked,
      vol: document.getElementById('notif-volume').value,
      mention: document.getElementById('notif-mention-volume').value,
      msg: document.getElementById('notif-msg-sound').value,
      sentOptions: [...document.getElementById('notif-sent-sound').options].map((o) => o.textContent),
    }));
    assert.deepEqual(shownValues, {
      on: true, dm: true, vol: '50', mention: '80', msg: 'ping',
      sentOptions: ['Swoosh', 'Blip', 'Ping', 'Chime', 'Drop', 'None'],
    });
  });

  test('choosing a tone stores it and schedules its notes on one audio context', async () => {
    await s.page.selectOption('#notif-msg-sound', 'chime');
    let a = await audio(s.page);
    assert.equal(a.contexts, 1);
    assert.equal(await s.page.evaluate(() => localStorage.getItem('morva_notif_msg_sound')), 'chime');
    assert.equal(a.notes.length, 2);
    const [first, second] = a.notes;
    assert.deepEqual([first.freq.value, first.start, first.type], [880, 10, 'sine']);
    assert.ok(near(first.gain.value, 0.18 * 0.5) && near(first.gainRamp.value, 0.001) && near(first.gainRamp.at, 10.18));
    assert.ok(near(first.stop, 10.2));
    assert.deepEqual([second.freq.value, second.start], [1318, 10.08]);
    // Mentions preview at the mention volume (80 by default): the bell, a triangle wave.
    await s.page.selectOption('#notif-mention-sound', 'bell');
    await s.page.selectOption('#notif-leave-sound', 'drop');
    a = await audio(s.page);
    assert.equal(a.contexts, 1);
    const [bell, drop] = a.notes.slice(2);
    assert.deepEqual([bell.freq.value, bell.type], [1568, 'triangle']);
    assert.ok(near(bell.gain.value, 0.18 * 0.8));
    assert.deepEqual([drop.freq.value, drop.freqRamp.value], [500, 200]);
    assert.ok(near(drop.freqRamp.at, 10.18));
  });

  test('"none", a volume of 0 and the master switch stay silent', async () => {
    const before = (await audio(s.page)).notes.length;
    await s.page.selectOption('#notif-join-sound', 'none');
    await s.page.fill('#notif-volume', '0');
    assert.equal(await s.page.evaluate(() => localStorage.getItem('morva_notif_volume')), '0');
    await s.page.selectOption('#notif-msg-sound', 'alert');
    await s.page.fill('#notif-volume', '100');
    await s.page.uncheck('#notif-enabled');
    assert.equal(await s.page.evaluate(() => localStorage.getItem('morva_notif_enabled')), 'false');
    await s.page.selectOption('#notif-msg-sound', 'blip');
    assert.equal((await audio(s.page)).notes.length, before);
    await s.page.check('#notif-enabled');
    // What other features call: the event's stored tone at the stored volume.
    await s.page.evaluate(() => window.bramlyneCore.seams.call('playNotifySound', 'msg'));
    const last = (await audio(s.page)).notes.at(-1);
    assert.deepEqual([last.freq.value, last.freqRamp.value], [700, 500]);
    assert.ok(near(last.gain.value, 0.2));
  });
});

describe('Refresh & Update', () => {
  test('on the newest version it clears Cache Storage and reloads only the settings window', async () => {
    env.control.setNativeVersion({ latestVersion: '4.3.4', minVersion: '1.0.0' });
    const s = await openSettingsWindow(env);
    await s.page.evaluate(async () => {
      const c = await caches.open('bramlyne-test');
      await c.put('/probe', new Response('x'));
      window.__beforeReload = true;
    });
    const mainMarker = await s.main.page.evaluate(() => {
      window.__mainMarker = 1;
      return performance.timeOrigin;
    });
    await s.page.click('#check-update-btn');
    // A reload and a new boot: slow on a busy machine.
    await waitInPage(s.page, () => !window.__beforeReload && getComputedStyle(document.getElementById('native-settings-modal')).display === 'flex');
    assert.deepEqual(await s.page.evaluate(() => caches.keys()), []);
    // It entered again with its session.
    await waitInPage(s.page, () => !!window.bramlyneCore.getSocket()?.connected);
    assert.ok(await s.page.evaluate(() => !!sessionStorage.getItem('morva_token')));
    assert.deepEqual(await s.main.page.evaluate(() => [window.__mainMarker, performance.timeOrigin]), [1, mainMarker]);
    const versionRequests = env.control.log.find((e) => e.kind === 'request' && e.path === '/api/native/version');
    assert.ok(versionRequests.some((e) => e.query.platform === 'other'));
  });

  test('a newer version is offered; an unreachable server is reported and the button comes back', async () => {
    const s = await openSettingsWindow(env);
    env.control.setNativeVersion({ latestVersion: '9.0.0', minVersion: '1.0.0', downloadUrl: 'https://example.invalid/x.exe' });
    await s.page.click('#check-update-btn');
    await waitText(s.page, 'check-update-status', 'Version 9.0.0 is available.');
    assert.equal(await isShown(s.page, 'update-available-modal'), true);
    await s.page.click('#update-available-dismiss');
    env.control.setNativeVersion({ mode: '500' });
    await s.page.click('#check-update-btn');
    await waitText(s.page, 'check-update-status', 'Could not reach the update server. Please try again.');
    assert.deepEqual(await s.page.evaluate(() => {
      const b = document.getElementById('check-update-btn');
      return [b.disabled, b.textContent, document.getElementById('check-update-status').classList.contains('error')];
    }), [false, 'Refresh & Update', true]);
    env.control.setNativeVersion(null);
  });
});
