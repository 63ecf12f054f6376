// The image menu: opened by a right click on a message image, kept 8 px inside the window, one
// at a time, closed by a click outside; Save through the host for web addresses and through the
// web view for object URLs; Copy as PNG; Open in New Tab for web addresses only.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startEnv } from '../harness/env.mjs';
import { clearNotices, notices, recordNoticesNow, waitNotice } from '../harness/notices.mjs';
import { openPage } from './support.mjs';

let env;
before(async () => {
  env = await startEnv();
});
after(() => env?.close());

// A page with a message image of an object URL and one of a web address on the dev server.
async function menuPage() {
  const opened = await openPage(env, { clock: true });
  const { page, host } = opened;
  await host.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: env.webOrigin });
  const who = env.control.createUser();
  const form = new FormData();
  form.append('file', new Blob([Buffer.from('R0lGODlhAQABAIAAAAAAAP///ywAAAAAAQABAAACAUwAOw==', 'base64')], { type: 'image/gif' }), 'dot.gif');
  const up = await (await fetch(`${env.chatOrigin}/api/upload-file`, {
    method: 'POST', body: form, headers: { Authorization: `Bearer ${who.token}` },
  })).json();
  const web = `${env.chatOrigin}${up.url}`;
  const blob = await page.evaluate(async (web) => {
    window.bramlyneCore.seams.provide('topRoomZ', () => 1000, { replace: true });
    const canvas = document.createElement('canvas');
    canvas.width = 8;
    canvas.height = 8;
    canvas.getContext('2d').fillRect(0, 0, 8, 8);
    const url = URL.createObjectURL(await new Promise((r) => canvas.toBlob(r, 'image/png')));
    for (const [id, src, left] of [['img-blob', url, 40], ['img-web', web, 120]]) {
      const img = document.createElement('img');
      img.id = id;
      img.className = 'chat-image';
      img.src = src;
      img.style.cssText = `position:fixed;left:${left}px;top:40px;width:60px;height:60px;z-index:60`;
      document.body.append(img);
      await img.decode();
    }
    // Somewhere to click outside the menu that does nothing else.
    const pad = document.createElement('div');
    pad.id = 'pad';
    pad.style.cssText = 'position:fixed;right:10px;bottom:10px;width:30px;height:30px;z-index:60';
    document.body.append(pad);
    return url;
  }, web);
  return { ...opened, web, blob };
}

const menuBox = (page) => page.evaluate(() => {
  const menus = document.querySelectorAll('.image-context-menu');
  if (!menus.length) return null;
  const r = menus[0].getBoundingClientRect();
  return {
    count: menus.length, left: r.left, top: r.top, right: innerWidth - r.right, bottom: innerHeight - r.bottom, z: menus[0].style.zIndex,
    items: [...menus[0].querySelectorAll('button')].map((b) => [b.textContent, b.disabled]),
  };
});

const openMenuAt = (page, x, y, url) => page.evaluate(({ x, y, url }) => {
  window.bramlyneCore.seams.call('openImageContextMenu', { clientX: x, clientY: y }, url);
}, { x, y, url });

const item = (page, n) => page.$eval(`.image-context-menu button:nth-child(${n})`, (b) => b.click());

describe('placing and closing', () => {
  test('a right click opens it at the pointer; near an edge it keeps 8 px inside; a click outside closes it', async () => {
    const { page, web } = await menuPage();
    await page.click('#img-web', { button: 'right' });
    let box = await menuBox(page);
    assert.equal(box.count, 1);
    assert.ok(Math.abs(box.left - 150) <= 1 && Math.abs(box.top - 70) <= 1, JSON.stringify(box));
    assert.equal(box.z, '1300');
    assert.deepEqual(box.items, [['\u{1F4BE} Save Image', false], ['\u{1F4CB} Copy Image', false], ['\u{1F517} Open in New Tab', false]]);
    // The menu's emoji face loads on its first showing; placed before that, the menu is sized
    // with the fallback face.
    await page.evaluate(() => document.fonts.ready.then(() => true));
    const [w, h] = await page.evaluate(() => [innerWidth, innerHeight]);
    await openMenuAt(page, w - 2, h - 2, web);
    box = await menuBox(page);
    assert.equal(box.count, 1);
    assert.ok(Math.abs(box.right - 8) < 1 && Math.abs(box.bottom - 8) < 1, JSON.stringify(box));
    await openMenuAt(page, -50, -50, web);
    box = await menuBox(page);
    assert.ok(Math.abs(box.left - 8) < 1 && Math.abs(box.top - 8) < 1, JSON.stringify(box));
    // The outside listener comes 10 ms after opening.
    await openMenuAt(page, 60, 60, web);
    await page.click('#pad');
    assert.equal((await menuBox(page)).count, 1);
    await page.clock.runFor(10);
    await page.click('#pad');
    assert.equal(await menuBox(page), null);
    // No default menu over a message image.
    const prevented = await page.evaluate(() => {
      const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 50, clientY: 50 });
      document.getElementById('img-blob').dispatchEvent(e);
      return e.defaultPrevented;
    });
    assert.equal(prevented, true);
  });
});

