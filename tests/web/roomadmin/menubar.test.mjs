// The room menu bar in a real page: one menu open at a time, a document click closing them,
// each action reaching the part that owns it, the Tools menu refreshing the share items, the
// two view preferences surviving a reload, and the owner and game tools by role.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  actionItem, addRoom, byPart, knowRooms, menuItem, openInMain, openMenus, reloadPopout, roomPopout, roomWithRole, runAction, shown, spySeams, takeCalls,
  useLobbyEnv, waitInPage,
} from './support.mjs';

const t = useLobbyEnv();

// A member's pop-out of a room someone else owns.
async function mainInRoom(fields = {}, room = {}) {
  const owner = t.env.control.createUser({});
  const code = addRoom(t.env, owner.user.id, room);
  const lobby = await roomPopout(t, code, { fields });
  return { lobby, code, owner };
}

describe('menu bar', () => {
  test('one menu open at a time; the same label or a document click closes it', async () => {
    const { lobby: { page }, code } = await mainInRoom();
    await spySeams(page, ['refreshShareButtons']);
    await page.click(`${menuItem(code, 'view')} .room-menu-label`);
    assert.deepEqual(await openMenus(page, code), [['view', 'true']]);
    await page.click(`${menuItem(code, 'tools')} .room-menu-label`);
    assert.deepEqual(await openMenus(page, code), [['tools', 'true']]);
    assert.deepEqual(await takeCalls(page), [['refreshShareButtons', code]], 'opening Tools refreshes the share items');
    assert.equal(await page.getAttribute(`${menuItem(code, 'view')} .room-menu-label`, 'aria-expanded'), 'false');
    await page.click(`${menuItem(code, 'tools')} .room-menu-label`);
    assert.deepEqual(await openMenus(page, code), []);
    await page.click(`${menuItem(code, 'help')} .room-menu-label`);
    await page.mouse.click(5, 5);
    assert.deepEqual(await openMenus(page, code), []);
  });

  test('each action goes to the part that owns it, and the menu closes', async () => {
    const { lobby: { page }, code } = await mainInRoom({}, { name: 'Karaoke <Night>' });
    const owners = ['closeRoomWindow', 'openSetTopic', 'saveDefaultStyle', 'openShortcuts', 'openReportDialog',
      'rejoinVoice', 'toggleWebcam', 'toggleScreenShare', 'pickNewScreenSource', 'openGreeterEditor', 'openInvitePopup', 'refreshShareButtons'];
    await spySeams(page, owners);
    // Hidden items are still wired: shown here so they can be clicked.
    await page.evaluate((c) => {
      for (const el of document.querySelectorAll(`#room-float-modal-${c} .room-menu-action`)) el.style.display = '';
    }, code);
    const cases = [
      ['rooms', 'leave-voice', ['rejoinVoice', code]],
      ['rooms', 'set-topic', ['openSetTopic', code]],
      ['rooms', 'set-default-settings', ['saveDefaultStyle', code]],
      ['tools', 'toggle-camera', ['toggleWebcam', code]],
      ['tools', 'toggle-screen', ['toggleScreenShare', code]],
      ['tools', 'change-screen-source', ['pickNewScreenSource', code, false]],
      ['tools', 'open-greeter', ['openGreeterEditor', code]],
      ['help', 'shortcuts', ['openShortcuts']],
      ['help', 'report-room', ['openReportDialog', 'room', { channelCode: code, targetUsername: 'Karaoke <Night>' }]],
      ['help', 'report-issue', ['openReportDialog', 'issue', { channelCode: code }]],
      ['file', 'close', ['closeRoomWindow', code]],
    ];
    for (const [menu, action, call] of cases) {
      await runAction(page, code, menu, action);
      const calls = (await takeCalls(page)).filter((c) => c[0] !== 'refreshShareButtons');
      assert.deepEqual(calls, [call], action);
      assert.deepEqual(await openMenus(page, code), [], `${action} closes the menu`);
    }
    await page.click(byPart(code, 'tb-invite'));
    assert.deepEqual(await takeCalls(page), [['openInvitePopup', code, '<button>']]);
  });

  test('sidebar and voice panel toggle; scroll to bottom reaches the end', async () => {
    const { lobby: { page }, code } = await mainInRoom();
    for (const [action, name] of [['toggle-sidebar', 'sidebar'], ['toggle-voice-panel', 'voice-section']]) {
      const before = await page.evaluate((s) => document.querySelector(s).style.display, byPart(code, name));
      await runAction(page, code, 'view', action);
      assert.equal(await page.evaluate((s) => document.querySelector(s).style.display, byPart(code, name)), before === 'none' ? '' : 'none', action);
    }
    await page.evaluate((s) => {
      const list = document.querySelector(s);
      for (let i = 0; i < 60; i++) list.insertAdjacentHTML('beforeend', '<div style="height:30px">line</div>');
      list.scrollTop = 0;
    }, byPart(code, 'messages'));
    await runAction(page, code, 'view', 'scroll-bottom');
    const gap = await page.evaluate((s) => {
      const list = document.querySelector(s);
      return list.scrollHeight - list.clientHeight - list.scrollTop;
    }, byPart(code, 'messages'));
    assert.ok(gap < 2, `at the end (${gap})`);
  });

  test('timestamps for every room and join/leave lines per room survive a reload', async () => {
    const owner = t.env.control.createUser({});
    const [a, b] = [addRoom(t.env, owner.user.id), addRoom(t.env, owner.user.id)];
    const { page, who } = await roomPopout(t, a);
    const look = (code) => page.evaluate((c) => {
      const item = (action) => document.querySelector(`#room-float-modal-${c} .room-menu-action[data-action="${action}"]`);
      const pair = (el) => [el.getAttribute('aria-checked'), el.querySelector('.room-menu-check-mark').textContent];
      return {
        hidden: document.getElementById(`room-float-modal-${c}`).classList.contains('hide-join-leave'),
        joinLeave: pair(item('toggle-join-leave')),
        times: pair(item('toggle-timestamps')),
        state: window.bramlyneCore.seams.call('roomUiState', c).showTimestamps,
      };
    }, code);
    assert.deepEqual(await look(a), { hidden: false, joinLeave: ['true', '✓'], times: ['true', '✓'], state: true });
    await runAction(page, a, 'view', 'toggle-join-leave');
    await runAction(page, a, 'view', 'toggle-timestamps');
    const off = { hidden: true, joinLeave: ['false', ''], times: ['false', ''], state: false };
    assert.deepEqual(await look(a), off);
    const stored = await page.evaluate((c) => [localStorage.getItem(`morva_joinleave_${c}`), localStorage.getItem('morva_show_timestamps')], a);
    assert.deepEqual(stored, ['0', '0']);
    await reloadPopout(t, page, a);
    assert.deepEqual(await look(a), off);
    // Another room of the same user: times hidden there too, its join and leave lines shown.
    await page.evaluate((c) => window.bramlyneCore.seams.call('openRoom', c), b);
    await waitInPage(page, (c) => !!window.bramlyneCore.seams.call('roomWindow', c), b, { what: 'second room shown' });
    assert.deepEqual(await look(b), { hidden: false, joinLeave: ['true', '✓'], times: ['false', ''], state: false });
    void who;
  });
});

