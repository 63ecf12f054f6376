// The host bridge contract (docs/host-bridge.md) as cases that run against any host: the
// browser tests' fake host and the real Qt host. Each case gets a driver:
//
//   driver.main                         label of an open app window ("main")
//   driver.evaluate(label, fn, arg)     runs fn(arg) in that window's page, resolves its result
//   driver.waitForWindow(label)         resolves once that window's page has booted
//   driver.waitForGone(label)           resolves once that window no longer exists
//
// Page code reaches the host only through the client's own bridge (window.bramlyneCore).
import assert from 'node:assert/strict';
import { until } from '../web/harness/wait.mjs';

// Runs one bridge request in a page: resolves the whole reply {id, ok, value|error}.
const raw = (driver, label, cmd, args) =>
  driver.evaluate(label, ([c, a]) => window.bramlyneCore.hostBridge.request(c, a), [cmd, args]);

const eventually = (probe, what) => until(probe, { what, interval: 25 });

const unique = () => `${Date.now().toString(36)}${Math.floor(Math.random() * 1e6).toString(36)}`;

export const cases = [
  {
    name: 'host commands answer JSON values',
    async run(d) {
      const url = await raw(d, d.main, 'default_server_url', {});
      assert.equal(url.ok, true);
      assert.equal(typeof url.value, 'string');
      const tier = await raw(d, d.main, 'os_perf_tier', {});
      assert.ok(['legacy', 'modern'].includes(tier.value), `tier ${tier.value}`);
      const trusted = await raw(d, d.main, 'accessibility_trusted', {});
      assert.deepEqual({ ok: trusted.ok, value: trusted.value }, { ok: true, value: true });
      assert.equal((await raw(d, d.main, 'open_accessibility_settings', {})).value, null);
    },
  },
  {
    name: 'every request gets exactly one reply with its own id',
    async run(d) {
      const replies = await d.evaluate(d.main, async () => {
        const hb = window.bramlyneCore.hostBridge;
        return Promise.all([hb.request('os_perf_tier', {}), hb.request('no_such_command', {}), hb.request('accessibility_trusted', {})]);
      });
      const ids = replies.map((r) => r.id);
      assert.equal(new Set(ids).size, 3);
      assert.equal(replies[0].ok, true);
      assert.equal(replies[1].ok, false);
      assert.equal(typeof replies[1].error, 'string');
      assert.ok(replies[1].error.length > 0);
      assert.equal(replies[2].value, true);
    },
  },
  {
    name: 'invoke resolves with the value and rejects with the error text as a plain string',
    async run(d) {
      const r = await d.evaluate(d.main, async () => {
        const hb = window.bramlyneCore.hostBridge;
        const value = await hb.invoke('accessibility_trusted', {});
        try {
          await hb.invoke('no_such_command', {});
          return { value, rejected: false };
        } catch (e) {
          return { value, rejected: true, type: typeof e, isError: e instanceof Error, text: String(e) };
        }
      });
      assert.equal(r.value, true);
      assert.deepEqual([r.rejected, r.type, r.isError], [true, 'string', false]);
      assert.ok(r.text.length > 0);
    },
  },
  {
    name: 'a window operation whose label is not text is refused, never run on the caller',
    async run(d) {
      const r = await raw(d, d.main, 'plugin:window|is_visible', { label: 42 });
      assert.deepEqual({ ok: r.ok, error: r.error }, { ok: false, error: 'invalid args for plugin:window|is_visible: label must be text' });
    },
  },
  {
    name: 'arguments that are not an object are refused',
    async run(d) {
      const r = await raw(d, d.main, 'os_perf_tier', [1, 2]);
      assert.equal(r.ok, false);
      assert.equal(typeof r.error, 'string');
    },
  },
  {
    name: 'an operation the label is not granted is refused by name',
    async run(d) {
      const r = await raw(d, d.main, 'plugin:window|maximize', { label: d.main });
      assert.deepEqual({ ok: r.ok, error: r.error }, { ok: false, error: `plugin:window|maximize not allowed on window "${d.main}"` });
      const other = await raw(d, d.main, 'plugin:window|set_background_color', { label: d.main, value: [0, 0, 0, 255] });
      assert.equal(other.ok, false);
    },
  },
  {
    name: 'the application version',
    async run(d) {
      const r = await raw(d, d.main, 'plugin:app|version', {});
      assert.deepEqual({ ok: r.ok, value: r.value }, { ok: true, value: '4.3.4' });
    },
  },
  {
    name: 'whether the desktop has a tray is a plain yes or no',
    async run(d) {
      const r = await raw(d, d.main, 'plugin:app|system_tray_available', {});
      assert.equal(r.ok, true);
      assert.equal(typeof r.value, 'boolean');
    },
  },
  {
    name: 'login locks: one holder per name, names cleaned, invalid names refused',
    async run(d) {
      const invalid = await raw(d, d.main, 'acquire_login_lock', { username: '!!! ...' });
      assert.deepEqual({ ok: invalid.ok, error: invalid.error }, { ok: false, error: 'Invalid username' });
      const name = `Contract.${unique()}`;
      assert.equal((await raw(d, d.main, 'acquire_login_lock', { username: name })).value, true);
      assert.equal((await raw(d, d.main, 'acquire_login_lock', { username: name.toLowerCase() })).value, false,
        'the same cleaned name again is already held');
      assert.equal((await raw(d, d.main, 'release_login_lock', {})).value, null);
      assert.equal((await raw(d, d.main, 'acquire_login_lock', { username: name })).value, true);
      assert.equal((await raw(d, d.main, 'release_login_lock', {})).value, null);
      const missing = await raw(d, d.main, 'acquire_login_lock', {});
      assert.equal(missing.ok, false);
    },
  },
  {
    name: 'events reach every listening window, the sender included, and stop after unlisten',
    async run(d) {
      const event = `contract-ping-${unique()}`;
      const seen = await d.evaluate(d.main, async (ev) => {
        const hb = window.bramlyneCore.hostBridge;
        const got = [];
        let resolveFirst;
        const first = new Promise((r) => { resolveFirst = r; });
        const unlisten = await hb.listen(ev, (payload, meta) => { got.push({ payload, source: meta.source }); resolveFirst(); });
        await hb.emit(ev, { n: 1, text: 'hé "quoted"' });
        await first;
        unlisten();
        // Round trips after the unlisten: a second emit must not arrive.
        await hb.request('os_perf_tier', {});
        await hb.emit(ev, { n: 2 });
        await hb.request('os_perf_tier', {});
        await hb.request('os_perf_tier', {});
        return got;
      }, event);
      assert.deepEqual(seen, [{ payload: { n: 1, text: 'hé "quoted"' }, source: d.main }]);
    },
  },
  {
    name: 'pop-out windows: create, list, address with emit_to, refuse a taken label, close',
    async run(d) {
      const label = `rooms-contract${unique()}`;
      const created = await raw(d, d.main, 'plugin:webview|create_webview_window', {
        options: { label, url: 'index.html?popout=rooms', title: 'Contract', width: 420, height: 360, visible: false, decorations: false, transparent: true },
      });
      assert.equal(created.ok, true, created.error);
      try {
        await d.waitForWindow(label);
        const labels = await raw(d, d.main, 'plugin:window|get_all_windows', {});
        assert.ok(labels.value.includes(label) && labels.value.includes(d.main), JSON.stringify(labels.value));

        const again = await raw(d, d.main, 'plugin:webview|create_webview_window', { options: { label, url: 'index.html?popout=rooms' } });
        assert.equal(again.ok, false, 'a label names one window');

        const event = `contract-direct-${unique()}`;
        await d.evaluate(label, async (ev) => {
          window.__contractGot = [];
          await window.bramlyneCore.hostBridge.listen(ev, (p, meta) => window.__contractGot.push({ p, source: meta.source }));
        }, event);
        await d.evaluate(d.main, async (ev) => {
          window.__contractGot = [];
          await window.bramlyneCore.hostBridge.listen(ev, (p) => window.__contractGot.push({ p }));
        }, event);
        const sent = await d.evaluate(d.main, ([ev, to]) => window.bramlyneCore.hostBridge.emitTo(to, ev, { hello: 1 }), [event, label]);
        assert.equal(sent, null);
        await eventually(() => d.evaluate(label, () => window.__contractGot.length === 1), 'emit_to delivery');
        assert.deepEqual(await d.evaluate(label, () => window.__contractGot), [{ p: { hello: 1 }, source: d.main }]);
        await d.evaluate(d.main, () => window.bramlyneCore.hostBridge.request('os_perf_tier', {}));
        assert.deepEqual(await d.evaluate(d.main, () => window.__contractGot), [], 'emit_to reaches the target only');

        // The pop-out's own label is granted what the main window is not.
        const max = await raw(d, label, 'plugin:window|is_maximized', { label });
        assert.equal(max.ok, true, max.error);
        assert.equal(typeof max.value, 'boolean');
      } finally {
        await raw(d, d.main, 'plugin:window|close', { label });
      }
      await d.waitForGone(label);
      const after = await raw(d, d.main, 'plugin:window|get_all_windows', {});
      assert.ok(!after.value.includes(label));
    },
  },
  {
    name: 'a window going away is announced to every listening window as "window-destroyed" from the host',
    async run(d) {
      const label = `rooms-gone${unique()}`;
      await d.evaluate(d.main, async () => {
        window.__contractGone = [];
        await window.bramlyneCore.hostBridge.listen('window-destroyed', (p, meta) => window.__contractGone.push({ p, source: meta.source }));
      });
      const created = await raw(d, d.main, 'plugin:webview|create_webview_window', {
        options: { label, url: 'index.html?popout=rooms', title: 'Gone', width: 320, height: 240, visible: false },
      });
      assert.equal(created.ok, true, created.error);
      await d.waitForWindow(label, 15000);
      await raw(d, d.main, 'plugin:window|close', { label });
      await d.waitForGone(label, 10000);
      await eventually(() => d.evaluate(d.main, (l) => window.__contractGone.some((e) => e.p && e.p.label === l), label), 'window-destroyed');
      const seen = await d.evaluate(d.main, (l) => window.__contractGone.filter((e) => e.p && e.p.label === l), label);
      assert.deepEqual(seen, [{ p: { label }, source: 'host' }]);
    },
  },
  {
    name: 'window queries answer plain JSON; size and position round-trip',
    async run(d) {
      const q = async (cmd) => {
        const r = await raw(d, d.main, cmd, { label: d.main });
        assert.equal(r.ok, true, `${cmd}: ${r.error}`);
        return r.value;
      };
      assert.equal(typeof (await q('plugin:window|is_visible')), 'boolean');
      const sf = await q('plugin:window|scale_factor');
      assert.ok(typeof sf === 'number' && sf > 0);
      const pos = await q('plugin:window|outer_position');
      assert.ok(Number.isFinite(pos.x) && Number.isFinite(pos.y), JSON.stringify(pos));
      const mon = await q('plugin:window|current_monitor');
      assert.ok(mon === null || (mon.size && Number.isFinite(mon.size.width)), JSON.stringify(mon));

      const set = await raw(d, d.main, 'plugin:window|set_size', { label: d.main, value: { type: 'Logical', width: 400, height: 500 } });
      assert.equal(set.ok, true, set.error);
      await eventually(async () => {
        const s = await q('plugin:window|inner_size');
        return s.width === Math.round(400 * sf) && s.height === Math.round(500 * sf);
      }, 'inner size after set_size');
      const target = { x: pos.x + 11, y: pos.y + 7 };
      const moved = await raw(d, d.main, 'plugin:window|set_position', { label: d.main, value: { type: 'Physical', ...target } });
      assert.equal(moved.ok, true, moved.error);
      await eventually(async () => {
        const p = await q('plugin:window|outer_position');
        return p.x === target.x && p.y === target.y;
      }, 'outer position after set_position');
    },
  },
  {
    name: 'the host events are the host\'s own, and a toast gets no host command',
    async run(d) {
      for (const [cmd, args] of [
        ['plugin:event|emit', { event: 'quit-requested', payload: null }],
        ['plugin:event|emit', { event: 'update-download-progress', payload: { downloaded: 1, total: 1, percent: 100 } }],
        ['plugin:event|emit', { event: 'window-destroyed', payload: { label: 'toast-1-1' } }],
        ['plugin:event|emit_to', { target: d.main, event: 'quit-requested', payload: null }],
      ]) {
        const r = await raw(d, d.main, cmd, args);
        assert.equal(r.ok, false, `${cmd} ${args.event}`);
        assert.match(r.error, new RegExp(args.event));
      }
      const label = `toast-contract${unique()}`;
      const created = await raw(d, d.main, 'plugin:webview|create_webview_window', {
        options: { label, url: 'index.html?popout=rooms', width: 300, height: 120, visible: false, decorations: false },
      });
      assert.equal(created.ok, true, created.error);
      try {
        await d.waitForWindow(label, 15000);
        // Deny by default: the toast page calls no host command, so none reaches a toast.
        for (const [cmd, args] of [
          ['get_saved_password', { username: 'alice' }],
          ['save_saved_password', { username: 'alice', password: 'x' }],
          ['delete_saved_password', { username: 'alice' }],
          ['acquire_login_lock', { username: `toast${unique()}` }],
          ['release_login_lock', {}],
          ['inject_input_event', { event: { kind: 'move', x: 1, y: 1 } }],
          ['download_and_install_update', { url: 'https://127.0.0.1:1/u.run' }],
          ['save_image_to_downloads', { url: 'https://127.0.0.1:1/a.png' }],
          ['set_window_pinned', { pinned: true }],
          ['default_server_url', {}],
          ['os_perf_tier', {}],
          ['show_main_window', {}],
          ['accessibility_trusted', {}],
        ]) {
          const r = await raw(d, label, cmd, args);
          assert.deepEqual({ ok: r.ok, error: r.error }, { ok: false, error: `${cmd} not allowed on window "${label}"` });
        }
      } finally {
        await raw(d, d.main, 'plugin:window|close', { label });
      }
      await d.waitForGone(label, 10000);
    },
  },
  {
    name: 'the opener admits only http, https, mailto and tel',
    async run(d) {
      for (const url of ['file:///etc/passwd', 'javascript:alert(1)', 'bramlyne://app/index.html', 'ftp://example.test/x']) {
        const r = await raw(d, d.main, 'plugin:opener|open_url', { url });
        assert.equal(r.ok, false, url);
      }
    },
  },
];

// Registers every case with node:test. makeDriver() resolves to a driver and is called once;
// closeDriver(driver) runs at the end.
export function defineContractTests({ describe, test, before, after }, makeDriver, closeDriver = async () => {}) {
  describe('host bridge contract', () => {
    let driver;
    before(async () => {
      driver = await makeDriver();
    });
    after(() => driver && closeDriver(driver));
    for (const c of cases) test(c.name, () => c.run(driver));
  });
}
