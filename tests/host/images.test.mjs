// save_image_to_downloads on the real host: loopback http and https image servers (the https
// one under a test authority the host trusts through SSL_CERT_FILE), a user-dirs file that puts
// Downloads in a fresh folder, and a stand-in file manager on the session bus.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { HostProcess, TEST_LIMIT, execFileP, tempHome, waitFor } from './harness.mjs';
import { call, openAppWindow } from './pages.mjs';
import { makeTestCa } from './update_fixtures.mjs';
import { startImageServers } from '../../devserver/features/attachments.mjs';
import { addTestWindow } from '../web/attachments/support.mjs';
import { notices, recordNoticesNow } from '../web/harness/notices.mjs';

const png = crypto.randomBytes(5000);
const gif = Buffer.concat([Buffer.from('GIF89a'), crypto.randomBytes(3000)]);
const big = crypto.randomBytes(3 * 1024 * 1024);

let tmp;
let servers;
let host;
let page;
let downloads;
let fileManager;
const shown = [];

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bramlyne-images-test-'));
  const tls = await makeTestCa(tmp);
  servers = await startImageServers({
    key: tls.key,
    cert: tls.cert,
    routes: {
      '/img/cat': { type: 'image/png', body: png },
      '/pets/dog': { type: 'image/gif; charset=binary', body: gif },
      '/big.png': { type: 'image/png', body: big },
      '/go': { location: '/img/cat' },
      '/cross': { location: '' }, // filled in below: to the other server
      '/to-ftp': { location: 'ftp://127.0.0.1/img/cat' },
      '/missing.png': { status: 404, type: 'text/plain', body: Buffer.from('gone') },
      '/odd.png': { status: 599, type: 'text/plain', body: Buffer.from('odd') },
      '/huge.png': { type: 'image/png', body: png, length: 200 * 1024 * 1024 },
      '/half.png': { type: 'image/png', body: big, mode: 'half' },
      '/drip.png': { type: 'image/png', body: png.subarray(0, 60), mode: 'drip' },
      '/hang.png': { type: 'image/png', body: png, mode: 'hang' },
      '/endless.png': { type: 'image/png', mode: 'endless' },
      '/untyped': { type: null, body: png },
      '/untyped.sh': { type: null, body: png },
      // A frame of another origin that starts a download of a data: address at once.
      '/frame.html': {
        type: 'text/html',
        body: Buffer.from(`<a id="a" download="invoice.pdf.desktop" href="data:image/png;base64,AQIDBAU=">x</a>
<script>document.getElementById('a').click(); parent.postMessage('clicked', '*');</script>`),
      },
      // An outside page that tries to replace the clipboard as it loads, without a gesture.
      '/outside.html': {
        type: 'text/html',
        body: Buffer.from(`<p id="t">outside text</p><script>
const range = document.createRange();
range.selectNodeContents(document.getElementById('t'));
getSelection().addRange(range);
window.copied = document.execCommand('copy');
</script>`),
      },
      '*': { type: 'image/webp', body: png },
    },
  });
  servers.routes['/cross'].location = `${servers.https}/pets/dog`;

  // Downloads in a folder that does not exist yet: the host creates it.
  const home = tempHome('bramlyne-images-home-');
  downloads = path.join(tmp, 'My Downloads');
  // A trailing "/" as some editors leave it: the answered paths are clean all the same.
  fs.writeFileSync(path.join(home.config, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}/"\n`);

  fileManager = spawn('/usr/bin/python3', ['tests/host/fake_file_manager.py'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: fileManager.stdout });
  let ready;
  const readyP = new Promise((resolve) => (ready = resolve));
  lines.on('line', (line) => {
    const m = JSON.parse(line);
    if (m.ready) ready();
    if (m.show) shown.push(...m.show);
  });
  await readyP;

  host = new HostProcess({ home, env: { SSL_CERT_FILE: tls.ca } });
  await host.start();
  page = await host.page();
});

