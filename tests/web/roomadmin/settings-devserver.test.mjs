// The dev server's room settings, options data, logs and avatar over real sockets and requests:
// the Options rule decides, a forged or malformed request changes nothing, the echo reaches the
// room, the log comes in pages, and the avatar is judged by its content and size.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { got, settle, srv, useDevServer } from '../harness/devserver.mjs';
import { clearInboxes as clear, roomCast } from './cast.mjs';
import { SWITCH_KEYS } from '../../../web/js/native/roomadmin/settingsStore.js';

useDevServer();

const cast = () => roomCast('set');
const allOff = (code) => ({ channelCode: code, ...Object.fromEntries(SWITCH_KEYS.map((k) => [k, 0])), room_category: 'adult' });

test('saving settings and reading the options data: the Options rule only; refusals change nothing', async () => {
  const c = await cast();
  const cases = [['member', false], ['tanod', false], ['l30', false], ['l50', true], ['kagawad', true], ['creator', true], ['admin', true]];
  for (const [caller, allowed] of cases) {
    clear(c.all);
    c.s[caller].emit('room-save-settings', { ...allOff(c.code), mic_enabled: allowed ? 1 : 0 });
    c.s[caller].emit('get-room-options-data', { channelCode: c.code });
    await settle(...c.all);
    const echo = got(c.s.member, 'room:settings_updated');
    const data = got(c.s[caller], 'room-options-data');
    if (allowed) {
      assert.equal(echo.length, 1, `${caller}: the room hears it`);
      assert.equal(echo[0].settings.mic_enabled, 1);
      assert.equal(echo[0].settings.voice_enabled, 0);
      assert.equal(echo[0].settings.room_category, 'adult');
      assert.deepEqual(Object.keys(data[0]).sort(), ['bans', 'channelCode', 'disabled', 'kicks', 'settings']);
      assert.equal(data[0].settings.mic_enabled, 1);
    } else {
      assert.deepEqual([echo, data], [[], []], caller);
      assert.ok(got(c.s[caller], 'error-msg').length >= 2, `${caller} told`);
    }
  }
});

test('malformed saves: a value that is not 0 or 1 keeps its old value; no room code, an unknown room', async () => {
  const c = await cast();
  c.s.creator.emit('room-save-settings', allOff(c.code));
  await settle(...c.all);
  clear(c.all);
  c.s.creator.emit('room-save-settings', { channelCode: c.code, mic_enabled: 'yes', text_enabled: 2, voice_enabled: 1, room_category: 'nsfw' });
  c.s.creator.emit('room-save-settings', { mic_enabled: 1 });
  c.s.creator.emit('room-save-settings', { channelCode: 'no-such-room', mic_enabled: 1 });
  c.s.creator.emit('room-save-settings', null);
  await settle(...c.all);
  const echo = got(c.s.member, 'room:settings_updated');
  assert.equal(echo.length, 1);
  assert.deepEqual([echo[0].settings.mic_enabled, echo[0].settings.text_enabled, echo[0].settings.voice_enabled, echo[0].settings.room_category], [0, 0, 1, 'adult']);
  assert.equal(got(c.s.creator, 'error-msg').length, 3);
});

test('logs: creator and administrator only, newest first, in pages with offset and hasMore', async () => {
  const c = await cast();
  srv.control.setRoomLogPage(2);
  for (const [i, action] of ['room_kick_user', 'room_ban_user', 'assign_enforcer'].entries()) {
    srv.control.addRoomLog(c.code, c.who.creator.user.id, action, c.who.member.user.id, { reason: `r${i}` });
  }
  for (const [caller, allowed] of [['kagawad', false], ['l50', false], ['creator', true], ['admin', true]]) {
    clear(c.all);
    c.s[caller].emit('get-room-logs', { channelCode: c.code });
    c.s[caller].emit('get-room-logs', { channelCode: c.code, offset: 2 });
    c.s[caller].emit('get-room-logs', { channelCode: c.code, offset: 'x' });
    await settle(...c.all);
    const pages = got(c.s[caller], 'room-logs-data');
    if (!allowed) {
      assert.deepEqual(pages, [], caller);
      continue;
    }
    assert.deepEqual(pages.map((p) => [p.offset, p.hasMore, p.logs.map((l) => l.action)]), [
      [0, true, ['assign_enforcer', 'room_ban_user']], [2, false, ['room_kick_user']], [0, true, ['assign_enforcer', 'room_ban_user']],
    ], caller);
    assert.deepEqual(JSON.parse(pages[1].logs[0].metadata), { reason: 'r0' });
  }
  srv.control.setRoomLogPage(20);
});

const PNG = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010806000000', 'hex');
async function upload(who, code, body, type = 'image/png') {
  const form = new FormData();
  form.append('avatar', new Blob([body], { type }), 'a.png');
  const q = code === undefined ? '' : `?channelCode=${encodeURIComponent(code)}`;
  const res = await fetch(`${srv.chatOrigin}/api/upload-room-avatar${q}`, { method: 'POST', body: form, headers: { Authorization: `Bearer ${who.token}` } });
  return [res.status, await res.json().catch(() => null)];
}

test('avatar: an image by its content up to 2 MB, by the Options rule; everyone hears the change and the removal', async () => {
  const c = await cast();
  assert.deepEqual((await upload(c.who.member, c.code, PNG))[0], 403);
  assert.deepEqual((await upload(c.who.creator, 'nowhere', PNG))[0], 404);
  assert.deepEqual((await upload(c.who.creator, undefined, PNG))[0], 404);
  assert.deepEqual(await upload(c.who.creator, c.code, Buffer.from('<svg></svg>')), [415, { error: 'Only JPEG, PNG, GIF or WebP images' }]);
  assert.deepEqual((await upload(c.who.creator, c.code, Buffer.concat([PNG, Buffer.alloc(2 * 1024 * 1024)])))[0], 413);
  clear(c.all);
  const [status, body] = await upload(c.who.kagawad, c.code, PNG, 'text/plain');
  assert.equal(status, 200);
  assert.match(body.url, /^\/uploads\/room-avatars\/[0-9a-f]+\.png$/);
  const served = await fetch(`${srv.chatOrigin}${body.url}`);
  assert.deepEqual([served.status, served.headers.get('content-type')], [200, 'image/png']);
  await settle(...c.all);
  assert.deepEqual(got(c.s.member, 'channel-avatar-changed'), [{ code: c.code, avatar: body.url }]);
  const remove = (who, channelCode) => fetch(`${srv.chatOrigin}/api/remove-room-avatar`, {
    method: 'POST', body: JSON.stringify({ channelCode }), headers: { Authorization: `Bearer ${who.token}`, 'Content-Type': 'application/json' },
  }).then((r) => r.status);
  assert.deepEqual([await remove(c.who.tanod, c.code), await remove(c.who.creator, 42)], [403, 404]);
  clear(c.all);
  assert.equal(await remove(c.who.admin, c.code), 200);
  await settle(...c.all);
  assert.deepEqual(got(c.s.member, 'channel-avatar-changed'), [{ code: c.code, avatar: null }]);
});
