// The dev server's room panels: who may change a room's greeter (a forged change gets
// "error-msg" and changes nothing), the greeting posted on a join, favourites per user and the
// guidelines page.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { peerUser, srv, useDevServer } from '../harness/devserver.mjs';

useDevServer();
const user = peerUser;

// The next payload of an event after `before` earlier ones.
const fresh = async (p, event, before) => {
  await p.next(event, () => p.got(event).length > before);
  return p.got(event)[before];
};

const CONFIG = { segments: [{ text: 'Welcome {{username}}', color: '#2ecc71', bold: true }], image_url: '/uploads/hello.png' };

describe('greeter settings', () => {
  test('the creator, an administrator and a holder of create_channel may change it; others are refused', async () => {
    const owner = await user({ username: 'gowner' });
    const admin = await user({ username: 'gadmin', isAdmin: true });
    const maker = await user({ username: 'gmaker', permissions: ['create_channel'] });
    const member = await user({ username: 'gmember' });
    const room = srv.control.addChannel({ code: 'greetroom', created_by: owner.id });
    for (const [who, enabled] of [[owner, true], [admin, false], [maker, true]]) {
      const before = member.got('channel-greeter-settings-updated').length;
      who.emit('update-channel-greeter-settings', { channelId: room.id, greeter_enabled: enabled, greeter_config: CONFIG });
      const seen = await fresh(member, 'channel-greeter-settings-updated', before);
      assert.equal(seen.greeter_enabled, enabled, who.who.user.username);
    }
    assert.deepEqual(srv.control.greeterOf('greetroom'), {
      greeter_enabled: true,
      greeter_config: JSON.stringify({ segments: [{ text: 'Welcome {{username}}', color: '#2ecc71', bold: true, italic: false, underline: false }], image_url: '/uploads/hello.png' }),
    });
    const stored = srv.control.greeterOf('greetroom');
    member.emit('update-channel-greeter-settings', { channelId: room.id, greeter_enabled: false, greeter_config: { segments: [] } });
    assert.equal(await member.next('error-msg'), 'You do not have permission to change the greeter');
    await member.roundTrip();
    assert.deepEqual(srv.control.greeterOf('greetroom'), stored);
    assert.equal(owner.got('channel-greeter-settings-updated').length, 3, 'a refused change is announced to nobody');
  });

  test('bad configurations are cleaned: colours, empty texts, image paths, a missing room', async () => {
    const admin = await user({ username: 'gclean', isAdmin: true });
    const room = srv.control.addChannel({ code: 'cleanroom' });
    admin.emit('update-channel-greeter-settings', {
      channelId: room.id, greeter_enabled: 'yes',
      greeter_config: { segments: [{ text: 'a', color: '#abc' }, { text: '' }, { color: '#123456' }, 'x', { text: 'b', color: 'red;x' }], image_url: 'javascript:alert(1)' },
    });
    const seen = await admin.next('channel-greeter-settings-updated', (p) => p.channelId === room.id);
    assert.deepEqual(seen.greeter_config, {
      segments: [{ text: 'a', color: null, bold: false, italic: false, underline: false }, { text: 'b', color: null, bold: false, italic: false, underline: false }],
      image_url: null,
    });
    const images = [
      ['/uploads/a..b.png', '/uploads/a..b.png'], ['/uploads/lx3-1-hi.png', '/uploads/lx3-1-hi.png'], ['/uploads/..', null],
      ['/uploads/../secret', null], ['/uploads/a/b.png', null], ['https://elsewhere/x.png', null], [42, null],
    ];
    for (const [image, want] of images) {
      const before = admin.got('channel-greeter-settings-updated').length;
      admin.emit('update-channel-greeter-settings', { channelId: room.id, greeter_enabled: true, greeter_config: { segments: [], image_url: image } });
      assert.equal((await fresh(admin, 'channel-greeter-settings-updated', before)).greeter_config.image_url, want, String(image));
    }
    admin.emit('update-channel-greeter-settings', { channelId: 999999, greeter_enabled: true });
    assert.equal(await admin.next('error-msg'), 'Room not found');
  });

  test('a join posts the greeting with the name put in, to the room and into its history', async () => {
    const owner = await user({ username: 'jowner' });
    srv.control.createUser({ username: 'jmember', displayName: 'Jay' });
    srv.control.addChannel({ code: 'joinroom', created_by: owner.id });
    assert.equal(srv.control.greetJoin('joinroom', 'jmember'), null, 'no greeting while the greeter is off');
    srv.control.setGreeter('joinroom', true, CONFIG);
    const posted = srv.control.greetJoin('joinroom', 'jmember');
    const got = await owner.next('new-message', (p) => p.channelCode === 'joinroom');
    assert.equal(got.message.system, true);
    assert.deepEqual(got.message.greeter_segments.map((s) => s.text), ['Welcome Jay']);
    assert.equal(got.message.greeter_image, '/uploads/hello.png');
    assert.equal(srv.control.messagesOf('joinroom').at(-1).id, posted.id);
    // Entering the room posts the greeting too.
    const before = owner.got('new-message').length;
    const entrant = await user({ username: 'jentrant', displayName: 'Entrant' });
    entrant.emit('request-online-users', { code: 'joinroom' });
    const entered = await fresh(owner, 'new-message', before);
    assert.deepEqual(entered.message.greeter_segments.map((s) => s.text), ['Welcome Entrant']);
    srv.control.setGreeter('joinroom', true, { segments: [], image_url: null });
    assert.equal(srv.control.greetJoin('joinroom', 'jmember'), null, 'an empty greeting posts nothing');
  });
});

