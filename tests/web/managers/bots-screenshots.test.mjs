// Pictures of the webhook bot and elite bot windows over the settings window in both themes,
// kept in test-artifacts/managers/.
import { after, before, test } from 'node:test';
import { startEnv, waitInPage } from '../harness/env.mjs';
import { keepScreenshot } from '../harness/screenshots.mjs';
import { openAdminSettings, waitShown } from '../admin/support.mjs';

let env;
before(async () => {
  env = await startEnv();
  env.control.addChannel({ code: 'night-owls', name: 'Night Owls' });
  env.control.addChannel({ code: 'study-hall', name: 'Study Hall' });
});
after(() => env?.close());

for (const theme of ['nord', 'daylight']) {
  test(`${theme}: the webhook bot and elite bot windows`, async () => {
    const control = env.control;
    control.clearBots();
    const admin = await openAdminSettings(env, { fields: { username: `botkeeper-${theme}`, isAdmin: true }, init: `localStorage.setItem('morva_theme', ${JSON.stringify(theme)})` });
    const page = admin.page;
    await page.setViewportSize({ width: 860, height: 640 });

    await page.click('#open-bot-editor-btn');
    await waitShown(page, 'webhook-modal');
    await waitInPage(page, () => document.getElementById('webhook-channel-select').options.length === 3);
    for (const [name, room] of [['Announcer', 'night-owls'], ['Weather feed', 'study-hall'], ['Deploy notes', 'night-owls']]) {
      await page.fill('#webhook-name-input', name);
      await page.selectOption('#webhook-channel-select', room);
      await page.click('#webhook-create-btn');
    }
    await waitInPage(page, () => document.querySelectorAll('#webhook-list .bots-row').length === 3);
    await page.click('#webhook-list .bots-row:nth-child(2) [data-webhook-toggle]');
    await waitInPage(page, () => !!document.querySelector('#webhook-list .bots-badge-off'));
    await page.fill('#webhook-name-input', 'Greeter');
    await keepScreenshot(page, 'managers', `webhook-bots-${theme}`);
    await page.click('#close-webhook-modal-btn');

    const post = (path, body) => fetch(`${env.chatOrigin}/api/admin/elite-bots/${path}`, {
      method: 'POST', headers: { Authorization: `Bearer ${admin.token}`, 'Content-Type': 'application/json' }, body: JSON.stringify(body),
    }).then((r) => r.json());
    const made = (await post('create', { count: 4, roleId: null })).created.map((b) => b.id);
    await post('login', { botIds: made.slice(0, 2) });
    await post('assign-room', { botIds: [made[0], made[2]], roomCode: 'study-hall' });
    await page.click('#open-elite-bots-btn');
    await waitShown(page, 'elite-bots-modal');
    await waitInPage(page, () => document.querySelectorAll('#elite-bots-list .bots-row').length === 4
      && document.getElementById('elite-bot-role-select').options.length > 1);
    await page.check('#elite-bots-list .bots-row:nth-child(4) input');
    await keepScreenshot(page, 'managers', `elite-bots-${theme}`);
    await admin.host.close();
  });
}