describe('owner tools', () => {
  // Role, then: Room Options, Name That Tune, Trivia, Set Room Topic, Greeter.
  const TABLE = [
    ['administrator', 'member', { isAdmin: true }, [true, true, true, true, true]],
    ['creator', 'creator', {}, [true, true, true, true, true]],
    ['kagawad', 'kagawad', {}, [true, true, true, false, true]],
    ['tanod', 'tanod', {}, [false, true, false, true, false]],
    ['level 50', 'member', { effectiveLevel: 50 }, [true, true, true, false, false]],
    ['level 30', 'member', { effectiveLevel: 30 }, [false, true, true, false, false]],
    ['topic permission', 'member', { permissions: ['set_channel_topic'] }, [false, false, false, true, false]],
    ['member', 'member', {}, [false, false, false, false, false]],
  ];

  test('who sees Room Options, the game buttons, Set Room Topic and the greeter', async () => {
    const lobby = await t.lobbyFor({});
    const other = t.env.control.createUser({});
    const { page } = lobby;
    const codes = Object.fromEntries(['creator', 'kagawad', 'tanod', 'member'].map((r) => [r, roomWithRole(t.env, r, lobby.id, other.user.id)]));
    await knowRooms(page, Object.values(codes));
    for (const code of Object.values(codes)) await openInMain(page, code);
    for (const [what, role, fields, want] of TABLE) {
      const code = codes[role];
      await page.evaluate(([c, f]) => {
        const core = window.bramlyneCore;
        core.patchCurrentUser({ isAdmin: false, effectiveLevel: 0, permissions: [], ...f });
        core.seams.call('renderOwnerTools', c);
      }, [code, fields]);
      const got = [];
      for (const sel of [byPart(code, 'tb-owner'), byPart(code, 'tb-ntt'), byPart(code, 'tb-trivia'), actionItem(code, 'set-topic'),
        actionItem(code, 'open-greeter')]) got.push(await page.evaluate((s) => document.querySelector(s)?.style.display !== 'none', sel));
      const separator = await page.evaluate((c) => document.querySelector(`#room-float-modal-${c} .room-menu-separator.room-menu-action-greeter`).style.display !== 'none', code);
      assert.deepEqual([...got, separator], [...want, want[4]], what);
    }
  });

  test('the Kagawad list arriving shows the options button at once', async () => {
    const lobby = await t.lobbyFor({});
    const other = t.env.control.createUser({});
    const code = addRoom(t.env, other.user.id);
    await knowRooms(lobby.page, [code]);
    await openInMain(lobby.page, code);
    assert.equal(await shown(lobby.page, byPart(code, 'tb-owner')), false);
    t.env.control.pushRoomEvent(lobby.id, 'room:enforcer-updated', { channelCode: code, enforcers: [], seniorEnforcers: [lobby.id] });
    await waitInPage(lobby.page, (s) => document.querySelector(s).style.display !== 'none', byPart(code, 'tb-owner'), { what: 'options button' });
  });
});
