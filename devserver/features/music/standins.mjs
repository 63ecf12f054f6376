// Stand-ins for the pages the players load: "/dj-player.html" on the chat origin (the player
// page, bridge versions 2 and 1), and on a third loopback origin the video embed page, the
// SoundCloud widget, the music site's watch page and the thumbnails. Each frame that loads is
// numbered and recorded with every command it gets; controls per page or id make a page old,
// silent, hanging, failing or ending, and push actions into live frames.
import http from 'node:http';
import express from 'express';

const esc = (v) => String(v).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
const json = (v) => JSON.stringify(v).replace(/</g, '\\u003c');
const THUMB = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 48 36"><rect width="48" height="36" fill="#5a3d8a"/><text x="24" y="23" font-size="14" fill="#fff" text-anchor="middle">♪</text></svg>';

// The frames' common part: reporting commands, the pushed actions, time.
const COMMON = `
const F = FRAME;
let playing = false, pos = 0, at = Date.now();
const now = () => Math.min(F.duration, pos + (playing ? (Date.now() - at) / 1000 : 0));
const setPos = (s) => { pos = Math.max(0, Number(s) || 0); at = Date.now(); };
const setPlaying = (on) => { pos = now(); at = Date.now(); playing = on; };
// One report at a time: parallel requests may reach the server out of order, and the record
// must keep the order the commands came in.
let reported = Promise.resolve();
const report = (cmd) => (reported = reported.then(() => fetch('/__music/frames/' + F.id, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(cmd) })
  .then((r) => r.json()).catch(() => ({}))));
const pushed = new EventSource('/__music/frames/' + F.id + '/events');
pushed.onmessage = (e) => { try { onPush(JSON.parse(e.data)); } catch (err) { console.error(err); } };
`;

const DJ = `
let target = null, readied = false;
const send = (msg) => { if (target) parent.postMessage(Object.assign({ type: 'dj-player' }, msg), target); };
const time = () => send({ event: 'time', current: now(), duration: F.duration });
const start = (b) => {
  if (b.error) { send({ event: 'error', code: b.error }); return; }
  setPlaying(true); send({ event: 'state', state: 1 }); time();
  if (b.end) { setPlaying(false); send({ event: 'state', state: 0 }); }
};
const ready = () => {
  if (!target) return;
  readied = true;
  send({ event: 'ready', ver: F.version });
  if (F.v && F.version >= 1) start(F);
};
window.addEventListener('message', async (e) => {
  if (e.source !== parent || !e.data || e.data.type !== 'dj') return;
  const d = e.data;
  target = e.origin;
  const answer = await report(d);
  if (d.cmd === 'hello') { if (!F.silent && !readied) ready(); return; }
  if (!readied) return;
  if (d.cmd === 'load') { F.v = d.videoId; setPos(0); start(answer.behaviour || {}); }
  else if (d.cmd === 'play') { setPlaying(true); send({ event: 'state', state: 1 }); time(); }
  else if (d.cmd === 'pause') { setPlaying(false); send({ event: 'state', state: 2 }); time(); }
  else if (d.cmd === 'stop') { setPlaying(false); setPos(0); }
  else if (d.cmd === 'seek') { setPos(d.seconds); time(); }
});
function onPush(p) {
  if (p.do === 'ready') ready();
  else if (p.do === 'end') { setPlaying(false); send({ event: 'state', state: 0 }); }
  else if (p.do === 'error') send({ event: 'error', code: p.code });
  else if (p.do === 'state') send({ event: 'state', state: p.state });
  else if (p.do === 'time') send({ event: 'time', current: p.current, duration: p.duration });
}
`;

const EMBED = `
let readied = false;
const target = /^https?:\\/\\//.test(F.origin || '') ? F.origin : '*';
const send = (msg) => parent.postMessage(JSON.stringify(Object.assign({ id: F.frame, channel: 'widget' }, msg)), target);
const info = () => send({ event: 'infoDelivery', info: { currentTime: now(), duration: F.duration, playerState: playing ? 1 : 2 } });
const state = (s) => { send({ event: 'onStateChange', info: s }); info(); };
const start = (b) => {
  if (b.error) { send({ event: 'onError', info: b.error }); return; }
  setPlaying(true); state(1);
  if (b.end) { setPlaying(false); state(0); }
};
const ready = () => {
  readied = true;
  send({ event: 'onReady', info: null });
  if (F.v && F.autoplay) start(F);
};
window.addEventListener('message', async (e) => {
  if (e.source !== parent || typeof e.data !== 'string') return;
  let d;
  try { d = JSON.parse(e.data); } catch { return; }
  if (d.id) F.frame = d.id;
  const answer = await report(d);
  if (d.event === 'listening') { if (!F.silent && !readied) ready(); return; }
  if (!readied || d.event !== 'command') return;
  const a = Array.isArray(d.args) ? d.args : [];
  if (d.func === 'loadVideoById') { F.v = a[0]; setPos(0); start(answer.behaviour || {}); }
  else if (d.func === 'playVideo') { setPlaying(true); state(1); }
  else if (d.func === 'pauseVideo') { setPlaying(false); state(2); }
  else if (d.func === 'stopVideo') { setPlaying(false); setPos(0); state(5); }
  else if (d.func === 'seekTo') { setPos(a[0]); info(); }
});
function onPush(p) {
  if (p.do === 'ready' && !readied) ready();
  else if (p.do === 'end') { setPlaying(false); state(0); }
  else if (p.do === 'error') send({ event: 'onError', info: p.code });
  else if (p.do === 'state') state(p.state);
}
`;

