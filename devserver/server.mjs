// The development chat server: REST under /api/, Socket.IO, in-memory state, and a control
// API for tests. Two loopback origins, as in the product where the page is cross-origin to the
// chat server: the web origin serves the built client, the chat origin everything else.
//
// Features live in devserver/features/*.mjs; each exports register(ctx) and is loaded in file
// name order. ctx: {app, io, state, control, log, auth, onSocket, controlRoute, allowOrigin}.
//
//   import { start } from './devserver/server.mjs';
//   const srv = await start({ port: 0, webPort: 0, dist: 'dist' });
//   srv.chatOrigin, srv.webOrigin, srv.control, await srv.close()
//
// CLI: node devserver/server.mjs --port 3210 --web-port 0 --dist dist
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import express from 'express';
import { Server as IoServer } from 'socket.io';

const here = path.dirname(fileURLToPath(import.meta.url));
export const PRIVATE_ORIGIN = 'bramlyne://app';
const HOST = '127.0.0.1';

function listen(server, port) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, HOST, () => {
      server.off('error', reject);
      resolve(server.address().port);
    });
  });
}

function createLog() {
  const entries = [];
  let seq = 0;
  const waiters = new Set();
  const log = {
    entries,
    add(entry) {
      const e = { seq: ++seq, at: Date.now(), ...entry };
      entries.push(e);
      for (const w of [...waiters]) w.check();
      return e;
    },
    since(seqOrTime = 0) {
      return entries.filter((e) => e.seq > seqOrTime);
    },
    find(pred) {
      return entries.filter(pred);
    },
    clear() {
      entries.length = 0;
    },
    lastSeq() {
      return seq;
    },
    // Resolves with the first entry matching pred (already logged ones count), or rejects.
    waitFor(pred, timeoutMs = 5000) {
      const found = entries.find(pred);
      if (found) return Promise.resolve(found);
      return new Promise((resolve, reject) => {
        const w = {
          check() {
            const hit = entries.find(pred);
            if (hit) {
              waiters.delete(w);
              clearTimeout(w.timer);
              resolve(hit);
            }
          },
          timer: setTimeout(() => {
            waiters.delete(w);
            reject(new Error('devserver log: no matching entry in time'));
          }, timeoutMs),
        };
        waiters.add(w);
      });
    },
  };
  return log;
}

// A route rule matches by method ("*" for any) and exact path, or a path ending in "*" as a
// prefix. Modes: fail (status, JSON error), hang (never answers), late (answers after delayMs),
// html (a 200 page that is not JSON). `times` limits how often it applies.
function createFaults() {
  const rules = [];
  return {
    rules,
    add(rule) {
      const r = { method: '*', mode: 'fail', status: 500, delayMs: 1000, times: Infinity, ...rule };
      r.method = String(r.method).toUpperCase();
      rules.push(r);
      return r;
    },
    clear() {
      rules.length = 0;
    },
    match(method, urlPath) {
      for (const r of rules) {
        if (r.times <= 0) continue;
        if (r.method !== '*' && r.method !== method) continue;
        const hit = r.path.endsWith('*') ? urlPath.startsWith(r.path.slice(0, -1)) : urlPath === r.path;
        if (!hit) continue;
        r.times -= 1;
        return r;
      }
      return null;
    },
  };
}

function publicUser(u) {
  if (!u) return null;
  const { password, ...rest } = u;
  void password;
  return { ...rest };
}

