// The services shop in real windows against the dev server, on the paused clock: the pop-out
// from a room's menu and retargeted from others (tabs by room rights: owner, senior enforcer,
// neither), the highlight tab with its tiers, services switched off, each card kind's buttons
// against the member's plans and wallet, durations and their prices, merged redraws keeping
// the tab and the duration, the settings panel's plan cards and the badge display saved.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { defaultCatalog } from '../../../devserver/features/economy/catalog.mjs';
import { sentSince, mark, useLobbyEnv, waitInPage } from '../rooms/support.mjs';
import { clockUntil, mainWindow, member, openRoom, openShopFrom, panelCards, roundTrip, tabs, uniq } from './support.mjs';

const t = useLobbyEnv();
let me;
let lobby;
let win;
let other;
let senior;
let plain;
const page = () => win.page;
const FUTURE = '2099-01-15T12:00:00.000Z'; // the same date in every time zone
const PAST = '2000-01-01T00:00:00.000Z';

// One main window and one services pop-out for the file, opened by the first test.
async function setup() {
  if (lobby) return;
  me = member(t.env, { cents: 25000 });
  other = t.env.control.createUser({ username: uniq('host') });
  senior = uniq('kag');
  plain = uniq('plain');
  t.env.control.addRoom({ code: senior, name: 'Kagawad room', creator: other.user.id, seniorEnforcers: [me.id] });
  t.env.control.addRoom({ code: plain, name: 'Plain room', creator: other.user.id });
  lobby = await mainWindow(t, me.who, { forFile: true });
  win = await openShopFrom(lobby, me.code);
}

const showTab = (tab) => page().click(`.svc-type-tab[data-tab="${tab}"]`);
// The services window's redraw after plan events: moves the clock past the 50 ms.
async function plans(fields) {
  t.env.control.setPlans(me.id, fields);
  await roundTrip(page());
  await page().clock.runFor(100);
}

describe('opening and rights', () => {
  test('owner, senior enforcer, neither: the Room tab follows the room the shop was opened from, one window', async () => {
    await setup();
    // The pop-out learns the room from its channel list and draws again.
    await clockUntil(page(), async () => (await tabs(page())).join() === 'user,room,crown,giftroom,badge,id,highlight,my', 'every tab');
    for (const [code, room] of [[senior, true], [plain, false], [me.code, true]]) {
      await openRoom(lobby.page, code);
      await lobby.page.click(`#room-float-modal-${code} [data-action="open-services"]`);
      await clockUntil(page(), async () => (await tabs(page())).includes('room') === room, `the Room tab for ${code}`);
    }
    assert.equal(lobby.host.calls((e) => e.cmd === 'plugin:webview|create_webview_window' && e.args.options?.label === 'services-self').length, 1);
    const retargets = lobby.host.calls((e) => e.cmd === 'plugin:event|emit' && e.args.event === 'bramlyne-services-retarget').map((e) => e.args.payload);
    assert.deepEqual(retargets.map((p) => [p.code, p.seniors]), [[senior, [me.id]], [plain, []], [me.code, []]]);
  });

  test('the highlight tab only while the catalogue has highlight tiers', async () => {
    await setup();
    t.env.control.setCatalog({ highlight: [{ id: 'off', active: false, color: '#123456' }] });
    await clockUntil(page(), async () => !(await tabs(page())).includes('highlight'), 'no highlight tab');
    t.env.control.setCatalog({ highlight: defaultCatalog().highlight });
    await clockUntil(page(), async () => (await tabs(page())).includes('highlight'), 'the highlight tab');
  });

  test('services off: the notice and "Unavailable" everywhere; the room menu items hide on the change', async () => {
    await setup();
    const menuShown = () => lobby.page.evaluate((c) => document.querySelector(`#room-float-modal-${c} .room-menu-services-item`).style.display !== 'none', me.code);
    assert.equal(await menuShown(), true);
    t.env.control.setServerSetting('services_enabled', 'false');
    await clockUntil(lobby.page, async () => !(await menuShown()), 'the menu item hidden');
    // The open shop shows it on its next redraw.
    t.env.control.emitToUser(me.id, 'my-crown-subscription', null);
    await clockUntil(page(), () => page().evaluate(() => !!document.querySelector('.svc-disabled-notice')), 'the notice');
    const panels = await page().evaluate(() => [...document.querySelectorAll('.svc-type-panel')].map((p) => [p.dataset.panel,
      !!p.querySelector('.svc-disabled-notice'), [...p.querySelectorAll('.svc-tier-btn')].every((b) => b.textContent === 'Unavailable' && b.disabled)]));
    for (const [panel, notice, unavailable] of panels) {
      assert.equal(notice, panel !== 'my', panel);
      if (panel !== 'my' && panel !== 'giftroom') assert.equal(unavailable, true, panel);
    }
    assert.equal(await page().evaluate(() => document.querySelector('.svc-disabled-notice').textContent), 'Subscription services are currently disabled by the server admin.');
    t.env.control.setServerSetting('services_enabled', 'true');
    await clockUntil(lobby.page, menuShown, 'the menu item back');
    t.env.control.emitToUser(me.id, 'my-crown-subscription', null);
    await clockUntil(page(), () => page().evaluate(() => !document.querySelector('.svc-disabled-notice')), 'the notice gone');
  });
});

