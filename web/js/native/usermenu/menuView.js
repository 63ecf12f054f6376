// The user menu on screen: built per opening from the item list, placed inside the window,
// submenus opening to the side with room, closed by Escape, an outside click or a choice.
import { escapeHtml, seams } from '../core/index.js';
import { EDGE_PX, placeMenu, submenuSide } from './menuStore.js';

export const MENU_Z = 10000020;
const ROOM_Z_STEP = 500;
let open = null; // {el, listeners, openingEvent}
let pointer = null;

// The last pointer position, where a menu opened without an event appears.
export function trackPointer() {
  const note = (e) => {
    pointer = { x: e.clientX, y: e.clientY };
  };
  document.addEventListener('pointermove', note, true);
  document.addEventListener('pointerdown', note, true);
}

function itemHtml(i) {
  if (i.type === 'separator') return '<div class="user-ctx-separator"></div>';
  if (i.type === 'submenu') {
    return `<div class="user-ctx-submenu-wrapper" data-sub="${escapeHtml(i.id)}"><button type="button" class="user-ctx-item user-ctx-submenu-trigger">${escapeHtml(i.label)} ▸</button>`
      + `<div class="user-ctx-submenu">${i.items.map(itemHtml).join('')}</div></div>`;
  }
  const cls = `user-ctx-item${i.danger ? ' user-ctx-danger' : ''}${i.warn ? ' user-ctx-warn' : ''}${i.wallet ? ' user-ctx-wallet' : ''}`;
  const title = i.title ? ` title="${escapeHtml(i.title)}"` : '';
  return `<button type="button" class="${cls}" data-item="${escapeHtml(i.path)}"${title}${i.disabled ? ' disabled' : ''}>${escapeHtml(i.label)}</button>`;
}

// Each item gets its path in the tree, so a click finds the item it was drawn from.
function withPaths(items, prefix = '') {
  return items.map((i, n) => {
    const path = `${prefix}${n}`;
    return i.type === 'submenu' ? { ...i, path, items: withPaths(i.items, `${path}.`) } : { ...i, path };
  });
}
function itemAt(items, path) {
  let list = items;
  let found = null;
  for (const part of path.split('.')) {
    found = list[Number(part)];
    if (!found) return null;
    list = found.items || [];
  }
  return found;
}

export const isMenuOpen = () => !!open;

export function closeContextMenu() {
  if (!open) return;
  const { el, listeners } = open;
  open = null;
  for (const [target, type, fn] of listeners) target.removeEventListener(type, fn, true);
  el.remove();
}

function placeSubmenu(wrapper) {
  const list = wrapper.querySelector(':scope > .user-ctx-submenu');
  if (!list) return;
  const trigger = wrapper.getBoundingClientRect();
  const box = list.getBoundingClientRect();
  const side = submenuSide(trigger, box.width, box.height, window.innerWidth, window.innerHeight);
  wrapper.classList.toggle('open-left', side.left);
  wrapper.classList.toggle('open-up', side.up);
  // A window too narrow for either side: the list overlaps its menu, kept inside the edge.
  const w = Math.max(box.width, 180);
  list.style.left = side.left && trigger.left - w < EDGE_PX ? `${Math.round(EDGE_PX - trigger.left)}px` : '';
  list.style.right = list.style.left ? 'auto' : '';
}

// items: the menu's items; onChoose(item) runs a choice; hooks: {onSubmenuEnter(id), onSubmenuClick(id)}.
export function showMenu(items, at, onChoose, hooks = {}) {
  closeContextMenu();
  const tree = withPaths(items);
  const el = document.createElement('div');
  el.id = 'user-context-menu';
  el.className = 'user-context-menu';
  el.setAttribute('role', 'menu');
  const menuHtml = `<div class="user-ctx-header">Action Menu</div>${tree.map(itemHtml).join('')}`;
  el.innerHTML = menuHtml;
  const x = at && Number.isFinite(at.x) ? at.x : pointer ? pointer.x : window.innerWidth / 2;
  const y = at && Number.isFinite(at.y) ? at.y : pointer ? pointer.y : window.innerHeight / 2;
  el.style.left = `${Math.round(x)}px`;
  el.style.top = `${Math.round(y)}px`;
  el.style.zIndex = String(Math.max(MENU_Z, (Number(seams.call('topRoomZ')) || 0) + ROOM_Z_STEP));
  document.body.appendChild(el);
  const fit = () => {
    if (!el.isConnected) return;
    const r = el.getBoundingClientRect();
    const p = placeMenu(r.left, r.top, r.width, r.height, window.innerWidth, window.innerHeight);
    el.style.left = `${p.left}px`;
    el.style.top = `${p.top}px`;
  };
  requestAnimationFrame(fit);

  const openingEvent = at && at.event ? at.event : null;
  const outside = (e) => {
    if (e === openingEvent || !open || el.contains(e.target)) return;
    closeContextMenu();
  };
  const key = (e) => {
    if (e.key === 'Escape') closeContextMenu();
  };
  const listeners = [[window, 'click', outside], [window, 'contextmenu', outside], [document, 'keydown', key]];
  for (const [target, type, fn] of listeners) target.addEventListener(type, fn, true);
  open = { el, listeners };

  const entered = new Set();
  el.addEventListener('pointerover', (e) => {
    const wrapper = e.target.closest('.user-ctx-submenu-wrapper');
    if (!wrapper || wrapper.contains(e.relatedTarget)) return;
    placeSubmenu(wrapper);
    const id = wrapper.dataset.sub;
    if (!entered.has(id)) {
      entered.add(id);
      hooks.onSubmenuEnter?.(id);
    }
  });
  el.addEventListener('click', (e) => {
    const trigger = e.target.closest('.user-ctx-submenu-trigger');
    if (trigger) {
      const wrapper = trigger.parentElement;
      const wasOpen = wrapper.classList.contains('open');
      for (const w of el.querySelectorAll('.user-ctx-submenu-wrapper.open')) if (!w.contains(wrapper)) w.classList.remove('open');
      wrapper.classList.toggle('open', !wasOpen);
      if (!wasOpen) placeSubmenu(wrapper);
      hooks.onSubmenuClick?.(wrapper.dataset.sub);
      return;
    }
    const btn = e.target.closest('[data-item]');
    if (!btn || btn.disabled) return;
    const chosen = itemAt(tree, btn.dataset.item);
    if (chosen) onChoose(chosen);
  });
  return el;
}
