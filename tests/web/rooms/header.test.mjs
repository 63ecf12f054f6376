// The room header in a real page: the category badge, the owner chip, the owner's colour and
// its redraw, the favourite star, and the two window sizes in the main window and a pop-out.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  frameShown, mark, openInMain, openRoomPopout, ready, sentSince, uniq, useLobbyEnv, userWithRoom, waitInPage,
} from './support.mjs';
import { capture } from '../harness/screenshots.mjs';

const t = useLobbyEnv();
const artifacts = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'test-artifacts', 'rooms');

// A signed-in main window and rooms (fields each) that it knows of.
async function mainWithRooms(rooms, fields = {}) {
  const lobby = await t.lobbyFor(fields);
  const codes = rooms.map((r) => {
    const code = uniq('hdr');
    t.env.control.addRoom({ name: `Room ${code}`, creator: lobby.id, members: [], ...r, code });
    return code;
  });
  await lobby.page.evaluate(() => window.bramlyneCore.getSocket().emit('get-channels'));
  await waitInPage(lobby.page, (list) => list.every((c) => window.bramlyneCore.findChannel(c)), codes);
  return { lobby, codes };
}

const headerOf = (page, code) => page.evaluate((c) => {
  const byId = (name) => document.getElementById(`room-float-${name}-${c}`);
  const frame = document.getElementById(`room-float-modal-${c}`);
  const header = byId('header');
  const badge = byId('catbadge');
  const vars = (el, names) => Object.fromEntries(names.map((n) => [n, el.style.getPropertyValue(n)]));
  return {
    badge: [badge.textContent, badge.className, badge.title],
    owner: byId('owner').querySelector('.room-float-chip-value').textContent,
    icon: frame.querySelector('.room-float-icon-wrap').textContent,
    sub: frame.getAttribute('data-room-sub'),
    frameVars: vars(frame, ['--room-accent', '--room-accent-rgb']),
    headerVars: vars(header, ['--header-fg', '--header-fg-muted', '--header-divider', '--header-btn-hover']),
    headerSub: [header.classList.contains('has-sub-color'), header.getAttribute('data-sub-color')],
    background: header.style.background,
    nameColour: getComputedStyle(byId('name')).color,
  };
}, code);

