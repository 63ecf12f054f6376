// Remote-control input: inject_input_event drives the X server's pointer and keyboard, and
// a probe window (xev) sees the events in order.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { HostProcess, execFileP, waitFor, xwininfo } from './harness.mjs';
import { call, focusX } from './pages.mjs';

// xev prints one block per event; these are the ones the probe cares about.
function probeEvents(text) {
  const out = [];
  for (const block of text.split(/\n\s*\n/)) {
    const type = /^(\w+) event,/m.exec(block)?.[1];
    const at = /\((-?\d+),(-?\d+)\), root:/.exec(block);
    const button = /button (\d+),/.exec(block)?.[1];
    const keysym = /\(keysym 0x[0-9a-f]+, ([^)]+)\)/.exec(block)?.[1];
    const text = /XLookupString gives \d+ bytes: (?:\([0-9a-f ]+\) "(.*)")?/.exec(block)?.[1];
    const state = /state (0x[0-9a-f]+)/.exec(block)?.[1];
    if (type === 'MotionNotify') out.push(`move ${at[1]},${at[2]}`);
    else if (type === 'ButtonPress') out.push(`press ${button}`);
    else if (type === 'ButtonRelease') out.push(`release ${button}`);
    else if (type === 'KeyPress') out.push(`key ${keysym}${text ? ` "${text}"` : ''} ${state}`);
    else if (type === 'KeyRelease') out.push(`keyup ${keysym}`);
  }
  return out;
}

async function startProbe() {
  const proc = spawn('stdbuf', ['-oL', 'xev', '-geometry', '320x240+40+60', '-name', 'bramlyne-input-probe',
    '-event', 'keyboard', '-event', 'mouse'], { stdio: ['ignore', 'pipe', 'pipe'] });
  const probe = { proc, text: '' };
  proc.stdout.on('data', (d) => (probe.text += d));
  const m = await waitFor(() => /Outer window is (0x[0-9a-f]+), inner window is (0x[0-9a-f]+)/.exec(probe.text), {
    what: 'probe window',
  });
  probe.outer = Number.parseInt(m[1], 16);
  await waitFor(async () => /Map State: IsViewable/.test(await xwininfo(m[1])), { what: 'probe mapped' });
  // xev reports positions relative to its outer window.
  const info = await xwininfo(m[1]);
  probe.x = Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)[1]);
  probe.y = Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(info)[1]);
  return probe;
}

// The X server's keyboard map as xkbcomp writes it: every keysym name bound to a keycode.
async function boundKeysyms() {
  const { stdout } = await execFileP('xkbcomp', ['-xkb', process.env.DISPLAY, '-']);
  const symbols = stdout.slice(stdout.indexOf('xkb_symbols'));
  return new Set([...symbols.matchAll(/\[([^\]]*)\]/g)].flatMap((m) => m[1].split(',').map((k) => k.trim())));
}

async function pointer() {
  const { stdout } = await execFileP('xdotool', ['getmouselocation']);
  const m = /x:(-?\d+) y:(-?\d+)/.exec(stdout);
  return { x: Number(m[1]), y: Number(m[2]) };
}

test('injected moves, clicks, wheel notches and keys reach a window in order', async () => {
  const host = await new HostProcess().start();
  let probe;
  try {
    const page = await host.page();
    // Shown now, so the reveal watchdog will not take the focus from the probe later.
    await call(page, 'show_main_window');
    probe = await startProbe();
    await focusX(probe.outer);
    const { x, y } = probe;
    const inject = async (event) => call(page, 'inject_input_event', { event });

    const steps = [
      [{ kind: 'move', x: x + 10, y: y + 20 }, ['move 10,20']],
      [{ kind: 'move', x: x + 90 }, []],
      [{ kind: 'move' }, []],
      [{ kind: 'MOVE', x: x + 90, y: y + 90 }, []],
      [{ kind: 'down', x: x + 30, y: y + 40, button: 'right' }, ['move 30,40', 'press 3']],
      [{ kind: 'up', button: 'right' }, ['release 3']],
      [{ kind: 'down', button: 'middle', t: 17 }, ['press 2']],
      [{ kind: 'up', button: 'middle' }, ['release 2']],
      [{ kind: 'down', button: 'Right' }, ['press 1']],
      [{ kind: 'up', button: null }, ['release 1']],
      [['move', x + 50, y + 60, null, null, null], ['move 50,60']],
      [{ kind: 'wheel', deltaY: 8 }, ['press 5', 'release 5', 'press 5', 'release 5']],
      [{ kind: 'wheel', deltaY: -2 }, ['press 4', 'release 4']],
      [{ kind: 'wheel', deltaY: 1 }, []],
      [{ kind: 'keydown', key: 'Shift' }, ['key Shift_L 0x0', 'keyup Shift_L']],
      [{ kind: 'keydown', key: 'a' }, ['key a "a" 0x0', 'keyup a']],
      [{ kind: 'keydown', key: 'A' }, ['key Shift_L 0x0', 'key A "A" 0x1', 'keyup A', 'keyup Shift_L']],
      [{ kind: 'keydown', key: 'Enter' }, ['key Return 0x0', 'keyup Return']],
      [{ kind: 'keydown', key: 'é' }, ['key eacute "é" 0x0', 'keyup eacute']],
      [{ kind: 'keydown', key: 'F1' }, []],
      [{ kind: 'keydown', key: '' }, []],
      [{ kind: 'keydown', key: 'z' }, ['key z "z" 0x0', 'keyup z']],
    ];
    for (const [event] of steps) {
      const { ok, value, error } = await inject(event);
      assert.deepEqual({ ok, value, error }, { ok: true, value: null, error: undefined }, JSON.stringify(event));
    }
    const expected = steps.flatMap(([, e]) => e);
    const seen = await waitFor(() => {
      const events = probeEvents(probe.text);
      return events.includes('keyup z') && events;
    }, { what: 'the last key in the probe' });
    assert.deepEqual(seen, expected);
    // The spare keycode that typed "é" is unmapped again soon after.
    await waitFor(async () => !(await boundKeysyms()).has('eacute'), { what: 'the spare keycode unmapped' });
  } finally {
    probe?.proc.kill();
    await host.stop();
  }
});