const WIDGET = `
let listening = new Set(), volume = 100, autoPlayed = false;
const send = (method, value) => parent.postMessage(JSON.stringify({ widgetId: 'widget_' + F.id, method, value }), '*');
const progress = () => ({ currentPosition: Math.round(now() * 1000), relativePosition: F.duration ? now() / F.duration : 0, loadProgress: 1 });
const event = (name) => { if (listening.has(name)) send(name, progress()); };
window.addEventListener('message', (e) => {
  if (e.source !== parent || typeof e.data !== 'string') return;
  let d;
  try { d = JSON.parse(e.data); } catch { return; }
  report(d);
  if (d.method === 'addEventListener') {
    listening.add(d.value);
    if (d.value === 'play' && F.autoPlay && !autoPlayed) { autoPlayed = true; setPlaying(true); event('play'); }
  } else if (d.method === 'play') { setPlaying(true); event('play'); }
  else if (d.method === 'pause') { setPlaying(false); event('pause'); }
  else if (d.method === 'seekTo') { setPos(Number(d.value) / 1000); event('playProgress'); }
  else if (d.method === 'setVolume') volume = Number(d.value);
  else if (d.method === 'getDuration') send('getDuration', F.duration * 1000);
  else if (d.method === 'getPosition') send('getPosition', Math.round(now() * 1000));
  else if (d.method === 'getVolume') send('getVolume', volume);
});
function onPush(p) {
  if (p.do === 'ready') send('ready', null);
  else if (p.do === 'end') { setPlaying(false); event('finish'); }
  else if (p.do === 'state') event(p.state);
}
if (!F.silent) send('ready', null);
`;

// A page that posts one message to its parent once loaded: a well-formed message from a frame
// that is not the player's.
const FORGE = `
const m = new URLSearchParams(location.search).get('m');
try { parent.postMessage(JSON.parse(m), '*'); } catch { parent.postMessage(m, '*'); }
`;

const page = (title, cfg, script, body = '') => `<!DOCTYPE html><html><head><meta charset="utf-8"><title>${esc(title)}</title></head>`
  + `<body style="margin:0;background:#111;color:#eee;font:12px sans-serif">${body}<script>const FRAME = ${json(cfg)};${script}</script></body></html>`;