after(async () => {
  if (host) await host.stop();
  if (fileManager) fileManager.kill();
  if (servers) await servers.close();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

const save = (url) => call(page, 'save_image_to_downloads', { url });
const files = () => (fs.existsSync(downloads) ? fs.readdirSync(downloads).sort() : []);

async function saved(url, name, bytes) {
  const reply = await save(url);
  assert.equal(reply.ok, true, `${url}: ${reply.error}`);
  assert.equal(reply.value, path.join(downloads, name), url);
  assert.ok(fs.readFileSync(reply.value).equals(bytes), `${url}: the bytes as sent`);
  return reply.value;
}

test('saves from http and https land in Downloads with the exact bytes, numbered on repeats, shown in the file manager', TEST_LIMIT, async () => {
  const first = await saved(`${servers.http}/img/cat?size=2#top`, 'cat.png', png);
  assert.ok(fs.statSync(downloads).isDirectory());
  await saved(`${servers.https}/img/cat`, 'cat (1).png', png);
  await saved(`${servers.http}/img/cat`, 'cat (2).png', png);
  await saved(`${servers.https}/pets/dog?x=1`, 'dog.gif', gif);
  await saved(`${servers.https}/big.png`, 'big.png', big);
  // Redirects are followed; the name comes from the URL as given.
  await saved(`${servers.https}/go`, 'go.png', png);
  await saved(`${servers.http}/cross`, 'cross.gif', gif);
  await saved(`${servers.http}/untyped`, 'untyped', png);
  // A name with blanks goes out percent-encoded, as a browser sends it; the file takes the name as given.
  await saved(`${servers.http}/uploads/my photo (1).jpeg`, 'my photo 1.jpeg', png);
  await saved(`${servers.https}/uploads/my photo (1).jpeg?v=2`, 'my photo 1 (1).jpeg', png);
  await waitFor(() => shown.includes(`file://${encodeURI(first)}`), { what: 'ShowItems with the first file' });
  assert.ok(shown.includes(`file://${encodeURI(path.join(downloads, 'cat (1).png'))}`), shown.join('\n'));
});

test('reveal_item_in_dir shows only what a save wrote', TEST_LIMIT, async () => {
  const path1 = await saved(`${servers.https}/reveal-me`, 'reveal-me.webp', png);
  const reveal = (p) => call(page, 'plugin:opener|reveal_item_in_dir', { path: p });
  assert.deepEqual(await reveal(path1).then((r) => [r.ok, r.error]), [true, undefined]);
  // A file in Downloads the host did not write, one outside it, and one that does not exist:
  // one refusal for all, so the answer tells nothing about what exists.
  const planted = path.join(downloads, 'planted.png');
  fs.writeFileSync(planted, 'x');
  const refused = 'only an image saved to Downloads can be shown in its folder';
  for (const p of [planted, '/etc/passwd', path.join(downloads, 'nothing-here.png'), downloads, `${path1}/..`]) {
    const r = await reveal(p);
    assert.deepEqual([r.ok, r.error], [false, refused], p);
  }
  fs.rmSync(planted);
});

test('refused and failed saves answer their text and leave no file', TEST_LIMIT, async () => {
  const before = files();
  const cases = [
    [`HTTPS://127.0.0.1/img/cat`, 'Unsupported image URL'],
    [`ftp://127.0.0.1/img/cat`, 'Unsupported image URL'],
    [` ${servers.http}/img/cat`, 'Unsupported image URL'],
    [`${servers.http}/missing.png`, 'Download failed (404 Not Found)'],
    [`${servers.https}/odd.png`, 'Download failed (599 <unknown status code>)'],
    [`${servers.http}/huge.png`, `The image is too large: the server announced ${200 * 1024 * 1024} bytes, more than the limit of 100 MiB`],
    [`${servers.http}/endless.png`, 'The image is too large: more than the limit of 100 MiB'],
    [`${servers.http}/to-ftp`, 'Unknown protocol specified'],
    [`${servers.http}/untyped.sh`, 'Unsupported image type'],
  ];
  for (const [url, text] of cases) {
    const reply = await save(url);
    assert.deepEqual([reply.ok, reply.error], [false, text], url);
  }
  const half = await save(`${servers.https}/half.png`);
  assert.equal(half.ok, false);
  assert.ok(half.error.length > 0);
  assert.deepEqual(files(), before, 'no file of a failed save');
});

test('hostile URLs give safe names inside Downloads', TEST_LIMIT, async () => {
  const cases = [
    [`${servers.http}/a/..%2F..%2F..%2Fetc%2Fpasswd`, '2F..2F..2Fetc2Fpasswd.webp'],
    // A name never ends in another extension than an image's.
    [`${servers.http}/invoice.pdf.desktop`, 'invoice.pdf.desktop.webp'],
    [`${servers.http}/a/../../../`, 'image.webp'],
    [`${servers.https}/%E7%8C%AB%C3%A9t%C3%A9.png`, 'E78CABC3A9tC3A9.png'],
    [`${servers.http}/..hidden..`, 'hidden.webp'],
  ];
  for (const [url, name] of cases) await saved(url, name, png);
  const long = await save(`${servers.http}/${'x'.repeat(6000)}`);
  assert.equal(long.ok, true, long.error);
  assert.equal(path.dirname(long.value), downloads);
  assert.ok(path.basename(long.value).length <= 180, long.value);
  for (const name of files()) assert.ok(!name.includes('/'));
});

test('two saves at once give two files, and a slow save blocks no other command', TEST_LIMIT, async () => {
  const [a, b] = await page.evaluate((url) => {
    const req = () => window.bramlyneCore.hostBridge.request('save_image_to_downloads', { url });
    return Promise.all([req(), req()]);
  }, `${servers.https}/pets/dog`);
  assert.deepEqual([a.ok, b.ok], [true, true], `${a.error} ${b.error}`);
  assert.deepEqual([a.value, b.value].sort(), [path.join(downloads, 'dog (1).gif'), path.join(downloads, 'dog (2).gif')]);

  // A save that never gets its body and one that drips (its last byte held back until the other
  // calls are done): other calls are answered meanwhile.
  let release;
  servers.routes['/drip.png'].hold = new Promise((resolve) => (release = resolve));
  await page.evaluate((hang, drip) => {
    window.__slow = {};
    for (const [k, url] of [['hang', hang], ['drip', drip]])
      window.bramlyneCore.hostBridge.request('save_image_to_downloads', { url }).then((r) => (window.__slow[k] = r));
  }, `${servers.http}/hang.png`, `${servers.https}/drip.png`);
  await waitFor(() => servers.active >= 2, { what: 'both slow answers under way' });
  await saved(`${servers.http}/img/cat`, 'cat (3).png', png);
  const version = await call(page, 'plugin:app|version');
  assert.equal(version.ok, true);
  // Another window is answered meanwhile, its own save too.
  const room = await openAppWindow(host, page, {
    label: 'room-img', url: 'index.html?popout=room&code=img', title: 'Room img', width: 500, height: 400, x: 600, y: 80,
  });
  assert.equal((await call(room, 'plugin:app|version')).ok, true);
  const fromRoom = await call(room, 'save_image_to_downloads', { url: `${servers.https}/pets/dog` });
  assert.equal(fromRoom.value, path.join(downloads, 'dog (3).gif'), fromRoom.error);
  assert.equal(await page.evaluate(() => window.__slow.drip || null), null, 'the drip is still running');
  release();
  const drip = await waitFor(() => page.evaluate(() => window.__slow.drip || null), { what: 'the dripping save' });
  assert.equal(drip.ok, true, drip.error);
  assert.ok(fs.readFileSync(drip.value).equals(png.subarray(0, 60)));
  assert.equal(await page.evaluate(() => window.__slow.hang || null), null);
});

test("the page's own download of an object URL lands in Downloads under a free name", TEST_LIMIT, async () => {
  fs.writeFileSync(path.join(downloads, 'kept.png'), 'old');
  await page.evaluate(() => {
    const blob = new Blob([new Uint8Array([1, 2, 3, 4])], { type: 'image/png' });
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = 'kept.png';
    document.body.append(a);
    a.click();
    a.remove();
  });
  const target = path.join(downloads, 'kept (1).png');
  await waitFor(() => fs.existsSync(target) && fs.statSync(target).size === 4, { what: 'the page download' });
  assert.deepEqual([...fs.readFileSync(target)], [1, 2, 3, 4]);
  assert.equal(fs.readFileSync(path.join(downloads, 'kept.png'), 'utf8'), 'old', 'never overwritten');

  // A name reaching out of the folder stays inside it.
  await pageDownload('../../escape.png');
  const inside = path.join(downloads, 'escape.png');
  await waitFor(() => fs.existsSync(inside) && fs.statSync(inside).size === 4, { what: 'the escaping name' });
  assert.ok(!fs.existsSync(path.join(tmp, 'escape.png')) && !fs.existsSync(path.join(path.dirname(tmp), 'escape.png')));
});

// A blob download of the top page; downloads are decided in order, so once it lands every
// download asked for before it has been decided too.
async function pageDownload(name) {
  await page.evaluate((n) => {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([new Uint8Array([9, 8, 7, 6])], { type: 'image/png' }));
    a.download = n;
    document.body.append(a);
    a.click();
    a.remove();
  }, name);
}

test('page downloads: a data: address and a frame of another origin write nothing', TEST_LIMIT, async () => {
  // The page policy takes http(s) frames only (the music players); the host must refuse a download from any frame.
  await page.setBypassCSP(true);
  await page.reload();
  const before = files();
  await page.evaluate(() => {
    const a = document.createElement('a');
    a.href = 'data:image/png;base64,AQIDBAU=';
    a.download = 'inline.png';
    document.body.append(a);
    a.click();
    a.remove();
  });
  await page.evaluate((src) => new Promise((resolve) => {
    window.addEventListener('message', (e) => e.data === 'clicked' && resolve(), { once: true });
    const frame = document.createElement('iframe');
    frame.src = src;
    document.body.append(frame);
  }), `${servers.http}/frame.html`);
  await pageDownload('sentinel.png');
  const sentinel = path.join(downloads, 'sentinel.png');
  await waitFor(() => fs.existsSync(sentinel) && fs.statSync(sentinel).size === 4, { what: 'the sentinel download' });
  assert.deepEqual(files(), [...before, 'sentinel.png'].sort(), 'only the top page\'s object URL was saved');
});

test('an outside window cannot write the clipboard; an app page can', TEST_LIMIT, async () => {
  const clip = () => execFileP('xclip', ['-o', '-selection', 'clipboard'], { timeout: 3000 }).then((r) => r.stdout, () => '');
  await execFileP('sh', ['-c', 'printf kept | xclip -i -selection clipboard > /dev/null 2>&1']);
  await waitFor(async () => (await clip()) === 'kept', { what: 'the clipboard set' });
  const url = `${servers.http}/outside.html`;
  await call(page, 'plugin:webview|create_webview_window', { options: { label: 'outside-clip', url, title: 'Outside', width: 300, height: 200 } });
  const outside = await host.page((u) => u === url);
  const copy = (p, id) => p.evaluate((i) => {
    const range = document.createRange();
    range.selectNodeContents(document.getElementById(i));
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    return document.execCommand('copy');
  }, id);
  assert.equal(await waitFor(() => outside.evaluate(() => (typeof window.copied === 'boolean' ? String(window.copied) : null)),
    { what: 'the outside page\'s copy' }), 'false');
  assert.equal(await clip(), 'kept');
  // The app page's copy goes through, so the one above had its chance to.
  await page.evaluate(() => {
    const p = document.createElement('p');
    p.id = 'app-clip';
    p.textContent = 'app text';
    document.body.append(p);
  });
  assert.equal(await copy(page, 'app-clip'), true);
  await waitFor(async () => (await clip()).includes('app text'), { what: 'the app page copy' });
  await page.evaluate(() => document.getElementById('app-clip').remove());
  await call(page, 'plugin:window|destroy', { label: 'outside-clip' });
});

// The image menu in the product's page: Save on a waiting file's preview, Copy Image.
async function openMenuOn(selector) {
  await page.click(selector, { button: 'right' });
  await waitFor(() => page.evaluate(() => document.querySelectorAll('.image-context-menu button').length === 3), { what: 'the image menu' });
}

test("Save on a waiting file's preview lands a file through the web view; no host command", TEST_LIMIT, async () => {
  await recordNoticesNow(page);
  await addTestWindow(page, 'room', 'host-r1');
  await page.evaluate(async () => {
    const canvas = document.createElement('canvas');
    canvas.width = 6;
    canvas.height = 6;
    canvas.getContext('2d').fillRect(0, 0, 6, 6);
    const blob = await new Promise((r) => canvas.toBlob(r, 'image/png'));
    window.bramlyneCore.seams.call('queueRoomAttachment', new File([blob], 'shot.png', { type: 'image/png' }), 'host-r1');
  });
  await page.click('#room-float-file-queue-bar-host-r1 .dm-float-file-thumb');
  const src = await waitFor(() => page.evaluate(() => {
    const img = document.getElementById('lightbox-img');
    return img.complete && img.naturalWidth > 0 ? img.getAttribute('src') : null;
  }), { what: 'the preview in the viewer' });
  assert.match(src, /^blob:bramlyne:\/\/app\//);
  const before = new Set(files());
  await openMenuOn('#lightbox-img');
  await page.click('.image-context-menu button:nth-child(1)');
  const name = src.slice(src.lastIndexOf('/') + 1);
  const landed = await waitFor(() => files().find((f) => !before.has(f) && f.startsWith(name) && fs.statSync(path.join(downloads, f)).size > 0),
    { what: 'the preview saved in Downloads' });
  assert.equal(fs.readFileSync(path.join(downloads, landed)).subarray(1, 4).toString(), 'PNG');
  assert.deepEqual(await notices(page), [], 'no host save, no notice');
  await page.keyboard.press('Escape');
});

test('Copy Image puts image/png on the X11 clipboard, also for a GIF', TEST_LIMIT, async () => {
  await recordNoticesNow(page);
  await page.evaluate(() => {
    const bytes = Uint8Array.from(atob('R0lGODlhAQABAIAAAAAAAP///ywAAAAAAQABAAACAUwAOw=='), (c) => c.charCodeAt(0));
    const img = document.createElement('img');
    img.id = 'host-gif';
    img.className = 'chat-image';
    img.src = URL.createObjectURL(new Blob([bytes], { type: 'image/gif' }));
    img.style.cssText = 'position:fixed;left:30px;top:30px;width:50px;height:50px;z-index:60';
    document.body.append(img);
    return img.decode();
  });
  await openMenuOn('#host-gif');
  await page.click('.image-context-menu button:nth-child(2)');
  await waitFor(() => page.evaluate(() => window.__notices.some((n) => n.message === 'Image copied.')), { what: 'the copied notice' });
  const targets = await waitFor(async () => {
    const { stdout } = await execFileP('xclip', ['-o', '-selection', 'clipboard', '-t', 'TARGETS'], { timeout: 3000 }).catch(() => ({ stdout: '' }));
    return stdout.split('\n').includes('image/png') ? stdout : null;
  }, { what: 'image/png on the clipboard' });
  assert.ok(targets.includes('image/png'));
  const { stdout } = await execFileP('xclip', ['-o', '-selection', 'clipboard', '-t', 'image/png'], { encoding: 'buffer', timeout: 3000 });
  assert.equal(stdout.subarray(1, 4).toString(), 'PNG');
});