describe('cards', () => {
  test('each kind\'s buttons against live, expired and other plans and a 250 QZ wallet', async () => {
    await setup();
    await plans({
      user: { tier: 'plus', expires_at: FUTURE }, room: { tier: 'grand', expires_at: PAST }, crown: { tier: 'silver' },
      room_crown: null, badge: [{ tier: 'star', expires_at: FUTURE }], highlight: { tier: 'sun' },
    });
    const date = new Date(FUTURE).toLocaleDateString('en-US');
    const rows = [
      ['user', ['Basic: Already subscribed [off]', `Plus: Active — Expires ${date} [off]`, 'Elite: Already subscribed [off]']],
      ['room', ['Cozy: 100 QZ', 'Grand: Need 300 QZ — Balance: 250 QZ [off] | 🪙 Top Up']],
      ['badge', ['Star: 30 QZ', 'Medal: 60 QZ']],
      ['id', ['7777: Need 1,000 QZ — Balance: 250 QZ [off] | 🪙 Top Up']],
      ['highlight', ['Sunshine: ✨ Active — [off]', 'Rose: 120 QZ']],
    ];
    for (const [tab, cards] of rows) {
      await showTab(tab);
      assert.deepEqual(await panelCards(page()), cards, tab);
    }
    await showTab('crown');
    assert.deepEqual(await panelCards(page()), ['Bronze: Already subscribed [off]', 'Silver: 👑 Active — [off]', 'Gold: Already subscribed [off]']);
    await page().click('.svc-crown-subtab[data-crown-tab="room"]');
    assert.deepEqual(await panelCards(page()), ['Bronze: 100 QZ', 'Silver: 200 QZ', 'Gold: Need 500 QZ — Balance: 250 QZ [off] | 🪙 Top Up']);
    assert.deepEqual(await page().evaluate(() => [...document.querySelectorAll('.svc-type-panel[data-panel="crown"] [data-crown-panel="room"] .svc-crown-priority')].map((e) => e.textContent)),
      ['#3 Priority', '#2 Priority', '#1 Priority']);
    await showTab('badge');
    assert.deepEqual(await page().evaluate(() => [...document.querySelectorAll('.svc-type-panel[data-panel="badge"] .svc-badge-card')].map((c) => [c.className.includes('owned'), c.querySelector('.svc-badge-chip')?.textContent ?? null])),
      [[true, '✦ Displaying'], [false, null]], 'the first owned badge displays without a display list');
  });

  test('capacity chips and lines; a duration\'s totals, periods and tooltips; ID prices stay; the bar hidden on ID and Settings', async () => {
    await setup();
    await plans({ user: null, room: null, crown: null, badge: [], highlight: null });
    await showTab('user');
    const chips = () => page().evaluate(() => [...document.querySelectorAll('.svc-type-panel:not([hidden]) .svc-tier-card')].map((c) => [c.querySelector('.svc-tier-cap').textContent,
      c.querySelector('.svc-tier-features li').textContent]));
    assert.deepEqual(await chips(), [['🏠 1', '🏠 Join or own up to 1 room at once'], ['🏠 3', '🏠 Join or own up to 3 rooms at once'], ['🏠 Unlimited', '🏠 Join or own unlimited rooms']]);
    await showTab('room');
    assert.deepEqual((await page().evaluate(() => [...document.querySelectorAll('.svc-type-panel:not([hidden]) .svc-tier-cap')].map((c) => c.textContent))), ['👥 25', '👥 Unlimited']);
    await page().click('.svc-duration-pill[data-months="3"]');
    const cozy = () => page().evaluate(() => {
      const card = document.querySelector('.svc-type-panel:not([hidden]) .svc-tier-card');
      const b = card.querySelector('.svc-tier-btn-pay');
      return [card.querySelector('.svc-tier-price').textContent, b.textContent, b.disabled, b.style.opacity, b.title];
    });
    assert.deepEqual(await cozy(), ['270 QZ/3mo', '270 QZ', true, '0.45', 'Need 270 QZ (Balance: 250 QZ)']);
    await page().click('.svc-duration-pill[data-months="12"]');
    assert.deepEqual((await cozy()).slice(0, 2), ['900 QZ/12mo', '900 QZ']);
    await showTab('id');
    assert.equal(await page().evaluate(() => document.getElementById('svc-duration-bar').hidden), true);
    assert.equal(await page().evaluate(() => document.querySelector('.svc-type-panel:not([hidden]) .svc-badge-price').textContent), '1,000 QZ');
    // A redraw keeps the tab and the duration: the bar stays hidden, 12 months stay chosen.
    t.env.control.emitToUser(me.id, 'my-crown-subscription', null);
    await roundTrip(page());
    await page().clock.runFor(100);
    assert.deepEqual(await page().evaluate(() => [document.querySelector('.svc-type-tab.active').dataset.tab, document.getElementById('svc-duration-bar').hidden,
      document.querySelector('.svc-duration-pill.active').dataset.months]), ['id', true, '12']);
    await showTab('user');
    await page().click('.svc-duration-pill[data-months="1"]');
  });

  test('bursts of plan events within 50 ms are one redraw', async () => {
    await setup();
    await showTab('badge');
    await page().evaluate(() => {
      window.__draws = 0;
      new MutationObserver((list) => { window.__draws += list.filter((r) => [...r.addedNodes].some((n) => n.id === 'room-services-modal')).length; })
        .observe(document.body, { childList: true });
    });
    for (const e of ['my-subscription', 'my-crown-subscription', 'my-badge-subscriptions', 'my-highlight-subscription']) t.env.control.emitToUser(me.id, e, e === 'my-badge-subscriptions' ? [] : null);
    await roundTrip(page());
    await page().clock.runFor(49);
    assert.equal(await page().evaluate(() => window.__draws), 0);
    await page().clock.runFor(1);
    assert.equal(await page().evaluate(() => window.__draws), 1);
    assert.equal(await page().evaluate(() => document.querySelector('.svc-type-tab.active').dataset.tab), 'badge');
    t.env.control.emitToUser(me.id, 'my-room-subscription', { tier: 'cozy' });
    await roundTrip(page());
    await page().clock.runFor(100);
    assert.equal(await page().evaluate(() => window.__draws), 1, '"my-room-subscription" draws nothing');
  });
});