describe('favourites', () => {
  test('per user: the answer, isFavorite in that user channel list only, unfavourite', async () => {
    const a = await user({ username: 'fava' });
    const b = await user({ username: 'favb' });
    const room = srv.control.addChannel({ code: 'favroom' });
    a.emit('favorite-room', { channelId: room.id });
    assert.deepEqual(await a.next('room-favorited'), { channelId: room.id });
    const listOf = async (p) => {
      const before = p.got('channels-list').length;
      p.emit('get-channels');
      const list = await fresh(p, 'channels-list', before);
      return list.find((c) => c.code === 'favroom');
    };
    assert.equal((await listOf(a)).isFavorite, true);
    assert.equal((await listOf(b)).isFavorite, false);
    a.emit('unfavorite-room', { channelId: room.id });
    assert.deepEqual(await a.next('room-unfavorited'), { channelId: room.id });
    assert.equal((await listOf(a)).isFavorite, false);
    const errors = a.got('error-msg').length;
    a.emit('favorite-room', { channelId: 'nope' });
    assert.equal(await fresh(a, 'error-msg', errors), 'Room not found');
    assert.deepEqual(srv.control.favoritesOf('fava'), []);
  });
});

test('reports about me: only mine, without whom they are about, with their outcome', async () => {
  const a = await user({ username: 'repa' });
  const b = await user({ username: 'repb' });
  const r1 = srv.control.addReportAbout('repa', { category: 'spam', reason: 'one', target_channel_name: 'lobby' });
  srv.control.addReportAbout('repb', { reason: 'not for a' });
  srv.control.settleReport(r1.id, 'reviewed', 'Looked at');
  a.emit('get-my-reports');
  const { reports } = await a.next('my-reports-list');
  assert.deepEqual(reports, [{
    id: r1.id, status: 'reviewed', category: 'spam', reason: 'one', target_channel_name: 'lobby', created_at: r1.created_at, resolution_note: 'Looked at',
  }]);
  b.emit('get-my-reports');
  assert.deepEqual((await b.next('my-reports-list')).reports.map((r) => r.reason), ['not for a']);
});

test('a report another member files about me reaches my list, with the room\'s name and not who filed it', async () => {
  const me = await user({ username: 'filedabout' });
  const other = await user({ username: 'filer' });
  const room = srv.control.addChannel({ code: 'reportroom', name: 'Report Room' });
  other.emit('submit-report', { type: 'user', category: 'harassment', reason: 'rude', targetUserId: me.id, channelCode: room.code });
  other.emit('submit-report', { type: 'room', category: 'spam', reason: 'about the room', channelCode: room.code });
  await other.next('error-msg', (t) => t === 'Report submitted. Thank you.');
  await other.roundTrip();
  me.emit('get-my-reports');
  const { reports } = await me.next('my-reports-list');
  assert.deepEqual(reports.map(({ id, created_at: at, ...rest }) => (void id, void at, rest)), [
    { status: 'open', category: 'harassment', reason: 'rude', target_channel_name: 'Report Room', resolution_note: null },
  ]);
  assert.equal(JSON.stringify(reports).includes(String(other.id)) && JSON.stringify(reports).includes('filer'), false);
  srv.control.settleReport(reports[0].id, 'resolved', 'Warned');
  me.emit('get-my-reports');
  const later = await me.next('my-reports-list', (p) => p.reports[0]?.status === 'resolved');
  assert.equal(later.reports[0].resolution_note, 'Warned');
});

test('the guidelines page', async () => {
  const res = await fetch(`${srv.chatOrigin}/guidelines`);
  assert.equal(res.status, 200);
  assert.match(res.headers.get('content-type'), /text\/html/);
  assert.match(await res.text(), /Community Guidelines/);
});
