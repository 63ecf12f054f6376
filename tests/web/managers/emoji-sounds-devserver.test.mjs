// The dev server's emoji library writes and its notification sounds, as a real server checks
// them: who may write, uploads checked by content and size, only valid values stored, names
// decoded from the path, pushes to everyone; a forged request changes nothing.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { got, settle, socketFor, srv, useDevServer } from '../harness/devserver.mjs';
import { toneWav } from '../../../devserver/features/managers/sounds.mjs';

useDevServer();

let n = 0;
const user = (fields = {}) => srv.control.createUser({ username: `u${++n}`, ...fields });
const PEOPLE = { admin: { isAdmin: true }, developer: { isDev: true }, keeper: { permissions: ['manage_emojis'] }, member: {} };

async function call(method, path, who, body) {
  const headers = {};
  if (who) headers.Authorization = `Bearer ${who.token}`;
  let payload;
  if (body instanceof FormData) payload = body;
  else if (body !== undefined) {
    headers['Content-Type'] = 'application/json';
    payload = JSON.stringify(body);
  }
  const res = await fetch(`${srv.chatOrigin}${path}`, { method, headers, body: payload });
  const type = res.headers.get('content-type') || '';
  return { status: res.status, body: type.includes('json') ? await res.json() : Buffer.from(await res.arrayBuffer()) };
}

const form = (field, files, extra = {}) => {
  const f = new FormData();
  for (const [name, bytes] of files) f.append(field, new Blob([bytes]), name);
  for (const [k, v] of Object.entries(extra)) f.append(k, v);
  return f;
};
const png = () => Buffer.from(srv.control.emojiImage('p'), 'base64');
const padded = (buf, size) => Buffer.concat([buf, Buffer.alloc(Math.max(0, size - buf.length))]);
const MAGIC = {
  gif: Buffer.concat([Buffer.from('GIF89a'), Buffer.alloc(10)]),
  jpeg: Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0, 16, 0x4a, 0x46]),
  webp: Buffer.concat([Buffer.from('RIFF'), Buffer.alloc(4), Buffer.from('WEBPVP8 '), Buffer.alloc(8)]),
};
const emoji = (name) => srv.control.emojiList().find((e) => e.name === name);

