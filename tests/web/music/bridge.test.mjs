// The player page bridge over the stand-in's answers, on the paused clock: a version 2 page
// serves the bar; a version 1 page sends the bar to the direct embed while the DJ and karaoke
// keep it; silent and hanging pages fall back on time; a late "ready" of a replaced track
// removes only its frame; well-formed messages from another origin or frame change nothing; a
// server address without an origin goes straight to the fallbacks. The players are driven
// through the music feature's player layer in a booted page.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { blockedUrls } from '../harness/browser.mjs';
import { startEnv, until, waitInPage } from '../harness/env.mjs';

let env;
let host;
let page;
let win;
let ids = 0;
// A fresh id per case: each names its own stand-in frames.
const newId = () => `brdg${String(++ids).padStart(7, '0')}`;
const control = () => env.control;

before(async () => {
  env = await startEnv();
  control().setMusicCatalogue([]);
  host = await env.newHost({ clock: true });
  win = await host.open('main', { local: { bramlyne_media_origins: JSON.stringify(control().mediaOrigins()) } });
  page = win.page;
  await waitInPage(page, () => !!window.bramlyneFeatures?.music?.players);
  await page.evaluate(() => {
    window.trial = { events: [], players: {} };
  });
});
after(() => env?.close());

// A bar player for an id in a box of its own; its hooks append [name, via?, ...] to trial.events
// under the case's name. opts: serverUrl, current (a name of trial.current the player checks).
function barPlayer(name, videoId, opts = {}) {
  return page.evaluate(({ name, videoId, serverUrl, chat }) => {
    const box = document.createElement('div');
    box.id = `box-${name}`;
    document.body.appendChild(box);
    const log = (...e) => window.trial.events.push([name, ...e]);
    window.trial.current = name;
    window.trial.players[name] = window.bramlyneFeatures.music.players.createPlayer(box, {
      kind: 'youtube', videoId, frameId: `frame-${name}`, serverUrl: serverUrl ?? chat, isCurrent: () => window.trial.current === name,
    }, {
      onReady: (p) => log('ready', p.via),
      onState: (s) => log('state', s),
      onError: (c) => log('error', c),
      onFallback: (r) => log('fallback', r),
      onSilent: () => log('silent'),
    });
  }, { name, videoId, serverUrl: opts.serverUrl, chat: env.chatOrigin });
}
const events = (name) => page.evaluate((n) => window.trial.events.filter((e) => e[0] === n).map((e) => e.slice(1)), name);
const frameOf = (name) => page.evaluate((n) => [...document.querySelectorAll(`#box-${n} iframe`)].map((f) => f.src), name);
const call = (name, method, ...args) => page.evaluate(([n, m, a]) => window.trial.players[n][m](...a), [name, method, args]);
const run = (ms) => page.clock.runFor(ms);
const framesOf = (key) => control().musicFrames(key);
const commandsOf = (key, page) => framesOf(key).filter((f) => f.page === page).flatMap((f) => f.commands);
const hellos = (key) => commandsOf(key, 'dj').filter((c) => c.cmd === 'hello').length;
const warnings = () => win.console.filter((m) => m.type === 'warning').map((m) => m.text);
const waitEvent = (name, test, what) => until(async () => (await events(name)).find(test), { what: `${name}: ${what}` });
const embedQuery = () => `autoplay=1&mute=1&enablejsapi=1&origin=${encodeURIComponent(env.webOrigin)}&rel=0`;

// A well-formed player message posted by the page itself and by frames that are not the
// player's, on the media origin and on the chat origin; resolves once the frames have loaded.
async function forge(message) {
  const m = encodeURIComponent(JSON.stringify(message));
  const srcs = [`${control().mediaOrigins().youtubeEmbed}/__music/forge?m=${m}`, `${env.chatOrigin}/__music/forge?m=${m}`];
  await page.evaluate(([msg, list]) => {
    window.postMessage(msg, '*');
    for (const src of list) {
      const f = document.createElement('iframe');
      f.className = 'forger';
      f.onload = () => { f.dataset.loaded = '1'; };
      f.src = src;
      document.body.appendChild(f);
    }
  }, [message, srcs]);
  await waitInPage(page, () => [...document.querySelectorAll('iframe.forger')].every((f) => f.dataset.loaded === '1'));
}

