// The remote control rules without a page: the prompt's seconds, which window prompts, the
// pointer's place on a letterboxed picture, the channel's messages as the host's input events in
// device pixels, and the buttons a controlled page still holds.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  countdownSeconds, heldAfter, mapToPicture, promptPlace, releaseEvents, remoteButtonName, toRemoteInputEvent,
} from '../../../web/js/native/remote/remoteStore.js';

describe('the consent prompt', () => {
  test('counts the server\'s time in whole seconds, 30 without one', () => {
    for (const [ttl, n] of [[45000, 45], [undefined, 30], [0, 30], [400, 0], [1600, 2], ['x', 30]]) {
      assert.equal(countdownSeconds(ttl), n, `ttlMs ${ttl}`);
    }
  });

  test('shows in one window per request: the room\'s window, else the main window', () => {
    const table = [
      // kind, popoutCode, code, roomWindowOpen, listShown -> place
      ['room', 'r1', 'r1', true, true, 'card'],
      ['room', 'r2', 'r1', true, true, null],
      ['room', 'r1', null, false, false, null],
      ['main', '', 'r1', true, true, null],
      ['main', '', 'r1', false, true, 'card'],
      ['main', '', 'r1', false, false, 'modal'],
      ['main', '', null, false, false, 'modal'],
      ['dm', 'd1', 'r1', false, false, null],
      ['settings', '', null, false, false, null],
    ];
    for (const [kind, popoutCode, code, roomWindowOpen, listShown, place] of table) {
      assert.equal(promptPlace({ kind, popoutCode, code, roomWindowOpen, listShown }), place, JSON.stringify({ kind, popoutCode, code, roomWindowOpen, listShown }));
    }
  });
});

describe('the controller\'s pointer', () => {
  test('maps onto the picture as drawn; the bars give the nearest edge', () => {
    const wide = { left: 100, top: 50, width: 800, height: 400 };
    // A tall 400 x 800 picture in an 800 x 400 box is drawn 200 wide from x 400.
    const table = [
      [[500, 250, wide, 400, 800], { x: 0.5, y: 0.5 }],
      [[150, 250, wide, 400, 800], { x: 0, y: 0.5 }],
      [[850, 60, wide, 400, 800], { x: 1, y: 0.025 }],
      [[450, 450, wide, 400, 800], { x: 0.25, y: 1 }],
      [[1000, 0, wide, 400, 800], { x: 1, y: 0 }],
      // The video's size not yet known: the element's box.
      [[300, 150, wide, 0, 0], { x: 0.25, y: 0.25 }],
      [[300, 150, { left: 0, top: 0, width: 0, height: 0 }, 0, 0], { x: 1, y: 1 }],
    ];
    for (const [args, out] of table) assert.deepEqual(mapToPicture(...args), out, JSON.stringify(args));
  });

  test('names the buttons', () => {
    assert.deepEqual([0, 1, 2, 3, 4, undefined].map(remoteButtonName), ['left', 'middle', 'right', 'left', 'left', 'left']);
  });
});

describe('the controlled side\'s input events', () => {
  const screen = { width: 1920, height: 1080 };
  test('place 0..1 in device pixels of the screen, held to it; copy what is given', () => {
    const table = [
      [{ t: 'move', x: 0.5, y: 0.25 }, 1, { kind: 'move', x: 960, y: 270 }],
      [{ t: 'move', x: 0.5, y: 0.25 }, 1.5, { kind: 'move', x: 1440, y: 405 }],
      [{ t: 'down', x: -0.2, y: 1.7, button: 'right' }, 2, { kind: 'down', x: 0, y: 2160, button: 'right' }],
      [{ t: 'move', x: 0.5 }, 1, { kind: 'move' }],
      [{ t: 'move', x: '0.5', y: 0.5 }, 1, { kind: 'move' }],
      [{ t: 'move', x: Number.NaN, y: 0.5 }, 1, { kind: 'move' }],
      [{ t: 'up', x: 1, y: 1, button: '' }, 1, { kind: 'up', x: 1920, y: 1080 }],
      [{ t: 'wheel', deltaY: -2.5 }, 1, { kind: 'wheel', deltaY: -2.5 }],
      [{ t: 'wheel', deltaY: '3' }, 1, { kind: 'wheel' }],
      [{ t: 'keydown', key: 'é' }, 1, { kind: 'keydown', key: 'é' }],
      [{ t: 'keyup', key: '' }, 1, { kind: 'keyup' }],
      [{ t: 'move', x: 0.5, y: 0.5 }, 0, { kind: 'move', x: 960, y: 540 }],
    ];
    for (const [message, ratio, event] of table) assert.deepEqual(toRemoteInputEvent(message, screen, ratio), event, JSON.stringify([message, ratio]));
  });

  test('a message without a kind is none', () => {
    for (const message of [null, 'move', [], {}, { x: 0.5, y: 0.5 }, { t: '' }, { t: 5 }]) {
      assert.equal(toRemoteInputEvent(message, screen, 1), null, JSON.stringify(message));
    }
  });

  test('the buttons pressed and not released are released', () => {
    let held = new Set();
    for (const e of [{ kind: 'down', button: 'right' }, { kind: 'down' }, { kind: 'down', button: 'middle' }, { kind: 'up', button: 'Right' },
      { kind: 'up', button: 'middle' }, { kind: 'move', x: 1, y: 1 }]) held = heldAfter(held, e);
    assert.deepEqual(releaseEvents(held), [{ kind: 'up', button: 'right' }]);
    assert.deepEqual(releaseEvents(heldAfter(new Set(), { kind: 'up' })), []);
  });
});
