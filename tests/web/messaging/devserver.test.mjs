// The dev server's message rules, over real sockets: who receives a message, a whisper and a
// typing notice, who may edit and delete, refused requests changing nothing, history pages,
// reactions, announcements, preferences and the font catalogue.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { got, settle, socketFor, srv, useDevServer } from '../harness/devserver.mjs';

useDevServer();

let n = 0;
async function setup(fields = {}) {
  n += 1;
  const a = srv.control.createUser({ username: `a${n}` });
  const b = srv.control.createUser({ username: `b${n}`, ...fields.b });
  const c = srv.control.createUser({ username: `c${n}`, ...fields.c });
  const room = srv.control.addChannel({ code: `room${n}` }).code;
  const dm = srv.control.addChannel({ code: `dm${n}`, is_dm: true, members: [a.user.id, b.user.id] }).code;
  const [sa, sa2, sb, sc] = await Promise.all([socketFor(a), socketFor(a), socketFor(b), socketFor(c)]);
  return { a, b, c, room, dm, sa, sa2, sb, sc };
}

describe('messages', () => {
  test('a DM goes to every socket of both members, each with the other as partner; others get nothing', async () => {
    const { a, b, dm, sa, sa2, sb, sc } = await setup();
    sa.emit('send-message', { code: dm, content: 'hi' });
    await settle(sa, sa2, sb, sc);
    for (const s of [sa, sa2, sb]) assert.equal(got(s, 'new-message').length, 1);
    assert.equal(got(sa, 'new-message')[0].message.dm_target.id, b.user.id);
    assert.equal(got(sb, 'new-message')[0].message.dm_target.id, a.user.id);
    assert.deepEqual(got(sc, 'new-message'), []);
    const m = got(sb, 'new-message')[0].message;
    assert.ok(Number.isInteger(m.id) && !Number.isNaN(Date.parse(m.created_at)));
  });

  test('refused requests: a non-member, a forged author, a missing message change nothing', async () => {
    const { a, dm, room, sa, sc } = await setup();
    const [m] = srv.control.seedMessages(dm, a.user.id, ['mine']);
    const [r] = srv.control.seedMessages(room, a.user.id, ['room text']);
    sc.emit('send-message', { code: dm, content: 'intrude' });
    sc.emit('edit-message', { code: room, messageId: r.id, content: 'forged' });
    sc.emit('delete-message', { code: room, messageId: r.id });
    sc.emit('get-messages', { code: dm });
    sa.emit('edit-message', { code: dm, messageId: 99999, content: 'x' });
    sa.emit('send-message', { code: 'nope', content: 'x' });
    sa.emit('send-message', { code: dm, content: '   ' });
    await settle(sa, sc);
    assert.equal(got(sc, 'error-msg').length, 4);
    assert.equal(got(sa, 'error-msg').length, 3);
    assert.deepEqual(srv.control.messagesOf(dm).map((x) => x.content), ['mine']);
    assert.deepEqual(srv.control.messagesOf(room).map((x) => x.content), ['room text']);
    assert.deepEqual(got(sc, 'message-history'), []);
    assert.ok(m.id < r.id, 'ids grow');
  });

  test('edit by the author; delete by the author, an administrator or level 50', async () => {
    const { a, room, sa, sb, sc } = await setup({ b: { extra: { effectiveLevel: 50 } }, c: { isAdmin: true } });
    const [m1, m2, m3] = srv.control.seedMessages(room, a.user.id, ['one', 'two', 'three']);
    sa.emit('edit-message', { code: room, messageId: m1.id, content: 'ONE' });
    sb.emit('delete-message', { code: room, messageId: m2.id });
    sc.emit('delete-message', { code: room, messageId: m3.id });
    await settle(sa, sb, sc);
    assert.deepEqual(srv.control.messagesOf(room).map((x) => [x.content, !!x.edited_at]), [['ONE', true]]);
    assert.deepEqual(got(sb, 'message-edited'), [{ channelCode: room, messageId: m1.id, content: 'ONE' }]);
    assert.equal(got(sa, 'message-deleted').length, 2);
  });

  test('whispers reach sender and target only; typing reaches the others', async () => {
    const { b, room, sa, sa2, sb, sc } = await setup();
    sa.emit('whisper-message', { code: room, targetUserId: b.user.id, content: 'psst' });
    sa.emit('typing', { code: room });
    await settle(sa, sa2, sb, sc);
    assert.deepEqual([sa, sa2, sb, sc].map((s) => got(s, 'whisper-message').length), [1, 1, 1, 0]);
    assert.deepEqual([sa, sa2, sb, sc].map((s) => got(s, 'user-typing').length), [0, 0, 1, 1]);
  });

  test('history pages: a room\'s latest (up to 100), before with a limit, after', async () => {
    const { a, room, sa } = await setup();
    const seeded = srv.control.seedMessages(room, a.user.id, Array.from({ length: 60 }, (_, i) => `m${i}`));
    const ids = seeded.map((m) => m.id);
    sa.emit('get-messages', { code: room });
    sa.emit('get-messages', { code: room, before: ids[10], limit: 5 });
    sa.emit('get-messages', { code: room, after: ids[57] });
    await settle(sa);
    const pages = got(sa, 'message-history').map((p) => p.messages.map((m) => m.id));
    assert.deepEqual(pages, [ids, ids.slice(5, 10), ids.slice(58)]);
  });

  test('reactions toggle and go out whole', async () => {
    const { a, b, room, sa, sb } = await setup();
    const [m] = srv.control.seedMessages(room, a.user.id, ['react']);
    sa.emit('toggle-reaction', { code: room, messageId: m.id, emoji: '👍' });
    sb.emit('toggle-reaction', { code: room, messageId: m.id, emoji: '👍' });
    sa.emit('toggle-reaction', { code: room, messageId: m.id, emoji: '👍' });
    await settle(sa, sb);
    const last = got(sb, 'reactions-updated').at(-1);
    assert.deepEqual(last.reactions.map((r) => r.user_id), [b.user.id]);
  });

  test('pins, archive flags and link previews by control', async () => {
    const { a, room, sb } = await setup();
    const [m] = srv.control.seedMessages(room, a.user.id, ['see http://x.test']);
    srv.control.pinMessage(room, m.id);
    srv.control.archiveMessage(room, m.id);
    srv.control.linkPreviewReady(room, m.id, { title: 'X' });
    await settle(sb);
    assert.deepEqual(sb.inbox.map((e) => e[0]).filter((e) => e.startsWith('message-') || e === 'link-preview-ready'),
      ['message-pinned', 'message-archived', 'link-preview-ready']);
  });
});

