// Room frames floating in the main window as a user meets them: cascade places, stacking on a
// press, the header's hold-to-drag (page clock paused), the drag's clamps, resizing by an edge
// and the sidebar's handle, collapsing to a bar with its badge and read mark, the slide-out on
// close, and a pop-out's frame without any of it.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { installAndPause } from '../harness/fakeHost.mjs';
import {
  flushSocket, frameShown, mark, openInMain, openRoomPopout, sentSince, uniq, useLobbyEnv, userWithRoom, waitInPage,
} from './support.mjs';

const t = useLobbyEnv();
const PAGE = { width: 1280, height: 800 };

// A signed-in main window of the page size above with `n` rooms of its user in the channel list.
async function lobbyWithRooms(n, opts = {}) {
  const lobby = await t.lobbyFor({}, opts);
  // The page keeps this size: the lobby's own fitting to its card is not applied.
  lobby.host.setCommand('plugin:window|set_size', () => null);
  await lobby.page.setViewportSize(PAGE);
  const codes = Array.from({ length: n }, () => uniq('fr'));
  for (const code of codes) t.env.control.addRoom({ code, name: `Frame ${code}`, creator: lobby.id, members: [] });
  await lobby.page.evaluate(() => window.bramlyneCore.getSocket().emit('get-channels'));
  await waitInPage(lobby.page, (list) => list.every((c) => window.bramlyneCore.findChannel(c)), codes);
  return { ...lobby, codes };
}

// The frame's box, with its distances from the page's right and bottom edges.
const box = (page, code) => page.evaluate((c) => {
  const r = document.getElementById(`room-float-modal-${c}`).getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height, right: innerWidth - r.right, bottom: innerHeight - r.bottom };
}, code);
// The bottom moves with a transition: waits until the frame is that far above the page bottom.
const settledAt = (page, code, bottom) => waitInPage(page, ([c, b]) => {
  const r = document.getElementById(`room-float-modal-${c}`).getBoundingClientRect();
  return Math.abs(innerHeight - r.bottom - b) < 0.01;
}, [code, bottom], { what: `room ${code} ${bottom} px above the bottom` });
const centre = (page, selector) => page.evaluate((s) => {
  const r = document.querySelector(s).getBoundingClientRect();
  return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
}, selector);
const zOf = (page, code) => page.evaluate((c) => Number(document.getElementById(`room-float-modal-${c}`).style.zIndex), code);
const frameState = (page, code) => page.evaluate((c) => {
  const s = window.bramlyneCore.seams.call('roomState', c);
  const frame = document.getElementById(`room-float-modal-${c}`);
  return { dragging: s.isDragging, moved: s.hasDragged, minimized: s.minimized, cls: frame.classList.contains('dragging') };
}, code);
const nameSpot = (page, code) => centre(page, `#room-float-name-${code}`);

// From here on the page's timers run only when the test runs its clock.
async function pauseClock(page) {
  await installAndPause(page.clock);
}

describe('cascade and stacking', () => {
  test('the first three frames sit 24, 48 and 72 px from the bottom-right corner; a new room takes a destroyed frame\'s place', async () => {
    const { page, codes } = await lobbyWithRooms(4);
    for (const code of codes.slice(0, 3)) await openInMain(page, code);
    const places = [];
    for (const code of codes.slice(0, 3)) {
      const b = await box(page, code);
      places.push([b.right, b.bottom]);
    }
    assert.deepEqual(places, [[24, 24], [48, 48], [72, 72]]);
    const z = [];
    for (const code of codes.slice(0, 3)) z.push(await zOf(page, code));
    assert.ok(z[0] < z[1] && z[1] < z[2], `each new frame above the last: ${z}`);
    await page.evaluate((c) => window.bramlyneFeatures.rooms.destroyRoomWindow(c), codes[1]);
    await openInMain(page, codes[3]);
    const b = await box(page, codes[3]);
    assert.deepEqual([b.right, b.bottom], [48, 48]);
  });

  test('a press anywhere on a lower frame brings it above the others', async () => {
    const { page, codes } = await lobbyWithRooms(2);
    for (const code of codes) await openInMain(page, code);
    const [low, high] = codes;
    assert.ok(await zOf(page, low) < await zOf(page, high));
    // The strip of the lower frame to the right of the upper one.
    const b = await box(page, low);
    await page.mouse.click(b.left + b.width - 12, b.top + b.height / 2);
    assert.ok(await zOf(page, low) > await zOf(page, high), 'raised');
  });
});