test('a version 2 page serves the bar: the page in the frame, commands only after "ready", volume and time', async () => {
  const id = newId();
  await barPlayer('v2', id);
  assert.deepEqual(await frameOf('v2'), [`${env.chatOrigin}/dj-player.html?mute=1&v=${id}`]);
  await waitEvent('v2', (e) => e[0] === 'ready', 'ready');
  assert.deepEqual((await events('v2')).slice(0, 2), [['ready', 'page'], ['state', 1]]);
  await call('v2', 'setVolume', 40);
  await call('v2', 'seek', 30);
  await call('v2', 'pause');
  await until(() => commandsOf(id, 'dj').some((c) => c.cmd === 'pause'), { what: 'the commands' });
  assert.deepEqual(commandsOf(id, 'dj').filter((c) => c.cmd !== 'hello'), [
    { type: 'dj', cmd: 'volume', volume: 40 }, { type: 'dj', cmd: 'seek', seconds: 30 }, { type: 'dj', cmd: 'pause' },
  ]);
  await waitEvent('v2', (e) => e[0] === 'state' && e[1] === 2, 'paused');
  assert.equal(await call('v2', 'currentTime'), 30);
  assert.ok(!warnings().some((w) => w.includes(id)));
  await call('v2', 'destroy');
  assert.deepEqual(await frameOf('v2'), []);
});

test('fallbacks on the stand-in\'s answers: too old at once, silent after 16 hellos, hanging 8 s after creation', async () => {
  const cases = [
    { name: 'old', page: { version: 1 }, reason: 'is too old (no volume/time support)', clock: [] },
    { name: 'silent', page: { silent: true }, reason: 'did not answer', clock: [7999, 1], hellos: 16 },
    { name: 'hang', page: { hang: true }, reason: 'did not answer', clock: [7999, 1], hellos: 0 },
  ];
  for (const c of cases) {
    const id = newId();
    control().setMusicPage(`dj:${id}`, c.page);
    await barPlayer(c.name, id);
    await until(() => framesOf(id).length === 1, { what: `${c.name}: the page asked for` });
    if (c.clock.length) {
      if (c.hellos) await until(() => hellos(id) === 1, { what: `${c.name}: loaded` });
      await run(c.clock[0]);
      if (c.hellos) await until(() => hellos(id) === c.hellos, { what: `${c.name}: hellos` });
      assert.deepEqual(await events(c.name), [], `${c.name}: still waiting just before the time`);
      assert.deepEqual(await frameOf(c.name), [`${env.chatOrigin}/dj-player.html?mute=1&v=${id}`]);
      await run(c.clock[1]);
    }
    await waitEvent(c.name, (e) => e[0] === 'state', 'the direct embed playing');
    assert.deepEqual(await events(c.name), [['fallback', c.reason], ['ready', 'embed'], ['state', 1]]);
    assert.ok(warnings().includes(`[Music] ${env.chatOrigin}/dj-player.html ${c.reason} — using the direct embed`), c.name);
    const media = control().mediaOrigins().youtubeEmbed;
    assert.deepEqual(await frameOf(c.name), [`${media}/embed/${id}?${embedQuery()}`], `${c.name}: only the embed is left`);
    if (c.hellos !== undefined) assert.equal(hellos(id), c.hellos, `${c.name}: no hello after giving up`);
    await call(c.name, 'setVolume', 55);
    await until(() => commandsOf(id, 'embed').some((m) => m.func === 'setVolume'), { what: `${c.name}: the embed steered` });
    assert.deepEqual(commandsOf(id, 'embed').filter((m) => m.event === 'command'), [{ event: 'command', func: 'setVolume', args: [55], id: `frame-${c.name}`, channel: 'widget' }]);
    await call(c.name, 'destroy');
  }
});

