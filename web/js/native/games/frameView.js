// The game windows' frame: the title bar drags the window, a pin button keeps it on top, and
// the card's own corner and edge handles resize the real window (the page's generic strips go).
import { appWindow, wirePinButton } from '../core/index.js';

const pinIconHtml = '<svg width="12" height="12" viewBox="0 0 16 16" aria-hidden="true"><path fill="currentColor" d="M9.8 1.2 14.8 6.2 13.4 7.6 12.7 6.9 10 9.6 10.3 13 9 14.3 6.2 11.5 2.4 15.3 1.6 15.3 1.6 14.5 5.4 10.7 2.6 7.9 3.9 6.6 7.3 6.9 10 4.2 9.3 3.5Z"/></svg>';
export const DIRECTIONS = { n: 'North', s: 'South', e: 'East', w: 'West', ne: 'NorthEast', nw: 'NorthWest', se: 'SouthEast', sw: 'SouthWest' };
const EDGES = ['n', 's', 'e', 'w', 'ne', 'nw', 'sw'];

function onHandlePress(e) {
  if (e.button !== 0 || !appWindow) return;
  const direction = DIRECTIONS[e.currentTarget.dataset.direction];
  if (!direction) return;
  e.preventDefault();
  e.stopPropagation();
  appWindow.startResizeDragging(direction).catch(() => {});
}

function handle(root, className, dir) {
  let h = root.querySelector(`:scope > .${className.split(' ').join('.')}`);
  if (!h) {
    h = document.createElement('div');
    h.className = className;
    h.setAttribute('aria-hidden', 'true');
    root.appendChild(h);
  }
  h.dataset.direction = dir;
  if (!h.dataset.wired) {
    h.dataset.wired = '1';
    h.addEventListener('pointerdown', onHandlePress);
  }
  return h;
}

const removeGenericStrips = () => document.getElementById('native-resize-handles')?.remove();

export function setupGamePopoutFrame(root, header, closeButton) {
  if (!root || !header) return;
  for (const el of [header, ...header.querySelectorAll('*')]) {
    if (!el.closest('button, input')) el.setAttribute('data-drag-region', '');
  }
  if (closeButton && !root.querySelector('#game-popout-pin')) {
    const pin = document.createElement('button');
    pin.type = 'button';
    pin.id = 'game-popout-pin';
    pin.className = 'room-karaoke-close room-karaoke-pin';
    pin.title = 'Pin on top';
    pin.setAttribute('aria-label', 'Pin on top');
    pin.setAttribute('aria-pressed', 'false');
    pin.innerHTML = pinIconHtml;
    closeButton.parentNode.insertBefore(pin, closeButton);
    wirePinButton(pin);
  }
  removeGenericStrips();
  requestAnimationFrame(removeGenericStrips);
  handle(root, 'room-karaoke-resize-handle', 'se');
  for (const dir of EDGES) handle(root, `room-karaoke-edge room-karaoke-edge-${dir}`, dir);
}
