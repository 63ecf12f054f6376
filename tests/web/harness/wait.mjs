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

// The longest pause between two probes. A wait polls at its own interval for its first second,
// then at twice that each further second up to this: most probes ask a page (one evaluate over
// the debugging protocol each), and a machine so busy that a wait lasts seconds is slowed least
// by asking it less often.
export const MAX_POLL_MS = 100;

export function pollInterval(interval, elapsed) {
  return Math.min(Math.max(interval, MAX_POLL_MS), interval * 2 ** Math.floor(Math.max(0, elapsed) / 1000));
}

// Polls a Node-side probe until it yields a truthy value, which is returned. A probe that
// throws (an element or page not there yet) or hangs counts as "not yet"; the last error is
// named if the wait runs out.
// stop(err) true ends the wait at once on that error.
export async function until(probe, { timeout = WAIT_MS, interval = 10, what, stop } = {}) {
  const start = Date.now();
  const end = start + timeout;
  let last = null;
  let answered = false;
  for (;;) {
    const ms = Math.max(1, Math.min(PROBE_MS, end - Date.now()));
    try {
      const v = await bounded(probe, ms);
      if (v) return v;
      answered = true;
    } catch (err) {
      if (stop && stop(err)) throw new Error(`gave up waiting for ${what || describe(probe)}: ${err.message}`);
      // A probe cut short by the deadline says less than an earlier answer or error did.
      const cut = err.noAnswer && ms < PROBE_MS;
      if (!(cut && (answered || (last && !last.noAnswer)))) last = err;
    }
    if (Date.now() >= end) {
      const why = last ? `; last error: ${last.message}` : '';
      throw new Error(`timed out after ${timeout} ms waiting for ${what || describe(probe)}${why}`);
    }
    await new Promise((r) => setTimeout(r, pollInterval(interval, Date.now() - start)));
  }
}

// The console line of a pop-out that closes itself because nothing rendered in time.
export const BLANK_CLOSE_LINE = '[popout] nothing rendered before deadline — closing blank window';

// One window's state as a wait's message gives it; `syncs` (the session syncs it received) only
// where the harness sees them.
export function windowStory({ label, closed, session, syncs = null, closedAsBlank }) {
  const received = syncs === null ? '' : ` session syncs received: ${syncs.length ? syncs.join(', ') : 'none'};`;
  return `window "${label}": ${closed ? 'closed' : 'open'}; session ${session};${received} `
    + `closed by the blank pop-out deadline: ${closedAsBlank ? 'yes' : 'no'}`;
}

// A page's session as far as it can be read: "stored", "none", or why not.
export async function pageSession(page) {
  if (page.isClosed()) return 'unknown';
  return page.evaluate(() => (sessionStorage.getItem('morva_token') ? 'stored' : 'none'))
    .catch((err) => `unreadable (${String(err.message).split('\n')[0]})`);
}

// What a page's window was doing, for the message of a wait that ran out: the harnesses
// register each window's page here (describe() resolves to text).
const windowOfPage = new WeakMap();
export function describePageAs(page, describeWindow) {
  windowOfPage.set(page, describeWindow);
}

async function pageStory(page) {
  const tell = windowOfPage.get(page);
  if (!tell) return page.isClosed() ? 'the page is closed' : '';
  try {
    return await bounded(tell, 5000);
  } catch (err) {
    return `the window could not be described: ${err.message}`;
  }
}

// Polls fn (a function of arg, or an expression as text) in the page until it is truthy, and
// resolves with that value. Each poll is one evaluate from here, never code built from text in
// the page (the pages' script policy refuses that), so a throw in the page (getComputedStyle of
// an element not there yet) and a reload in between both mean "not yet".
// A page that closes can never answer: the wait ends then, saying so.
export async function waitInPage(page, fn, arg, { timeout = WAIT_MS, what } = {}) {
  const label = what || `in the page: ${describe(fn)}`;
  const closed = Object.assign(new Error('the page closed'), { closed: true });
  const ask = () => {
    if (page.isClosed()) throw closed;
    return typeof fn === 'function' ? page.evaluate(fn, arg) : page.evaluate(fn);
  };
  try {
    return await until(ask, { timeout, interval: 20, what: label, stop: (err) => err === closed });
  } catch (err) {
    const story = await pageStory(page);
    if (story) err.message += ` [${story}]`;
    throw err;
  }
}
