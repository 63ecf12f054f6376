// Pictures of a room pop-out in both themes, kept in test-artifacts/rooms/: a topic, a day of
// messages with a reply, reactions, a whisper, an announcement card and a waiting reply.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { historyShown, openRoomPopout, uniq, useLobbyEnv, userWithRoom, waitInPage } from './support.mjs';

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
    fs.writeFileSync(file, await pop.page.screenshot({ animations: 'disabled' }));
    assert.ok(fs.statSync(file).size > 5000);
  });
}