describe('header', () => {
  test('category badges: P for a private room, A for an adult one, G otherwise; the icon follows privacy and voice', async () => {
    const { lobby, codes } = await mainWithRooms([
      { is_private: 1, room_category: 'adult' }, { room_category: 'adult', voice_enabled: 0 }, { room_category: 'general' },
    ]);
    const want = [
      [['P', 'room-float-catbadge cat-private', 'Private Room'], '🔒'],
      [['A', 'room-float-catbadge cat-adult', 'Adult Room'], '#'],
      [['G', 'room-float-catbadge cat-general', 'General Room'], '🔊'],
    ];
    for (const [i, code] of codes.entries()) {
      await openInMain(lobby.page, code);
      const h = await headerOf(lobby.page, code);
      assert.deepEqual([h.badge, h.icon], want[i], code);
    }
  });

  test('room icon: the avatar opens the image viewer; a script address stays a path on the chat server', async () => {
    const { lobby, codes: [pictured, unsafe] } = await mainWithRooms([{ avatar: '/uploads/room-face.png' }, { avatar: 'javascript:alert(1)' }]);
    await lobby.page.evaluate(() => {
      window.__viewed = [];
      window.bramlyneCore.seams.provide('openLightbox', (url) => window.__viewed.push(url), { replace: true });
    });
    await openInMain(lobby.page, pictured);
    const img = `#room-float-modal-${pictured} .room-float-icon-wrap img`;
    const src = await lobby.page.$eval(img, (el) => el.src);
    assert.equal(src, `${t.env.chatOrigin}/uploads/room-face.png`);
    await lobby.page.click(img);
    assert.deepEqual(await lobby.page.evaluate(() => window.__viewed), [src]);
    await openInMain(lobby.page, unsafe);
    const other = await lobby.page.$eval(`#room-float-modal-${unsafe} .room-float-icon-wrap img`, (el) => el.src);
    assert.equal(other, `${t.env.chatOrigin}/javascript:alert(1)`);
  });

  test('owner chip: the channel\'s creator name with nicknames, else the member who created the room once members arrive, else a dash', async () => {
    const owner = t.env.control.createUser({ username: uniq('own'), displayName: 'Olive Owner' });
    const { lobby, codes: [named, fromList, none] } = await mainWithRooms([
      { creator_username: 'FounderName' },
      { creator: owner.user.id, creator_username: null },
      { creator: owner.user.id, creator_username: null, created_by: 999999 },
    ]);
    for (const code of [fromList, none]) t.env.control.setRoomFields(code, { members: [owner.user.id, lobby.id] });
    await openInMain(lobby.page, named);
    assert.equal((await headerOf(lobby.page, named)).owner, 'FounderName');
    await lobby.page.evaluate((id) => window.bramlyneCore.seams.provide('displayNameFor', (uid, fb) => (Number(uid) === id ? 'My Nick' : fb), { replace: true }), lobby.id);
    await lobby.page.evaluate((c) => window.bramlyneCore.seams.call('renderRoomTitle', window.bramlyneCore.findChannel(c), c), named);
    assert.equal((await headerOf(lobby.page, named)).owner, 'My Nick', 'a local nickname of the creator');

    await openInMain(lobby.page, fromList);
    assert.equal((await headerOf(lobby.page, fromList)).owner, '—', 'the creator is not in the room yet');
    // The creator enters; this window's next member list names them.
    const ownerPage = await t.open(owner);
    await ready(t.env, ownerPage.page);
    await waitInPage(ownerPage.page, (c) => !!window.bramlyneCore.findChannel(c), fromList);
    await openInMain(ownerPage.page, fromList);
    await lobby.page.evaluate((c) => window.bramlyneCore.getSocket().emit('request-online-users', { code: c }), fromList);
    await waitInPage(lobby.page, (c) => document.querySelector(`#room-float-owner-${c} .room-float-chip-value`).textContent === 'Olive Owner', fromList);

    await openInMain(lobby.page, none);
    assert.equal((await headerOf(lobby.page, none)).owner, '—', 'nobody in the list created it');
  });

  test('owner colour: pale gets dark header text, dark gets white, three digits nothing; "room:sub_updated" redraws it', async () => {
    const { lobby, codes: [pale, dark, short] } = await mainWithRooms([
      { owner_sub_color: '#f5e6a0' }, { owner_sub_color: '#224466' }, { owner_sub_color: '#abc' },
    ]);
    for (const code of [pale, dark, short]) await openInMain(lobby.page, code);
    const p = await headerOf(lobby.page, pale);
    assert.equal(p.sub, '1');
    assert.deepEqual(p.frameVars, { '--room-accent': '#f5e6a0', '--room-accent-rgb': '245,230,160' });
    assert.deepEqual(p.headerSub, [true, '#f5e6a0']);
    assert.equal(p.headerVars['--header-fg'], 'rgba(0,0,0,0.85)');
    assert.equal(p.nameColour, 'rgba(0, 0, 0, 0.85)', 'the name is drawn in the header text colour');
    assert.match(p.background, /rgb\(245, 230, 160\)/);
    const d = await headerOf(lobby.page, dark);
    assert.deepEqual(d.headerVars, {
      '--header-fg': '#ffffff', '--header-fg-muted': 'rgba(255,255,255,0.74)', '--header-divider': 'rgba(255,255,255,0.22)', '--header-btn-hover': 'rgba(255,255,255,0.15)',
    });
    assert.equal(d.nameColour, 'rgb(255, 255, 255)');
    const none = {
      sub: null, frameVars: { '--room-accent': '', '--room-accent-rgb': '' }, headerSub: [false, null], background: '',
      headerVars: { '--header-fg': '', '--header-fg-muted': '', '--header-divider': '', '--header-btn-hover': '' },
    };
    const strip = ({ sub, frameVars, headerSub, background, headerVars }) => ({ sub, frameVars, headerSub, background, headerVars });
    assert.deepEqual(strip(await headerOf(lobby.page, short)), none);

    t.env.control.roomSubUpdated(dark, { owner_sub_color: '#f5e6a0' });
    await waitInPage(lobby.page, (c) => document.getElementById(`room-float-header-${c}`).style.getPropertyValue('--header-fg') === 'rgba(0,0,0,0.85)', dark);
    t.env.control.roomSubUpdated(dark, { owner_sub_color: '#abc' });
    await waitInPage(lobby.page, (c) => !document.getElementById(`room-float-modal-${c}`).hasAttribute('data-room-sub'), dark);
    assert.deepEqual(strip(await headerOf(lobby.page, dark)), none, 'an invalid colour removes everything');
  });
});

describe('services entry', () => {
  test('with services switched on (the dev server\'s default) the shop\'s entry shows in each room window', async () => {
    const { lobby, codes: [before, after] } = await mainWithRooms([{}, {}]);
    await waitInPage(lobby.page, () => window.bramlyneCore.serverSettings.services_enabled === 'true');
    const shown = (c) => lobby.page.evaluate((x) => document.querySelector(`#room-float-modal-${x} .room-menu-services-item`).style.display !== 'none', c);
    for (const code of [before, after]) {
      await openInMain(lobby.page, code);
      assert.equal(await shown(code), true, code);
    }
  });
});

