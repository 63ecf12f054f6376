// The host bridge contract against the fake host.
import { after, before, describe, test } from 'node:test';
import { defineContractTests } from '../../contract/cases.mjs';
import { startEnv } from '../harness/env.mjs';

let env;

async function makeDriver() {
  env = await startEnv();
  const host = await env.newHost();
  await host.open('main', { state: { visible: true } });
  const booted = async (label, ms = 15000) => {
    const win = await host.waitForWindow(label, ms);
    await win.loading;
    await win.page.waitForFunction(() => !!window.bramlyneCore, null, { polling: 20 });
    return win;
  };
  await booted('main');
  return {
    main: 'main',
    async evaluate(label, fn, arg) {
      const win = host.window(label);
      if (!win) throw new Error(`no window ${label}`);
      return win.page.evaluate(fn, arg);
    },
    waitForWindow: (label, ms) => booted(label, ms),
    waitForGone: (label, ms) => host.waitFor(() => !host.window(label), ms, `${label} gone`),
  };
}

defineContractTests({ describe, test, before, after }, makeDriver, () => env.close());
