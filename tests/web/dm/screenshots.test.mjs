// Pictures of a DM conversation in both themes, kept in test-artifacts/dm/.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { mainOf, messagesOf, openDmFrom, pair, peer, until, useLobbyEnv, waitInPage } from './support.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const artifacts = path.join(root, 'test-artifacts', 'dm');
const t = useLobbyEnv();

for (const theme of ['nord', 'daylight']) {
  test(`${theme}: a conversation`, async () => {
    const { a, b, code } = pair(t, { a: { username: 'morgan', displayName: 'Morgan' }, b: { username: 'avery', displayName: 'Avery', extra: { subColor: '#e07a5f' } } });
    t.env.control.befriend(a.user.id, b.user.id);
    const base = Date.parse('2026-05-04T14:00:00Z');
    const at = (min) => new Date(base + min * 60000).toISOString();
    t.env.control.seedMessages(code, b.user.id, [{ content: 'Hey! Are we still on for **Friday**?', created_at: at(0) }]);
    t.env.control.seedMessages(code, b.user.id, [{ content: 'I can bring the board games 🎲', created_at: at(1) }]);
    const [reply] = t.env.control.seedMessages(code, a.user.id, [{ content: 'Yes — 7 pm works. See you there!', created_at: at(3) }]);
    t.env.control.seedMessages(code, b.user.id, [{ content: 'Perfect ✨', created_at: at(12), edited_at: at(13) }]);
    const live = await peer(t.env.chatOrigin, b);
    t.closers.push(async () => live.close());
    live.emit('mark-read', { code, messageId: reply.id });
    const main = await mainOf(t, a, { local: { morva_theme: theme } });
    const win = await openDmFrom(t, main, code);
    await win.page.setViewportSize({ width: 380, height: 560 });
    await until(async () => (await messagesOf(win.page, code)).some((m) => m.seen), { what: 'Seen' });
    await waitInPage(win.page, (c) => document.getElementById(`dm-float-online-dot-${c}`).style.display !== 'none', code);
    await win.page.evaluate(() => document.fonts.ready);
    await win.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    fs.mkdirSync(artifacts, { recursive: true });
    const file = path.join(artifacts, `conversation-${theme}.png`);
    fs.writeFileSync(file, await win.page.screenshot({ animations: 'disabled' }));
    assert.ok(fs.statSync(file).size > 4000, 'a picture');
  });
}