describe('announcements, preferences, fonts', () => {
  test('only an administrator or the announcement right posts and rescinds', async () => {
    const { sa, sb, sc } = await setup({ b: { permissions: ['announcement'] }, c: { isAdmin: true } });
    assert.deepEqual(await sa.emitWithAck('post-announcement', { message: 'no' }), { success: false, error: 'Not allowed' });
    assert.equal((await sb.emitWithAck('post-announcement', { message: '  ' })).success, false);
    assert.deepEqual(await sb.emitWithAck('post-announcement', { message: 'yes' }), { success: true });
    await settle(sa);
    const [ann] = got(sa, 'global-announcement');
    assert.equal(ann.content, 'yes');
    assert.equal((await sa.emitWithAck('rescind-announcement', { id: ann.id })).success, false);
    assert.equal((await sa.emitWithAck('get-active-announcements', {})).announcements.length >= 1, true);
    assert.deepEqual(await sc.emitWithAck('rescind-announcement', { id: ann.id }), { success: true });
    await settle(sa);
    assert.deepEqual(got(sa, 'global-announcement-rescinded'), [{ id: ann.id }]);
  });

  test('preferences are kept per user; a bad one is refused', async () => {
    const { a, sa, sa2 } = await setup();
    sa.emit('set-preference', { key: 'default_room_settings', value: '{"bold":true}' });
    sa.emit('set-preference', { key: '__proto__', value: 'x' });
    await settle(sa);
    assert.equal(got(sa, 'error-msg').length, 1);
    sa2.emit('get-preferences');
    await settle(sa2);
    assert.deepEqual(got(sa2, 'preferences'), [{ default_room_settings: '{"bold":true}' }]);
    assert.deepEqual(srv.control.preferencesOf(a.user.id), { default_room_settings: '{"bold":true}' });
  });

  test('the font catalogue, its files with CORS and the update push', async () => {
    const { sa } = await setup();
    srv.control.setFonts([{ key: 'x', label: 'X', family: 'X Face', src_url: 'fonts/x.ttf' }]);
    srv.control.addFontFile('x.ttf', Buffer.from('font').toString('base64'));
    assert.deepEqual((await (await fetch(`${srv.chatOrigin}/api/fonts`)).json()).fonts.map((f) => f.key), ['x']);
    const file = await fetch(`${srv.chatOrigin}/fonts/x.ttf`);
    assert.equal(file.headers.get('access-control-allow-origin'), '*');
    assert.equal(await file.text(), 'font');
    assert.equal((await fetch(`${srv.chatOrigin}/fonts/none.ttf`)).status, 404);
    srv.control.fontsUpdated();
    await settle(sa);
    assert.equal(got(sa, 'fonts-updated').length, 1);
  });
});
