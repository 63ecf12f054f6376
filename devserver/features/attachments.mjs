// Uploads: POST /api/upload-file (any file, field `file`), POST /api/upload (an image, field
// `image`), the stored bytes under /uploads/, and (for the host tests) loopback http and https
// image servers with scripted answers.
//
// The server's own limit is the setting max_upload_mb (25 when missing, zero or not a number);
// a larger body is refused with {error} before it is stored. Uploads other than JPEG, PNG, WebP
// and GIF are served as attachments (saved, not shown). Every stored upload is recorded:
// control uploads() lists {url, field, originalName, type, size, sha256}.
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import express from 'express';

const IMAGE_TYPES = new Map([
  ['image/jpeg', 'jpg'], ['image/png', 'png'], ['image/webp', 'webp'], ['image/gif', 'gif'],
]);

export function uploadLimitMb(value) {
  const n = Number.parseFloat(String(value ?? ''));
  return Number.isFinite(n) && n > 0 ? n : 25;
}

// The parts of a multipart/form-data body: [{name, filename, type, data}].
export function parseMultipart(body, contentType) {
  const m = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(contentType || '');
  if (!m) return null;
  const boundary = Buffer.from(`--${(m[1] || m[2]).trim()}`);
  const parts = [];
  let at = body.indexOf(boundary);
  while (at >= 0) {
    const start = at + boundary.length;
    if (body.subarray(start, start + 2).toString() === '--') break;
    const headEnd = body.indexOf('\r\n\r\n', start);
    if (headEnd < 0) break;
    const next = body.indexOf(boundary, headEnd + 4);
    if (next < 0) break;
    const head = body.subarray(start + 2, headEnd).toString('utf8');
    const disposition = /content-disposition:([^\r\n]*)/i.exec(head)?.[1] || '';
    const name = /\bname="([^"]*)"/i.exec(disposition)?.[1];
    const filename = /\bfilename="([^"]*)"/i.exec(disposition)?.[1];
    const type = (/content-type:\s*([^\r\n]*)/i.exec(head)?.[1] || '').trim();
    parts.push({ name, filename, type, data: body.subarray(headEnd + 4, next - 2) });
    at = next;
  }
  return parts;
}

// A route step reading a multipart body of at most `max` bytes into req.parts (null when it is
// no multipart body); a larger one is answered 413 {error: tooLarge}.
export function multipartBody(max, tooLarge) {
  const raw = express.raw({ type: 'multipart/form-data', limit: max });
  return (req, res, next) => raw(req, res, (err) => {
    if (err) {
      res.status(err.status === 413 ? 413 : 400).json({ error: err.status === 413 ? tooLarge : 'Bad upload' });
      return;
    }
    req.parts = Buffer.isBuffer(req.body) ? parseMultipart(req.body, req.headers['content-type']) : null;
    next();
  });
}

