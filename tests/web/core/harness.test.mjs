// The test harness itself: one paused clock per instance, and waits that hold on a slow
// machine (one scaled bound, predicates that may touch what is not there yet).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { startEnv, until, waitInPage } from '../harness/env.mjs';
import { pollInterval } from '../harness/wait.mjs';

let env;
before(async () => {
  env = await startEnv();
});
after(() => env?.close());

describe('the instance clock', () => {
  test('the windows of one instance read one paused clock that only the test moves', async () => {
    const host = await env.newHost({ clock: true });
    const main = await host.open('main', { state: { visible: true } });
    await waitInPage(main.page, () => !!window.bramlyneCore);
    const now = (w) => w.page.evaluate(() => Date.now());
    const fired = () => main.page.evaluate(() => window.__fired.slice());
    await main.page.evaluate(() => {
      window.__fired = [];
      setTimeout(() => window.__fired.push(500), 500);
      setTimeout(() => window.__fired.push(1000), 1000);
    });
    const t0 = await now(main);
    await main.page.clock.runFor(250);

    const other = await host.open('dm-clock', { state: { visible: true } });
    await waitInPage(other.page, () => !!window.bramlyneCore);
    assert.deepEqual(await fired(), [], 'opening a window moves no clock');
    assert.deepEqual([await now(main), await now(other)], [t0 + 250, t0 + 250]);

    await other.page.clock.runFor(300);
    assert.deepEqual(await fired(), [500], 'one clock for both windows');
    assert.deepEqual([await now(main), await now(other)], [t0 + 550, t0 + 550]);
  });
});

describe('waits', () => {
  test('a long wait asks less often, never above 100 ms; a zero or coarse interval is kept', () => {
    const cases = [
      // interval, ms waited so far, pause before the next probe
      [20, 0, 20], [20, 999, 20], [20, 1000, 40], [20, 2500, 80], [20, 3000, 100], [20, 60000, 100],
      [10, 1500, 20], [0, 5000, 0], [100, 0, 100], [100, 9000, 100], [150, 4000, 150],
    ];
    for (const [interval, elapsed, want] of cases) assert.equal(pollInterval(interval, elapsed), want, `${interval} after ${elapsed}`);
  });

  test('a predicate on an element not there yet waits for it, across a reload', async () => {
    const page = await env.newPlainPage();
    const shown = waitInPage(page, () => getComputedStyle(document.getElementById('late-box')).display === 'block');
    await page.reload();
    await page.evaluate(() => {
      const box = document.createElement('div');
      box.id = 'late-box';
      box.style.display = 'block';
      setTimeout(() => document.body.appendChild(box), 50);
    });
    await shown;
  });

  test('a wait that runs out says what it waited for and the last error', async () => {
    const page = await env.newPlainPage();
    // Long enough for a busy machine to answer one evaluate, whose error the message names.
    await assert.rejects(
      waitInPage(page, (id) => getComputedStyle(document.getElementById(id)).display === 'block', 'never-there', { timeout: 5000, what: 'the box' }),
      /timed out after 5000 ms waiting for the box; last error: .*Element/,
    );
    let calls = 0;
    await assert.rejects(until(() => {
      calls += 1;
      throw new Error(`not yet ${calls}`);
    }, { timeout: 100, what: 'a probe' }), /timed out after 100 ms waiting for a probe; last error: not yet \d+/);
    assert.equal(await until(() => (++calls > 5 ? 'there' : null)), 'there');
    // A probe that never returns holds no wait past its bound.
    await assert.rejects(until(() => new Promise(() => {}), { timeout: 200, what: 'a stuck probe' }),
      /timed out after 200 ms waiting for a stuck probe; last error: the probe gave no answer within \d+ ms/);
  });

  test('BRAMLYNE_TEST_TIMEOUT_SCALE stretches every bound', async () => {
    const run = promisify(execFile);
    const read = "import('./tests/web/harness/wait.mjs').then((w) => console.log(JSON.stringify([w.WAIT_MS, w.START_MS])))";
    const cases = [[undefined, [30000, 90000]], ['2.5', [75000, 225000]], ['0', [30000, 90000]], ['slow', [30000, 90000]]];
    for (const [scale, want] of cases) {
      const envVars = { ...process.env };
      delete envVars.BRAMLYNE_TEST_TIMEOUT_SCALE;
      if (scale !== undefined) envVars.BRAMLYNE_TEST_TIMEOUT_SCALE = scale;
      const { stdout } = await run(process.execPath, ['-e', read], { env: envVars });
      assert.deepEqual(JSON.parse(stdout), want, `scale ${scale}`);
    }
  });
});
