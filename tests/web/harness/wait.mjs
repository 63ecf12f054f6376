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
    timer = setTimeout(() => reject(new Error(`the probe gave no answer within ${ms} ms`)), ms);
  });
  return Promise.race([call, late]).finally(() => clearTimeout(timer));
}

// Polls a Node-side probe until it yields a truthy value, which is returned. A probe that
// throws (an element or page not there yet) or hangs counts as "not yet"; the last error is
// named if the wait runs out.
export async function until(probe, { timeout = WAIT_MS, interval = 10, what } = {}) {
  const end = Date.now() + timeout;
  let last = null;
  for (;;) {
    try {
      const v = await bounded(probe, Math.max(1, Math.min(PROBE_MS, end - Date.now())));
      if (v) return v;
    } catch (err) {
      last = err;
    }
    if (Date.now() >= end) {
      const why = last ? `; last error: ${last.message}` : '';
      throw new Error(`timed out after ${timeout} ms waiting for ${what || describe(probe)}${why}`);
    }
    await new Promise((r) => setTimeout(r, interval));
  }
}

// The expression polled in the page: the predicate with its argument, where an exception
// (getComputedStyle of an element not there yet) means "not yet" and is kept for the report.
let waits = 0;
function guarded(fn, arg, slot) {
  const argText = arg === undefined ? 'undefined' : JSON.stringify(arg);
  const call = typeof fn === 'function' ? `(${fn})(${argText})` : `(${fn})`;
  return `(() => { try { return ${call}; } catch (e) { globalThis[${JSON.stringify(slot)}] = String(e && e.message || e); return false; } })()`;
}

// Polls fn (a function of arg, or an expression) in the page until it is truthy; the page may
// reload meanwhile. Resolves with the value's handle, as page.waitForFunction does.
export async function waitInPage(page, fn, arg, { timeout = WAIT_MS, what } = {}) {
  const slot = `__waitError${++waits}`;
  try {
    return await page.waitForFunction(guarded(fn, arg, slot), undefined, { timeout, polling: 20 });
  } catch (err) {
    if (!/Timeout|timeout/.test(err.message)) throw err;
    const last = await page.evaluate((k) => globalThis[k], slot).catch(() => null);
    const why = last ? `; last error in the page: ${last}` : '';
    throw new Error(`timed out after ${timeout} ms waiting in the page for ${what || describe(fn)}${why}`);
  }
}
