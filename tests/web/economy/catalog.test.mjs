// The service catalogue in real pages against the dev server: the connect-time fetch and the
// look-ups other features call, the room chips' icons in open and later room frames, a failed
// fetch keeping the catalogue, and "service-catalog-updated" fetching again and redrawing the
// rooms directory in crown order.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { defaultCatalog } from '../../../devserver/features/economy/catalog.mjs';
import { openInMain, ready, uniq, useLobbyEnv, userWithRoom, waitInPage } from '../rooms/support.mjs';
import { roomsWindow, rows } from '../directory/support.mjs';

const t = useLobbyEnv();
let lobby = null;
let owner = null;

// One signed-in main window for the file.
async function signedIn() {
  if (lobby) return;
  owner = userWithRoom(t.env);
  lobby = await t.open(owner.who, { forFile: true });
  await ready(t.env, lobby.page);
}

const catalogued = (page) => waitInPage(page, () => !!window.bramlyneCore.seams.call('catalogItem', 'crown', 'gold'));

// Each chip's icon: an image as its path and height, else its text.
const icons = (page, code) => page.evaluate((c) => ['owner', 'camera-count', 'hand-count'].map((n) => {
  const el = document.querySelector(`#room-float-${n}-${c} .room-float-chip-icon`);
  const img = el.querySelector('img');
  return img ? `${new URL(img.src).pathname} ${img.style.height}` : el.textContent;
}), code);

test('fetched on connect and read through the seams; chip icons in open and later rooms; a failed fetch keeps it, an update replaces it', async () => {
  await signedIn();
  const { page } = lobby;
  await catalogued(page);
  const look = await page.evaluate(() => {
    const s = window.bramlyneCore.seams;
    return {
      roomCrown: s.call('catalogItem', 'room_crown', 'gold')?.name,
      emptyId: s.call('catalogItem', 'user', ''),
      ranks: ['gold', 'silver', 'bronze', 'tin', 'nosuch', null].map((x) => s.call('crownTierRank', x)),
      names: ['gold', 'nosuch'].map((x) => s.call('crownTierName', x)),
      limits: ['cozy', 'grand', 'nosuch', null].map((x) => s.call('roomNameLimitFor', x)),
      features: [['plus', 'ytmusic'], ['plus', 'screen'], ['elite', 'screen'], ['nosuch', 'ytmusic']].map(([a, b]) => s.call('tierHasFeature', a, b)),
      games: ['grand', 'cozy'].map((x) => s.call('roomTierHasGames', x)),
      rename: ['grand', 'cozy'].map((x) => s.call('roomTierCanRename', x)),
      badges: s.call('badgeCatalog').map((b) => b.id),
      star: s.call('badgeHtml', '⭐', 9),
    };
  });
  assert.deepEqual(look, {
    roomCrown: 'Gold', emptyId: null, ranks: [1, 2, 3, 4, 4, 4], names: ['Gold', 'Nosuch'], limits: [30, 80, 50, 50],
    features: [true, false, true, false], games: [true, false], rename: [true, false], badges: ['star', 'medal'], star: '⭐',
  });

  await openInMain(page, owner.code);
  const served = ['/uploads/services/icon-kapitan.svg 1.2em', '🎥', '/uploads/services/icon-hand.svg 1em'];
  assert.deepEqual(await icons(page, owner.code), served);

  t.env.control.failRoute({ method: 'GET', path: '/api/services' });
  await page.evaluate(() => window.bramlyneCore.seams.callAsync('reloadServicesCatalogue'));
  assert.equal(await page.evaluate(() => window.bramlyneCore.seams.call('catalogItem', 'crown', 'gold')?.id), 'gold', 'a failed fetch keeps the catalogue');
  assert.deepEqual(await icons(page, owner.code), served);
  t.env.control.clearFaults();

  t.env.control.setCatalog({ icon: [{ id: 'kapitan', badge: '🦁' }, { id: 'camera_dark', badge: '/uploads/services/badge-star.svg', badgeScale: 2.5 }] });
  await waitInPage(page, (c) => document.querySelector(`#room-float-owner-${c} .room-float-chip-icon`).textContent === '🦁', owner.code);
  const changed = ['🦁', '/uploads/services/badge-star.svg 2.5em', '✋'];
  assert.deepEqual(await icons(page, owner.code), changed, 'an icon the catalogue no longer has: the built-in one');

  const later = uniq('later');
  t.env.control.addRoom({ name: `Room ${later}`, creator: owner.id, members: [], code: later });
  await page.evaluate(() => window.bramlyneCore.getSocket().emit('get-channels'));
  await waitInPage(page, (c) => !!window.bramlyneCore.findChannel(c), later);
  await openInMain(page, later);
  assert.deepEqual(await icons(page, later), changed, 'a frame built later takes the icons');
  assert.deepEqual(lobby.win.errors, [], 'nothing thrown');
  assert.deepEqual(lobby.win.consoleErrors().filter((e) => /uploads\/services/.test(e.url)), [], 'every picture loaded');
  t.env.control.setCatalog(defaultCatalog(), { replace: true, silent: true });
  await page.evaluate((codes) => codes.forEach((c) => window.bramlyneCore.seams.call('closeRoomWindow', c)), [owner.code, later]);
});

test('the rooms directory: crowned rooms highest first, unknown and none last in list order; a catalogue change redraws it', async () => {
  await signedIn();
  const mine = ['none', 'bronze', 'nosuch', 'gold', 'silver'].map((tier) => {
    const code = uniq(`dir-${tier}-`);
    t.env.control.addChannel({ code, name: `Crown ${tier}`, ...(tier === 'none' ? {} : { owner_crown_tier: tier, owner_crown_color: '#ffd700' }) });
    return code;
  });
  const win = await roomsWindow(lobby);
  const order = async () => (await rows(win.page)).codes.filter((c) => mine.includes(c));
  await waitInPage(win.page, (n) => document.querySelectorAll('#home-room-items .room-list-item[data-code^="dir-"]').length === n, mine.length);
  await waitInPage(win.page, () => !!window.bramlyneCore.seams.call('catalogItem', 'crown', 'gold'));
  await waitInPage(win.page, (first) => document.querySelector('#home-room-items .room-list-item[data-code^="dir-"]')?.dataset.code === first, mine[3]);
  const [none, bronze, nosuch, gold, silver] = mine;
  assert.deepEqual(await order(), [gold, silver, bronze, none, nosuch]);
  const crowns = await win.page.evaluate((codes) => codes.map((c) => document.querySelector(`.room-list-item[data-code="${c}"] .room-sub-tier-badge`)?.title ?? null), mine);
  assert.deepEqual(crowns, [null, 'Bronze Crown', null, 'Gold Crown', 'Silver Crown'], 'only crowns the catalogue knows');

  // The catalogue's crowns turned round: bronze is now the highest.
  const reversed = [...defaultCatalog().crown].reverse();
  t.env.control.setCatalog({ crown: reversed });
  await waitInPage(win.page, (first) => document.querySelector('#home-room-items .room-list-item[data-code^="dir-"]')?.dataset.code === first, bronze);
  assert.deepEqual(await order(), [bronze, silver, gold, none, nosuch]);
  t.env.control.setCatalog(defaultCatalog(), { replace: true, silent: true });
});
