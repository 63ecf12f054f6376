// A session between two browser contexts over real WebRTC (fake screen, loopback only): the
// picture decoded at the controller, its pointer, wheel and keys injected on the controlled side
// in device pixels (a display scale of 2), bad messages and refused calls, strangers' signals
// ignored, and every way a session ends on each side, held buttons released.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  arrive, banner, enable, injected, member, modal, notices, prompts, state, until, useRemoteEnv, waitInPage,
} from './support.mjs';

const t = useRemoteEnv();
let ann;
let ben;

// Ann and Ben, for the whole file.
async function setUp() {
  if (ann) return;
  enable(t);
  ann = await member(t, t.env.control.createUser({ username: 'anns' }), { forFile: true });
  ben = await member(t, t.env.control.createUser({ username: 'bens' }), { forFile: true, contextOptions: { deviceScaleFactor: 2 } });
}

const frames = (page) => page.evaluate(async () => {
  let n = 0;
  (await window.testConnections.at(-1).getStats()).forEach((r) => {
    if (r.type === 'inbound-rtp' && r.kind === 'video') n += r.framesDecoded || 0;
  });
  return n;
});

// Ann asks, Ben accepts; resolves once Ann decodes Ben's screen and her channel is open.
async function connect() {
  await setUp();
  // Whatever an earlier test left open.
  await ann.page.evaluate(() => window.bramlyneFeatures.remote.stopControllerSession());
  await ben.page.evaluate(() => window.bramlyneFeatures.remote.stopControlledSession());
  await ann.page.evaluate((id) => window.bramlyneCore.seams.call('requestRemoteControl', null, id, 'Ben'), ben.id);
  await until(async () => (await prompts(ben.page)).length === 1, { what: 'Ben\'s prompt' });
  await ben.page.click('.remote-control-accept-btn');
  await until(async () => (await frames(ann.page)) > 0, { what: 'the first frames' });
  await waitInPage(ann.page, () => document.querySelector('.remote-control-video').videoWidth > 0, undefined, { what: 'the picture\'s size' });
  await waitInPage(ann.page, () => window.testChannels.at(-1).readyState === 'open', undefined, { what: 'the channel' });
  await waitInPage(ben.page, () => window.bramlyneFeatures.remote.remoteState().controlled?.sessionId, undefined, { what: 'Ben\'s session' });
  return (await state(ann.page)).controlling.sessionId;
}

const inputSince = (n) => injected(ben.host).slice(n);
const noticed = async (page, message) => (await notices(page)).some((x) => x.message === message);

test('accepted: "Connecting…", then the picture; the pointer, wheel and keys in device pixels', async () => {
  await connect();
  assert.deepEqual(await modal(ann.page), { title: 'Controlling bens’s screen', status: null, attached: true });
  assert.deepEqual(await ann.page.evaluate(() => window.testStatuses), ['Connecting…', null]);
  assert.deepEqual(await banner(ben.page), { text: 'Being controlled by anns', buttons: ['Stop'] });
  const screen = await ben.page.evaluate(() => ({ w: screen.width, h: screen.height, ratio: devicePixelRatio }));
  assert.equal(screen.ratio, 2);

  // The picture as drawn in the video's box, and points on it.
  const box = await ann.page.evaluate(() => {
    const v = document.querySelector('.remote-control-video');
    const r = v.getBoundingClientRect();
    const scale = Math.min(r.width / v.videoWidth, r.height / v.videoHeight);
    const w = v.videoWidth * scale;
    const h = v.videoHeight * scale;
    return { left: r.left + (r.width - w) / 2, top: r.top + (r.height - h) / 2, w, h, box: { left: r.left, top: r.top, width: r.width, height: r.height } };
  });
  const bars = box.box.height - box.h > 4 ? 'y' : 'x';
  assert.ok(box.box.height - box.h > 4 || box.box.width - box.w > 4, 'the picture is letterboxed');
  const at = (fx, fy) => [box.left + fx * box.w, box.top + fy * box.h];
  // A point on a bar: 0 along that axis.
  const bar = bars === 'y' ? [box.left + 0.75 * box.w, box.box.top + 1] : [box.box.left + 1, box.top + 0.75 * box.h];

  const from = injected(ben.host).length;
  const mouse = ann.page.mouse;
  await mouse.move(...at(0.5, 0.5));
  await mouse.down({ button: 'right' });
  await mouse.up({ button: 'right' });
  await mouse.move(...bar);
  await mouse.wheel(0, 100);
  await mouse.move(...at(0.25, 0.25));
  await mouse.down();
  await mouse.up();
  await ann.page.keyboard.press('a');
  await ann.page.keyboard.press('Enter');
  const want = [
    ['move', 0.5, 0.5], ['down', 0.5, 0.5, 'right'], ['up', 0.5, 0.5, 'right'],
    ['move', ...(bars === 'y' ? [0.75, 0] : [0, 0.75])], ['wheel'],
    ['move', 0.25, 0.25], ['down', 0.25, 0.25, 'left'], ['up', 0.25, 0.25, 'left'],
    ['keydown'], ['keyup'], ['keydown'], ['keyup'],
  ];
  await until(() => inputSince(from).length >= want.length, { what: 'the injected input' });
  const got = inputSince(from);
  assert.deepEqual(got.map((e) => e.kind), want.map((w) => w[0]));
  const px = screen.w * 2;
  const py = screen.h * 2;
  want.forEach(([kind, fx, fy, button], i) => {
    const e = got[i];
    if (fx === undefined) return;
    // The pointer lands on whole pixels of Ann's page: within one of them of the point.
    assert.ok(Math.abs(e.x - fx * px) <= px / box.w + 1 && Math.abs(e.y - fy * py) <= py / box.h + 1, `${i} ${kind} at ${e.x},${e.y}, not ${fx * px},${fy * py}`);
    if (button) assert.equal(e.button, button);
  });
  assert.equal(got[4].deltaY, 100);
  assert.deepEqual(got.slice(8).map((e) => e.key), ['a', 'a', 'Enter', 'Enter']);
  assert.ok(got.every((e) => Number.isInteger(e.x ?? 0) && Number.isInteger(e.y ?? 0)));

  // Unparsable, kindless and refused messages change nothing else.
  const more = injected(ben.host).length;
  ben.host.failCommand('inject_input_event', 'simulating input failed: (blocked)');
  await ann.page.evaluate(() => {
    const ch = window.testChannels.at(-1);
    ch.send('{not json');
    ch.send(JSON.stringify({ x: 0.5, y: 0.5 }));
    ch.send(JSON.stringify({ t: 'move', x: 0.1, y: 0.1 }));
  });
  await until(() => inputSince(more).length === 1, { what: 'the refused call' });
  ben.host.overrides.delete('inject_input_event');
  await ann.page.evaluate(() => window.testChannels.at(-1).send(JSON.stringify({ t: 'keydown', key: 'z' })));
  await until(() => inputSince(more).length === 2, { what: 'the next call' });
  assert.deepEqual(inputSince(more), [{ kind: 'move', x: Math.round(0.1 * px), y: Math.round(0.1 * py) }, { kind: 'keydown', key: 'z' }]);
  await until(() => ben.win.console.some((m) => m.text.startsWith('[RemoteControl] inject_input_event failed:')), { what: 'the refusal on the console' });
  assert.ok((await banner(ben.page)) && (await modal(ann.page)), 'the session goes on');

  // An offer of another user, an end and a candidate of another session: ignored.
  const made = await ben.page.evaluate(() => window.testConnections.length);
  await arrive(ben.page, 'remote-offer', { sessionId: 'other', offer: { type: 'offer', sdp: 'v=0' }, from: { id: 999999, username: 'x' } });
  await arrive(ben.page, 'remote-ice-candidate', { sessionId: 'other', candidate: { candidate: '', sdpMid: '0' } });
  await arrive(ben.page, 'remote-control-end', { sessionId: 'other' });
  await arrive(ann.page, 'remote-control-end', { sessionId: 'other' });
  assert.equal(await ben.page.evaluate(() => window.testConnections.length), made);
  assert.ok((await banner(ben.page)) && (await modal(ann.page)), 'the session goes on');
  await ann.page.evaluate(() => window.bramlyneFeatures.remote.stopControllerSession());
  await waitInPage(ben.page, () => !document.querySelector('.remote-control-banner'), undefined, { what: 'Ben\'s banner gone' });
});

