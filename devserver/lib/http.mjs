// The two loopback origins: the chat origin's Express app (CORS for the admitted origins, JSON
// bodies, the request log and injected faults before any feature's route) and the web origin
// that serves the built client.
import http from 'node:http';
import express from 'express';

export const PRIVATE_ORIGIN = 'bramlyne://app';
export const HOST = '127.0.0.1';

export function listen(server, port) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, HOST, () => {
      server.off('error', reject);
      resolve(server.address().port);
    });
  });
}

export async function closeServer(server) {
  server.closeAllConnections?.();
  await new Promise((r) => server.close(() => r()));
}

// The origins admitted to REST and Socket.IO.
export function createOrigins(initial) {
  const set = new Set(initial);
  return {
    has: (origin) => set.has(origin),
    allow: (origin) => {
      set.add(String(origin));
    },
  };
}

const isControl = (req) => req.path.startsWith('/__control/');

export function createChatApp({ origins, log, users, faults }) {
  const app = express();
  app.disable('x-powered-by');
  app.set('etag', false);
  app.use((req, res, next) => {
    const origin = req.headers.origin;
    // Pages never drive the control API: it gets no CORS grant.
    if (origin && origins.has(origin) && !isControl(req)) {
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
    if (isControl(req)) {
      next();
      return;
    }
    const user = users.fromRequest(req);
    log.add({
      kind: 'request', method: req.method, path: req.path, query: { ...req.query },
      body: req.body && Object.keys(req.body).length ? req.body : undefined,
      userId: user ? user.id : null, origin: req.headers.origin || null,
    });
    faults.middleware(req, res, next);
  });
  return app;
}

// The built client, plus a blank page tests use to seed storage.
export function createWebServer(dist) {
  const web = express();
  web.disable('x-powered-by');
  web.get('/__blank', (req, res) => res.type('html').send('<!DOCTYPE html><title>blank</title>'));
  web.use(express.static(dist, { etag: false, lastModified: false, setHeaders: (res) => res.setHeader('Cache-Control', 'no-store') }));
  return http.createServer(web);
}
