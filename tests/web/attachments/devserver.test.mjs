// The dev server's uploads: files stored verbatim and served with their type to any origin (all
// but drawable images as attachments),
// images only on the image route, the server's own limit, and who may upload.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { start } from '../../../devserver/server.mjs';
import { parseMultipart } from '../../../devserver/features/attachments.mjs';

let srv;
let token;
before(async () => {
  srv = await start({ port: 0, webPort: 0, dist: null, quiet: true });
  token = srv.control.createUser().token;
});
after(() => srv?.close());

function send(route, field, { name = 'f.bin', type = 'application/octet-stream', bytes = Buffer.alloc(0), auth = token } = {}) {
  const form = new FormData();
  form.append(field, new Blob([bytes], { type }), name);
  return fetch(srv.chatOrigin + route, { method: 'POST', body: form, headers: auth ? { Authorization: `Bearer ${auth}` } : {} })
    .then(async (r) => ({ status: r.status, body: await r.json() }));
}

test('a file goes in and comes back byte for byte, with its type, to any origin', async () => {
  // Bytes that look like the form's own framing must survive.
  const bytes = Buffer.concat([Buffer.from('\r\n------WebKitFormBoundary\r\n--\r\n'), Buffer.from([0, 255, 13, 10, 45, 45])]);
  const zip = await send('/api/upload-file', 'file', { name: 'a b.zip', type: 'application/zip', bytes });
  assert.equal(zip.status, 200);
  assert.deepEqual({ ...zip.body, url: undefined }, { url: undefined, isImage: false, originalName: 'a b.zip', fileSize: bytes.length });
  const res = await fetch(srv.chatOrigin + zip.body.url, { headers: { Origin: 'http://elsewhere.test' } });
  assert.equal(res.headers.get('content-type'), 'application/zip');
  assert.equal(res.headers.get('access-control-allow-origin'), '*');
  assert.ok(Buffer.from(await res.arrayBuffer()).equals(bytes));
  const png = await send('/api/upload-file', 'file', { name: 'p.png', type: 'image/png', bytes: Buffer.from('png') });
  assert.equal(png.body.isImage, true);
  assert.equal(srv.control.uploads().at(-1).sha256.length, 64);
  assert.equal((await fetch(`${srv.chatOrigin}/uploads/nothing-here`)).status, 404);
});

test('only drawable images are served to be shown: every other upload is an attachment, never sniffed', async () => {
  const cases = [
    ['image/png', 'p.png', null],
    ['image/jpeg', 'p.jpg', null],
    ['image/gif', 'p.gif', null],
    ['image/webp', 'p.webp', null],
    ['text/html', 'page.html', /^attachment; filename="[^"]+-page\.html"$/],
    ['image/svg+xml', 'x.svg', /^attachment; filename="[^"]+-x\.svg"$/],
    ['application/pdf', 'a "b".pdf', /^attachment; filename="[A-Za-z0-9._-]+\.pdf"$/],
    ['application/octet-stream', 'e2e-image.enc', /^attachment; filename="[^"]+-e2e-image\.enc"$/],
  ];
  for (const [type, name, disposition] of cases) {
    const up = await send('/api/upload-file', 'file', { name, type, bytes: Buffer.from('<script>1</script>') });
    const res = await fetch(srv.chatOrigin + up.body.url);
    assert.equal(res.status, 200, type);
    assert.equal(res.headers.get('x-content-type-options'), 'nosniff', type);
    if (disposition) assert.match(res.headers.get('content-disposition') || '', disposition, type);
    else assert.equal(res.headers.get('content-disposition'), null, type);
  }
});

test('the image route takes JPEG, PNG, WebP and GIF only; both need a session and the named field', async () => {
  for (const type of ['image/jpeg', 'image/png', 'image/webp', 'image/gif']) {
    const r = await send('/api/upload', 'image', { type, name: 'i', bytes: Buffer.from('x') });
    assert.equal(r.status, 200, type);
    assert.match(r.body.url, /^\/uploads\//);
  }
  for (const type of ['image/svg+xml', 'text/html', 'application/octet-stream']) {
    const r = await send('/api/upload', 'image', { type });
    assert.equal(r.status, 400, type);
    assert.ok(r.body.error);
  }
  assert.equal((await send('/api/upload-file', 'file', { auth: 'nope' })).status, 401);
  assert.equal((await send('/api/upload-file', 'image')).status, 400);
  assert.equal((await send('/api/upload', 'file', { type: 'image/png' })).status, 400);
});

test('the server\'s limit: max_upload_mb, 25 when unreadable', async () => {
  srv.control.setServerSetting('max_upload_mb', '0.5');
  assert.equal((await send('/api/upload-file', 'file', { bytes: Buffer.alloc(524288) })).status, 200);
  assert.deepEqual(await send('/api/upload-file', 'file', { bytes: Buffer.alloc(524289) }),
    { status: 413, body: { error: 'File too large (max 0.5MB)' } });
  srv.control.setServerSetting('max_upload_mb', 'none');
  assert.equal((await send('/api/upload-file', 'file', { bytes: Buffer.alloc(3 * 1048576) })).status, 200);
  srv.control.setServerSetting('max_upload_mb', '25');
});

test('malformed forms find no part', () => {
  assert.equal(parseMultipart(Buffer.from('x'), 'text/plain'), null);
  assert.deepEqual(parseMultipart(Buffer.from('--b\r\nno end'), 'multipart/form-data; boundary=b'), []);
  assert.deepEqual(parseMultipart(Buffer.alloc(0), 'multipart/form-data; boundary="b"'), []);
});