// Each way a session ends: [cause, who sees a notice, whether Ben's banner stays].
const ENDINGS = [
  ['the controller stops', () => ann.page.evaluate(() => document.querySelector('.remote-control-stop-btn').click()), ['ben']],
  ['the controlled member stops', () => ben.page.evaluate(() => document.querySelector('.remote-control-banner-stop').click()), ['ann']],
  ['the server ends it', (s) => t.env.control.endRemoteControlSession(s), ['ann', 'ben']],
  ['the shared screen ends', () => ben.page.evaluate(() => window.testConnections.at(-1).getSenders()[0].track.dispatchEvent(new Event('ended'))), ['ann']],
  ['the controlled window goes away', () => ben.page.evaluate(() => window.dispatchEvent(new Event('pagehide'))), ['ann']],
  ['the connection is lost', () => ann.page.evaluate(() => window.testConnections.at(-1).close()), [], true],
];

for (const [cause, end, told, stays = false] of ENDINGS) {
  test(`ending: ${cause}`, async () => {
    const sessionId = await connect();
    const from = injected(ben.host).length;
    const [cx, cy] = await ann.page.evaluate(() => {
      const r = document.querySelector('.remote-control-video').getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2];
    });
    await ann.page.mouse.move(cx, cy);
    await ann.page.mouse.down({ button: 'middle' });
    await until(() => inputSince(from).some((e) => e.kind === 'down'), { what: 'the press' });
    const annNotices = (await notices(ann.page)).length;
    const benNotices = (await notices(ben.page)).length;

    await end(sessionId);
    await until(() => inputSince(from).some((e) => e.kind === 'up'), { what: 'the held button released' });
    assert.deepEqual(inputSince(from).filter((e) => e.kind === 'up'), [{ kind: 'up', button: 'middle' }]);
    if (stays) {
      assert.ok(await banner(ben.page), 'the banner stays');
      await ben.page.evaluate(() => window.bramlyneFeatures.remote.stopControlledSession());
      await ann.page.evaluate(() => window.bramlyneFeatures.remote.stopControllerSession());
    } else {
      await waitInPage(ben.page, () => !document.querySelector('.remote-control-banner'), undefined, { what: 'the banner gone' });
      await waitInPage(ann.page, () => !document.querySelector('.remote-control-modal'), undefined, { what: 'the modal gone' });
      if (told.includes('ann')) await until(() => noticed(ann.page, 'bens ended the remote control session'), { what: 'Ann told' });
      if (told.includes('ben')) await until(() => noticed(ben.page, 'Remote control session ended'), { what: 'Ben told' });
      // Nobody else is told anything.
      assert.equal((await notices(ann.page)).length, annNotices + (told.includes('ann') ? 1 : 0));
      assert.equal((await notices(ben.page)).length, benNotices + (told.includes('ben') ? 1 : 0));
    }
    await ann.page.mouse.up({ button: 'middle' });
    assert.deepEqual([(await state(ann.page)).controlling, (await state(ben.page)).controlled], [null, null]);
  });
}
