// A game window of a room pop-out on the real host under openbox: Trivia Bot opened from the
// room's window pins on top (set_window_pinned, "above" kept as the focus moves) and unpins;
// presses on its corner and edge handles resize the real window; "Download template" writes
// the batch template into the Downloads folder of the test home.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { HostProcess, TEST_LIMIT, tempHome, waitFor } from './harness.mjs';
import { focusX, invoke, isAbove, pressAndDrag, xBox, xWindow } from './pages.mjs';
import { openRoomPopout } from './signin.mjs';
import { waitInPage } from '../web/harness/wait.mjs';
import { start as startDevServer } from '../../devserver/server.mjs';

const CODE = 'gamehall';
const NAME = 'Game Hall';
const TEMPLATE = 'question,answers,hint,category\n'
  + '"What is the capital of Japan?","Tokyo",Populated since 1457,Geography\n'
  + '"Name two primary colors","red;blue;yellow",Think paint,General\n';

const geometry = xBox;

// Each handle, where the pointer goes from its centre, and how the window's box must change.
const HANDLES = [
  ['.room-karaoke-resize-handle', 60, 40, { width: 60, height: 40 }],
  ['.room-karaoke-edge-e', 50, 0, { width: 50 }],
  ['.room-karaoke-edge-s', 0, 30, { height: 30 }],
  ['.room-karaoke-edge-w', -40, 0, { x: -40, width: 40 }],
  ['.room-karaoke-edge-n', 0, -30, { y: -30, height: 30 }],
];

// A press on the handle's centre and a move while held, until the box has changed by the move.
const dragHandle = (page, win, selector, dx, dy) => pressAndDrag(page, win, `#game-popout-view > ${selector}`, dx, dy,
  (now, box) => Math.abs(now.width - box.width) + Math.abs(now.height - box.height) >= Math.abs(dx) + Math.abs(dy) - 2, `the window resized by ${selector}`,
  { handedOn: true });

// The room's creator signed in, the room in its pop-out and Trivia Bot opened from there; the
// test home's Downloads folder named in its user-dirs file.
async function triviaWindow() {
  const server = await startDevServer({ port: 0, webPort: 0 });
  const { user } = server.control.createUser({ username: 'quizhost', password: 'quiz pass 1' });
  server.control.addRoom({ code: CODE, name: NAME, creator: user.id, members: [] });
  const home = tempHome('bramlyne-games-home-');
  const downloads = path.join(home.dir, 'Downloads');
  fs.writeFileSync(path.join(home.config, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  const host = new HostProcess({ home });
  const stop = async () => {
    await host.stop();
    home.cleanup();
    await server.close();
  };
  try {
    await host.start();
    const { pop, win: roomWin } = await openRoomPopout(host, server, { username: 'quizhost', password: 'quiz pass 1', code: CODE, name: NAME });
    await pop.evaluate((c) => window.bramlyneCore.seams.call('toggleTriviaPanel', c), CODE);
    const win = await xWindow(host, `Trivia Bot — ${NAME}`);
    const page = await host.page((u) => u.startsWith('bramlyne://app/') && u.includes('popout=trivia'));
    await waitInPage(page, (c) => !!document.getElementById(`room-trivia-status-${c}`) && !!document.getElementById('game-popout-pin'), CODE, { what: 'the panel drawn' });
    return { downloads, page, roomWin, win, stop };
  } catch (err) {
    await stop();
    throw err;
  }
}

test('a Trivia Bot window: pinned on top and unpinned, resized by its corner and edge handles', TEST_LIMIT, async () => {
  const { page, roomWin, win, stop } = await triviaWindow();
  try {
    const label = await page.evaluate(() => window.bramlyneHostTransport.label);
    assert.equal(label, `trivia-${CODE}`);

    // The pin: "above" from the host, kept while the room's window has the focus.
    const pin = () => page.evaluate(() => {
      const b = document.getElementById('game-popout-pin');
      b.click();
      return [b.getAttribute('aria-pressed'), b.title];
    });
    assert.deepEqual(await pin(), ['true', 'Unpin']);
    await waitFor(() => isAbove(win), { what: 'the pinned window above' });
    assert.equal(await invoke(page, 'plugin:window|is_always_on_top', { label }), true);
    await focusX(roomWin);
    await waitFor(async () => (await invoke(page, 'plugin:window|is_focused', { label })) === false, { what: 'the game window unfocused' });
    assert.equal(await isAbove(win), true, 'still above with the room focused');
    assert.deepEqual(await pin(), ['false', 'Pin on top']);
    await waitFor(async () => !(await isAbove(win)), { what: 'unpinned, no longer above' });
    assert.equal(await invoke(page, 'plugin:window|is_always_on_top', { label }), false);

    // The corner and edge handles resize the real window (in front, so the presses reach it).
    await focusX(win);
    for (const [selector, dx, dy, change] of HANDLES) {
      const before = await geometry(win);
      const after = await dragHandle(page, win, selector, dx, dy);
      const moved = Object.fromEntries(['x', 'y', 'width', 'height'].map((k) => [k, after[k] - before[k]]));
      for (const k of Object.keys(moved)) {
        assert.ok(Math.abs(moved[k] - (change[k] || 0)) <= 2, `${selector}: ${k} changed by ${moved[k]}, not ${change[k] || 0}`);
      }
    }
  } finally {
    await stop();
  }
});

test('"Download template" in the batch manager saves the template in Downloads', TEST_LIMIT, async () => {
  const { downloads, page, stop } = await triviaWindow();
  try {
    // The room's first game state brings the setup panel back, so Manage is pressed again until
    // its panel shows.
    await waitInPage(page, (c) => {
      const shown = document.getElementById(`room-trivia-manage-panel-${c}`).style.display !== 'none';
      if (!shown) document.getElementById(`room-trivia-manage-btn-${c}`).click();
      return shown;
    }, CODE, { what: 'the batch manager' });
    await page.evaluate((c) => document.getElementById(`room-trivia-template-${c}`).click(), CODE);
    const saved = path.join(downloads, 'trivia-template.csv');
    await waitFor(() => fs.existsSync(saved) && fs.readFileSync(saved, 'utf8') === TEMPLATE, { what: 'the template in Downloads' });
    assert.deepEqual(fs.readdirSync(downloads), ['trivia-template.csv']);
  } finally {
    await stop();
  }
});
