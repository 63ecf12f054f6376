// The image viewer: opening, zoom, closing, and the large-image pass that shows a scaled JPEG
// copy of a very large image so the viewer stays smooth.
import { readCappedBody, safeUrl, seams, serverSettings } from '../core/index.js';
import {
  LIGHTBOX_Z_ABOVE_ROOMS, ZOOM_STEP, clampZoom, isGifUrl, scaledSize, uploadLimitBytes, zoomLabel,
} from './attachmentsStore.js';

let currentUrl = '';
let zoom = 1;
let scaledUrl = null;
let opened = 0; // counts openings: a pass started for an earlier one gives up
const passes = new Set();

const el = (id) => document.getElementById(id);
const shown = () => el('image-lightbox')?.style.display === 'flex';

function releaseScaled() {
  if (scaledUrl) URL.revokeObjectURL(scaledUrl);
  scaledUrl = null;
}

export function setZoom(factor) {
  zoom = clampZoom(factor);
  const img = el('lightbox-img');
  if (img) img.style.transform = `scale(${zoom})`;
  const label = el('lightbox-zoom-level');
  if (label) label.textContent = zoomLabel(zoom);
}

export const lightboxZoom = () => zoom;

export function openLightbox(url) {
  const box = el('image-lightbox');
  const img = el('lightbox-img');
  if (!box || !img) return;
  releaseScaled();
  currentUrl = String(url ?? '');
  opened += 1;
  img.decoding = 'async';
  img.src = safeUrl(currentUrl) || '';
  setZoom(1);
  box.style.display = 'flex';
  box.style.zIndex = String((Number(seams.call('topRoomZ')) || 0) + LIGHTBOX_Z_ABOVE_ROOMS);
  const pass = largeImagePass(currentUrl, opened).catch(() => {});
  passes.add(pass);
  pass.finally(() => passes.delete(pass));
}

export function closeLightbox() {
  const box = el('image-lightbox');
  const img = el('lightbox-img');
  if (box) box.style.display = 'none';
  if (img) img.removeAttribute('src');
  currentUrl = '';
  opened += 1;
  releaseScaled();
}

// Resolves once every large-image pass under way has ended.
export const lightboxSettled = () => Promise.all([...passes]).then(() => undefined);

function loadOffScreen(url) {
  return new Promise((resolve, reject) => {
    const probe = new Image();
    probe.decoding = 'async';
    probe.onload = () => resolve(probe);
    probe.onerror = reject;
    probe.src = safeUrl(url) || '';
  });
}

async function largeImagePass(url, which) {
  if (!url || isGifUrl(url) || typeof createImageBitmap !== 'function') return;
  const probe = await loadOffScreen(url);
  const target = scaledSize(probe.naturalWidth, probe.naturalHeight);
  if (!target || which !== opened) return;
  const res = await fetch(url, { credentials: 'omit' });
  if (!res.ok) return;
  // No larger than an upload: a huge answer is never held in memory.
  const bytes = await readCappedBody(res, uploadLimitBytes(serverSettings.max_upload_mb));
  if (!bytes) return;
  const bitmap = await createImageBitmap(new Blob([bytes]), {
    resizeWidth: target.width, resizeHeight: target.height, resizeQuality: 'high',
  });
  const canvas = document.createElement('canvas');
  canvas.width = target.width;
  canvas.height = target.height;
  canvas.getContext('2d').drawImage(bitmap, 0, 0);
  if (typeof bitmap.close === 'function') bitmap.close();
  const jpeg = await new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.9));
  if (!jpeg || which !== opened || !shown()) return;
  releaseScaled();
  scaledUrl = URL.createObjectURL(jpeg);
  el('lightbox-img').src = safeUrl(scaledUrl) || '';
}

// The controls, bound once when the page starts.
export function wireLightbox() {
  const box = el('image-lightbox');
  if (!box) return;
  el('lightbox-close-btn')?.addEventListener('click', closeLightbox);
  el('lightbox-zoom-in')?.addEventListener('click', () => setZoom(zoom + ZOOM_STEP));
  el('lightbox-zoom-out')?.addEventListener('click', () => setZoom(zoom - ZOOM_STEP));
  el('lightbox-zoom-reset')?.addEventListener('click', () => setZoom(1));
  box.addEventListener('click', (e) => {
    if (e.target === box) closeLightbox();
  });
  document.addEventListener('keydown', (e) => {
    if (!shown()) return;
    const keys = { Escape: closeLightbox, '+': () => setZoom(zoom + ZOOM_STEP), '=': () => setZoom(zoom + ZOOM_STEP),
      '-': () => setZoom(zoom - ZOOM_STEP), 0: () => setZoom(1) };
    const act = Object.prototype.hasOwnProperty.call(keys, e.key) ? keys[e.key] : null;
    if (!act) return;
    e.preventDefault();
    e.stopPropagation();
    act();
  }, true);
}