describe('dragging by the header, on the page clock', () => {
  test('a hold of 100 ms starts the drag; a quicker release or more than 6 px of movement during the hold starts none', async () => {
    const { page, codes: [code] } = await lobbyWithRooms(1);
    await openInMain(page, code);
    await pauseClock(page);
    const start = await box(page, code);
    const at = await nameSpot(page, code);
    // Released after 99 ms.
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    await page.clock.runFor(99);
    await page.mouse.up();
    await page.clock.runFor(200);
    await page.mouse.move(at.x - 200, at.y - 100);
    assert.deepEqual(await frameState(page, code), { dragging: false, moved: false, minimized: false, cls: false });
    // Moved 7 px during the hold.
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    await page.clock.runFor(50);
    await page.mouse.move(at.x + 7, at.y);
    await page.clock.runFor(200);
    await page.mouse.move(at.x - 200, at.y - 100);
    await page.mouse.up();
    assert.deepEqual(await frameState(page, code), { dragging: false, moved: false, minimized: false, cls: false });
    assert.deepEqual(await box(page, code), start, 'the frame stayed');
    // Held: 5 px during the hold keep it; at 100 ms the drag starts; under 6 px from the press nothing moves.
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    await page.mouse.move(at.x + 5, at.y);
    await page.clock.runFor(99);
    assert.equal((await frameState(page, code)).dragging, false);
    await page.clock.runFor(1);
    assert.deepEqual(await frameState(page, code), { dragging: true, moved: false, minimized: false, cls: true });
    await page.mouse.move(at.x + 3, at.y + 3);
    assert.deepEqual(await box(page, code), start, 'inside the tolerance nothing moves');
    await page.mouse.move(at.x - 200, at.y - 100);
    const moved = await box(page, code);
    assert.deepEqual([moved.left, moved.top], [start.left - 200, start.top - 100]);
    await page.mouse.up();
    assert.deepEqual(await frameState(page, code), { dragging: false, moved: true, minimized: false, cls: false });
    await page.clock.runFor(100);
    assert.equal((await frameState(page, code)).moved, false, 'the drag mark clears 100 ms after the end');
  });

  test('dragged far left 60 px stay visible; dragged down its top stays 60 px above the page bottom', async () => {
    const { page, codes: [code] } = await lobbyWithRooms(1);
    await openInMain(page, code);
    await pauseClock(page);
    const at = await nameSpot(page, code);
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    await page.clock.runFor(100);
    await page.mouse.move(-3000, at.y, { steps: 2 });
    let b = await box(page, code);
    assert.equal(b.left + b.width, 60, 'the right 60 px in the page');
    await page.mouse.move(at.x, 5000, { steps: 2 });
    b = await box(page, code);
    assert.equal(b.top, PAGE.height - 60);
    await page.mouse.move(5000, -3000, { steps: 2 });
    b = await box(page, code);
    assert.deepEqual([b.left, b.top], [PAGE.width - 60, 0]);
    await page.mouse.up();
  });
});

