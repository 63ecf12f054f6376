// Pictures of the Discord import window in both themes: the upload tab with a parsed export's
// channels, and the connect tab with a server's channels to fetch; kept in
// test-artifacts/managers/.
import { after, before, test } from 'node:test';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startEnv, waitInPage } from '../harness/env.mjs';
import { keepScreenshot } from '../harness/screenshots.mjs';
import { openAdminSettings } from '../admin/support.mjs';
import { exportOf, jsonEntry, writeZip } from './import-support.mjs';

let env;
let dir;
before(async () => {
  env = await startEnv();
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'import-shots-'));
});
after(async () => {
  await env?.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

const statusIs = (page, re) => waitInPage(page, (src) => new RegExp(src).test(document.getElementById('import-status-msg').textContent), re.source);

for (const theme of ['nord', 'daylight']) {
  test(`${theme}: the import window on both tabs`, async () => {
    env.control.setDiscordRemote({
      token: 'shot-token', username: 'Porter',
      guilds: [{ id: 'g1', name: 'Night Owls HQ', channels: [{ id: 'c1', name: 'general', messages: 3 }, { id: 'c2', name: 'screenshots', messages: 2 }], threads: [{ id: 't1', name: 'weekly-thread' }] },
        { id: 'g2', name: 'Side Project', channels: [] }],
    });
    const admin = await openAdminSettings(env, {
      fields: { username: `shots-${theme}`, isAdmin: true },
      init: `try { localStorage.setItem('morva_theme', ${JSON.stringify(theme)}); } catch {}`,
    });
    const { page } = admin;
    await page.setViewportSize({ width: 900, height: 760 });
    const file = path.join(dir, `export-${theme}.zip`);
    writeZip(file, [
      jsonEntry(exportOf({ id: '1', name: 'general', messages: 640 })),
      jsonEntry(exportOf({ id: '2', name: 'art-and-memes', messages: 215 })),
      jsonEntry(exportOf({ id: '3', name: 'announcements', messages: 31 })),
    ]);
    await page.click('#open-import-btn');
    await page.setInputFiles('#import-file-input', file);
    await page.click('#import-upload-btn');
    await statusIs(page, /messages found across 3 channel/);
    await page.uncheck('#import-channel-list input[value="3"]');
    await keepScreenshot(page, 'managers', `import-upload-${theme}`);

    await page.click('#import-tab-connect-btn');
    await page.fill('#import-discord-token', 'shot-token');
    await page.click('#import-connect-btn');
    await statusIs(page, /Choose a server/);
    await page.locator('#import-guild-list .import-guild-row', { hasText: 'Night Owls HQ' }).click();
    await statusIs(page, /channel\(s\) found/);
    await keepScreenshot(page, 'managers', `import-connect-${theme}`);
    await admin.host.close();
  });
}
