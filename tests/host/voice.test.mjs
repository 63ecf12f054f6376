// Room voice on the real host: two instances (slots 0 and 1) signed in as two members of one
// room, each in the room's voice from its room pop-out, with Chromium's fake devices and no
// sound server. The member who takes the floor is heard by the other (incoming audio energy);
// the other, without the floor, is heard by nobody; releasing the floor silences the owner.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TEST_LIMIT, slotOf, tempHome, waitFor } from './harness.mjs';
import { connectedTo, endHosts, joinFromPopout, press, voiceHost, voiceRoom } from './voice.mjs';
import { heardOver } from '../web/voice/hearing.mjs';
import { start as startDevServer } from '../../devserver/server.mjs';

// Gated silence still carries the codec's faint noise; the fake device's beeps carry far more.
const SILENT = 1e-6;
const CODE = 'voicehall';
const NAME = 'The Voice Hall';
const label = (page, name) => page.evaluate((id) => document.getElementById(id).textContent, `room-float-sb-${name}-${CODE}`);

test('two instances in one room\'s voice: the floor owner is heard, the listener is not', TEST_LIMIT, async () => {
  const server = await startDevServer({ port: 0, webPort: 0 });
  const users = ['Speaker.Sam', 'Listener.Lee'].map((username) => ({ ...server.control.createUser({ username, password: 'voice pass 1' }), password: 'voice pass 1' }));
  voiceRoom(server, CODE, NAME, users);
  const home = tempHome();
  const hosts = [voiceHost(home), voiceHost(home)];
  try {
    const pops = [];
    for (const [i, h] of hosts.entries()) {
      await h.start();
      pops.push((await joinFromPopout(h, server, users[i], CODE, NAME)).pop);
    }
    assert.deepEqual(hosts.map((h) => slotOf(h.pid)), [0, 1]);
    const ids = users.map((u) => u.user.id);
    const [speaker, listener] = pops;
    await Promise.all([connectedTo(speaker, CODE, [ids[1]]), connectedTo(listener, CODE, [ids[0]])]);

    await press(speaker, CODE, 'lock');
    await waitFor(() => server.control.voiceState(CODE).micOwnerId === ids[0], { what: 'the floor taken' });
    await waitFor(async () => (await heardOver(listener, CODE, 50))[ids[0]] > SILENT, { what: 'the listener hears the owner' });
    const [atListener, atSpeaker] = await Promise.all([heardOver(listener, CODE), heardOver(speaker, CODE)]);
    assert.ok(atListener[ids[0]] > SILENT, 'the owner heard');
    assert.ok(!(atSpeaker[ids[1]] > SILENT), 'the listener, without the floor, not heard');
    await waitFor(async () => (await label(listener, 'lock')) === 'MIC USED', { what: 'the listener sees the floor taken' });
    // With no sound server the engine plays into a silent output of its own: the owner's
    // element and the room's audio context run on.
    const played = () => listener.evaluate(([c, id]) => {
      const el = document.getElementById(`voice-audio-${c}-${id}`);
      return { paused: el.paused, time: el.currentTime, ctx: window.bramlyneCore.seams.call('voiceFor', c).audioCtx.state };
    }, [CODE, ids[0]]);
    const before = await played();
    assert.deepEqual([before.paused, before.ctx], [false, 'running']);
    await waitFor(async () => (await played()).time > before.time, { what: 'the owner\'s element playing on' });

    await waitFor(async () => (await label(speaker, 'jump')) === 'Release Mic', { what: 'the owner offered the release' });
    await press(speaker, CODE, 'jump');
    await waitFor(() => server.control.voiceState(CODE).micOwnerId === null, { what: 'the floor released' });
    await waitFor(async () => !((await heardOver(listener, CODE, 50))[ids[0]] > SILENT), { what: 'the released owner silent' });
  } finally {
    await endHosts({ hosts, home, server });
  }
});
