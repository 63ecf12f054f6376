// The image viewer: opening above the room windows, zoom by buttons and keys with its limits and
// label, closing, and the large-image pass (a scaled JPEG for images past 3,000 px; GIFs and
// smaller images unchanged; only the image opened last is shown; no answer longer than an
// upload is read).
import http from 'node:http';
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv, until } from '../harness/env.mjs';
import { openPage } from './support.mjs';

let env;
let page;
before(async () => {
  env = await startEnv();
  ({ page } = await openPage(env));
  await page.evaluate(() => {
    window.bramlyneCore.seams.provide('topRoomZ', () => 1234, { replace: true });
    // An object URL of a PNG of this size.
    window.__png = async (width, height) => {
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      const ctx = canvas.getContext('2d');
      ctx.fillStyle = '#c84';
      ctx.fillRect(0, 0, width, height);
      return URL.createObjectURL(await new Promise((r) => canvas.toBlob(r, 'image/png')));
    };
  });
});
after(() => env?.close());

const view = () => page.evaluate(() => {
  const box = document.getElementById('image-lightbox');
  const img = document.getElementById('lightbox-img');
  return {
    shown: box.style.display, z: box.style.zIndex, label: document.getElementById('lightbox-zoom-level').textContent,
    transform: img.style.transform, src: img.getAttribute('src'),
  };
});

// Opens the viewer on the given page-made images in one step and waits for every pass to end;
// the shown image's size and type.
const openAndSettle = (sizes) => page.evaluate(async (sizes) => {
  const { attachments } = window.bramlyneFeatures;
  const urls = [];
  for (const [w, h] of sizes) urls.push(await window.__png(w, h));
  for (const url of urls) attachments.openLightbox(url);
  await attachments.lightboxSettled();
  const img = document.getElementById('lightbox-img');
  await img.decode();
  const blob = await (await fetch(img.src)).blob();
  return { urls, src: img.getAttribute('src'), width: img.naturalWidth, height: img.naturalHeight, type: blob.type };
}, sizes);

describe('the viewer', () => {
  test('opens 200 above the top room window at 100 %, zooms between 20 % and 500 % by buttons and keys', async () => {
    const url = await page.evaluate(async () => {
      const u = await window.__png(20, 20);
      window.bramlyneCore.seams.call('openLightbox', u);
      return u;
    });
    assert.deepEqual(await view(), { shown: 'flex', z: '1434', label: '100%', transform: 'scale(1)', src: url });
    for (let i = 0; i < 20; i += 1) await page.click('#lightbox-zoom-in');
    assert.deepEqual([(await view()).label, (await view()).transform], ['500%', 'scale(5)']);
    await page.click('#lightbox-zoom-reset');
    assert.equal((await view()).label, '100%');
    for (let i = 0; i < 20; i += 1) await page.keyboard.press('-');
    assert.deepEqual([(await view()).label, (await view()).transform], ['20%', 'scale(0.2)']);
    await page.keyboard.press('=');
    assert.equal((await view()).label, '45%');
    await page.keyboard.press('+');
    assert.equal((await view()).label, '70%');
    await page.click('#lightbox-zoom-out');
    assert.equal((await view()).label, '45%');
    await page.keyboard.press('0');
    assert.equal((await view()).label, '100%');
    // A click on the image or the canvas keeps it open; on the viewer element itself it closes.
    await page.click('#lightbox-img');
    await page.mouse.click(5, 300);
    assert.equal((await view()).shown, 'flex');
    await page.$eval('#image-lightbox', (box) => box.click());
    assert.deepEqual([(await view()).shown, (await view()).src], ['none', null]);
    await page.evaluate((u) => window.bramlyneCore.seams.call('openLightbox', u), url);
    await page.keyboard.press('Escape');
    assert.equal((await view()).shown, 'none');
    await page.evaluate((u) => window.bramlyneCore.seams.call('openLightbox', u), url);
    await page.click('#lightbox-close-btn');
    assert.equal((await view()).shown, 'none');
    // Keys do nothing while it is closed.
    await page.keyboard.press('+');
    assert.equal((await view()).label, '100%');
  });
});

