// The one way the test suites wait: for a condition, never for a fixed time. A wait fails only
// when the awaited state has not come within a generous bound, so a busy machine makes a test
// slower, never red. BRAMLYNE_TEST_TIMEOUT_SCALE stretches every bound at once (say 3 on a very
// slow machine).

const scale = Number(process.env.BRAMLYNE_TEST_TIMEOUT_SCALE);
export const TIMEOUT_SCALE = Number.isFinite(scale) && scale > 0 ? scale : 1;

// A condition the code under test brings about.
export const WAIT_MS = 30000 * TIMEOUT_SCALE;
// Starting a process, a browser or a web engine: the slowest step on a loaded machine.
export const START_MS = 90000 * TIMEOUT_SCALE;

const describe = (fn) => String(fn).replace(/\s+/g, ' ').slice(0, 160);

// The longest one probe call may take before it counts as "not yet" and is asked again: a page
// that never answers an evaluate (stuck in a navigation) must not hold a wait past its bound.
const PROBE_MS = 10000 * TIMEOUT_SCALE;

function bounded(probe, ms) {
  let timer;
  const call = Promise.resolve().then(probe);
  call.catch(() => {});
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(Object.assign(new Error(`the probe gave no answer within ${ms} ms`), { noAnswer: true })), ms);
  });
  return Promise.race([call, late]).finally(() => clearTimeout(timer));
}

// Polls a Node-side probe until it yields a truthy value, which is returned. A probe that
// throws (an element or page not there yet) or hangs counts as "not yet"; the last error is
// named if the wait runs out.
export async function until(probe, { timeout = WAIT_MS, interval = 10, what } = {}) {
  const end = Date.now() + timeout;
  let last = null;
  let answered = false;
  for (;;) {
    const ms = Math.max(1, Math.min(PROBE_MS, end - Date.now()));
    try {
      const v = await bounded(probe, ms);
      if (v) return v;
      answered = true;
    } catch (err) {
      // A probe cut short by the deadline says less than an earlier answer or error did.
      const cut = err.noAnswer && ms < PROBE_MS;
      if (!(cut && (answered || (last && !last.noAnswer)))) last = err;
    }
    if (Date.now() >= end) {
      const why = last ? `; last error: ${last.message}` : '';
      throw new Error(`timed out after ${timeout} ms waiting for ${what || describe(probe)}${why}`);
    }
    await new Promise((r) => setTimeout(r, interval));
  }
}

// Polls fn (a function of arg, or an expression as text) in the page until it is truthy, and
// resolves with that value. Each poll is one evaluate from here, never code built from text in
// the page (the pages' script policy refuses that), so a throw in the page (getComputedStyle of
// an element not there yet) and a reload in between both mean "not yet".
export function waitInPage(page, fn, arg, { timeout = WAIT_MS, what } = {}) {
  const ask = typeof fn === 'function' ? () => page.evaluate(fn, arg) : () => page.evaluate(fn);
  return until(ask, { timeout, interval: 20, what: what || `in the page: ${describe(fn)}` });
}
