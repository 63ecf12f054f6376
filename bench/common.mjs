// What the benchmarks share: process trees and their PSS, medians, the recorded baseline.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const baselineFile = path.join(path.dirname(fileURLToPath(import.meta.url)), 'baseline.json');

// No outside network here: outside names fail at once instead of after the resolver's
// time-outs (the page keeps a web-font link).
export const OFFLINE_FLAGS = '"--host-resolver-rules=MAP * ~NOTFOUND,EXCLUDE 127.0.0.1"';

// `root` and every process below it.
export function tree(root) {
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

export function pssKb(pids) {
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

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

export function readBaseline() {
  try {
    return JSON.parse(fs.readFileSync(baselineFile, 'utf8'));
  } catch {
    return {};
  }
}

// Records one benchmark's figures under `key`, keeping the other benchmarks'.
export function writeBaseline(key, figures) {
  const base = readBaseline();
  base[key] = { ...figures, when: new Date().toISOString() };
  fs.writeFileSync(baselineFile, JSON.stringify(base, null, 2) + '\n');
}
