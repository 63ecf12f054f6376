// The host bridge contract against the fake host.
import { after, before, describe, test } from 'node:test';
import { defineContractTests } from '../../contract/cases.mjs';
import { startEnv, waitInPage } from '../harness/env.mjs';

let env;

async function makeDriver() {
  env = await startEnv();
  const host = await env.newHost();
  await host.open('main', { state: { visible: true } });
  const booted = async (label) => {
    const win = await host.waitForWindow(label);
    await win.loading;
    await waitInPage(win.page, () => !!window.bramlyneCore);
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
    waitForWindow: (label) => booted(label),
    waitForGone: (label) => host.waitFor(() => !host.window(label), `${label} gone`),
  };
}

defineContractTests({ describe, test, before, after }, makeDriver, () => env.close());
