// The image menu of a message image: save to Downloads through the host (or a download by the
// web view), copy to the clipboard, open outside the window.
import { hostBridge, openExternal, safeUrl, seams, showToast } from '../core/index.js';
import {
  MENU_Z_ABOVE_ROOMS, TEXTS, downloadName, isHttpUrl, menuPosition,
} from './attachmentsStore.js';

let menu = null;
let outsideTimer = null;

function onOutside(e) {
  if (menu && !menu.contains(e.target)) closeImageContextMenu();
}

export function closeImageContextMenu() {
  clearTimeout(outsideTimer);
  outsideTimer = null;
  document.removeEventListener('click', onOutside, true);
  if (menu) menu.remove();
  menu = null;
}

export async function saveImage(url) {
  if (hostBridge.hasHost() && isHttpUrl(url)) {
    showToast(TEXTS.saving, 'info');
    try {
      await hostBridge.invoke('save_image_to_downloads', { url });
      showToast(TEXTS.saved, 'success');
    } catch (err) {
      showToast(`${TEXTS.saveFailed}${err ? String(err) : 'unknown error'}`, 'error');
    }
    return;
  }
  if (!isHttpUrl(url)) {
    // The host takes page downloads only of this page's own object URLs: an inline image is
    // turned into one first.
    const local = /^data:/i.test(url) ? dataUrlToObjectUrl(url) : null;
    downloadThroughLink(local || url, downloadName(url));
    if (local) setTimeout(() => URL.revokeObjectURL(local), 60000);
    return;
  }
  // A link to another origin would navigate the page away instead of downloading: the bytes
  // are fetched and saved from an object URL under the same name.
  try {
    const res = await fetch(url);
    if (!res.ok) throw new Error(`status ${res.status}`);
    const local = URL.createObjectURL(await res.blob());
    downloadThroughLink(local, downloadName(url));
    setTimeout(() => URL.revokeObjectURL(local), 60000);
  } catch (err) {
    showToast(`${TEXTS.saveFailed}${(err && err.message) || 'unknown error'}`, 'error');
  }
}

// A data: address as an object URL of the same bytes and type; null when it cannot be read.
// Decoded here rather than fetched, so no connection rule of the page policy is involved.
function dataUrlToObjectUrl(url) {
  const comma = url.indexOf(',');
  if (comma < 0) return null;
  const head = url.slice(5, comma);
  const body = url.slice(comma + 1);
  const base64 = /;base64$/i.test(head);
  const type = head.replace(/;base64$/i, '').split(';')[0] || 'application/octet-stream';
  try {
    let bytes;
    if (base64) {
      const text = atob(body);
      bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    } else {
      bytes = new TextEncoder().encode(decodeURIComponent(body));
    }
    return URL.createObjectURL(new Blob([bytes], { type }));
  } catch {
    return null;
  }
}

function downloadThroughLink(url, name) {
  const link = document.createElement('a');
  link.href = safeUrl(url) || '';
  link.download = name;
  link.rel = 'noopener';
  link.style.display = 'none';
  document.body.append(link);
  link.click();
  link.remove();
}

// The engine's clipboard takes images only as PNG: other types are drawn and encoded first.
async function asPng(blob) {
  if (blob.type === 'image/png') return blob;
  const bitmap = await createImageBitmap(blob);
  const canvas = document.createElement('canvas');
  canvas.width = bitmap.width;
  canvas.height = bitmap.height;
  canvas.getContext('2d').drawImage(bitmap, 0, 0);
  const png = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
  if (!png) throw new Error('no png');
  return png;
}

export async function copyImage(url) {
  try {
    const res = await fetch(url);
    if (!res.ok) throw new Error(`status ${res.status}`);
    const png = await asPng(await res.blob());
    await navigator.clipboard.write([new ClipboardItem({ [png.type]: png })]);
    showToast(TEXTS.copied, 'success');
  } catch {
    showToast(TEXTS.copyFailed, 'error');
  }
}

// Only web addresses open outside; an object or data URL is never opened as a page.
export function openImageOutside(url) {
  if (isHttpUrl(url)) openExternal(url);
}

export function openImageContextMenu(event, url) {
  closeImageContextMenu();
  const target = String(url || '');
  menu = document.createElement('div');
  menu.className = 'image-context-menu';
  menu.setAttribute('role', 'menu');
  const items = [
    ['\u{1F4BE} Save Image', () => saveImage(target), true],
    ['\u{1F4CB} Copy Image', () => copyImage(target), true],
    ['\u{1F517} Open in New Tab', () => openImageOutside(target), isHttpUrl(target)],
  ];
  for (const [label, run, enabled] of items) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'image-context-item';
    button.setAttribute('role', 'menuitem');
    button.textContent = label;
    button.disabled = !enabled;
    button.addEventListener('click', (e) => {
      e.stopPropagation();
      closeImageContextMenu();
      run();
    });
    menu.append(button);
  }
  menu.style.zIndex = String((Number(seams.call('topRoomZ')) || 0) + MENU_Z_ABOVE_ROOMS);
  menu.style.left = '0px';
  menu.style.top = '0px';
  document.body.append(menu);
  const { left, top } = menuPosition(Number(event?.clientX) || 0, Number(event?.clientY) || 0,
    menu.offsetWidth, menu.offsetHeight, window.innerWidth, window.innerHeight);
  menu.style.left = `${left}px`;
  menu.style.top = `${top}px`;
  outsideTimer = setTimeout(() => document.addEventListener('click', onOutside, true), 10);
}

// A right click on a message image, or on the image in the viewer, opens the menu instead of
// the default one.
export function wireImageMenu() {
  document.addEventListener('contextmenu', (e) => {
    const img = e.target instanceof Element ? e.target.closest('img.chat-image, #lightbox-img') : null;
    if (!img) return;
    e.preventDefault();
    openImageContextMenu(e, img.currentSrc || img.src);
  });
}
