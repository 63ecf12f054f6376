// Room voice benchmark: N = 2, 4, 6 members of one room, each a host of its own (slots 0 to
// N-1) in the room's voice from its room pop-out, with fake devices playing a steady tone. Per
// N: CPU share and PSS of each host's process tree while one member speaks, the time from the
// last member's "voice-join" to the speaker's sound at that member, and from a floor claim to
// the claimer's sound at every other member (median and max over a few rounds).
import fs from 'node:fs';
import path from 'node:path';
import { tempHome, waitFor } from '../tests/host/harness.mjs';
import { connectedTo, joinFromPopout, press, voiceHost, voiceRoom } from '../tests/host/voice.mjs';
import { start as startDevServer } from '../devserver/server.mjs';
import { toneWav } from '../devserver/features/managers/sounds.mjs';
import { median, pssKb, readBaseline, tree, writeBaseline } from './common.mjs';

const SIZES = [2, 4, 6];
const ROUNDS = 5;
const CPU_WINDOW_MS = 10000;
const CODE = 'benchvoice';
const NAME = 'Bench Voice';
const PASSWORD = 'bench voice 1';
// A tone's energy passes this within a few frames; gated silence stays far below it.
const SOUND = 1e-4;
const TICKS_PER_S = 100;
const MISS_MS = 20000;
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// A steady 440 Hz tone (48 kHz mono, 16 bit) for the fake microphone, which loops it: the
// fake device's own beeps come only every half second, too coarse for a time to sound.
function toneFile(dir) {
  const buf = toneWav({ hz: 440, ms: 2000, rate: 48000, amplitude: 16000 });
  const file = path.join(dir, 'tone.wav');
  fs.writeFileSync(file, buf);
  return file;
}

// CPU ticks (user and system) of a process tree.
function cpuTicks(pids) {
  let sum = 0;
  for (const p of pids) {
    try {
      const fields = fs.readFileSync(`/proc/${p}/stat`, 'utf8').split(') ')[1].split(' ');
      sum += Number(fields[11]) + Number(fields[12]);
    } catch {
      /* gone */
    }
  }
  return sum;
}

const energyFrom = (page, from) => page.evaluate(async ([c, id]) => {
  const peer = window.bramlyneCore.seams.call('voiceFor', c)?.peers.get(id);
  let energy = 0;
  if (peer) (await peer.connection.getStats()).forEach((r) => {
    if (r.type === 'inbound-rtp' && r.kind === 'audio') energy += r.totalAudioEnergy || 0;
  });
  return energy;
}, [CODE, from]);

// Epoch ms at which this page first hears `from` (incoming energy past `base` by SOUND),
// polled in the page every 10 ms; null when nothing comes within the limit (a miss).
const soundAt = (page, from, base) => page.evaluate(async ([c, id, b, floor, limit]) => {
  const end = Date.now() + limit;
  while (Date.now() < end) {
    const peer = window.bramlyneCore.seams.call('voiceFor', c)?.peers.get(id);
    if (peer) {
      let energy = 0;
      (await peer.connection.getStats()).forEach((r) => {
        if (r.type === 'inbound-rtp' && r.kind === 'audio') energy += r.totalAudioEnergy || 0;
      });
      if (energy - b > floor) return Date.now();
    }
    await new Promise((r) => setTimeout(r, 10));
  }
  return null;
}, [CODE, from, base, SOUND, MISS_MS]);

const seam = (page, name) => page.evaluate(([n, c]) => window.bramlyneCore.seams.call(n, c), [name, CODE]);
// Median and max of the rounds that were heard, and how many were not.
function spread(times) {
  const xs = times.filter((t) => t !== null);
  if (!xs.length) return { median: null, max: null, missed: times.length };
  return { median: Math.round(median(xs)), max: Math.round(Math.max(...xs)), missed: times.length - xs.length };
}

