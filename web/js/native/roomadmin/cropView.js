// The avatar crop tool: the chosen image on a canvas with a selection to move and resize, then
// the whole file or the cut in the file's own type handed to `done`.
import { escapeHtml, safeUrl, seams } from '../core/index.js';
import {
  cursorAt, dragSelection, encodeType, fitCanvas, handlePoints, hitTest, initialSelection, sourceRect,
} from './cropStore.js';

export const CROP_ID = 'avatar-crop-overlay';
const QUALITY = 0.92;
const HANDLE = 9;

function draw(ctx, image, view, sel) {
  const { width: w, height: h } = view;
  ctx.clearRect(0, 0, w, h);
  ctx.drawImage(image, 0, 0, w, h);
  ctx.fillStyle = 'rgba(0,0,0,0.58)';
  ctx.fillRect(0, 0, w, sel.y);
  ctx.fillRect(0, sel.y + sel.h, w, h - sel.y - sel.h);
  ctx.fillRect(0, sel.y, sel.x, sel.h);
  ctx.fillRect(sel.x + sel.w, sel.y, w - sel.x - sel.w, sel.h);
  ctx.strokeStyle = 'rgba(255,255,255,0.22)';
  ctx.lineWidth = 0.7;
  ctx.beginPath();
  for (const f of [1 / 3, 2 / 3]) {
    ctx.moveTo(sel.x + sel.w * f, sel.y);
    ctx.lineTo(sel.x + sel.w * f, sel.y + sel.h);
    ctx.moveTo(sel.x, sel.y + sel.h * f);
    ctx.lineTo(sel.x + sel.w, sel.y + sel.h * f);
  }
  ctx.stroke();
  ctx.strokeStyle = 'rgba(255,255,255,0.92)';
  ctx.lineWidth = 1.5;
  ctx.strokeRect(sel.x, sel.y, sel.w, sel.h);
  ctx.save();
  ctx.fillStyle = '#fff';
  ctx.shadowColor = 'rgba(0,0,0,0.45)';
  ctx.shadowBlur = 4;
  for (const [x, y] of Object.values(handlePoints(sel))) ctx.fillRect(x - HANDLE / 2, y - HANDLE / 2, HANDLE, HANDLE);
  ctx.restore();
}

function loadImage(file) {
  return new Promise((resolve, reject) => {
    const url = URL.createObjectURL(file);
    const img = new Image();
    img.onload = () => resolve({ img, url });
    img.onerror = () => {
      URL.revokeObjectURL(url);
      reject(new Error('image did not decode'));
    };
    img.src = safeUrl(url) || '';
  });
}

// The cut encoded in the file's type (image/jpeg without one).
function cut(image, rect, type) {
  const canvas = document.createElement('canvas');
  canvas.width = rect.w;
  canvas.height = rect.h;
  canvas.getContext('2d').drawImage(image, rect.x, rect.y, rect.w, rect.h, 0, 0, rect.w, rect.h);
  return new Promise((resolve) => {
    canvas.toBlob((blob) => resolve(blob), type, QUALITY);
  });
}

export function closeAvatarCrop() {
  document.getElementById(CROP_ID)?.remove();
}

// done(fileOrBlob) runs once with what to upload; nothing when the tool is closed.
export async function openAvatarCrop(file, done) {
  closeAvatarCrop();
  let loaded;
  try {
    loaded = await loadImage(file);
  } catch {
    // An image the page cannot draw goes as it is: the server judges it.
    done(file);
    return;
  }
  const { img, url } = loaded;
  const view = fitCanvas(img.naturalWidth, img.naturalHeight);
  let sel = initialSelection(view.width, view.height);
  const overlay = document.createElement('div');
  overlay.id = CROP_ID;
  overlay.className = 'avatar-crop-overlay';
  overlay.style.zIndex = String(Number(seams.call('topRoomZ')) + 1);
  overlay.innerHTML = '<div class="avatar-crop-box" role="dialog" aria-label="Choose Upload Area">'
    + '<div class="avatar-crop-header"><span class="avatar-crop-title">Choose Upload Area</span>'
    + '<button type="button" class="avatar-crop-close" aria-label="Close">×</button></div>'
    + `<canvas class="avatar-crop-canvas" width="${escapeHtml(view.width)}" height="${escapeHtml(view.height)}"></canvas>`
    + '<div class="avatar-crop-hint">Drag to move · Drag corners/edges to resize</div>'
    + '<div class="avatar-crop-buttons"><button type="button" class="avatar-crop-full">Upload Full Image</button>'
    + '<button type="button" class="avatar-crop-apply">Crop &amp; Upload</button></div></div>';
  document.body.appendChild(overlay);
  const canvas = overlay.querySelector('canvas');
  const ctx = canvas.getContext('2d');
  const redraw = () => draw(ctx, img, view, sel);
  redraw();

  const pointAt = (e) => {
    const r = canvas.getBoundingClientRect();
    const sx = r.width ? view.width / r.width : 1;
    const sy = r.height ? view.height / r.height : 1;
    return [(e.clientX - r.left) * sx, (e.clientY - r.top) * sy];
  };
  let drag = null;
  const onMove = (e) => {
    const [x, y] = pointAt(e);
    if (!drag) {
      canvas.style.cursor = cursorAt(sel, x, y); // css-checked: a name from the crop table
      return;
    }
    sel = dragSelection(drag, x, y, view.width, view.height);
    redraw();
  };
  const onUp = () => {
    drag = null;
  };
  canvas.addEventListener('mousedown', (e) => {
    e.preventDefault();
    const [x, y] = pointAt(e);
    drag = { ...hitTest(sel, x, y), x, y, sel: { ...sel } };
    if (drag.kind === 'new') sel = { x, y, w: 0, h: 0 };
  });
  document.addEventListener('mousemove', onMove);
  document.addEventListener('mouseup', onUp);

  const finish = (result) => {
    document.removeEventListener('mousemove', onMove);
    document.removeEventListener('mouseup', onUp);
    URL.revokeObjectURL(url);
    overlay.remove();
    if (result) done(result);
  };
  overlay.addEventListener('click', async (e) => {
    if (e.target === overlay || e.target.closest('.avatar-crop-close')) finish(null);
    else if (e.target.closest('.avatar-crop-full')) finish(file);
    else if (e.target.closest('.avatar-crop-apply')) {
      const rect = sourceRect(sel, view.scale, img.naturalWidth, img.naturalHeight);
      finish(rect ? (await cut(img, rect, encodeType(file.type))) || file : file);
    }
  });
}
