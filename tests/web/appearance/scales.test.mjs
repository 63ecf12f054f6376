// Font-size scale, density, image mode and performance mode.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setup, rootStyle } from './support.mjs';
import { waitInPage } from '../harness/wait.mjs';

let env;
before(async () => { env = await setup(); });
after(async () => { await env.teardown(); });

const FIXTURE = '/fixture/appearance.html';
const size = (page, sel) => page.$eval(sel, (el) => getComputedStyle(el).fontSize);

test('font-size steps scale text and set the multiplier', async (t) => {
  const cases = [
    { step: 'small', mul: '0.85', msg: '11px', btn: '10px', row: '10px' },
    { step: 'large', mul: '1.2', msg: '18px', btn: '15px', row: '15px' },
    { step: 'x-large', mul: '1.4', msg: '22px', btn: '17px', row: '17px' },
    { step: 'normal', mul: '', msg: '16px', btn: '13px', row: '14px' },
    { step: 'huge', mul: '', msg: '16px', btn: '13px', row: '14px' },
  ];
  for (const c of cases) {
    await t.test(c.step, async () => {
      const page = await env.open(FIXTURE, { 'morva-fontsize': c.step });
      assert.equal(await page.evaluate(() => window.firstPaint.fontsize), c.step, 'applied in the head');
      assert.equal(await rootStyle(page, '--fs-mul'), c.mul);
      assert.equal(await size(page, '#msg'), c.msg);
      assert.equal(await size(page, '#btn'), c.btn);
      assert.equal(await size(page, '#row > span'), c.row);
      await page.close();
    });
  }
});

test('x-large reaches every window: live event and storage event', async () => {
  const a = await env.open(FIXTURE, {});
  const b = await env.context.newPage();
  await b.goto(`${env.origin}${FIXTURE}`);
  // Another window of the same storage stores a new step: the storage event applies it.
  await a.evaluate(() => localStorage.setItem('morva-fontsize', 'x-large'));
  await waitInPage(b, () => document.documentElement.getAttribute('data-fontsize') === 'x-large');
  assert.equal(await size(b, '#msg'), '22px');
  // A 12px rule scaled by the multiplier, as the room window's text is.
  const scaled = await b.evaluate(() => {
    const el = document.createElement('div');
    el.style.fontSize = 'calc(12px * var(--fs-mul, 1))';
    document.body.appendChild(el);
    return getComputedStyle(el).fontSize;
  });
  assert.equal(scaled, '16.8px');
  // Cleared storage: back to normal.
  await a.evaluate(() => localStorage.clear());
  await waitInPage(b, () => document.documentElement.getAttribute('data-fontsize') === 'normal');
  assert.equal(await rootStyle(b, '--fs-mul'), '');
  await a.close();
  await b.close();
});

test('density and image mode apply on the next read of storage', async () => {
  const page = await env.open(FIXTURE, { 'morva-density': 'compact', 'morva-image-mode': 'full' });
  assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-density')), 'compact');
  assert.equal(await page.evaluate(() => document.body.classList.contains('image-mode-full')), true);
  assert.equal(await size(page, '#msg'), '13px');
  assert.equal(await page.$eval('#img', (el) => getComputedStyle(el).maxHeight), '300px');

  const other = await env.context.newPage();
  await other.goto(`${env.origin}/fixture/blank.html`);
  await other.evaluate(() => { localStorage.setItem('morva-density', 'spacious'); localStorage.setItem('morva-image-mode', 'thumbnail'); });
  await waitInPage(page, () => document.documentElement.getAttribute('data-density') === 'spacious'
    && !document.body.classList.contains('image-mode-full'));
  assert.equal(await size(page, '#msg'), '15px');
  assert.equal(await page.$eval('#img', (el) => getComputedStyle(el).maxHeight), 'none');
  // The font-size step wins over the density's text size.
  await other.evaluate(() => localStorage.setItem('morva-fontsize', 'large'));
  await waitInPage(page, () => document.documentElement.getAttribute('data-fontsize') === 'large');
  assert.equal(await size(page, '#msg'), '18px');
  await other.close();
  await page.close();
});

test('defaults without stored preferences', async () => {
  const page = await env.open(FIXTURE, {});
  assert.deepEqual(await page.evaluate(() => [document.documentElement.dataset.density, document.documentElement.dataset.fontsize,
    document.body.classList.contains('image-mode-full')]), ['cozy', 'normal', false]);
  await page.close();
});

test('performance mode strips motion, shadows and filters except the mic-gift effect', async () => {
  const page = await env.open(FIXTURE, { morva_theme: 'nord' });
  await page.addStyleTag({ content: `
    #fx, #fx-inner, #btn, #probe { animation: spin 1s linear infinite; }
    #probe { filter: blur(1px); backdrop-filter: blur(2px); text-shadow: 0 0 2px red; transition: opacity 1s; }
    #fx-inner { filter: drop-shadow(0 0 2px gold); }
    #btn::before { content: ""; animation: spin 1s infinite; box-shadow: 0 0 2px red; }` });
  const sample = () => page.evaluate(() => {
    const read = (sel, pseudo) => {
      const cs = getComputedStyle(document.querySelector(sel), pseudo);
      return { anim: cs.animationName, trans: cs.transitionDuration, shadow: cs.boxShadow, text: cs.textShadow, filter: cs.filter, backdrop: cs.backdropFilter };
    };
    return { probe: read('#probe'), modal: read('#modal'), btn: read('#btn'), before: read('#btn', '::before'), fx: read('#fx'), inner: read('#fx-inner'), hub: read('.accent-orbit-hub') };
  });
  const on = await sample();
  assert.equal(on.probe.anim, 'spin');
  assert.notEqual(on.modal.shadow, 'none');
  assert.notEqual(on.hub.trans, '0s');

  await page.evaluate(() => document.documentElement.classList.add('perf-mode'));
  const off = await sample();
  for (const name of ['probe', 'modal', 'btn', 'before', 'hub']) {
    const s = off[name];
    assert.deepEqual([s.anim, s.trans, s.shadow, s.text, s.filter, s.backdrop], ['none', '0s', 'none', 'none', 'none', 'none'], name);
  }
  assert.equal(off.fx.anim, 'spin', 'the mic-gift effect keeps its animation');
  assert.equal(off.inner.anim, 'spin');
  assert.notEqual(off.inner.filter, 'none');
  await page.close();
});