describe('settings panel', () => {
  test('plan cards and the badge display saved', async () => {
    await setup();
    await plans({ user: { tier: 'mythic' }, crown: { tier: 'gold', expires_at: FUTURE }, room: null, highlight: null, badge: [{ tier: 'star' }, { tier: 'medal', expires_at: PAST }] });
    await showTab('my');
    const view = () => page().evaluate(() => ({
      cards: [...document.querySelectorAll('.svc-my-plan-card')].map((c) => c.textContent),
      options: [...document.querySelectorAll('.svc-my-badge-opt')].map((o) => `${o.dataset.tier}${o.classList.contains('svc-my-badge-opt--on') ? ' on' : ''}`),
      hint: document.getElementById('svc-my-badge-count-hint').textContent,
      status: document.getElementById('svc-my-badge-status')?.textContent,
    }));
    const date = new Date(FUTURE).toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' });
    const v = await view();
    assert.deepEqual(v.cards, ['👤User● ActiveMythicExpires ', `👑Crown● ActiveGoldExpires ${date}`, '🏠Room○ NoneNo active plan', '✨Message Highlight○ NoneNo active plan']);
    assert.deepEqual([v.options, v.hint], [['mythic on', 'star'], '(0 / 1 showing)']);
    await page().click('.svc-my-badge-opt[data-tier="star"]');
    assert.deepEqual([(await view()).options, (await view()).hint], [['mythic', 'star on'], '(1 / 1 showing)']);
    const since = mark(t.env);
    await page().click('#svc-my-save-btn');
    assert.equal((await view()).status, '✅ Saved!');
    await waitInPage(lobby.page, () => window.bramlyneCore.getCurrentUser()?.badgeDisplay?.[0] === 'star');
    assert.deepEqual(sentSince(t.env, me.id, since, ['set-badge-display']), [['set-badge-display', { badges: ['star'] }]]);
    await page().clock.runFor(1999);
    assert.equal((await view()).status, '✅ Saved!');
    await page().clock.runFor(1);
    assert.equal((await view()).status, '');
    await page().click('.svc-my-badge-opt[data-tier="star"]');
    assert.deepEqual([(await view()).options, (await view()).hint], [['mythic', 'star'], '(0 / 1 showing)']);
  });
});