describe('the large-image pass', () => {
  test('a 5,000 x 2,400 PNG is shown as a 3,000 x 1,440 JPEG, a 2,000 x 3,600 one as 1,667 x 3,000', async () => {
    for (const [[w, h], [sw, sh]] of [[[5000, 2400], [3000, 1440]], [[2000, 3600], [1667, 3000]], [[6000, 2000], [3000, 1000]]]) {
      const r = await openAndSettle([[w, h]]);
      assert.deepEqual([r.width, r.height, r.type], [sw, sh, 'image/jpeg'], `${w}x${h}`);
      assert.notEqual(r.src, r.urls[0]);
    }
  });

  test('an image within 3,000 px and a GIF address stay as they are', async () => {
    const small = await openAndSettle([[3000, 3000]]);
    assert.deepEqual([small.src, small.type, small.width], [small.urls[0], 'image/png', 3000]);
    // A large PNG served under a name ending in ".GIF", with a query: never converted.
    const who = env.control.createUser();
    const form = new FormData();
    const big = await page.evaluate(async () => {
      const canvas = document.createElement('canvas');
      canvas.width = 4000;
      canvas.height = 100;
      const blob = await new Promise((r) => canvas.toBlob(r, 'image/png'));
      return [...new Uint8Array(await blob.arrayBuffer())];
    });
    form.append('file', new Blob([Uint8Array.from(big)], { type: 'image/png' }), 'wide.GIF');
    const up = await (await fetch(`${env.chatOrigin}/api/upload-file`, {
      method: 'POST', body: form, headers: { Authorization: `Bearer ${who.token}` },
    })).json();
    const url = `${env.chatOrigin}${up.url}?v=1`;
    const r = await page.evaluate(async (u) => {
      const { attachments } = window.bramlyneFeatures;
      attachments.openLightbox(u);
      await attachments.lightboxSettled();
      const img = document.getElementById('lightbox-img');
      await img.decode();
      return { src: img.getAttribute('src'), width: img.naturalWidth };
    }, url);
    assert.deepEqual(r, { src: url, width: 4000 });
  });

  test('an answer longer than an upload leaves the full image: refused by its length, or dropped at the limit', async () => {
    const png = Buffer.from(await page.evaluate(async () => {
      const canvas = document.createElement('canvas');
      canvas.width = 4000;
      canvas.height = 100;
      const ctx = canvas.getContext('2d');
      for (let x = 0; x < 4000; x += 7) {
        ctx.fillStyle = `hsl(${x % 360}, 70%, 50%)`;
        ctx.fillRect(x, 0, 7, 100);
      }
      const blob = await new Promise((r) => canvas.toBlob(r, 'image/png'));
      return [...new Uint8Array(await blob.arrayBuffer())];
    }));
    // The image element gets the picture; the pass's own fetch gets the answer under test.
    const seen = { sent: 0, closed: 0 };
    const server = http.createServer((req, res) => {
      res.setHeader('Access-Control-Allow-Origin', '*');
      if (req.headers['sec-fetch-dest'] === 'image' || req.url === '/fits') {
        res.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': String(png.length) });
        res.end(png);
        return;
      }
      res.on('close', () => (seen.closed += 1));
      if (req.url === '/announced') {
        res.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': String(png.length) });
        res.end(png);
        return;
      }
      res.writeHead(200, { 'Content-Type': 'image/png' });
      const piece = Buffer.alloc(64 * 1024, 0x61);
      const next = () => {
        if (res.destroyed) return;
        seen.sent += piece.length;
        if (res.write(piece)) setImmediate(next);
        else res.once('drain', next);
      };
      next();
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    const origin = `http://127.0.0.1:${server.address().port}`;
    const limitMb = 0.005;
    assert.ok(png.length > limitMb * 1048576, `the picture (${png.length} bytes) is past the limit`);
    try {
      const show = (url, setting) => page.evaluate(async ([u, mb]) => {
        const { attachments } = window.bramlyneFeatures;
        window.bramlyneCore.serverSettings.max_upload_mb = mb;
        attachments.openLightbox(u);
        await attachments.lightboxSettled();
        const img = document.getElementById('lightbox-img');
        await img.decode();
        const src = img.getAttribute('src');
        attachments.closeLightbox();
        return src === u ? 'full' : 'scaled';
      }, [url, setting]);
      assert.equal(await show(`${origin}/fits`, '25'), 'scaled', 'within the limit: converted');
      assert.equal(await show(`${origin}/announced`, String(limitMb)), 'full', 'announced past the limit');
      assert.equal(await show(`${origin}/endless`, String(limitMb)), 'full', 'without end');
      await until(() => seen.closed >= 2, { what: 'both answers dropped' });
      assert.ok(seen.sent < 16 * 1048576, `${seen.sent} bytes went out`);
    } finally {
      await page.evaluate(() => {
        delete window.bramlyneCore.serverSettings.max_upload_mb;
      });
      server.closeAllConnections();
      await new Promise((r) => server.close(r));
    }
  });

  test('a second image opened during a conversion is the only one shown; closing stops it', async () => {
    const r = await openAndSettle([[5000, 2400], [40, 30]]);
    assert.deepEqual([r.src, r.width, r.height], [r.urls[1], 40, 30]);
    const closed = await page.evaluate(async () => {
      const { attachments } = window.bramlyneFeatures;
      attachments.openLightbox(await window.__png(5000, 2400));
      attachments.closeLightbox();
      await attachments.lightboxSettled();
      return document.getElementById('lightbox-img').getAttribute('src');
    });
    assert.equal(closed, null);
  });
});
