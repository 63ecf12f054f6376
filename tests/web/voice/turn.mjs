// A real TURN server (coturn) on loopback for the relay tests: its own port, relay ports, user
// database and a credential made for this run, so no secret is fixed anywhere.
import { execFile, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import dgram from 'node:dgram';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { until } from '../harness/wait.mjs';

function freeUdpPort() {
  return new Promise((resolve, reject) => {
    const s = dgram.createSocket('udp4');
    s.once('error', reject);
    s.bind(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// A STUN binding request answered means the server listens.
function answersBinding(port) {
  return new Promise((resolve) => {
    const s = dgram.createSocket('udp4');
    const req = Buffer.alloc(20);
    req.writeUInt16BE(0x0001, 0);
    req.writeUInt32BE(0x2112a442, 4);
    randomBytes(12).copy(req, 8);
    const done = (ok) => {
      clearTimeout(timer);
      s.close();
      resolve(ok);
    };
    const timer = setTimeout(() => done(false), 500);
    s.on('message', (msg) => done(msg.length >= 20 && msg.readUInt16BE(0) === 0x0101));
    s.on('error', () => done(false));
    s.send(req, port, '127.0.0.1');
  });
}

// secret: coturn's shared secret (time-limited credentials) in place of the run's user.
export async function startTurnServer({ secret } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'bramlyne-turn-'));
  const port = await freeUdpPort();
  const username = `u${randomBytes(4).toString('hex')}`;
  const credential = randomBytes(12).toString('hex');
  // The credential stays in a file of this run, out of the process list.
  const conf = join(dir, 'turnserver.conf');
  const minPort = 49152 + (port % 100) * 100;
  writeFileSync(conf, [
    'listening-ip=127.0.0.1', 'relay-ip=127.0.0.1', `listening-port=${port}`,
    `min-port=${minPort}`, `max-port=${minPort + 99}`,
    ...(secret ? ['use-auth-secret', `static-auth-secret=${secret}`] : ['lt-cred-mech', `user=${username}:${credential}`]), 'realm=bramlyne.test',
    'no-tls', 'no-dtls', 'no-cli', 'allow-loopback-peers',
    `pidfile=${join(dir, 'turnserver.pid')}`, `userdb=${join(dir, 'turndb')}`, `log-file=${join(dir, 'turn.log')}`, 'simple-log', 'verbose',
  ].join('\n') + '\n');
  const proc = spawn('turnserver', ['-c', conf], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  proc.stdout.on('data', (d) => { out += d; });
  proc.stderr.on('data', (d) => { out += d; });
  let exited = null;
  proc.on('exit', (code) => { exited = code; });
  proc.on('error', (err) => { exited = err.message; });
  try {
    await until(async () => {
      if (exited !== null) throw Object.assign(new Error(`turnserver ended (${exited}): ${out.slice(-2000)}`), { ended: true });
      return answersBinding(port);
    }, { what: 'the TURN server answering on loopback', stop: (err) => !!err.ended });
  } catch (err) {
    proc.kill('SIGKILL');
    rmSync(dir, { recursive: true, force: true });
    throw err;
  }
  const stop = async () => {
    if (exited === null) {
      const gone = new Promise((r) => proc.once('exit', r));
      proc.kill('SIGTERM');
      const timer = setTimeout(() => proc.kill('SIGKILL'), 3000);
      await gone;
      clearTimeout(timer);
    }
    rmSync(dir, { recursive: true, force: true });
  };
  return { url: `turn:127.0.0.1:${port}?transport=udp`, username, credential, stop, log: () => { try { return readFileSync(join(dir, 'turn.log'), 'utf8'); } catch { return out; } } };
}

const run = (args) => new Promise((resolve) => {
  execFile(args[0], args.slice(1), (err, _out, stderr) => resolve(err ? (stderr || err.message).trim() : ''));
});

// Drops UDP between given pairs of loopback ports, as a broken direct path would, leaving every
// other flow (the TURN server's included) alone. Only inside the suite's own network namespace:
// null elsewhere, so a developer's loopback is never touched. Packets go to a veth left down.
export async function directPathCutter() {
  if (process.env.BRAMLYNE_OFFLINE !== '1') return null;
  const dev = `bcut${process.pid % 100000}`;
  const pref = String(40000 + (process.pid % 20000));
  const made = await run(['ip', 'link', 'add', dev, 'type', 'veth', 'peer', 'name', `${dev}p`]);
  if (made) return null;
  const qdisc = await run(['tc', 'qdisc', 'add', 'dev', 'lo', 'clsact']);
  if (qdisc && !/exists|Exclusivity/i.test(qdisc)) {
    await run(['ip', 'link', 'del', dev]);
    return null;
  }
  const cut = new Map();
  const filter = (...matches) => run(['tc', 'filter', 'add', 'dev', 'lo', 'egress', 'pref', pref, 'protocol', 'ip', 'u32',
    'match', 'ip', 'protocol', '17', '0xff', ...matches, 'action', 'mirred', 'egress', 'redirect', 'dev', dev]);
  const drop = (from, to) => filter('match', 'ip', 'sport', String(from), '0xffff', 'match', 'ip', 'dport', String(to), '0xffff');
  const isolated = new Map();
  return {
    // Both directions between every port of `a` and every port of `b`; a pair another call is
    // cutting counts once that call's filters are in.
    async cut(a, b) {
      for (const x of a) {
        for (const y of b) {
          const key = `${x}-${y}`;
          if (x === y) continue;
          if (!cut.has(key)) cut.set(key, (async () => [await drop(x, y), await drop(y, x)].filter(Boolean))());
          const errs = await cut.get(key);
          if (errs.length) throw new Error(`cannot cut ${x} <-> ${y}: ${errs[0]}`);
        }
      }
    },
    // Every packet from or to each of `ports`, whatever the other end.
    async isolate(ports) {
      for (const x of ports) {
        if (!isolated.has(x)) {
          isolated.set(x, (async () => [await filter('match', 'ip', 'sport', String(x), '0xffff'),
            await filter('match', 'ip', 'dport', String(x), '0xffff')].filter(Boolean))());
        }
        const errs = await isolated.get(x);
        if (errs.length) throw new Error(`cannot cut ${x}: ${errs[0]}`);
      }
    },
    async restore() {
      await run(['tc', 'filter', 'del', 'dev', 'lo', 'egress', 'pref', pref]);
      await run(['ip', 'link', 'del', dev]);
    },
  };
}

export const NO_NAMESPACE = 'needs the suite\'s own network namespace (scripts/offline.sh as root) to break a loopback path';

// Breaks every direct path between two connections while `body(cutNow)` runs, ports gathered
// later included: `portsOf()` gives both ends' UDP host ports, asked again until `body` is done
// (and at once by `cutNow()`). opts.whole: each port cut from every other, not only from the
// other end's (a new port's checks to an old one die too). Null when this machine cannot cut.
export async function withDirectPathCut(portsOf, body, { whole = false } = {}) {
  const cutter = await directPathCutter();
  if (!cutter) return null;
  const cutNow = async () => {
    const [x, y] = await portsOf();
    await (whole ? cutter.isolate([...x, ...y]) : cutter.cut(x, y));
  };
  let watching = true;
  let watcher = null;
  try {
    await cutNow();
    watcher = (async () => {
      while (watching) {
        await cutNow().catch((err) => {
          if (watching && /cannot cut/.test(err.message)) throw err;
        });
        await new Promise((r) => setTimeout(r, 200));
      }
    })();
    await body(cutNow);
  } finally {
    watching = false;
    await watcher;
    await cutter.restore();
  }
  return true;
}