test('a version 1 page serves the DJ and karaoke; a silent one sends them to their own fallbacks', async () => {
  const [old, silent] = [newId(), newId()];
  control().setMusicPage('dj', { version: 1 });
  try {
    await page.evaluate(({ chat, old }) => {
      const players = window.bramlyneFeatures.music.players;
      const log = (...e) => window.trial.events.push(...[e]);
      window.trial.dj = players.openDjPlayerPage('djroom', { serverUrl: chat }, {
        onReady: (p) => log('dj', 'ready', p.via), onFallback: () => log('dj', 'fallback'), onState: (s) => log('dj', 'state', s),
      });
      const wrap = document.createElement('div');
      wrap.id = 'karaoke-wrap';
      document.body.appendChild(wrap);
      players.openKaraokePlayerPage('kroom', wrap, old, { serverUrl: chat }, {
        onReady: () => log('karaoke', 'ready'), onFallback: () => log('karaoke', 'fallback'), onEnded: () => log('karaoke', 'ended'),
      });
    }, { chat: env.chatOrigin, old });
    await waitEvent('dj', (e) => e[0] === 'ready', 'dj ready');
    await waitEvent('karaoke', (e) => e[0] === 'ready', 'karaoke ready');
    assert.deepEqual(await events('dj'), [['ready', 'page']]);
    await page.evaluate((id) => window.trial.dj.loadVideoById(id), old);
    await until(() => framesOf('dj').some((f) => f.commands.some((c) => c.cmd === 'load' && c.videoId === old)), { what: 'the DJ page steered' });
    assert.deepEqual(await page.evaluate(() => document.querySelector('#karaoke-wrap iframe').src), `${env.chatOrigin}/dj-player.html?controls=1&v=${old}`);
    assert.equal(await page.evaluate(() => document.getElementById('room-dj-iframe-djroom').src), `${env.chatOrigin}/dj-player.html`);
    const karaokeFrame = framesOf(old).find((f) => f.page === 'dj');
    await until(() => control().musicFrames(karaokeFrame.id)[0].listening, { what: 'karaoke frame listening' });
    control().pushMusicFrame(karaokeFrame.id, { do: 'end' });
    await waitEvent('karaoke', (e) => e[0] === 'ended', 'karaoke song ended');
    assert.ok(control().musicFrames(karaokeFrame.id)[0].commands.every((c) => c.cmd === 'hello'), 'karaoke sends nothing but hello');

    control().setMusicPage('dj', { silent: true });
    const known = framesOf('dj').length;
    await page.evaluate(({ chat, silent }) => {
      const players = window.bramlyneFeatures.music.players;
      const log = (...e) => window.trial.events.push(e);
      window.trial.dj.destroy();
      window.trial.events = window.trial.events.filter((e) => e[0] !== 'dj' && e[0] !== 'karaoke');
      window.trial.dj = players.openDjPlayerPage('djroom', { serverUrl: chat }, { onReady: (p) => log('dj', 'ready', p.via), onFallback: () => log('dj', 'fallback') });
      players.openKaraokePlayerPage('kroom', document.getElementById('karaoke-wrap'), silent, { serverUrl: chat }, { onFallback: () => log('karaoke', 'fallback') });
    }, { chat: env.chatOrigin, silent });
    await until(() => framesOf('dj').slice(known).filter((f) => f.commands.some((c) => c.cmd === 'hello')).length === 2, { what: 'both pages loaded' });
    await run(8000);
    await waitEvent('dj', (e) => e[0] === 'ready', 'the DJ in-window player');
    await waitEvent('karaoke', (e) => e[0] === 'fallback', 'karaoke direct embed');
    const media = control().mediaOrigins().youtubeEmbed;
    assert.deepEqual(await events('dj'), [['fallback'], ['ready', 'embed']]);
    assert.equal(await page.evaluate(() => document.getElementById('room-dj-iframe-djroom').src), `${media}/embed/?autoplay=1&enablejsapi=1&origin=${encodeURIComponent(env.webOrigin)}&rel=0`);
    assert.equal(await page.evaluate(() => document.querySelector('#karaoke-wrap iframe').src),
      `${media}/embed/${silent}?autoplay=1&enablejsapi=1&origin=${encodeURIComponent(env.webOrigin)}&rel=0&modestbranding=1`);
    assert.ok(warnings().includes(`[DJ] ${env.chatOrigin}/dj-player.html did not answer — falling back to the in-window player`));
    assert.ok(warnings().includes(`[karaoke] ${env.chatOrigin}/dj-player.html did not answer — using the direct embed`));
    await page.evaluate(() => window.trial.dj.destroy());
  } finally {
    control().setMusicPage('dj', null);
  }
});

test('a late "ready" for a replaced track removes only its frame; the newer track plays on', async () => {
  const [first, second] = [newId(), newId()];
  control().setMusicPage(first, { silent: true });
  await barPlayer('late', first);
  await until(() => hellos(first) >= 1, { what: 'the first page loaded' });
  await barPlayer('newer', second);
  await waitEvent('newer', (e) => e[0] === 'ready', 'the newer track ready');
  await until(() => framesOf(first)[0].listening, { what: 'the first page listening' });
  control().pushMusicFrame(first, { do: 'ready' });
  await until(async () => (await frameOf('late')).length === 0, { what: 'the late frame removed' });
  assert.deepEqual(await events('late'), []);
  assert.deepEqual(await frameOf('newer'), [`${env.chatOrigin}/dj-player.html?mute=1&v=${second}`]);
  assert.deepEqual((await events('newer')).slice(0, 1), [['ready', 'page']]);
  await call('newer', 'pause');
  await waitEvent('newer', (e) => e[0] === 'state' && e[1] === 2, 'the newer track still steered');
  await call('newer', 'destroy');
});