describe('resizing', () => {
  test('the left edge keeps the right edge; the style bounds hold the frame within 740..900 px', async () => {
    const { page, codes: [code] } = await lobbyWithRooms(1);
    await openInMain(page, code);
    const start = await box(page, code);
    assert.deepEqual([start.width, start.height], [760, 600]);
    const at = await centre(page, `#room-float-resize-left-${code}`);
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    const widths = [];
    for (const dx of [-100, -400, 300]) {
      await page.mouse.move(at.x + dx, at.y);
      const b = await box(page, code);
      widths.push(b.width);
      assert.equal(b.left + b.width, start.left + start.width, `right edge kept at dx ${dx}`);
    }
    await page.mouse.up();
    assert.deepEqual(widths, [860, 900, 740]);
    // The top edge likewise keeps the bottom one; 680 px at most.
    const top = await centre(page, `#room-float-resize-top-${code}`);
    const before = await box(page, code);
    await page.mouse.move(top.x, top.y);
    await page.mouse.down();
    await page.mouse.move(top.x, top.y - 300);
    await page.mouse.up();
    const b = await box(page, code);
    assert.deepEqual([b.height, b.top + b.height], [680, before.top + before.height]);
    // The right and bottom edges move alone: the frame's left and top stay.
    for (const [edge, dx, dy] of [['right', 10, 0], ['bottom', 0, -100], ['se', 10, 30]]) {
      const was = await box(page, code);
      const h = await centre(page, `#room-float-resize-${edge}-${code}`);
      await page.mouse.move(h.x, h.y);
      await page.mouse.down();
      await page.mouse.move(h.x + dx, h.y + dy);
      await page.mouse.up();
      const now = await box(page, code);
      assert.deepEqual([now.left, now.top, now.width, now.height], [was.left, was.top, was.width + dx, was.height + dy], edge);
    }
  });

  test('the sidebar widens by its handle and stays within 336..400 px', async () => {
    const { page, codes: [code] } = await lobbyWithRooms(1);
    await openInMain(page, code);
    const width = () => page.evaluate((c) => document.getElementById(`room-float-sidebar-${c}`).getBoundingClientRect().width, code);
    assert.equal(await width(), 336);
    const at = await centre(page, `#room-float-sidebar-resize-handle-${code}`);
    const seen = [];
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    for (const dx of [-40, -300, 100]) {
      await page.mouse.move(at.x + dx, at.y);
      seen.push(await width());
    }
    await page.mouse.up();
    assert.deepEqual(seen, [376, 400, 336]);
  });
});

describe('collapsing to a bar', () => {
  test('every live message raises the badge; expanding clears it and sends one read mark for the last message', async () => {
    const { page, id, codes: [code] } = await lobbyWithRooms(1);
    const other = t.env.control.createUser({ username: uniq('o') });
    t.env.control.setRoomFields(code, { members: [id, other.user.id] });
    await openInMain(page, code);
    await page.click(`#room-float-minimize-btn-${code}`);
    await settledAt(page, code, 0);
    const bar = await box(page, code);
    const look = await page.evaluate((c) => ({
      cls: document.getElementById(`room-float-modal-${c}`).classList.contains('room-float-minimized'),
      menubar: document.getElementById(`room-float-menubar-${c}`).style.display,
      content: document.getElementById(`room-float-content-${c}`).style.display,
      title: document.getElementById(`room-float-minimize-btn-${c}`).title,
    }), code);
    assert.deepEqual(look, { cls: true, menubar: 'none', content: 'none', title: 'Restore' });
    assert.deepEqual([bar.width, bar.height, bar.right, bar.bottom], [200, 40, 24, 0]);
    const since = mark(t.env);
    t.env.control.postMessage(code, id, 'my own');
    t.env.control.postMessage(code, other.user.id, 'theirs');
    const last = t.env.control.postMessage(code, other.user.id, 'last one');
    const dot = `#room-float-unread-dot-${code}`;
    await waitInPage(page, (s) => document.querySelector(s).textContent === '3', dot);
    // Above the bar's top right corner, pulsing.
    const badge = await page.evaluate((s) => {
      const c = getComputedStyle(document.querySelector(s));
      return [c.display !== 'none', c.position, c.top, c.right, c.height, c.fontSize, c.borderTopWidth, c.animationName, c.animationIterationCount];
    }, dot);
    assert.deepEqual(badge, [true, 'absolute', '-8px', '6px', '16px', '9px', '2px', 'dm-pulse', 'infinite']);
    await page.click(`#room-float-name-${code}`);
    await waitInPage(page, (c) => !window.bramlyneCore.seams.call('roomState', c).minimized, code);
    await flushSocket(t.env, page, id);
    const marks = sentSince(t.env, id, since, ['mark-read']).map((e) => e[1]);
    assert.deepEqual(marks, [{ code, messageId: last.id }]);
    const after = await page.evaluate((s) => ({ text: document.querySelector(s).textContent, display: document.querySelector(s).style.display }), dot);
    assert.deepEqual(after, { text: '', display: 'none' });
    await settledAt(page, code, 24);
    const back = await box(page, code);
    assert.deepEqual([back.width, back.height, back.right, back.bottom], [760, 600, 24, 24]);
  });

  test('the click that ends a drag of the bar does not expand it; a later click does', async () => {
    const { page, codes: [code] } = await lobbyWithRooms(1);
    await openInMain(page, code);
    await page.click(`#room-float-minimize-btn-${code}`);
    await pauseClock(page);
    const at = await nameSpot(page, code);
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    await page.clock.runFor(100);
    await page.mouse.move(at.x - 80, at.y - 30);
    await page.mouse.up();
    assert.deepEqual(await frameState(page, code), { dragging: false, moved: true, minimized: true, cls: false });
    await page.clock.runFor(100);
    const spot = await nameSpot(page, code);
    await page.mouse.click(spot.x, spot.y);
    assert.equal((await frameState(page, code)).minimized, false);
  });
});