export async function start(opts = {}) {
  const quiet = opts.quiet !== false;
  const say = (...a) => {
    if (!quiet) console.log('[devserver]', ...a);
  };
  const log = createLog();
  const faults = createFaults();
  const state = {
    serverVersion: opts.serverVersion || '1.0.0',
    users: new Map(), // id -> user record (with password)
    tokens: new Map(), // token -> user id
    nextUserId: 1,
    refuseTransportsUntil: 0,
  };

  const allowedOrigins = new Set([PRIVATE_ORIGIN, ...(opts.corsOrigins || [])]);
  const allowOrigin = (origin) => allowedOrigins.add(String(origin));

  // Chat origin.
  const app = express();
  app.disable('x-powered-by');
  app.set('etag', false);
  const chatServer = http.createServer(app);
  const hanging = new Set();

  app.use((req, res, next) => {
    const origin = req.headers.origin;
    // Pages never drive the control API: it gets no CORS grant.
    if (origin && allowedOrigins.has(origin) && !req.path.startsWith('/__control/')) {
      res.setHeader('Access-Control-Allow-Origin', origin);
      res.setHeader('Vary', 'Origin');
      res.setHeader('Access-Control-Allow-Headers', 'Content-Type, Authorization');
      res.setHeader('Access-Control-Allow-Methods', 'GET, POST, PUT, PATCH, DELETE, OPTIONS');
      res.setHeader('Access-Control-Max-Age', '600');
    }
    if (req.method === 'OPTIONS') {
      res.status(204).end();
      return;
    }
    next();
  });
  app.use(express.json({ limit: '2mb' }));

  app.use((req, res, next) => {
    if (req.path.startsWith('/__control/')) {
      next();
      return;
    }
    const user = userFromRequest(req);
    log.add({
      kind: 'request', method: req.method, path: req.path, query: { ...req.query },
      body: req.body && Object.keys(req.body).length ? req.body : undefined,
      userId: user ? user.id : null, origin: req.headers.origin || null,
    });
    const rule = faults.match(req.method, req.path);
    if (!rule) {
      next();
      return;
    }
    if (rule.mode === 'hang') {
      hanging.add(res);
      res.on('close', () => hanging.delete(res));
      return;
    }
    if (rule.mode === 'late') {
      const t = setTimeout(next, rule.delayMs);
      res.on('close', () => clearTimeout(t));
      return;
    }
    if (rule.mode === 'html') {
      res.status(rule.status === 500 ? 200 : rule.status).type('html').send('<!DOCTYPE html><html><body><h1>Service page</h1></body></html>');
      return;
    }
    res.status(rule.status).json({ error: rule.error || 'Injected failure' });
  });

  // Auth helpers.
  function issueToken(user) {
    const token = crypto.randomBytes(24).toString('hex');
    state.tokens.set(token, user.id);
    return token;
  }
  function userFromToken(token) {
    if (!token) return null;
    const id = state.tokens.get(String(token));
    return id === undefined ? null : state.users.get(id) || null;
  }
  function bearer(req) {
    const h = req.headers.authorization || '';
    const m = /^Bearer\s+(.+)$/i.exec(h);
    return m ? m[1].trim() : '';
  }
  function userFromRequest(req) {
    return userFromToken(bearer(req));
  }
  function requireUser(req, res, next) {
    const user = userFromRequest(req);
    if (!user) {
      res.status(401).json({ error: 'Authentication required' });
      return;
    }
    req.user = user;
    next();
  }
  function requireAdmin(req, res, next) {
    requireUser(req, res, () => {
      if (!req.user.isAdmin) {
        res.status(403).json({ error: 'Forbidden' });
        return;
      }
      next();
    });
  }
  function findUserByName(name) {
    const n = String(name || '').toLowerCase();
    for (const u of state.users.values()) if (u.username.toLowerCase() === n) return u;
    return null;
  }
  function revokeTokens(userId) {
    for (const [t, id] of state.tokens) if (id === userId) state.tokens.delete(t);
  }
  const auth = { issueToken, userFromToken, userFromRequest, requireUser, requireAdmin, bearer, publicUser, findUserByName, revokeTokens };

  // Socket.IO on the chat origin.
  const io = new IoServer(chatServer, {
    cors: {
      origin: (origin, cb) => cb(null, !origin || allowedOrigins.has(origin)),
    },
    allowRequest: (req, cb) => {
      if (Date.now() < state.refuseTransportsUntil) cb('transports refused', false);
      else cb(null, true);
    },
  });
  const socketHooks = [];
  io.use((socket, next) => {
    const a = socket.handshake.auth || {};
    const user = userFromToken(a.token);
    log.add({ kind: 'handshake', userId: user ? user.id : null, sessionId: a.sessionId || null, ok: !!user });
    if (!user) {
      next(new Error(a.token ? 'Invalid token' : 'Authentication required'));
      return;
    }
    socket.data.user = user;
    socket.data.sessionId = a.sessionId || null;
    next();
  });
  io.on('connection', (socket) => {
    const user = socket.data.user;
    socket.join(`user:${user.id}`);
    log.add({ kind: 'connect', userId: user.id, socketId: socket.id });
    socket.onAny((event, ...args) => {
      const payload = args.length && typeof args[args.length - 1] === 'function' ? args.slice(0, -1) : args;
      log.add({ kind: 'event', event, userId: user.id, socketId: socket.id, payload: payload.length <= 1 ? payload[0] : payload });
    });
    socket.on('disconnect', (reason) => log.add({ kind: 'disconnect', userId: user.id, socketId: socket.id, reason }));
    for (const hook of socketHooks) {
      try {
        hook(socket, user);
      } catch (err) {
        console.error('[devserver] socket hook failed:', err);
      }
    }
  });

  // The control API, in process and over HTTP under /__control/.
  const control = {
    log,
    state,
    createUser(fields = {}) {
      const id = state.nextUserId++;
      const username = fields.username || `user${id}`;
      const user = {
        id,
        username,
        displayName: fields.displayName || username,
        password: fields.password || 'password123',
        avatar: fields.avatar || '',
        status: 'online',
        isAdmin: !!fields.isAdmin,
        isDev: !!fields.isDev,
        role: fields.role || { name: 'Member', color: null, level: 0 },
        permissions: fields.permissions || [],
        ...fields.extra,
      };
      state.users.set(id, user);
      const token = issueToken(user);
      return { user: publicUser(user), token };
    },
    tokenFor(userId) {
      const u = state.users.get(Number(userId));
      return u ? issueToken(u) : null;
    },
    // Pushes an event to every socket of a user (by id or user name).
    emitToUser(who, event, ...args) {
      const u = typeof who === 'number' ? state.users.get(who) : findUserByName(who) || state.users.get(Number(who));
      if (!u) throw new Error(`no such user: ${who}`);
      io.to(`user:${u.id}`).emit(event, ...args);
      log.add({ kind: 'push', event, userId: u.id, payload: args.length <= 1 ? args[0] : args });
    },
    emitToAll(event, ...args) {
      io.emit(event, ...args);
      log.add({ kind: 'push', event, userId: null, payload: args.length <= 1 ? args[0] : args });
    },
    failRoute(rule) {
      return faults.add(rule);
    },
    clearFaults() {
      faults.clear();
      for (const res of [...hanging]) res.destroy();
    },
    // Refuses new transports for ms milliseconds; dropExisting also closes live connections.
    refuseTransports(ms, { dropExisting = false } = {}) {
      state.refuseTransportsUntil = Date.now() + Number(ms || 0);
      if (dropExisting) for (const s of io.of('/').sockets.values()) s.conn.close();
    },
    dropConnections(who) {
      for (const s of io.of('/').sockets.values()) {
        if (who === undefined || s.data.user.id === who || s.data.user.username === who) s.conn.close();
      }
    },
    socketsOf(who) {
      return [...io.of('/').sockets.values()].filter((s) => s.data.user.id === who || s.data.user.username === who);
    },
    setServerVersion(v) {
      state.serverVersion = String(v);
    },
    reset() {
      faults.clear();
      log.clear();
      state.refuseTransportsUntil = 0;
    },
  };

  const controlRoutes = new Map();
  // Exposes an in-process control function over HTTP: POST /__control/<name> with a JSON body
  // of {args: [...]} answers {result} or {error}.
  function controlRoute(name, fn) {
    controlRoutes.set(name, fn);
  }
  controlRoute('createUser', (fields) => control.createUser(fields));
  controlRoute('tokenFor', (id) => control.tokenFor(id));
  controlRoute('emitToUser', (who, event, ...args) => control.emitToUser(who, event, ...args));
  controlRoute('emitToAll', (event, ...args) => control.emitToAll(event, ...args));
  controlRoute('failRoute', (rule) => {
    const r = control.failRoute(rule);
    return { ...r, times: Number.isFinite(r.times) ? r.times : null };
  });
  controlRoute('clearFaults', () => control.clearFaults());
  controlRoute('refuseTransports', (ms, o) => control.refuseTransports(ms, o));
  controlRoute('dropConnections', (who) => control.dropConnections(who));
  controlRoute('setServerVersion', (v) => control.setServerVersion(v));
  controlRoute('reset', () => control.reset());
  controlRoute('log', (sinceSeq) => log.since(Number(sinceSeq) || 0));
  controlRoute('allowOrigin', (o) => {
    allowOrigin(o);
  });

  app.get('/__control/log', (req, res) => res.json(log.since(Number(req.query.since) || 0)));
  app.post('/__control/:name', async (req, res) => {
    const fn = controlRoutes.get(req.params.name);
    if (!fn) {
      res.status(404).json({ error: `no control ${req.params.name}` });
      return;
    }
    try {
      const args = Array.isArray(req.body && req.body.args) ? req.body.args : [];
      const result = await fn(...args);
      res.json({ result: result === undefined ? null : result });
    } catch (err) {
      res.status(400).json({ error: String(err && err.message ? err.message : err) });
    }
  });

  const ctx = {
    app, io, state, control, log, auth, allowOrigin, controlRoute,
    onSocket(fn) {
      socketHooks.push(fn);
    },
  };

  const featuresDir = path.join(here, 'features');
  const featureFiles = fs.existsSync(featuresDir)
    ? fs.readdirSync(featuresDir).filter((f) => f.endsWith('.mjs')).sort()
    : [];
  for (const f of featureFiles) {
    const mod = await import(pathToFileURL(path.join(featuresDir, f)).href);
    if (typeof mod.register === 'function') await mod.register(ctx);
  }

  app.use('/api', (req, res) => res.status(404).json({ error: 'Not found' }));

  const chatPort = await listen(chatServer, opts.port ?? 0);
  const chatOrigin = `http://${HOST}:${chatPort}`;

  // Web origin: the built client, plus a blank page tests use to seed storage.
  let webServer = null;
  let webOrigin = null;
  if (opts.dist !== null && opts.dist !== false) {
    const dist = path.resolve(opts.dist || process.env.BRAMLYNE_DIST || path.join(here, '..', 'dist'));
    const web = express();
    web.disable('x-powered-by');
    web.get('/__blank', (req, res) => res.type('html').send('<!DOCTYPE html><title>blank</title>'));
    web.use(express.static(dist, { etag: false, lastModified: false, setHeaders: (res) => res.setHeader('Cache-Control', 'no-store') }));
    webServer = http.createServer(web);
    const webPort = await listen(webServer, opts.webPort ?? 0);
    webOrigin = `http://${HOST}:${webPort}`;
    allowOrigin(webOrigin);
  }
  say('chat', chatOrigin, 'web', webOrigin || '-');

  let closed = false;
  return {
    chatOrigin,
    webOrigin,
    control,
    ctx,
    async close() {
      if (closed) return;
      closed = true;
      for (const res of [...hanging]) res.destroy();
      await new Promise((r) => io.close(() => r()));
      for (const s of [chatServer, webServer]) {
        if (!s) continue;
        s.closeAllConnections?.();
        await new Promise((r) => s.close(() => r()));
      }
    },
  };
}

function parseArgs(argv) {
  const out = {};
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const next = () => argv[++i];
    if (a === '--port') out.port = Number(next());
    else if (a === '--web-port') out.webPort = Number(next());
    else if (a === '--dist') out.dist = next();
    else if (a === '--no-web') out.dist = null;
    else if (a === '--cors-origin') (out.corsOrigins ||= []).push(next());
  }
  return out;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const opts = parseArgs(process.argv.slice(2));
  start({ ...opts, quiet: false }).then(
    (srv) => {
      // One machine-readable line for scripts that start the server.
      console.log(JSON.stringify({ chatOrigin: srv.chatOrigin, webOrigin: srv.webOrigin }));
      const stop = () => srv.close().then(() => process.exit(0));
      process.on('SIGINT', stop);
      process.on('SIGTERM', stop);
    },
    (err) => {
      console.error(err);
      process.exit(1);
    },
  );
}
