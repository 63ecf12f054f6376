// Pictures of the leaderboard and of a profile card in each patron band, both themes, kept in
// test-artifacts/ranks/.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { waitInPage } from '../harness/env.mjs';
import { useLobbyEnv, ready } from '../social/support.mjs';
import { capture } from '../harness/screenshots.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const artifacts = path.join(root, 'test-artifacts', 'ranks');
const t = useLobbyEnv();

async function keep(page, name) {
  await page.evaluate(() => document.fonts.ready);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  fs.mkdirSync(artifacts, { recursive: true });
  const file = path.join(artifacts, `${name}.png`);
  fs.writeFileSync(file, await capture(page));
  assert.ok(fs.statSync(file).size > 2000, `${name} has a picture`);
}

// Points for a tier index (5,000,000 a tier) well inside it.
const BANDS = [{ band: 1, points: 7525000 }, { band: 2, points: 12600000 }, { band: 3, points: 26300000 }, { band: 4, points: 41250000 }];
let seeded = false;

for (const theme of ['nord', 'daylight']) {
  test(`${theme}: the leaderboard and a profile card per band`, async () => {
    const control = t.env.control;
    if (!seeded) {
      seeded = true;
      const names = ['Avery', 'Blake', 'Casey', 'Drew', 'Emery', 'Finley', 'Gray'];
      names.forEach((name, i) => control.setPatronPoints(control.createUser({ displayName: name }).user.id, { spent: 45000000 - i * 6100000, received: 120000 * i }));
    }
    const me = control.createUser({ displayName: 'Morgan' });
    const lobby = await t.open(me, { local: { morva_theme: theme } });
    await ready(t.env, lobby.page);
    await lobby.page.click('#home-leaderboard-btn');
    const lb = await lobby.host.waitForWindow('leaderboard-self');
    await lb.loading;
    await lb.page.setViewportSize({ width: 720, height: 640 });
    await waitInPage(lb.page, () => document.querySelectorAll('#lb-list .lb-row').length >= 7);
    await lobby.host.settle();
    await keep(lb.page, `leaderboard-${theme}`);

    for (const b of BANDS) {
      const u = control.createUser({
        displayName: `Band ${b.band}`,
        extra: { patronSpent: b.points, bio: 'Likes long walks and short messages.', subTier: 'gold', subColor: '#7c4dff', roles: [{ name: 'Member', color: '#4caf50' }] },
      });
      await lobby.page.evaluate(([id, n]) => window.bramlyneCore.seams.call('openProfileViewer', id, n), [u.user.id, u.user.displayName]);
      const win = await lobby.host.waitForWindow(`profile-${u.user.id}`);
      await win.loading;
      await win.page.setViewportSize({ width: 360, height: 580 });
      await waitInPage(win.page, (band) => document.getElementById('profile-view-card').classList.contains(`pat-band-${band}`)
        && document.getElementById('profile-view-actions').style.display !== 'none', b.band);
      await keep(win.page, `profile-band-${b.band}-${theme}`);
    }
  });
}