describe('the actions', () => {
  test('Save with the host and a web address invokes the host command with its notices', async () => {
    const { page, host, web } = await menuPage();
    host.answer('save_image_to_downloads', '/home/u/Downloads/dot.gif');
    await openMenuAt(page, 50, 50, web);
    await item(page, 1);
    await waitNotice(page, 'Image saved to your Downloads folder.');
    assert.deepEqual(await notices(page), [
      { kind: 'info', message: 'Saving image\u2026' }, { kind: 'success', message: 'Image saved to your Downloads folder.' },
    ]);
    assert.deepEqual(host.calls('save_image_to_downloads').map((c) => c.args), [{ url: web }]);
    // Any letter case passes the page; the host refuses it.
    await clearNotices(page);
    host.failCommand('save_image_to_downloads', 'Unsupported image URL');
    const upper = web.replace('http://', 'HTTP://');
    await openMenuAt(page, 50, 50, upper);
    await item(page, 1);
    await waitNotice(page, 'Could not save image: Unsupported image URL');
    assert.equal(host.calls('save_image_to_downloads').at(-1).args.url, upper);
    assert.equal((await notices(page)).at(-1).kind, 'error');
  });

  test('Save on an object URL downloads through the web view under its name and calls no host command', async () => {
    const { page, host, blob } = await menuPage();
    await openMenuAt(page, 50, 50, blob);
    const [download] = await Promise.all([page.waitForEvent('download'), item(page, 1)]);
    // The name after the URL's last "/"; the engine adds the extension of the type.
    assert.ok(download.suggestedFilename().startsWith(blob.slice(blob.lastIndexOf('/') + 1)), download.suggestedFilename());
    assert.equal(host.calls('save_image_to_downloads').length, 0);
    assert.deepEqual(await notices(page), []);
    assert.deepEqual((await menuBox(page)), null, 'an action closes the menu');
  });

  test('Copy puts a PNG on the clipboard, also for a GIF; a missing image says it could not', async () => {
    const { page, web, blob } = await menuPage();
    for (const url of [blob, web]) {
      await clearNotices(page);
      await openMenuAt(page, 50, 50, url);
      await item(page, 2);
      await waitNotice(page, 'Image copied.');
      const types = await page.evaluate(async () => (await navigator.clipboard.read()).flatMap((i) => i.types));
      assert.deepEqual(types, ['image/png'], url);
    }
    await clearNotices(page);
    await openMenuAt(page, 50, 50, `${env.chatOrigin}/uploads/missing.png`);
    await item(page, 2);
    const failed = await waitNotice(page, 'Could not copy image.');
    assert.equal(failed.kind, 'error');
  });

  test('Open in New Tab opens a web address outside; an object URL is never opened', async () => {
    const { page, host, web, blob } = await menuPage();
    await openMenuAt(page, 50, 50, web);
    await item(page, 3);
    await host.waitFor(() => host.opened.includes(web), 'the opener');
    await openMenuAt(page, 50, 50, blob);
    assert.deepEqual((await menuBox(page)).items[2], ['\u{1F517} Open in New Tab', true]);
    await page.evaluate((u) => window.bramlyneFeatures.attachments.openImageOutside(u), blob);
    await page.evaluate(() => window.bramlyneFeatures.attachments.openImageOutside('data:image/png;base64,AAAA'));
    await host.settle();
    assert.deepEqual(host.opened, [web]);
  });
});

describe('without a host', () => {
  test('Save downloads a web address through the web view and the page stays where it was', async () => {
    const page = await env.newPlainPage();
    await recordNoticesNow(page);
    const who = env.control.createUser();
    const form = new FormData();
    form.append('file', new Blob([Buffer.from('R0lGODlhAQABAIAAAAAAAP///ywAAAAAAQABAAACAUwAOw==', 'base64')], { type: 'image/gif' }), 'dot.gif');
    const up = await (await fetch(`${env.chatOrigin}/api/upload-file`, {
      method: 'POST', body: form, headers: { Authorization: `Bearer ${who.token}` },
    })).json();
    const web = `${env.chatOrigin}${up.url}?size=2`;
    const before = page.url();
    await openMenuAt(page, 50, 50, web);
    const [download] = await Promise.all([page.waitForEvent('download'), item(page, 1)]);
    assert.equal(download.suggestedFilename(), up.url.slice(up.url.lastIndexOf('/') + 1));
    const bytes = await fs.promises.readFile(await download.path());
    assert.equal(bytes.subarray(0, 6).toString(), 'GIF89a');
    assert.equal(page.url(), before);
    await openMenuAt(page, 50, 50, `${env.chatOrigin}/uploads/missing.gif`);
    await item(page, 1);
    await waitNotice(page, 'Could not save image: status 404');
  });
});
