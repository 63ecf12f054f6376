// The host bridge contract against the real Qt host.
import { after, before, describe, test } from 'node:test';
import { defineContractTests } from '../contract/cases.mjs';
import { HostProcess, waitFor } from './harness.mjs';

let host;

// The puppeteer page of the window labelled `label`, once its client has booted.
async function pageFor(label) {
  const browser = await host.browser();
  return waitFor(
    async () => {
      for (const p of await browser.pages()) {
        if (!p.url().startsWith('bramlyne://app/')) continue;
        const l = await p
          .evaluate(() => (window.bramlyneCore && window.bramlyneHostTransport ? window.bramlyneHostTransport.label : null))
          .catch(() => null);
        if (l === label) return p;
      }
      return null;
    },
    { what: `window ${label}` },
  );
}

async function makeDriver() {
  host = await new HostProcess().start();
  await pageFor('main');
  return {
    main: 'main',
    async evaluate(label, fn, arg) {
      return (await pageFor(label)).evaluate(fn, arg);
    },
    waitForWindow: (label) => pageFor(label),
    waitForGone: async (label) => {
      const browser = await host.browser();
      return waitFor(
        async () => {
          for (const p of await browser.pages()) {
            const l = await p.evaluate(() => window.bramlyneHostTransport?.label).catch(() => null);
            if (l === label) return false;
          }
          return true;
        },
        { what: `${label} gone` },
      );
    },
  };
}

defineContractTests({ describe, test, before, after }, makeDriver, () => host.stop());
