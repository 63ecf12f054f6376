// The ordered log of everything the server saw: requests, handshakes, connections, events and
// pushes. Tests read it in process (since, find, waitFor) or under /__control/log.
const scale = Number(process.env.BRAMLYNE_TEST_TIMEOUT_SCALE);
const WAIT_MS = 30000 * (Number.isFinite(scale) && scale > 0 ? scale : 1);

export function createLog() {
  const entries = [];
  let seq = 0;
  const waiters = new Set();
  return {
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
    // Resolves with the first entry matching pred (already logged ones count), or rejects. The
    // bound is the test suites' (30 s, stretched by BRAMLYNE_TEST_TIMEOUT_SCALE): a busy machine
    // makes a wait longer, not a failure.
    waitFor(pred, timeoutMs = WAIT_MS) {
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
            reject(new Error(`devserver log: no matching entry within ${timeoutMs} ms`));
          }, timeoutMs),
        };
        waiters.add(w);
      });
    },
  };
}
