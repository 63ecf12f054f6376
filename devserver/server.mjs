// The development chat server: REST under /api/, Socket.IO, in-memory state, and a control
// API for tests. Two loopback origins, as in the product where the page is cross-origin to the
// chat server: the web origin serves the built client, the chat origin everything else.
//
// The shared parts live in lib/; each feature in features/<feature>.mjs (named as the web
// client's features, plus core) exports register(ctx); see lib/control.mjs for ctx.expose,
// ctx.provide and ctx.use.
//
//   import { start } from './devserver/server.mjs';
//   const srv = await start({ port: 0, webPort: 0, dist: 'dist' });
//   srv.chatOrigin, srv.webOrigin, srv.control, await srv.close()
//
// CLI: node devserver/server.mjs --port 3210 --web-port 0 --dist dist
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRegistry } from './lib/control.mjs';
import { createFaults } from './lib/faults.mjs';
import { HOST, PRIVATE_ORIGIN, closeServer, createChatApp, createOrigins, createWebServer, listen } from './lib/http.mjs';
import { createLog } from './lib/log.mjs';
import { createSockets } from './lib/sockets.mjs';
import { createUsers } from './lib/users.mjs';

export { PRIVATE_ORIGIN };
const here = path.dirname(fileURLToPath(import.meta.url));

// Every feature of the server. The order is free: features reach each other through
// ctx.provide/ctx.use only.
export const FEATURES = ['core', 'account', 'update', 'social', 'friends', 'settings', 'messaging', 'emoji', 'attachments', 'members', 'usermenu', 'directory', 'profiles', 'ranks', 'rooms', 'dm', 'connections', 'roompanels', 'e2e', 'voice', 'streams', 'calls', 'economy', 'music', 'games', 'remote', 'admin', 'roomadmin', 'managers'];

// opts: port, webPort, dist (null: no web origin), corsOrigins, serverVersion, quiet,
// features (load order, FEATURES by default).
export async function start(opts = {}) {
  const log = createLog();
  const state = {};
  const users = createUsers(state);
  const faults = createFaults();
  const origins = createOrigins([PRIVATE_ORIGIN, ...(opts.corsOrigins || [])]);
  const app = createChatApp({ origins, log, users, faults });
  const chatServer = http.createServer(app);
  const sockets = createSockets(chatServer, { origins, log, users });
  const registry = createRegistry({ log, state });

  const serverControls = {
    ...users.controls, ...faults.controls, ...sockets.controls,
    allowOrigin: origins.allow,
    reset() {
      faults.clearRules();
      log.clear();
      sockets.stopRefusing();
    },
  };
  for (const [name, fn] of Object.entries(serverControls)) registry.expose(name, fn);

  const shared = { app, io: sockets.io, log, users, sockets, options: opts };
  for (const feature of opts.features || FEATURES) {
    if (!FEATURES.includes(feature)) throw new Error(`no devserver feature ${feature}`);
    const mod = await import(`./features/${feature}.mjs`);
    await mod.register(registry.featureContext(feature, shared));
  }
  registry.check();
  registry.loaded();
  registry.mount(app);
  app.use('/api', (req, res) => res.status(404).json({ error: 'Not found' }));

  const chatOrigin = `http://${HOST}:${await listen(chatServer, opts.port ?? 0)}`;
  let webServer = null;
  let webOrigin = null;
  if (opts.dist !== null && opts.dist !== false) {
    webServer = createWebServer(path.resolve(opts.dist || process.env.BRAMLYNE_DIST || path.join(here, '..', 'dist')));
    webOrigin = `http://${HOST}:${await listen(webServer, opts.webPort ?? 0)}`;
    origins.allow(webOrigin);
  }
  if (opts.quiet === false) console.log('[devserver]', 'chat', chatOrigin, 'web', webOrigin || '-');

  let closed = false;
  return {
    chatOrigin,
    webOrigin,
    control: registry.control,
    ctx: { ...shared, state, control: registry.control, allowOrigin: origins.allow },
    async close() {
      if (closed) return;
      closed = true;
      faults.endHanging();
      await sockets.close();
      for (const s of [chatServer, webServer]) if (s) await closeServer(s);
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
