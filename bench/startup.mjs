// Start-up benchmark: process start to the main page's load event (median of warm runs), and
// the peak PSS of the process and its web engine processes, for the host and the baseline.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import net from 'node:net';
import { fileURLToPath } from 'node:url';

const RUNS = Number(process.env.BENCH_RUNS || 10);
const [hostBin, bareBin] = process.argv.slice(2);
const baselineFile = path.join(path.dirname(fileURLToPath(import.meta.url)), 'baseline.json');

const freePort = () =>
  new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });

function tree(root) {
  const kids = new Map();
  for (const line of execFileSync('ps', ['-e', '-o', 'pid=,ppid=']).toString().trim().split('\n')) {
    const [p, pp] = line.trim().split(/\s+/).map(Number);
    if (!kids.has(pp)) kids.set(pp, []);
    kids.get(pp).push(p);
  }
  const out = [];
  const walk = (p) => {
    out.push(p);
    (kids.get(p) || []).forEach(walk);
  };
  walk(root);
  return out;
}

function pssKb(pids) {
  let sum = 0;
  for (const p of pids) {
    try {
      const m = /^Pss:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'));
      if (m) sum += Number(m[1]);
    } catch {
      /* gone */
    }
  }
  return sum;
}

async function loadEnd(port, urlPrefix, deadline) {
  while (Date.now() < deadline) {
    try {
      const pages = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
      const page = pages.find((p) => p.url.startsWith(urlPrefix));
      if (page) {
        const v = await evaluate(page.webSocketDebuggerUrl, 'performance.timing.loadEventEnd');
        if (v > 0) return v;
      }
    } catch {
      /* not up yet */
    }
    await new Promise((r) => setTimeout(r, 20));
  }
  throw new Error('page did not load');
}

function evaluate(wsUrl, expression) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(wsUrl);
    ws.onopen = () => ws.send(JSON.stringify({ id: 1, method: 'Runtime.evaluate', params: { expression, returnByValue: true } }));
    ws.onmessage = (m) => {
      const msg = JSON.parse(m.data);
      if (msg.id === 1) {
        ws.close();
        resolve(msg.result?.result?.value);
      }
    };
    ws.onerror = reject;
  });
}

async function once(bin, urlPrefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bramlyne-bench-'));
  const port = await freePort();
  const env = {
    ...process.env,
    XDG_CONFIG_HOME: path.join(dir, 'c'),
    XDG_DATA_HOME: path.join(dir, 'd'),
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    // No outside network here: outside names fail at once instead of after the resolver's
    // time-outs (the page keeps a web-font link).
    QTWEBENGINE_CHROMIUM_FLAGS: '"--host-resolver-rules=MAP * ~NOTFOUND,EXCLUDE 127.0.0.1"',
  };
  const start = Date.now();
  const proc = spawn(bin, [], { env, stdio: 'ignore' });
  let peak = 0;
  const sampler = setInterval(() => {
    peak = Math.max(peak, pssKb(tree(proc.pid)));
  }, 50);
  try {
    const end = await loadEnd(port, urlPrefix, Date.now() + 30000);
    // Keep sampling a moment after load, when the renderer settles.
    await new Promise((r) => setTimeout(r, 1500));
    return { ms: end - start, peakMb: peak / 1024 };
  } finally {
    clearInterval(sampler);
    proc.kill('SIGKILL');
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function measure(bin, prefix) {
  await once(bin, prefix); // warm-up: caches and shared libraries
  const runs = [];
  for (let i = 0; i < RUNS; i++) runs.push(await once(bin, prefix));
  return { ms: median(runs.map((r) => r.ms)), peakMb: Math.max(...runs.map((r) => r.peakMb)) };
}

const host = await measure(hostBin, 'bramlyne://app/index.html');
const bare = await measure(bareBin, 'bench://app/index.html');
const row = (name, r) => `${name.padEnd(22)} ${String(r.ms).padStart(6)} ms   ${r.peakMb.toFixed(0).padStart(6)} MB`;
console.log(`start-up to load finished (median of ${RUNS} warm runs), peak PSS of the process tree`);
console.log(row('Bramlyne Native host', host));
console.log(row('bare Qt WebEngine view', bare));
console.log(`ratio host/bare: time ${(host.ms / bare.ms).toFixed(2)}, memory ${(host.peakMb / bare.peakMb).toFixed(2)}`);
if (fs.existsSync(baselineFile)) {
  const base = JSON.parse(fs.readFileSync(baselineFile, 'utf8'));
  console.log(`recorded baseline: host ${base.host.ms} ms / ${base.host.peakMb} MB, bare ${base.bare.ms} ms / ${base.bare.peakMb} MB`);
}
if (process.env.BENCH_RECORD) {
  fs.writeFileSync(baselineFile, JSON.stringify({ host, bare, runs: RUNS, when: new Date().toISOString() }, null, 2) + '\n');
}
