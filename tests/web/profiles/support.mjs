// Shared steps of the profile tests: the edit-profile and profile pop-outs of a signed-in lobby.
import { waitInPage } from '../harness/env.mjs';

export async function editProfileWindow(lobby) {
  await lobby.page.click('#home-edit-profile-btn');
  const win = await lobby.host.waitForWindow('editprofile-self');
  await win.loading;
  await waitInPage(win.page, () => document.getElementById('rename-modal').style.display === 'flex'
    && !!window.bramlyneCore.getSocket()?.connected);
  return win;
}

export async function profileWindow(lobby, userId, name) {
  await lobby.page.evaluate(([id, n]) => window.bramlyneCore.seams.call('openProfileViewer', id, n), [userId, name]);
  const win = await lobby.host.waitForWindow(`profile-${userId}`);
  await win.loading;
  await waitInPage(win.page, () => document.getElementById('profile-view-modal').style.display === 'flex');
  return win;
}

export const entries = (page) => page.evaluate(() => window.bramlyneCore.seams.call('notificationEntries').map((e) => e.message));

export const closed = (lobby, label) => lobby.host.waitFor(() => lobby.host.destroyed.includes(label), `${label} closed`);
