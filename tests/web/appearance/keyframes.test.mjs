// Shared keyframes that several windows animate with, sampled halfway through on a held
// animation: each exists under its name and moves the way its users expect.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setup } from './support.mjs';

let env;
before(async () => { env = await setup(); });
after(async () => { await env.teardown(); });

const HALFWAY = [
  { name: 'spin', opacity: '1', transform: 'matrix(-1, 0, 0, -1, 0, 0)' },
  { name: 'lightbox-fade-in', opacity: '0.5', transform: 'none' },
  { name: 'aw-bob', opacity: '1', transform: 'matrix(1, 0, 0, 1, 0, -4)' },
  { name: 'dmSystemNoteIn', opacity: '0.5', transform: 'matrix(1, 0, 0, 1, 0, -2)' },
  { name: 'dmSystemNoteOut', opacity: '0.5', transform: 'none' },
];

test('shared keyframes halfway through', async () => {
  const page = await env.open('/fixture/appearance.html', {});
  const got = await page.evaluate((names) => names.map((name) => {
    const el = document.createElement('div');
    // Held at half of a 1 s linear run.
    el.style.animation = `${name} 1s linear -0.5s 1 paused`;
    document.body.appendChild(el);
    const cs = getComputedStyle(el);
    const out = { name, opacity: cs.opacity, transform: cs.transform };
    el.remove();
    return out;
  }), HALFWAY.map((k) => k.name));
  assert.deepEqual(got, HALFWAY);
  await page.close();
});
