// Which feature renders which pop-out kind. Each feature registers the kinds it draws; the
// 'renderPopoutView' seam dispatches by kind, so several features can own pop-out views.
import { provide } from './seams.js';

const views = new Map();

// render(code, kind) draws the kind's view in this pop-out page.
export function registerPopoutView(kind, render) {
  if (typeof kind !== 'string' || !kind) throw new TypeError('pop-out kind required');
  if (typeof render !== 'function') throw new TypeError(`view of "${kind}" must be a function`);
  views.set(kind, render);
}

export function hasPopoutView(kind) {
  return views.has(kind);
}

provide('renderPopoutView', (kind, code) => {
  const render = views.get(kind);
  if (render) render(code, kind);
});