test('positions off the screen are held at its edges, not wrapped round', async () => {
  const host = await new HostProcess().start();
  try {
    const page = await host.page();
    const { stdout } = await execFileP('xdotool', ['getdisplaygeometry']);
    const [w, h] = stdout.trim().split(/\s+/).map(Number);
    const cases = [
      [{ kind: 'move', x: 65546, y: 5 }, { x: w - 1, y: 5 }], // 65546 would wrap to 10
      [{ kind: 'move', x: 7, y: 2 ** 31 - 1 }, { x: 7, y: h - 1 }],
      [{ kind: 'move', x: -5, y: -(2 ** 31) }, { x: 0, y: 0 }],
      [{ kind: 'move', x: 70000, y: 70000 }, { x: w - 1, y: h - 1 }],
    ];
    for (const [event, at] of cases) {
      const reply = await call(page, 'inject_input_event', { event });
      assert.equal(reply.ok, true, JSON.stringify(event));
      assert.deepEqual(await pointer(), at, JSON.stringify(event));
    }
  } finally {
    await host.stop();
  }
});

test('characters typed through spare keycodes leave the keyboard map as it was', async () => {
  const host = await new HostProcess().start();
  try {
    const page = await host.page();
    const before = await boundKeysyms();
    for (const key of ['é', 'ß', '€', 'ñ', 'Ω', 'é']) {
      for (const kind of ['keydown', 'keyup']) {
        const reply = await call(page, 'inject_input_event', { event: { kind, key } });
        assert.equal(reply.ok, true, `${kind} ${key}: ${reply.error}`);
      }
    }
    await waitFor(async () => [...(await boundKeysyms())].sort().join() === [...before].sort().join(), {
      what: 'the keyboard map as before',
    });
  } finally {
    await host.stop();
  }
});

test('a malformed event is refused, names what was wrong and sends nothing', async () => {
  const host = await new HostProcess().start();
  let probe;
  try {
    const page = await host.page();
    await call(page, 'show_main_window');
    probe = await startProbe();
    await focusX(probe.outer);
    const cases = [
      [{ kind: 'move', x: 1.5, y: 2 }, /`event`.*inject_input_event.*floating point `1\.5`, expected i32/],
      [{ kind: 'move', x: '1', y: 2 }, /expected i32/],
      [{ x: 1, y: 2 }, /missing field `kind`/],
      [{ kind: null }, /expected a string/],
      ['move', /expected struct RemoteInputEvent$/],
      [['move', 1, 2], /invalid length 3, expected struct RemoteInputEvent with 6 elements/],
      [['move', 1, 2, null, null, null, null], /fewer elements in array/],
      [{ kind: 'wheel', deltaY: '3' }, /expected f64/],
    ];
    for (const [event, error] of cases) {
      const reply = await call(page, 'inject_input_event', { event });
      assert.equal(reply.ok, false, JSON.stringify(event));
      assert.match(reply.error, error);
    }
    const missing = await call(page, 'inject_input_event', {});
    assert.equal(missing.ok, false);
    assert.match(missing.error, /event/);
    // A valid event afterwards marks the end: once the probe has it, anything the refused
    // calls had sent would have arrived before it.
    assert.equal((await call(page, 'inject_input_event', { event: { kind: 'move', x: probe.x + 7, y: probe.y + 9 } })).ok, true);
    const seen = await waitFor(() => {
      const events = probeEvents(probe.text);
      return events.includes('move 7,9') && events;
    }, { what: 'the marker move in the probe' }).catch((err) => {
      throw new Error(`${err.message}\n${probe.text.slice(-2000)}`);
    });
    assert.deepEqual(seen, ['move 7,9']);
  } finally {
    probe?.proc.kill();
    await host.stop();
  }
});
