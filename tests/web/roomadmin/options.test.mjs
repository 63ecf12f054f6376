// The room options window in a real page: the button toggles it above every room window, its
// tabs and what each asks the server, Logs only for the creator and administrators, and the
// Settings tab: from the cache, the category, Save sending every switch, the echo redrawing it,
// and the rename section only for a creator with a renaming tier outside sub-rooms.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  addRoom, byPart, flushSocket, mark, roomPopout, roomWithRole, sentSince, useLobbyEnv, waitInPage,
} from './support.mjs';
import { SWITCH_KEYS } from '../../../web/js/native/roomadmin/settingsStore.js';

const t = useLobbyEnv();
const OPTION_EVENTS = ['get-room-options-data', 'get-room-logs'];

const tabs = (page) => page.evaluate(() => [...document.querySelectorAll('#room-options-modal .room-options-tab')].map((b) => b.textContent));
const activeTab = (page) => page.evaluate(() => document.querySelector('#room-options-modal .room-options-tab.active')?.textContent ?? null);
const clickTab = (page, name) => page.click(`#room-options-modal .room-options-tab:text-is("${name}")`);
const settingsPanel = '#room-options-modal .room-options-panel[data-tab="settings"]';

const flush = (page, env, userId) => flushSocket(env, page, userId);

describe('options window', () => {
  test('the button toggles the window above every room window; each tab asks for its data, Avatar for none', async () => {
    const creator = t.env.control.createUser({});
    const code = addRoom(t.env, creator.user.id);
    const { page, id } = await roomPopout(t, code, { who: creator });
    await page.click(byPart(code, 'tb-owner'));
    const z = await page.evaluate(() => [Number(document.getElementById('room-options-modal').style.zIndex), window.bramlyneCore.seams.call('topRoomZ')]);
    assert.equal(z[0], z[1] + 1);
    assert.deepEqual(await tabs(page), ['Avatar', 'Settings', 'Disabled', 'Banned', 'Kicked', 'Logs']);
    assert.equal(await page.getAttribute('#room-options-modal', 'data-channel-code'), code);
    const cases = [
      ['Settings', [['get-room-options-data', { channelCode: code }]]],
      ['Avatar', []],
      ['Disabled', [['get-room-options-data', { channelCode: code }]]],
      ['Banned', [['get-room-options-data', { channelCode: code }]]],
      ['Kicked', [['get-room-options-data', { channelCode: code }]]],
      ['Logs', [['get-room-logs', { channelCode: code }]]],
    ];
    for (const [tab, want] of cases) {
      const since = mark(t.env);
      await clickTab(page, tab);
      await flush(page, t.env, id);
      assert.deepEqual(sentSince(t.env, id, since, OPTION_EVENTS), want, tab);
      assert.equal(await activeTab(page), tab);
      const panel = await page.evaluate(() => document.querySelector('#room-options-modal .room-options-panel.active').dataset.tab);
      assert.equal(panel, tab.toLowerCase());
    }
    // The backdrop covers the bar; the button itself still toggles.
    await page.evaluate((s) => document.querySelector(s).click(), byPart(code, 'tb-owner'));
    assert.equal(await page.$('#room-options-modal'), null, 'the button closes it again');
    await page.click(byPart(code, 'tb-owner'));
    const width = await page.evaluate(() => document.getElementById('room-options-modal').clientWidth);
    await page.click('#room-options-modal', { position: { x: Math.round(width / 2), y: 14 } });
    assert.equal(await page.$('#room-options-modal'), null, 'a click on the backdrop closes it');
    await page.click(byPart(code, 'tb-owner'));
    await page.click('#room-options-modal .room-options-close');
    assert.equal(await page.$('#room-options-modal'), null, 'so does ×');
  });

  test('Logs only for the creator and administrators, although the window opens for the others', async () => {
    const owner = t.env.control.createUser({});
    const cases = [
      ['administrator', 'member', { isAdmin: true }, true],
      ['kagawad', 'kagawad', {}, false],
      ['level 50', 'member', { extra: { effectiveLevel: 50 } }, false],
    ];
    for (const [what, role, fields, logs] of cases) {
      const who = t.env.control.createUser(fields);
      const code = roomWithRole(t.env, role, who.user.id, owner.user.id);
      const { page, close } = await roomPopout(t, code, { who });
      await page.click(byPart(code, 'tb-owner'));
      assert.equal((await tabs(page)).includes('Logs'), logs, what);
      await close();
    }
  });
});

