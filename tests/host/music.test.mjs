// Room music on the real host: a member in a room's voice (room pop-out, fake devices) shares a
// track; the player frame loads from the chat origin and obeys the bar, yet it has no host
// transport, a host call it forges is refused, and it gets no camera or microphone while the
// room's own page has them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { TEST_LIMIT, tempHome, waitFor } from './harness.mjs';
import { invoke } from './pages.mjs';
import { joinFromPopout, voiceHost, voiceRoom } from './voice.mjs';
import { start as startDevServer } from '../../devserver/server.mjs';

const CODE = 'musichall';
const NAME = 'The Music Hall';
const VIDEO = 'hostvideo01';

// What a frame may reach of the host, and what its forged calls are: run inside the frame.
function probeFrame(label) {
  const seen = { transport: typeof window.bramlyneHostTransport, qt: typeof window.qt };
  for (const name of ['parent', 'top']) {
    try {
      seen[name] = typeof window[name].bramlyneHostTransport;
    } catch {
      seen[name] = 'blocked';
    }
  }
  const lock = JSON.stringify({ id: 1, cmd: 'acquire_login_lock', args: { username: 'intruder-music' } });
  const hide = JSON.stringify({ id: 2, cmd: 'plugin:window|hide', args: { label } });
  for (const w of [window, window.parent, window.top]) {
    try { w.bramlyneHostTransport.post(lock); w.bramlyneHostTransport.post(hide); } catch { /* refused */ }
    try { w.qt.webChannelTransport.send(JSON.stringify({ type: 6, object: 'bramlyneBridge', method: 'post', args: [lock], id: 1 })); } catch { /* refused */ }
  }
  // The same calls as window messages to the room's page.
  window.parent.postMessage(lock, '*');
  window.parent.postMessage(hide, '*');
  return seen;
}
const capture = () => (navigator.mediaDevices
  ? navigator.mediaDevices.getUserMedia({ audio: true, video: true }).then((s) => {
    s.getTracks().forEach((t) => t.stop());
    return 'granted';
  }, (e) => e.name)
  : Promise.resolve('no media devices'));

test('the player frame of a room pop-out: from the chat origin, obeying the bar, with no host and no capture', TEST_LIMIT, async (t) => {
  const server = await startDevServer({ port: 0, webPort: 0 });
  server.control.setMusicCatalogue([{ videoId: VIDEO, title: 'Host Tune', channel: 'Loopback', duration: 240 }]);
  const who = { ...server.control.createUser({ username: 'Deejay.Dee', password: 'music pass 1' }), password: 'music pass 1' };
  voiceRoom(server, CODE, NAME, [who]);
  const home = tempHome();
  const host = voiceHost(home);
  try {
    await host.start();
    // The media services are the dev server's stand-ins, set before any page reads the table.
    const first = await host.page();
    await first.evaluate((v) => localStorage.setItem('bramlyne_media_origins', v), JSON.stringify(server.control.mediaOrigins()));
    const t0 = Date.now();
    // Where the time went, for a run on a starved machine.
    const phase = (what) => t.diagnostic(`${what} at ${Date.now() - t0} ms`);
    const { pop } = await joinFromPopout(host, server, who, CODE, NAME);
    phase('in voice');
    const label = await pop.evaluate(() => window.bramlyneHostTransport.label);

    await pop.evaluate(([c, v]) => window.bramlyneCore.seams.call('playFromCommand', c, `https://www.youtube.com/watch?v=${v}`), [CODE, VIDEO]);
    const src = `${server.chatOrigin}/dj-player.html?mute=1&v=${VIDEO}`;
    const frame = await waitFor(() => pop.frames().find((f) => f.url() === src), { what: 'the player frame' });
    phase('frame');
    assert.equal(await frame.evaluate(() => location.origin), server.chatOrigin);
    const frameOf = () => server.control.musicFrames(VIDEO).find((f) => f.page === 'dj');
    const cmds = () => frameOf().commands.filter((c) => c.cmd !== 'hello');
    // A room pop-out always sounds: the bar gives the page its volume once it is ready.
    await waitFor(() => cmds().some((c) => c.cmd === 'volume' && c.volume === 80), { what: 'the bar set the volume' });
    phase('volume');
    await pop.evaluate((c) => document.getElementById(`room-float-music-mute-btn-${c}`).click(), CODE);
    await waitFor(() => cmds().some((c) => c.cmd === 'volume' && c.volume === 0), { what: 'muted from the bar' });

    assert.deepEqual(await frame.evaluate(probeFrame, label), { transport: 'undefined', qt: 'undefined', parent: 'blocked', top: 'blocked' });
    assert.notEqual(await frame.evaluate(capture), 'granted', 'the frame gets no camera or microphone');
    assert.equal(await pop.evaluate(capture), 'granted', 'the room page itself has them');

    // Nothing the frame sent was carried out; the bar still steers it.
    assert.equal(await invoke(pop, 'plugin:window|is_visible', { label }), true);
    const locks = path.join(host.home.appConfig, 'session-locks');
    assert.deepEqual(fs.existsSync(locks) ? fs.readdirSync(locks).filter((f) => f.startsWith('intruder')) : [], []);
    await pop.evaluate((c) => document.getElementById(`room-float-music-mute-btn-${c}`).click(), CODE);
    await waitFor(() => cmds().filter((c) => c.cmd === 'volume' && c.volume === 80).length === 2, { what: 'unmuted from the bar' });
  } finally {
    await host.kill('SIGKILL').catch(() => {});
    home.cleanup();
    await server.close();
  }
});