describe('closing', () => {
  for (const perf of [false, true]) {
    test(perf ? 'in performance mode the frame hides at once' : 'the frame slides out, then hides', async () => {
      const { page, codes: [code] } = await lobbyWithRooms(1, perf ? { local: { morva_perf_mode: 'true' } } : {});
      await openInMain(page, code);
      const now = await page.evaluate((c) => {
        window.bramlyneCore.seams.call('closeRoomWindow', c);
        const f = document.getElementById(`room-float-modal-${c}`);
        return { display: f.style.display, sliding: f.classList.contains('room-float-slide-out') };
      }, code);
      assert.deepEqual(now, perf ? { display: 'none', sliding: false } : { display: 'flex', sliding: true });
      await waitInPage(page, (c) => {
        const f = document.getElementById(`room-float-modal-${c}`);
        return f.style.display === 'none' && !f.classList.contains('room-float-slide-out');
      }, code);
    });
  }
});

describe('a narrow page', () => {
  test('at 768 px or less the frame spans the page less 16 px, 70 px above the bottom, with no handles and the sidebar off canvas', async () => {
    const { page, codes: [code] } = await lobbyWithRooms(1);
    await page.setViewportSize({ width: 700, height: 800 });
    await openInMain(page, code);
    const b = await box(page, code);
    assert.deepEqual([b.left, b.right, b.bottom, b.width], [8, 8, 70, 700 - 16]);
    const view = await page.evaluate((c) => {
      const f = document.getElementById(`room-float-modal-${c}`);
      const sb = document.getElementById(`room-float-sidebar-${c}`).getBoundingClientRect();
      return {
        handles: [...f.querySelectorAll('.room-float-resize-handle, .room-float-sidebar-resize-handle')].every((h) => getComputedStyle(h).display === 'none'),
        sidebarOut: sb.left >= f.getBoundingClientRect().right,
        cursor: getComputedStyle(document.getElementById(`room-float-header-${c}`)).cursor,
      };
    }, code);
    assert.deepEqual(view, { handles: true, sidebarOut: true, cursor: 'default' });
  });
});

describe('a room pop-out', () => {
  test('its frame fills the window with no handles and no cascade place, and never collapses', async () => {
    const { who, code } = userWithRoom(t.env);
    const pop = await openRoomPopout(t, who, code);
    await frameShown(pop.page, code);
    const view = await pop.page.evaluate((c) => {
      window.bramlyneCore.seams.call('toggleRoomCollapsed', c);
      const f = document.getElementById(`room-float-modal-${c}`);
      const r = f.getBoundingClientRect();
      return {
        standalone: f.classList.contains('standalone'),
        fills: r.left === 0 && r.top === 0 && r.width === innerWidth && r.height === innerHeight,
        handles: [...f.querySelectorAll('.room-float-resize-handle, .room-float-sidebar-resize-handle')].map((h) => getComputedStyle(h).display),
        placed: [f.style.right, f.style.bottom],
        collapsed: f.classList.contains('room-float-minimized') || window.bramlyneCore.seams.call('roomState', c).minimized,
      };
    }, code);
    assert.deepEqual(view, { standalone: true, fills: true, handles: Array(9).fill('none'), placed: ['', ''], collapsed: false });
  });
});
