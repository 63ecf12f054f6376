// Pictures of room administration in both themes, kept in test-artifacts/roomadmin/: the menu
// bar with a menu open, the options window's Settings and Logs tabs, the crop tool, the ban
// notice and the room-limit dialog.
import { test } from 'node:test';
import { keepScreenshot } from '../harness/screenshots.mjs';
import { addRoom, byPart, picture, roomPopout, useLobbyEnv, waitInPage } from './support.mjs';

const t = useLobbyEnv();
const keep = (page, name) => keepScreenshot(page, 'roomadmin', name);

for (const theme of ['nord', 'daylight']) {
  test(`${theme}: the menu bar, the options window, the crop tool and the notices`, async () => {
    const creator = t.env.control.createUser({ displayName: 'Morgan' });
    const code = addRoom(t.env, creator.user.id, { name: 'Night Owls' });
    const target = t.env.control.createUser({ displayName: 'spammer42' });
    t.env.control.addRoomLog(code, creator.user.id, 'room_kick_user', target.user.id, { reason: 'Posting the same link' });
    t.env.control.addRoomLog(code, creator.user.id, 'room_ban_user', target.user.id, { reason: 'Came back' });
    const { page } = await roomPopout(t, code, { who: creator, opts: { local: { morva_theme: theme } } });
    await page.setViewportSize({ width: 900, height: 640 });

    await page.click(`#room-float-modal-${code} .room-menu-item[data-menu="file"] .room-menu-label`);
    await keep(page, `menubar-${theme}`);
    await page.keyboard.press('Escape');
    await page.mouse.click(450, 600);

    await page.click(byPart(code, 'tb-owner'));
    await page.click('#room-options-modal .room-options-tab:text-is("Settings")');
    await waitInPage(page, () => !!document.querySelector('#room-options-modal .room-options-panel[data-tab="settings"].active input'));
    await keep(page, `options-settings-${theme}`);
    await page.click('#room-options-modal .room-options-tab:text-is("Logs")');
    await waitInPage(page, () => !/Loading/.test(document.querySelector('#room-options-modal .room-options-panel[data-tab="logs"]')?.textContent || 'Loading'));
    await keep(page, `options-logs-${theme}`);

    await page.click('#room-options-modal .room-options-tab:text-is("Avatar")');
    await page.setInputFiles('#room-options-modal .room-options-panel[data-tab="avatar"] .room-avatar-file', await picture(page, 480, 320, 'image/png'));
    await page.waitForSelector('#avatar-crop-overlay canvas');
    await keep(page, `crop-${theme}`);
    await page.evaluate(() => document.getElementById('avatar-crop-overlay')?.remove());
    await page.evaluate(() => document.getElementById('room-options-modal')?.remove());

    await page.evaluate((c) => window.bramlyneCore.seams.call('showRoomLimitDialog', {
      channelCode: 'elsewhere', channelName: 'Study Hall', subTier: 'basic', roomLimit: 1, currentRooms: [{ code: c, name: 'Night Owls' }],
    }), code);
    await page.waitForSelector('#room-limit-modal');
    await keep(page, `room-limit-${theme}`);
    await page.evaluate(() => document.getElementById('room-limit-modal')?.remove());

    // Last: closing the ban notice closes this room's window.
    await page.evaluate((c) => window.bramlyneCore.seams.call('showRoomRemovedNotice', 'ban', 'Posting the same link', c), code);
    await page.waitForSelector('#room-access-denied-modal');
    await keep(page, `ban-notice-${theme}`);
  });
}