describe('emoji writes', () => {
  test('the bulk upload: images by content (PNG, GIF, WebP, JPEG), max_emoji_kb, names from the file; refusals in errors; one push', async () => {
    srv.control.setEmojis([{ name: 'taken' }]);
    srv.control.setServerSetting('max_emoji_kb', '64');
    const admin = user(PEOPLE.admin);
    const watcher = await socketFor(user());
    const res = await call('POST', '/api/upload-emojis', admin, form('emojis', [
      ['happy`face.png', png()], ['anim.gif', MAGIC.gif], ['photo.jpeg', MAGIC.jpeg], ['pic.webp', MAGIC.webp],
      ['renamed.gif', png()], ['script.png', Buffer.from('<svg onload=alert(1)>')], ['big.png', padded(png(), 64 * 1024 + 1)],
      ['edge.png', padded(png(), 64 * 1024)], ['TAKEN.png', png()], ['.png', png()],
    ]));
    assert.equal(res.status, 200);
    assert.deepEqual(res.body.uploaded.map((e) => [e.name, e.url]), [
      ['happy`face', '/uploads/emojis/happy%60face.png'], ['anim', '/uploads/emojis/anim.gif'], ['photo', '/uploads/emojis/photo.jpg'],
      ['pic', '/uploads/emojis/pic.webp'], ['renamed', '/uploads/emojis/renamed.png'], ['edge', '/uploads/emojis/edge.png'],
    ]);
    assert.deepEqual(res.body.errors.map((e) => e.file), ['script.png', 'big.png', 'TAKEN.png', '.png']);
    const img = await call('GET', '/uploads/emojis/happy%60face.png');
    assert.deepEqual(img.body, png());
    await settle(watcher);
    assert.deepEqual(got(watcher, 'emoji-updated').map((p) => p.added), [['happy`face', 'anim', 'photo', 'pic', 'renamed', 'edge']]);
    assert.equal((await call('POST', '/api/upload-emojis', admin, form('other', [['a.png', png()]]))).status, 400);
    srv.control.setServerSetting('max_emoji_kb', '256');
  });

  const PUTS = [
    ['size', 'xxs', true], ['size', 'xxl', true], ['size', 'huge', false], ['size', 3, false],
    ['category', 'cuties', true], ['category', 'others', true], ['category', 'nowhere', false], ['category', null, false],
    ['code', '=:)', true], ['code', '', true], ['code', 'x'.repeat(20), true], ['code', 'x'.repeat(21), false], ['code', 'a b', false], ['code', 7, false],
  ];
  test('PUT of size, category and code: valid values only, the name decoded (backquotes too), pushed with what changed', async () => {
    srv.control.setEmojiCategories([{ key: 'cuties' }]);
    srv.control.setEmojis([{ name: 'we`ird', code: '', size: 'm', category: 'cuties' }]);
    const keeper = user(PEOPLE.keeper);
    const watcher = await socketFor(user());
    for (const [field, value, ok] of PUTS) {
      const before = emoji('we`ird')[field];
      const res = await call('PUT', `/api/emojis/${encodeURIComponent('we`ird')}/${field}`, keeper, { [field]: value });
      assert.equal(res.status, ok ? 200 : 400, `${field} ${value}`);
      assert.equal(emoji('we`ird')[field], ok ? value : before, `${field} ${value}`);
    }
    await settle(watcher);
    const pushes = got(watcher, 'emoji-updated');
    assert.equal(pushes.length, PUTS.filter((p) => p[2]).length);
    assert.deepEqual(pushes[0], { added: [], name: 'we`ird', size: 'xxs' });
    assert.equal((await call('PUT', '/api/emojis/nobody/size', keeper, { size: 'm' })).status, 404);
  });

  test('each kind of user: staff and "manage_emojis" write; a member\'s forged writes get 403 {error} and change nothing', async () => {
    for (const [who, fields] of Object.entries(PEOPLE)) {
      srv.control.setEmojis([{ name: 'keep', size: 'm', code: '' }]);
      const u = user(fields);
      const allowed = who !== 'member';
      const answers = [
        await call('POST', '/api/upload-emojis', u, form('emojis', [['fresh.png', png()]])),
        await call('PUT', '/api/emojis/keep/size', u, { size: 'xl' }),
        await call('PUT', '/api/emojis/keep/code', u, { code: '=k=' }),
        await call('DELETE', '/api/emojis/keep', u),
      ];
      for (const a of answers) {
        assert.equal(a.status, allowed ? 200 : 403, who);
        if (!allowed) assert.equal(typeof a.body.error, 'string');
      }
      assert.deepEqual(srv.control.emojiList().map((e) => e.name), allowed ? ['fresh'] : ['keep'], who);
    }
    assert.equal((await call('DELETE', '/api/emojis/keep')).status, 401);
  });
});

describe('sounds', () => {
  const wav = () => toneWav({ ms: 20 });
  const mp3 = Buffer.concat([Buffer.from('ID3'), Buffer.alloc(20)]);
  const ogg = Buffer.concat([Buffer.from('OggS'), Buffer.alloc(20)]);

  test('the list (built in and uploaded) for everyone signed in; uploads by content and max_sound_kb, names up to 32 and unique; delete of uploads only', async () => {
    srv.control.setUploadedSounds([]);
    srv.control.setServerSetting('max_sound_kb', '256');
    const admin = user(PEOPLE.admin);
    const member = user();
    const builtIn = (await call('GET', '/api/sounds', member)).body.sounds;
    assert.deepEqual(builtIn.map((s) => s.name), ['Chime', 'Ping', 'Knock']);
    assert.ok(builtIn.every((s) => !s.url.startsWith('/uploads/')));
    const tone = await call('GET', builtIn[0].url);
    assert.equal(tone.body.subarray(8, 12).toString('latin1'), 'WAVE');
    assert.equal((await call('GET', '/api/sounds')).status, 401);

    const UPLOADS = [
      [['ding.wav', wav()], {}, 200, 'ding'],
      [['x.mp3', mp3], { name: '  Door bell  ' }, 200, 'Door bell'],
      [['y.ogg', ogg], { name: 'n'.repeat(32) }, 200, 'n'.repeat(32)],
      [['z.ogg', ogg], { name: 'n'.repeat(33) }, 400, null],
      [['fake.mp3', Buffer.from('not audio at all')], {}, 415, null],
      [['big.wav', padded(wav(), 256 * 1024 + 1)], {}, 413, null],
      [['ding.wav', wav()], { name: 'DING' }, 409, null],
      [['chime.wav', wav()], {}, 409, null],
    ];
    for (const [file, extra, status, name] of UPLOADS) {
      const res = await call('POST', '/api/upload-sound', admin, form('sound', [file], extra));
      assert.equal(res.status, status, `${file[0]} ${JSON.stringify(extra)}`);
      if (status !== 200) assert.equal(typeof res.body.error, 'string');
      else assert.equal(res.body.sound.name, name);
    }
    const listed = (await call('GET', '/api/sounds', member)).body.sounds;
    assert.deepEqual(listed.map((s) => s.name), ['Chime', 'Ping', 'Knock', 'ding', 'Door bell', 'n'.repeat(32)]);
    const uploaded = listed.find((s) => s.name === 'Door bell');
    assert.ok(uploaded.url.startsWith('/uploads/sounds/'));
    assert.deepEqual((await call('GET', uploaded.url)).body, mp3);

    // A member's forged upload and delete; a built-in sound; a name decoded from the path.
    assert.equal((await call('POST', '/api/upload-sound', member, form('sound', [['m.wav', wav()]]))).status, 403);
    assert.equal((await call('DELETE', `/api/sounds/${encodeURIComponent('Door bell')}`, member)).status, 403);
    assert.equal((await call('DELETE', '/api/sounds/Chime', admin)).status, 403);
    assert.equal((await call('DELETE', '/api/sounds/nothing', admin)).status, 404);
    assert.equal((await call('GET', '/api/sounds', member)).body.sounds.length, 6);
    assert.equal((await call('DELETE', `/api/sounds/${encodeURIComponent('Door bell')}`, admin)).status, 200);
    assert.equal((await call('GET', uploaded.url)).status, 404);
    assert.deepEqual((await call('GET', '/api/sounds', member)).body.sounds.map((s) => s.name), ['Chime', 'Ping', 'Knock', 'ding', 'n'.repeat(32)]);
    srv.control.setServerSetting('max_sound_kb', '1024');
  });
});