describe('favourite star', () => {
  test('a click sends the event, pops the heart, stays off the frame, and the star follows the server', async () => {
    const { lobby, codes: [code] } = await mainWithRooms([{}]);
    await openInMain(lobby.page, code);
    const channelId = await lobby.page.evaluate((c) => window.bramlyneCore.findChannel(c).id, code);
    await lobby.page.evaluate((c) => {
      window.__frameClicks = 0;
      document.getElementById(`room-float-modal-${c}`).addEventListener('click', () => { window.__frameClicks += 1; });
    }, code);
    const star = `#room-float-favorite-btn-${code}`;
    assert.deepEqual(await lobby.page.$eval(star, (b) => [b.title, b.getAttribute('aria-label')]), ['Add to Favorites', 'Toggle favorite room']);
    const since = mark(t.env);
    await lobby.page.click(star);
    assert.deepEqual(await lobby.page.$eval(star, (b) => [b.classList.contains('active'), b.classList.contains('connections-heart-pop')]), [true, true]);
    await t.env.control.log.waitFor((e) => e.kind === 'event' && e.userId === lobby.id && e.event === 'favorite-room');
    assert.deepEqual(sentSince(t.env, lobby.id, since, ['favorite-room', 'unfavorite-room']), [['favorite-room', { channelId }]]);
    assert.equal(await lobby.page.evaluate(() => window.__frameClicks), 0, 'the click stays off the frame');
    await waitInPage(lobby.page, (s) => !document.querySelector(s).classList.contains('connections-heart-pop'), star);

    // Another window of mine takes the favourite back: the server's answer turns the star off.
    await lobby.page.evaluate((id) => window.bramlyneCore.getSocket().emit('unfavorite-room', { channelId: id }), channelId);
    await waitInPage(lobby.page, (s) => !document.querySelector(s).classList.contains('active'), star);
    assert.equal(await lobby.page.evaluate((c) => window.bramlyneCore.findChannel(c).isFavorite, code), false);
    // The server's word alone turns it on again.
    t.env.control.emitToUser(lobby.id, 'room-favorited', { channelId });
    await waitInPage(lobby.page, (s) => document.querySelector(s).classList.contains('active'), star);
  });
});

