// The version manifest of the native client, and (for the host tests) an https server that
// hands out installers.
//
// Control: setNativeVersion({minVersion, latestVersion, downloadUrl, releaseNotes, mode})
// replaces the manifest; a key left out is absent from the answer. mode: "hang" (never
// answers), "500" (a server error) or "html" (a 200 page that is not JSON). null resets.
import fs from 'node:fs';
import https from 'node:https';

const FIELDS = ['minVersion', 'latestVersion', 'downloadUrl', 'releaseNotes'];

// The administrators' native keys, when set, take the place of the manifest's.
const SETTING_KEYS = { minVersion: 'native_min_version', latestVersion: 'native_latest_version', downloadUrl: 'native_download_url', releaseNotes: 'native_release_notes' };

export function register({ app, state, expose, use }) {
  const settings = use('serverSettings');
  state.manifest = {};
  state.mode = null;
  const hanging = new Set();

  expose('setNativeVersion', (spec) => {
    for (const res of [...hanging]) res.destroy();
    state.manifest = {};
    state.mode = null;
    if (!spec) return;
    for (const k of FIELDS) if (spec[k] !== undefined) state.manifest[k] = spec[k];
    state.mode = spec.mode || null;
  });

  app.get('/api/native/version', (req, res) => {
    res.setHeader('Cache-Control', 'no-store');
    if (state.mode === 'hang') {
      hanging.add(res);
      res.on('close', () => hanging.delete(res));
      return;
    }
    if (state.mode === '500') {
      res.status(500).json({ error: 'Internal error' });
      return;
    }
    if (state.mode === 'html') {
      res.type('html').send('<!DOCTYPE html><html><body>Maintenance</body></html>');
      return;
    }
    const fromSettings = {};
    for (const [field, key] of Object.entries(SETTING_KEYS)) {
      const v = settings.get(key);
      if (typeof v === 'string' && v !== '') fromSettings[field] = v;
    }
    res.json({ ...state.manifest, ...fromSettings, platform: String(req.query.platform || '') });
  });
}

// An https server on loopback for installer downloads. `files` maps a path to
// {body: Buffer, chunked: bool, status, location, length, hold}: the body goes out in pieces of
// `piece` bytes, with Content-Length (`length` when given, else the body's) unless `chunked`
// (then chunked transfer coding); `hold()` returns a promise the body waits for after its first
// piece; `location` makes the path a redirect.
// Requests are counted per path in `hits`; `connections` counts TCP connections (a plain http
// request to it still connects, and is refused by TLS).
export async function startInstallerServer({ key, cert, files = {}, piece = 16 * 1024 }) {
  const hits = new Map();
  let connections = 0;
  const open = new Set();
  const server = https.createServer({ key: fs.readFileSync(key), cert: fs.readFileSync(cert) }, (req, res) => {
    const urlPath = req.url.split('?')[0];
    hits.set(urlPath, (hits.get(urlPath) || 0) + 1);
    const f = files[urlPath];
    if (!f) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('Not Found');
      return;
    }
    if (f.location) {
      res.writeHead(f.status || 302, { Location: f.location });
      res.end();
      return;
    }
    const body = f.body || Buffer.alloc(0);
    const headers = { 'Content-Type': 'application/octet-stream' };
    // `length` announces another length than the body's (a server that lies about the size).
    if (!f.chunked) headers['Content-Length'] = String(f.length ?? body.length);
    res.writeHead(f.status || 200, headers);
    let at = 0;
    // `hold()`: a promise the rest of the body waits for after its first piece.
    let held = !f.hold;
    const next = () => {
      if (res.destroyed) return;
      if (at > 0 && !held) {
        held = true;
        Promise.resolve(f.hold()).then(next, next);
        return;
      }
      if (at >= body.length) {
        res.end();
        return;
      }
      const part = body.subarray(at, at + piece);
      at += part.length;
      // A pause between pieces, so that the client sees several chunks even on a busy machine.
      const later = () => setTimeout(next, 25);
      if (res.write(part)) later();
      else res.once('drain', later);
    };
    next();
  });
  server.on('connection', (s) => {
    connections += 1;
    open.add(s);
    s.on('close', () => open.delete(s));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `https://127.0.0.1:${server.address().port}`;
  return {
    origin,
    files,
    hits,
    get connections() {
      return connections;
    },
    close: () =>
      new Promise((resolve) => {
        for (const s of open) s.destroy();
        server.close(() => resolve());
      }),
  };
}
