// Which feature renders which pop-out kind, and whether this pop-out has been rendered. Each
// feature registers the kinds it draws; the 'renderPopoutView' seam dispatches by kind, so
// several features can own pop-out views.
import './contracts/index.js';
import { call, provide } from './seams.js';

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

// The pop-out's feature view has been rendered once (set by the renderers).
export let popoutRendered = false;
export function markPopoutRendered() {
  popoutRendered = true;
}
// The gift pop-out guards itself and is pre-created hidden; it is never closed as blank.
export let giftPopoutStarted = false;
export function markGiftPopoutStarted() {
  giftPopoutStarted = true;
}

// Renders this pop-out's view; it counts as rendered when a feature drew it (a provider of the
// seam may say so by returning true), so a kind nobody draws still closes as blank.
export function renderOwnPopoutView(kind, code) {
  const drawn = call('renderPopoutView', kind, code);
  if (drawn === true || hasPopoutView(kind)) markPopoutRendered();
}

provide('renderPopoutView', (kind, code) => {
  const render = views.get(kind);
  if (render) render(code, kind);
});