export async function createStandIns({ app, log, catalogue }) {
  const frames = []; // each loaded frame
  const behaviours = new Map(); // page name or id -> behaviour
  const streams = new Map(); // frame id -> open event streams
  const hanging = new Set();
  const sockets = new Set();

  const durationOf = (id) => {
    const e = catalogue().find((c) => c.videoId === id);
    return e && Number(e.duration) > 0 ? Number(e.duration) : 200;
  };
  // A page's behaviour: its page's, then its id's (or link's), then that id's on that page only
  // ("dj:<id>").
  const behaviourOf = (pageName, key) => ({
    version: 2, ...(behaviours.get(pageName) || {}), ...(key ? behaviours.get(key) || {} : {}), ...(key ? behaviours.get(`${pageName}:${key}`) || {} : {}),
  });

  function newFrame(pageName, req, key) {
    const b = behaviourOf(pageName, key);
    const frame = { id: frames.length + 1, page: pageName, query: { ...req.query }, key: key || null, behaviour: b, commands: [], loadedAt: Date.now() };
    frames.push(frame);
    log.add({ kind: 'music-frame', page: pageName, id: frame.id, key: frame.key });
    return frame;
  }

  // A hanging page never finishes loading: its frame never fires a load event.
  function hang(res) {
    hanging.add(res);
    res.on('close', () => hanging.delete(res));
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.write('<!DOCTYPE html><html><head><title>');
  }

  function mountCommon(target) {
    target.post('/__music/frames/:id', (req, res) => {
      const frame = frames[Number(req.params.id) - 1];
      if (!frame) return res.status(404).json({});
      const cmd = req.body && typeof req.body === 'object' ? req.body : {};
      frame.commands.push(cmd);
      const id = cmd.videoId || (cmd.func === 'loadVideoById' && Array.isArray(cmd.args) ? cmd.args[0] : null);
      return res.json({ behaviour: id ? behaviourOf(frame.page, String(id)) : null });
    });
    target.get('/__music/frames/:id/events', (req, res) => {
      const id = Number(req.params.id);
      res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-store', Connection: 'keep-alive' });
      res.write(': open\n\n');
      if (!streams.has(id)) streams.set(id, new Set());
      streams.get(id).add(res);
      const frame = frames[id - 1];
      if (frame) frame.listening = true;
      req.on('close', () => streams.get(id)?.delete(res));
    });
    target.get('/__music/forge', (req, res) => {
      res.type('html').send(`<!DOCTYPE html><html><head><title>forge</title></head><body><script>${FORGE}</script></body></html>`);
    });
  }

  // The player page, on the chat origin.
  app.get('/dj-player.html', (req, res) => {
    const v = typeof req.query.v === 'string' ? req.query.v : '';
    const frame = newFrame('dj', req, v || null);
    if (frame.behaviour.hang) return hang(res);
    const cfg = { id: frame.id, v, version: Number(frame.behaviour.version), silent: !!frame.behaviour.silent, error: frame.behaviour.error || 0, end: !!frame.behaviour.end, duration: durationOf(v) };
    return res.type('html').send(page('Player', cfg, COMMON + DJ));
  });
  mountCommon(app);

  const media = express();
  media.disable('x-powered-by');
  media.set('etag', false);
  media.use(express.json());
  mountCommon(media);
  media.get(['/embed/', '/embed/:id'], (req, res) => {
    const v = req.params.id || '';
    const frame = newFrame('embed', req, v || null);
    if (frame.behaviour.hang) return hang(res);
    const cfg = {
      id: frame.id, v, origin: typeof req.query.origin === 'string' ? req.query.origin : '', autoplay: req.query.autoplay === '1',
      silent: !!frame.behaviour.silent, error: frame.behaviour.error || 0, end: !!frame.behaviour.end, duration: durationOf(v), frame: 'player',
    };
    return res.type('html').send(page('Embed', cfg, COMMON + EMBED));
  });
  media.get('/player/', (req, res) => {
    const url = typeof req.query.url === 'string' ? req.query.url : '';
    const frame = newFrame('widget', req, url || null);
    if (frame.behaviour.hang) return hang(res);
    const cfg = { id: frame.id, url, autoPlay: req.query.auto_play === 'true', silent: !!frame.behaviour.silent, duration: Number(frame.behaviour.duration) || 180 };
    return res.type('html').send(page('Widget', cfg, COMMON + WIDGET, `<p id="widget-track">${esc(url)}</p>`));
  });
  media.get('/watch', (req, res) => {
    const v = typeof req.query.v === 'string' ? req.query.v : '';
    const e = catalogue().find((c) => c.videoId === v);
    res.type('html').send(`<!DOCTYPE html><html><head><meta charset="utf-8"><title>${esc(e ? e.title : v)}</title></head><body><h1 id="watch-title">${esc(e ? e.title : v)}</h1></body></html>`);
  });
  media.get('/vi/:id/:file', (req, res) => res.type('image/svg+xml').set('Cache-Control', 'no-store').send(THUMB));
  media.use((req, res) => res.status(404).type('text').send('Not found'));

  const server = http.createServer(media);
  server.on('connection', (s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;

  // The frames a key names: a frame number, or every frame of a page name or id.
  const framesOf = (key) => frames.filter((f) => (typeof key === 'number' ? f.id === key : f.page === key || f.key === key));
  const view = (f) => ({ id: f.id, page: f.page, query: { ...f.query }, key: f.key, behaviour: { ...f.behaviour }, commands: f.commands.map((c) => ({ ...c })), listening: !!f.listening });

  return {
    origin,
    frames: (key) => (key === undefined ? frames : framesOf(key)).map(view),
    setBehaviour(key, b) {
      if (b === null) behaviours.delete(String(key));
      else behaviours.set(String(key), { ...(behaviours.get(String(key)) || {}), ...b });
    },
    resetBehaviours: () => behaviours.clear(),
    // Sends an action to the live frames a key names; answers how many listened.
    push(key, action) {
      let n = 0;
      for (const f of framesOf(key)) {
        for (const res of streams.get(f.id) || []) {
          res.write(`data: ${JSON.stringify(action)}\n\n`);
          n += 1;
        }
      }
      return n;
    },
    close() {
      for (const res of hanging) res.destroy();
      for (const set of streams.values()) for (const res of set) res.destroy();
      for (const s of sockets) s.destroy();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