// The whole body, or null once it passes `max` bytes (the rest is drained, not kept).
export function readBody(req, max) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    let over = false;
    req.on('data', (c) => {
      size += c.length;
      if (size > max) over = true;
      else chunks.push(c);
    });
    req.on('end', () => resolve(over ? null : Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

const safeStem = (name) => String(name || 'file').replace(/[^A-Za-z0-9._-]/g, '_').slice(-80) || 'file';

export function register({ app, state, use, expose, users }) {
  const settings = use('serverSettings');
  state.files = new Map(); // stored name -> {type, data}
  state.uploads = [];
  let counter = 0;

  expose('uploads', () => state.uploads.map((u) => ({ ...u })));

  async function receive(req, res, field) {
    const limit = uploadLimitMb(settings.get('max_upload_mb'));
    const max = Math.floor(limit * 1048576);
    const tooLarge = () => res.status(413).json({ error: `File too large (max ${limit}MB)` });
    // Room for the form's own framing around the file.
    if (Number(req.headers['content-length'] || 0) > max + 16384) {
      req.resume();
      tooLarge();
      return null;
    }
    const body = await readBody(req, max + 16384);
    if (!body) {
      tooLarge();
      return null;
    }
    const part = (parseMultipart(body, req.headers['content-type']) || []).find((p) => p.name === field && p.filename !== undefined);
    if (!part) {
      res.status(400).json({ error: `No ${field} in the upload` });
      return null;
    }
    if (part.data.length > max) {
      tooLarge();
      return null;
    }
    return part;
  }

  function store(part, field) {
    counter += 1;
    const name = `${Date.now().toString(36)}-${counter}-${safeStem(part.filename)}`;
    const type = part.type || 'application/octet-stream';
    state.files.set(name, { name, type, data: Buffer.from(part.data) });
    const url = `/uploads/${name}`;
    state.uploads.push({
      url, field, originalName: part.filename, type, size: part.data.length,
      sha256: crypto.createHash('sha256').update(part.data).digest('hex'),
    });
    return url;
  }

  app.post('/api/upload-file', users.requireUser, async (req, res) => {
    const part = await receive(req, res, 'file');
    if (!part) return;
    const url = store(part, 'file');
    res.json({ url, isImage: IMAGE_TYPES.has(part.type), originalName: part.filename, fileSize: part.data.length });
  });

  app.post('/api/upload', users.requireUser, async (req, res) => {
    const part = await receive(req, res, 'image');
    if (!part) return;
    if (!IMAGE_TYPES.has(part.type)) {
      res.status(400).json({ error: 'Only JPEG, PNG, WebP or GIF images can be uploaded' });
      return;
    }
    res.json({ url: store(part, 'image') });
  });

  app.get('/uploads/:name', (req, res) => {
    const file = state.files.get(req.params.name);
    res.setHeader('Access-Control-Allow-Origin', '*');
    if (!file) {
      res.status(404).json({ error: 'Not found' });
      return;
    }
    res.setHeader('Content-Type', file.type);
    res.setHeader('X-Content-Type-Options', 'nosniff');
    // Anything but a drawable image is saved, never shown as a page of this origin (an HTML or
    // SVG upload would run its script here).
    if (!IMAGE_TYPES.has(file.type)) res.setHeader('Content-Disposition', `attachment; filename="${file.name}"`);
    res.end(file.data);
  });
}

// Loopback image servers for the host tests: one http and one https (certificate `cert` with
// `key`) answering the same `routes`, a map from path to
//   {status, type, body, location, length, mode}
// `type` is sent as Content-Type when not null; `length` announces another length than the
// body's; `location` makes a redirect (a path, or a full URL). mode: "half" sends half the body
// and then cuts the connection, "drip" sends a byte every 50 ms, "endless" sends bytes until the
// client goes, "hang" sends the head and nothing more. `hold` (a promise) keeps a drip's last
// byte back until it settles, so a test decides when the answer ends.
// The route "*" answers any other path. Requests per path are counted in `hits`; `active` counts answers still running.
export async function startImageServers({ key, cert, routes }) {
  const hits = new Map();
  const open = new Set();
  let active = 0;
  const handler = (req, res) => {
    const urlPath = req.url.split('?')[0];
    hits.set(urlPath, (hits.get(urlPath) || 0) + 1);
    const r = routes[urlPath] || routes['*'];
    if (!r) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('Not Found');
      return;
    }
    if (r.location) {
      res.writeHead(r.status || 302, { Location: r.location });
      res.end();
      return;
    }
    const body = r.body || Buffer.alloc(0);
    const headers = {};
    if (r.type !== null && r.type !== undefined) headers['Content-Type'] = r.type;
    if (r.mode !== 'endless' && r.mode !== 'drip') headers['Content-Length'] = String(r.length ?? body.length);
    active += 1;
    res.on('close', () => (active -= 1));
    res.writeHead(r.status || 200, headers);
    if (r.mode === 'hang') return;
    if (r.mode === 'half') {
      res.write(body.subarray(0, Math.floor(body.length / 2)), () => setTimeout(() => res.socket?.destroy(), 50));
      return;
    }
    if (r.mode === 'drip' || r.mode === 'endless') {
      let at = 0;
      let held = false;
      const piece = r.mode === 'endless' ? Buffer.alloc(64 * 1024, 0x61) : null;
      const next = () => {
        if (res.destroyed) return;
        if (piece) {
          if (res.write(piece)) setImmediate(next);
          else res.once('drain', next);
          return;
        }
        if (at >= body.length) {
          res.end();
          return;
        }
        if (at === body.length - 1 && r.hold && !held) {
          held = true;
          r.hold.then(next, next);
          return;
        }
        res.write(body.subarray(at, at + 1));
        at += 1;
        setTimeout(next, 50);
      };
      next();
      return;
    }
    res.end(body);
  };
  const track = (server) =>
    server.on('connection', (s) => {
      open.add(s);
      s.on('close', () => open.delete(s));
    });
  const plain = track(http.createServer(handler));
  const secure = track(https.createServer({ key: fs.readFileSync(key), cert: fs.readFileSync(cert) }, handler));
  await Promise.all([plain, secure].map((s) => new Promise((resolve) => s.listen(0, '127.0.0.1', resolve))));
  return {
    http: `http://127.0.0.1:${plain.address().port}`,
    https: `https://127.0.0.1:${secure.address().port}`,
    routes,
    hits,
    get active() {
      return active;
    },
    close: () =>
      Promise.all(
        [plain, secure].map(
          (s) =>
            new Promise((resolve) => {
              for (const sock of open) sock.destroy();
              s.close(() => resolve());
            }),
        ),
      ),
  };
}
