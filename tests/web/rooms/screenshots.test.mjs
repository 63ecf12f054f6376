// Pictures of room windows in both themes, kept in test-artifacts/rooms/: a pop-out with a topic, a day of
// messages with a reply, reactions, a whisper, an announcement card and a waiting reply; frames of
// the main window cascaded and one collapsed to its bar.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { historyShown, openInMain, openRoomPopout, uniq, useLobbyEnv, userWithRoom, waitInPage } from './support.mjs';
import { capture } from '../harness/screenshots.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const artifacts = path.join(root, 'test-artifacts', 'rooms');
const t = useLobbyEnv();

for (const theme of ['nord', 'daylight']) {
  test(`${theme}: a room pop-out`, async () => {
    fs.mkdirSync(artifacts, { recursive: true });
    const room = userWithRoom(t.env, { room: { name: 'Evening Lounge', topic: 'Be kind. Music requests with /play.' } });
    const other = t.env.control.createUser({ username: uniq('Mara'), role: { name: 'Moderator', color: '#4fc3f7', level: 50 } });
    t.env.control.setRoomFields(room.code, { members: [room.id, other.user.id] });
    const at = (h, m) => `2026-03-01T${String(h).padStart(2, '0')}:${String(m).padStart(2, '0')}:00.000Z`;
    const [first] = t.env.control.seedMessages(room.code, other.user.id, [
      { content: 'Welcome everyone! [b]Tonight[/b]: the jazz hour.', created_at: at(18, 1), reactions: [{ emoji: '🔥', user_id: room.id }, { emoji: '🔥', user_id: 99 }, { emoji: '👍', user_id: 98 }] },
    ]);
    t.env.control.seedMessages(room.code, room.id, [
      { content: 'Count me in — anything by Coltrane?', created_at: at(18, 3), replyContext: { id: first.id, username: other.user.username, content: first.content } },
    ]);
    t.env.control.seedMessages(room.code, other.user.id, [
      { content: 'Queued it up, see you there.', created_at: at(18, 5), is_whisper: true, whisper_to: room.id },
      { content: 'Check https://example.test for the playlist.', created_at: at(18, 6), link_preview: { url: 'https://example.test', title: 'Jazz hour playlist', siteName: 'Example', description: 'Twelve tracks for a quiet evening.' } },
    ]);
    const pop = await openRoomPopout(t, room.who, room.code, { local: { morva_theme: theme } });
    await pop.page.setViewportSize({ width: 716, height: 672 });
    await historyShown(pop.page, room.code);
    await pop.page.evaluate((c) => window.bramlyneCore.seams.call('addAdminAnnouncement', c, {
      id: 1, content: 'Server maintenance on Sunday at 02:00.', senderName: 'Admin', createdAt: new Date().toISOString(),
    }), room.code);
    await pop.page.evaluate(([c, id]) => window.bramlyneCore.seams.call('startReply', c, id, 'Mara', 'Welcome everyone!'), [room.code, first.id]);
    await waitInPage(pop.page, (c) => document.querySelectorAll(`#room-float-messages-${c} .message`).length === 4, room.code);
    await pop.page.evaluate(() => document.fonts.ready);
    await pop.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const file = path.join(artifacts, `room-${theme}.png`);
    fs.writeFileSync(file, await capture(pop.page));
    assert.ok(fs.statSync(file).size > 5000);
  });
}

// Main-window frames: two cascaded over the lobby, then one collapsed to its bar with a badge.
for (const theme of ['nord', 'daylight']) {
  test(`${theme}: cascaded room frames and a collapsed bar`, async () => {
    fs.mkdirSync(artifacts, { recursive: true });
    const lobby = await t.lobbyFor({}, { local: { morva_theme: theme } });
    lobby.host.setCommand('plugin:window|set_size', () => null);
    await lobby.page.setViewportSize({ width: 1280, height: 800 });
    const other = t.env.control.createUser({ username: uniq('Mara') });
    const codes = [uniq('casc'), uniq('casc')];
    for (const [i, code] of codes.entries()) {
      t.env.control.addRoom({ code, name: ['Evening Lounge', 'Jazz Corner'][i], creator: lobby.id, members: [lobby.id, other.user.id] });
    }
    t.env.control.seedMessages(codes[0], other.user.id, [{ content: 'Welcome to the lounge!' }]);
    await lobby.page.evaluate(() => window.bramlyneCore.getSocket().emit('get-channels'));
    await waitInPage(lobby.page, (list) => list.every((c) => window.bramlyneCore.findChannel(c)), codes);
    for (const code of codes) await openInMain(lobby.page, code);
    const shot = async (name) => {
      await lobby.page.evaluate(() => document.fonts.ready);
      await lobby.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const file = path.join(artifacts, `${name}-${theme}.png`);
      fs.writeFileSync(file, await capture(lobby.page));
      assert.ok(fs.statSync(file).size > 5000);
    };
    await shot('frames-cascade');
    await lobby.page.evaluate((c) => window.bramlyneCore.seams.call('closeRoomWindow', c), codes[0]);
    await lobby.page.click(`#room-float-minimize-btn-${codes[1]}`);
    for (const text of ['Anyone here?', 'Playing Coltrane next', 'See you at nine']) t.env.control.postMessage(codes[1], other.user.id, text);
    await waitInPage(lobby.page, ([a, b]) => {
      const bar = document.getElementById(`room-float-modal-${b}`).getBoundingClientRect();
      return document.getElementById(`room-float-modal-${a}`).style.display === 'none'
        && document.getElementById(`room-float-unread-dot-${b}`).textContent === '3' && Math.abs(innerHeight - bar.bottom) < 0.01;
    }, codes);
    await shot('frames-collapsed');
  });
}