async function measure(n, tone) {
  const server = await startDevServer({ port: 0, webPort: 0 });
  const users = Array.from({ length: n }, (_, i) => ({ ...server.control.createUser({ username: `voicebench${i}`, password: PASSWORD }), password: PASSWORD }));
  const ids = users.map((u) => u.user.id);
  voiceRoom(server, CODE, NAME, users);
  const home = tempHome('bramlyne-bench-voice-');
  const hosts = [];
  try {
    const pops = [];
    for (const who of users) {
      const h = voiceHost(home, `--use-file-for-fake-audio-capture=${tone}`);
      hosts.push(h);
      await h.start();
      pops.push((await joinFromPopout(h, server, who, CODE, NAME)).pop);
    }
    await Promise.all(pops.map((p, i) => connectedTo(p, CODE, ids.filter((id) => id !== ids[i]))));

    // The first member speaks; the last one leaves and joins again.
    await press(pops[0], CODE, 'lock');
    await Promise.all(pops.slice(1).map(async (p) => (await soundAt(p, ids[0], 0)) || Promise.reject(new Error('the first speaker unheard'))));
    const last = pops[n - 1];
    const joins = [];
    for (let r = 0; r < ROUNDS; r++) {
      await seam(last, 'leaveVoice');
      await waitFor(async () => !(await seam(last, 'voiceFor')), { what: 'the last member out of voice' });
      const mark = server.control.log.since(0).at(-1).seq;
      const heard = soundAt(last, ids[0], 0);
      await seam(last, 'joinVoice');
      const at = await heard;
      const join = server.control.log.since(mark).find((e) => e.kind === 'event' && e.event === 'voice-join' && e.userId === ids[n - 1]);
      joins.push(at === null ? null : at - join.at);
    }
    await Promise.all(pops.map((p, i) => connectedTo(p, CODE, ids.filter((id) => id !== ids[i]))));

    const trees = hosts.map((h) => tree(h.pid));
    const t0 = trees.map(cpuTicks);
    const start = Date.now();
    await pause(CPU_WINDOW_MS);
    const seconds = (Date.now() - start) / 1000;
    const cpu = trees.map((t, i) => (100 * (cpuTicks(t) - t0[i])) / TICKS_PER_S / seconds);
    const pss = [];
    for (let s = 0; s < 3; s++) {
      pss.push(hosts.map((h) => pssKb(tree(h.pid)) / 1024));
      await pause(1000);
    }
    const pssMb = hosts.map((_, i) => median(pss.map((row) => row[i])));

    // The floor passes round: each claim from a member who was silent until then.
    await press(pops[0], CODE, 'jump');
    await waitFor(() => server.control.voiceState(CODE).micOwnerId === null, { what: 'the floor free' });
    const claims = [];
    for (let r = 0; r < ROUNDS; r++) {
      const k = (r + 1) % n;
      const others = pops.filter((_, i) => i !== k);
      const bases = await Promise.all(others.map((p) => energyFrom(p, ids[k])));
      const heard = others.map((p, i) => soundAt(p, ids[k], bases[i]));
      const claimed = await press(pops[k], CODE, 'lock');
      const at = await Promise.all(heard);
      claims.push(at.includes(null) ? null : Math.max(...at) - claimed);
      await waitFor(() => server.control.voiceState(CODE).micOwnerId === ids[k], { what: 'the floor taken' });
      await press(pops[k], CODE, 'jump');
      await waitFor(() => server.control.voiceState(CODE).micOwnerId === null, { what: 'the floor free' });
    }
    const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
    return {
      cpuPct: Number(mean(cpu).toFixed(1)),
      speakerCpuPct: Number(cpu[0].toFixed(1)),
      pssMb: Math.round(mean(pssMb)),
      joinToSoundMs: spread(joins),
      claimToSoundMs: spread(claims),
    };
  } finally {
    await Promise.all(hosts.map((h) => h.kill('SIGKILL').catch(() => {})));
    home.cleanup();
    await server.close();
  }
}

const scratch = fs.mkdtempSync(path.join(process.env.TMPDIR || '/tmp', 'bramlyne-bench-tone-'));
const figures = {};
try {
  const tone = toneFile(scratch);
  // A size that fails is recorded with its error, so the others' figures still count.
  for (const n of SIZES) figures[`members${n}`] = await measure(n, tone).catch((err) => ({ error: err.message.split('\n')[0] }));
} finally {
  fs.rmSync(scratch, { recursive: true, force: true });
}
const times = (t) => `${t.median} / ${t.max}${t.missed ? ` (${t.missed} unheard)` : ''}`;
console.log(`room voice, one host per member, one speaking; times over ${ROUNDS} rounds (median / max)`);
console.log('members   CPU %/member  speaker CPU %  PSS MB/member  join to sound ms  claim to sound ms');
for (const n of SIZES) {
  const f = figures[`members${n}`];
  if (f.error) {
    console.log(`${String(n).padStart(7)}   failed: ${f.error}`);
    continue;
  }
  console.log(`${String(n).padStart(7)}   ${String(f.cpuPct).padStart(12)}  ${String(f.speakerCpuPct).padStart(13)}  ${String(f.pssMb).padStart(13)}`
    + `  ${times(f.joinToSoundMs).padStart(16)}  ${times(f.claimToSoundMs).padStart(17)}`);
}
const base = readBaseline();
if (base.voice) console.log(`recorded baseline: ${JSON.stringify(base.voice)}`);
if (process.env.BENCH_RECORD) writeBaseline('voice', { ...figures, rounds: ROUNDS });
