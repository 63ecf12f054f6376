// Start-up benchmark: launch to the main window mapped with its card painted (median of warm
// runs), and the peak PSS of the process tree, for the host and for the baseline, a bare Qt
// WebEngine view that loads the same page from the same scheme and maps at load finished. The
// two alternate run by run, so a busy moment costs both alike.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { XWatch } from '../tests/host/harness.mjs';
import { OFFLINE_FLAGS, median, pssKb, readBaseline, tree, writeBaseline } from './common.mjs';

const RUNS = Number(process.env.BENCH_RUNS || 10);
const [hostBin, bareBin] = process.argv.slice(2);

const xw = await XWatch.start();

async function once(bin, isMainWindow) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bramlyne-bench-'));
  const env = {
    ...process.env,
    XDG_CONFIG_HOME: path.join(dir, 'c'),
    XDG_DATA_HOME: path.join(dir, 'd'),
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_CHROMIUM_FLAGS: OFFLINE_FLAGS,
  };
  const start = Date.now();
  const proc = spawn(bin, [], { env, stdio: 'ignore' });
  let peak = 0;
  const sampler = setInterval(() => {
    peak = Math.max(peak, pssKb(tree(proc.pid)));
  }, 50);
  try {
    const painted = await xw.next((e) => e.event === 'painted' && e.pid === proc.pid && isMainWindow(e), 'the window painted');
    // Keep sampling a moment after, while the renderer settles.
    await new Promise((r) => setTimeout(r, 1500));
    return { ms: painted.t - start, peakMb: peak / 1024 };
  } finally {
    clearInterval(sampler);
    proc.kill('SIGKILL');
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const subjects = {
  host: { bin: hostBin, isMainWindow: (e) => e.title === 'Bramlyne' },
  bare: { bin: bareBin, isMainWindow: () => true },
};
const runs = { host: [], bare: [] };
// Warm-up: caches and shared libraries.
for (const s of Object.values(subjects)) await once(s.bin, s.isMainWindow);
for (let i = 0; i < RUNS; i++) {
  for (const [name, s] of Object.entries(subjects)) runs[name].push(await once(s.bin, s.isMainWindow));
}
xw.close();

const summary = (rs) => ({ ms: median(rs.map((r) => r.ms)), peakMb: Math.round(Math.max(...rs.map((r) => r.peakMb))) });
const host = summary(runs.host);
const bare = summary(runs.bare);
const ratio = Number((host.ms / bare.ms).toFixed(2));
const row = (name, r) => `${name.padEnd(22)} ${String(r.ms).padStart(6)} ms   ${String(r.peakMb).padStart(6)} MB`;
console.log(`launch to the window mapped and painted (median of ${RUNS} warm runs), peak PSS of the process tree`);
console.log(row('Bramlyne Native host', host));
console.log(row('bare Qt WebEngine view', bare));
console.log(`ratio host/bare: time ${ratio} (goal at most 1.15), memory ${(host.peakMb / bare.peakMb).toFixed(2)}`);
const base = readBaseline();
if (base.startup) {
  const b = base.startup;
  console.log(`recorded baseline: host ${b.host.ms} ms / ${b.host.peakMb} MB, bare ${b.bare.ms} ms / ${b.bare.peakMb} MB, ratio ${b.ratio}`);
}
if (process.env.BENCH_RECORD) writeBaseline('startup', { host, bare, ratio, runs: RUNS });