describe('settings tab', () => {
  const switches = (page) => page.evaluate((s) => Object.fromEntries([...document.querySelectorAll(`${s} input[data-key]`)]
    .map((i) => [i.dataset.key, i.checked])), settingsPanel);
  const category = (page) => page.evaluate((s) => document.querySelector(`${s} .room-category-btn.selected`).textContent, settingsPanel);

  test('drawn from the cache, Save sends every switch and the category, the echo redraws it', async () => {
    const creator = t.env.control.createUser({});
    const code = addRoom(t.env, creator.user.id, { settings: { mic_enabled: 0, trivia_enabled: 1 }, room_category: 'adult' });
    const { page, id } = await roomPopout(t, code, { who: creator });
    await page.click(byPart(code, 'tb-owner'));
    await clickTab(page, 'Settings');
    const shownFirst = await switches(page);
    assert.equal(Object.keys(shownFirst).length, 13);
    assert.deepEqual(Object.entries(shownFirst).filter(([, on]) => !on).map(([k]) => k), ['mic_enabled'], 'from the history\'s settings, a missing switch on');
    await waitInPage(page, (s) => document.querySelector(`${s} .room-category-btn.selected`)?.textContent === '🔞 Adult', settingsPanel, { what: 'category from the options data' });
    // Every switch off, General chosen, saved.
    await page.evaluate((s) => {
      for (const box of document.querySelectorAll(`${s} input[data-key]`)) box.checked = false;
    }, settingsPanel);
    await page.click(`${settingsPanel} .room-category-btn[data-category="general"]`);
    assert.equal(await category(page), '💬 General');
    const since = mark(t.env);
    await page.click(`${settingsPanel} .room-settings-save`);
    assert.equal(await page.textContent(`${settingsPanel} .room-settings-status`), 'Saving…');
    await flush(page, t.env, id);
    const [[, sent]] = sentSince(t.env, id, since, ['room-save-settings']);
    assert.deepEqual(sent, { channelCode: code, ...Object.fromEntries(SWITCH_KEYS.map((k) => [k, 0])), room_category: 'general' });
    await waitInPage(page, (c) => window.bramlyneCore.findChannel(c)?.room_category === 'general', code, { what: 'category in the channel' });
    // An echo from elsewhere (another tab's save) redraws the open tab; a missing switch is on.
    t.env.control.pushRoomEvent(id, 'room:settings_updated', { channelCode: code, settings: { voice_enabled: 0, room_category: 'adult' } });
    await waitInPage(page, (s) => document.querySelector(`${s} .room-category-btn.selected`)?.textContent === '🔞 Adult', settingsPanel, { what: 'echo redraw' });
    const after = await switches(page);
    assert.deepEqual(Object.entries(after).filter(([, on]) => !on).map(([k]) => k), ['voice_enabled']);
    assert.equal(await page.textContent(byPart(code, 'catbadge')), 'A');
  });

  test('rename: only a creator whose room tier renames, outside sub-rooms; an empty name is refused', async () => {
    const owner = t.env.control.createUser({});
    const cases = [
      ['creator with a renaming tier', 'creator', {}, { tier: 'gold', color: '#fa0' }, true],
      ['creator without a tier', 'creator', {}, null, false],
      ['creator of a sub-room', 'creator', { parent_channel_id: 9 }, { tier: 'gold', color: '#fa0' }, false],
      ['kagawad with the tier', 'kagawad', {}, { tier: 'gold', color: '#fa0' }, false],
    ];
    for (const [what, role, fields, sub, shows] of cases) {
      const who = t.env.control.createUser({});
      const code = roomWithRole(t.env, role, who.user.id, owner.user.id, { name: 'Old <Name>', ...fields });
      const { page, close, id } = await roomPopout(t, code, { who });
      await page.evaluate((s) => {
        const { seams } = window.bramlyneCore;
        seams.provide('myRoomSubscription', () => s, { replace: true });
        seams.provide('roomTierCanRename', (tier) => tier === 'gold', { replace: true });
        seams.provide('roomNameLimitFor', () => 32, { replace: true });
      }, sub);
      await page.click(byPart(code, 'tb-owner'));
      await clickTab(page, 'Settings');
      assert.equal(!!(await page.$(`${settingsPanel} .room-rename`)), shows, what);
      if (shows) {
        const look = await page.evaluate((s) => {
          const badge = document.querySelector(`${s} .room-rename-badge`);
          const input = document.querySelector(`${s} .room-rename-input`);
          return [badge.textContent, badge.style.color, badge.style.background, badge.style.borderColor, input.placeholder, input.maxLength,
            document.querySelector(`${s} .room-rename .room-settings-line`).textContent];
        }, settingsPanel);
        assert.deepEqual(look, ['Gold', 'rgb(255, 170, 0)', 'rgba(255, 170, 0, 0.133)', 'rgba(255, 170, 0, 0.267)', 'Old <Name>', 32,
          'Change the name of your room. Your Gold subscription allows special characters, up to 32 characters.']);
        await page.click(`${settingsPanel} .room-rename-btn`);
        assert.equal(await page.textContent(`${settingsPanel} .room-rename-status`), 'Enter a name first.');
        const since = mark(t.env);
        await page.fill(`${settingsPanel} .room-rename-input`, '  New name  ');
        await page.press(`${settingsPanel} .room-rename-input`, 'Enter');
        assert.equal(await page.textContent(`${settingsPanel} .room-rename-status`), 'Saving…');
        assert.equal(await page.inputValue(`${settingsPanel} .room-rename-input`), '');
        await flush(page, t.env, id);
        assert.deepEqual(sentSince(t.env, id, since, ['rename-channel']), [['rename-channel', { code, name: 'New name' }]]);
      }
      await close();
    }
  });
});