test('well-formed messages from another origin or another frame change nothing', async () => {
  const id = newId();
  control().setMusicPage(id, { silent: true });
  await barPlayer('forged', id);
  await until(() => hellos(id) >= 1, { what: 'loaded' });
  await forge({ type: 'dj-player', event: 'ready', ver: 2 });
  await call('forged', 'setVolume', 10);
  assert.deepEqual(await events('forged'), [], 'not ready: nothing counted');
  assert.ok(commandsOf(id, 'dj').every((c) => c.cmd === 'hello'), 'no command before a real ready');
  await until(() => framesOf(id)[0].listening, { what: 'the page listening' });
  control().pushMusicFrame(id, { do: 'ready' });
  await waitEvent('forged', (e) => e[0] === 'ready', 'the real ready');
  await forge({ type: 'dj-player', event: 'error', code: 150 });
  await forge({ type: 'dj-player', event: 'state', state: 0 });
  await call('forged', 'pause');
  await waitEvent('forged', (e) => e[0] === 'state' && e[1] === 2, 'its own page still heard');
  assert.deepEqual((await events('forged')).filter((e) => e[0] === 'error' || (e[0] === 'state' && e[1] === 0)), [], 'forged error and end ignored');
  await page.evaluate(() => document.querySelectorAll('iframe.forger').forEach((f) => f.remove()));
  await call('forged', 'destroy');
});

test('a server address without an origin goes straight to the fallbacks; a silent embed leaves the bar mute after 10 s', async () => {
  const [id, mute] = [newId(), newId()];
  const before = framesOf('dj').length;
  await barPlayer('noorigin', id, { serverUrl: 'not an address' });
  await waitEvent('noorigin', (e) => e[0] === 'ready', 'the direct embed');
  assert.deepEqual((await events('noorigin')).slice(0, 2), [['fallback', 'has no origin'], ['ready', 'embed']]);
  assert.equal(framesOf('dj').length, before, 'no player page asked for');
  await call('noorigin', 'destroy');

  control().setMusicPage(mute, { version: 1 });
  control().setMusicPage('embed', { silent: true });
  try {
    await barPlayer('mute', mute);
    await waitEvent('mute', (e) => e[0] === 'fallback', 'fallback');
    await until(() => commandsOf(mute, 'embed').some((c) => c.event === 'listening'), { what: 'the embed loaded' });
    await run(9999);
    assert.deepEqual(await events('mute'), [['fallback', 'is too old (no volume/time support)']]);
    await run(1);
    await waitEvent('mute', (e) => e[0] === 'silent', 'given up');
    await call('mute', 'setVolume', 70);
    await call('mute', 'play');
    assert.deepEqual(commandsOf(mute, 'embed').filter((c) => c.event === 'command'), [], 'a silent embed is never steered');
    await call('mute', 'destroy');
  } finally {
    control().setMusicPage('embed', null);
  }

  const nullOrigin = await page.evaluate(() => window.bramlyneFeatures.music.players.pageOrigin('data:text/plain,x'));
  assert.equal(nullOrigin, null, 'an opaque origin is none');
});

test('non-ids make no player; the widget takes only a link on its host, encoded in its query', async () => {
  const made = await page.evaluate(() => {
    const { createPlayer } = window.bramlyneFeatures.music.players;
    const box = document.createElement('div');
    document.body.appendChild(box);
    const tries = [
      { kind: 'youtube', videoId: 'short' }, { kind: 'youtube', videoId: 'aaaaaaaaaa1"><x' }, { kind: 'youtube', videoId: 42 },
      { kind: 'soundcloud', url: 'https://evil.example/soundcloud.com/a' }, { kind: 'soundcloud', url: 'javascript:alert(1)//soundcloud.com/' },
      { kind: 'spotify', url: 'https://open.spotify.com/track/1' },
    ];
    const out = tries.map((o) => createPlayer(box, o, {}) === null);
    const w = createPlayer(box, { kind: 'soundcloud', url: 'https://soundcloud.com/artist/a track&x=1', frameId: 'sc-1', audible: false }, {});
    const src = box.querySelector('#sc-1').src;
    w.destroy();
    box.remove();
    return { out, src, frames: box.querySelectorAll('iframe').length };
  });
  assert.deepEqual(made.out, [true, true, true, true, true, true]);
  const media = control().mediaOrigins().soundcloudWidget;
  assert.equal(made.src, `${media}/player/?url=${encodeURIComponent('https://soundcloud.com/artist/a%20track&x=1')}&color=%23ff5500&auto_play=false`
    + '&hide_related=true&show_comments=false&show_user=true&show_reposts=false&show_teaser=false&visual=false');
  assert.equal(made.frames, 0);
});

test('every player page came from the stand-ins: no media service was asked for anything', () => {
  assert.deepEqual([...blockedUrls].filter((u) => /youtube|ytimg|youtu\.be|soundcloud|sndcdn|googlevideo/i.test(u)), []);
});