describe('size modes', () => {
  const sizeState = (page, code) => page.evaluate((c) => {
    const frame = document.getElementById(`room-float-modal-${c}`);
    const btn = (m) => document.getElementById(`room-float-size-${m}-btn-${c}`);
    const scale = document.getElementById(`room-float-scale-${c}`);
    return {
      compact: frame.classList.contains('room-float-size-compact'),
      pressed: [btn('default').getAttribute('aria-pressed'), btn('compact').getAttribute('aria-pressed')],
      active: [btn('default').classList.contains('active'), btn('compact').classList.contains('active')],
      transform: getComputedStyle(scale).transform,
      widthRatio: Math.round((scale.offsetWidth / frame.clientWidth) * 100),
    };
  }, code);

  test('compact in one room: rooms without their own size follow, one with its own "default" stays', async () => {
    const { lobby, codes: [a, b, c] } = await mainWithRooms([{}, {}, {}]);
    await lobby.page.evaluate((code) => localStorage.setItem(`morva_room_size_${code}`, 'default'), c);
    await lobby.page.setViewportSize({ width: 1000, height: 800 });
    await openInMain(lobby.page, a);
    const group = await lobby.page.$eval(`#room-float-size-group-${a}`, (g) => [g.getAttribute('role'), g.getAttribute('aria-label'),
      ...[...g.querySelectorAll('button')].map((x) => `${x.title}/${x.getAttribute('aria-label')}`)]);
    assert.deepEqual(group, ['group', 'Room window size', 'Default Size/Default room size', 'Compact Size/Compact room size']);
    assert.deepEqual((await sizeState(lobby.page, a)).pressed, ['true', 'false']);
    await lobby.page.$eval(`#room-float-modal-${a}`, (f) => { f.style.width = '650px'; f.style.height = '500px'; });
    await lobby.page.click(`#room-float-size-compact-btn-${a}`);
    const s = await sizeState(lobby.page, a);
    assert.deepEqual([s.compact, s.pressed, s.active], [true, ['false', 'true'], [false, true]]);
    assert.equal(s.transform, 'matrix(0.8, 0, 0, 0.8, 0, 0)');
    assert.equal(s.widthRatio, 125);
    assert.deepEqual(await lobby.page.$eval(`#room-float-modal-${a}`, (f) => [f.style.width, f.style.height]), ['', ''], 'the frame\'s own size goes');
    assert.deepEqual(await lobby.page.evaluate((code) => [localStorage.getItem(`morva_room_size_${code}`), localStorage.getItem('morva_room_size')], a), ['compact', 'compact']);

    await openInMain(lobby.page, b);
    assert.equal((await sizeState(lobby.page, b)).compact, true, 'no size of its own: the last chosen');
    await openInMain(lobby.page, c);
    assert.deepEqual((await sizeState(lobby.page, c)).pressed, ['true', 'false'], 'its own "default" stays');
    assert.equal((await sizeState(lobby.page, c)).compact, false);
    assert.equal(lobby.host.calls((e) => e.cmd === 'plugin:window|set_min_size').length, 0, 'the main window is not resized');
  });

  test('a pop-out asks for the minimum size (refused) and then the new window size, both ways', async () => {
    const room = userWithRoom(t.env);
    const pop = await openRoomPopout(t, room.who, room.code);
    await frameShown(pop.page, room.code);
    const label = `room-${room.code}`;
    const sizeCalls = () => pop.host.calls((e) => e.label === label && ['plugin:window|set_min_size', 'plugin:window|set_size'].includes(e.cmd))
      .map((e) => [e.cmd.split('|')[1], e.args.value.width, e.args.value.height, e.ok]);
    const before = sizeCalls().length;
    await pop.page.click(`#room-float-size-compact-btn-${room.code}`);
    await pop.host.waitFor(() => sizeCalls().length === before + 2 && sizeCalls().every((c) => c[3] !== undefined), 'both size calls');
    assert.deepEqual(sizeCalls().slice(before), [['set_min_size', 460, 400, false], ['set_size', 573, 538, true]]);
    assert.deepEqual(pop.host.window(label).state.size, { width: 573, height: 538 });
    assert.equal((await sizeState(pop.page, room.code)).compact, true);
    const dragged = await pop.page.evaluate((c) => [`#room-float-modal-${c} .room-float-icon-wrap > *`, `#room-float-catbadge-${c}`,
      `#room-float-owner-${c} .room-float-chip-value`].map((s) => document.querySelector(s).hasAttribute('data-drag-region')), room.code);
    assert.deepEqual(dragged, [true, true, true], 'the header\'s drawn parts drag the window');

    await pop.page.click(`#room-float-size-default-btn-${room.code}`);
    await pop.host.waitFor(() => sizeCalls().length === before + 4 && sizeCalls().every((c) => c[3] !== undefined), 'both size calls');
    assert.deepEqual(sizeCalls().slice(before + 2), [['set_min_size', 715, 600, false], ['set_size', 716, 672, true]]);
    assert.deepEqual(pop.host.window(label).state.size, { width: 716, height: 672 });
    assert.equal((await sizeState(pop.page, room.code)).compact, false);
  });

  test('a pop-out opened with a stored compact mode keeps its window size and only scales its content', async () => {
    const room = userWithRoom(t.env);
    const pop = await openRoomPopout(t, room.who, room.code, { local: { morva_room_size: 'compact' } });
    await frameShown(pop.page, room.code);
    await pop.host.settle();
    const s = await sizeState(pop.page, room.code);
    assert.deepEqual([s.compact, s.pressed], [true, ['false', 'true']]);
    const sized = pop.host.calls((e) => ['plugin:window|set_min_size', 'plugin:window|set_size'].includes(e.cmd));
    assert.deepEqual(sized, [], 'the window keeps the size it opened with');
  });
});

describe('pictures', () => {
  for (const theme of ['nord', 'daylight']) {
    for (const [tone, colour] of [['light', '#f5e6a0'], ['dark', '#224466']]) {
      test(`${theme}: the header with a ${tone} owner colour`, async () => {
        fs.mkdirSync(artifacts, { recursive: true });
        const room = userWithRoom(t.env, { room: { name: 'Evening Lounge', owner_sub_color: colour, room_category: 'general' } });
        const pop = await openRoomPopout(t, room.who, room.code, { local: { morva_theme: theme } });
        await pop.page.setViewportSize({ width: 716, height: 672 });
        await frameShown(pop.page, room.code);
        await pop.page.click(`#room-float-favorite-btn-${room.code}`);
        await waitInPage(pop.page, (c) => {
          const star = document.getElementById(`room-float-favorite-btn-${c}`);
          return star.classList.contains('active') && !star.classList.contains('connections-heart-pop')
            && document.querySelector(`#room-float-owner-${c} .room-float-chip-value`).textContent !== '';
        }, room.code);
        await pop.page.evaluate(() => document.fonts.ready);
        const header = await pop.page.$(`#room-float-header-${room.code}`);
        const file = path.join(artifacts, `header-${theme}-${tone}.png`);
        fs.writeFileSync(file, await capture(header));
        assert.ok(fs.statSync(file).size > 2000);
      });
    }
  }
});
