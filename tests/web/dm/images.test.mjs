// Images in a DM window follow the Image Display mode as room messages do: an 800 px picture
// in a 380 px window is a thumbnail, or at most the full mode's size, and never widens the
// list. Pictures of the thumbnail in both themes are kept in test-artifacts/dm/.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keepScreenshot } from '../harness/screenshots.mjs';
import { mainOf, openDmFrom, pair, useLobbyEnv, waitInPage } from './support.mjs';

const t = useLobbyEnv();

// An 800 x 500 PNG uploaded by the signed-in page; its server path.
const uploadWide = (page) => page.evaluate(async () => {
  const c = document.createElement('canvas');
  c.width = 800;
  c.height = 500;
  const g = c.getContext('2d');
  g.fillStyle = '#3b7dd8';
  g.fillRect(0, 0, 800, 500);
  g.fillStyle = '#f5b301';
  g.fillRect(100, 100, 600, 300);
  const blob = await new Promise((r) => c.toBlob(r, 'image/png'));
  const form = new FormData();
  form.append('image', blob, 'wide.png');
  const res = await window.bramlyneCore.rest.apiRequest('/api/upload', { method: 'POST', auth: true, body: form });
  return res.data.url;
});

const cases = [
  { theme: 'nord', mode: 'thumbnail', maxWidth: 180, maxHeight: 180 },
  { theme: 'daylight', mode: 'thumbnail', maxWidth: 180, maxHeight: 180 },
  { theme: 'nord', mode: 'full', maxWidth: 400, maxHeight: 300 },
];

for (const c of cases) {
  test(`${c.theme}, ${c.mode}: an 800 px image in a 380 px DM window`, async () => {
    const { a, b, code } = pair(t, { a: { username: 'morgan', displayName: 'Morgan' }, b: { username: 'avery', displayName: 'Avery' } });
    const main = await mainOf(t, a, { local: { morva_theme: c.theme, 'morva-image-mode': c.mode } });
    const url = await uploadWide(main.page);
    t.env.control.seedMessages(code, b.user.id, [{ content: 'Look at this' }, { content: url }]);
    const win = await openDmFrom(t, main, code);
    await win.page.setViewportSize({ width: 380, height: 560 });
    const img = `#dm-float-messages-${code} img.chat-image`;
    await waitInPage(win.page, (s) => { const el = document.querySelector(s); return !!el && el.complete && el.naturalWidth === 800; }, img);
    const box = await win.page.evaluate(([s, c]) => {
      const el = document.querySelector(s);
      const r = el.getBoundingClientRect();
      const list = document.getElementById(`dm-float-messages-${c}`);
      return {
        width: r.width,
        height: r.height,
        sideways: list.scrollWidth - list.clientWidth,
        full: document.body.classList.contains('image-mode-full'),
      };
    }, [img, code]);
    assert.equal(box.full, c.mode === 'full');
    assert.ok(box.width > 0 && box.width <= c.maxWidth && box.height <= c.maxHeight, `drawn ${box.width} x ${box.height}`);
    assert.equal(box.sideways, 0, 'the list does not scroll sideways');
    if (c.mode === 'thumbnail') await keepScreenshot(win.page, 'dm', `image-thumbnail-${c.theme}`);
  });
}
