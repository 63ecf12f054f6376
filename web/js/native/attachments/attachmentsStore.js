// The rules of attachments, the image viewer and the image menu, without the DOM: size texts,
// the upload limit, the message text of an upload, zoom, the large-image scale, the web view's
// download name and the menu's place.

export const KIB = 1024;
export const MIB = 1024 * 1024;
export const DEFAULT_UPLOAD_MB = 25;
export const PREVIEW_URL_MS = 5000;
// What the file chooser offers.
export const ACCEPTED_FILES = 'image/*,video/*,audio/*,.pdf,.zip,.txt';
export const LIGHTBOX_MAX_EDGE = 3000;
export const ZOOM_MIN = 0.2;
export const ZOOM_MAX = 5;
export const ZOOM_STEP = 0.25;
export const MENU_MARGIN = 8;
export const LIGHTBOX_Z_ABOVE_ROOMS = 200;
export const MENU_Z_ABOVE_ROOMS = 300;

export const TEXTS = Object.freeze({
  dmDisabled: 'Attachments are disabled in DMs',
  uploadFailed: 'Upload failed',
  uploadUnreadable: 'Upload failed.',
  encryptionNotReady: 'Encryption isn\'t ready yet \u2014 file not sent.',
  saving: 'Saving image\u2026',
  saved: 'Image saved to your Downloads folder.',
  saveFailed: 'Could not save image: ',
  copied: 'Image copied.',
  copyFailed: 'Could not copy image.',
});

// "1023 B", "2.9 KB", "1.0 MB"; a size that is not a number counts as 0.
export function sizeText(bytes) {
  const n = Number(bytes);
  const size = Number.isFinite(n) ? n : 0;
  if (size < KIB) return `${size} B`;
  if (size < MIB) return `${(size / KIB).toFixed(1)} KB`;
  return `${(size / MIB).toFixed(1)} MB`;
}

// max_upload_mb as a decimal number; 25 when missing, zero or not a number.
export function uploadLimitMb(setting) {
  const n = Number.parseFloat(String(setting ?? ''));
  return Number.isFinite(n) && n > 0 ? n : DEFAULT_UPLOAD_MB;
}

export const uploadLimitBytes = (setting) => uploadLimitMb(setting) * MIB;

export const tooLargeText = (limit) => `File too large (max ${limit}MB)`;

// The limit's notice for a file, or null when it may go.
export function sizeRefusal(size, setting) {
  const limit = uploadLimitMb(setting);
  return Number(size) > limit * MIB ? tooLargeText(limit) : null;
}

export const fileReferenceText = (name, url, size) => `[file:${name}](${url}|${sizeText(size)})`;

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// What an answer of /api/upload-file (rest.apiRequest's result) makes: {content} to send, or
// {error} to file.
export function uploadOutcome(res) {
  if (!res || res.status === 0) return { error: TEXTS.uploadUnreadable };
  const data = isObject(res.data) ? res.data : null;
  if (!res.ok || (data && data.error)) {
    const text = data && typeof data.error === 'string' && data.error ? data.error : TEXTS.uploadFailed;
    return { error: text };
  }
  if (!data || typeof data.url !== 'string' || !data.url) return { error: TEXTS.uploadUnreadable };
  if (data.isImage === true) return { content: data.url };
  const name = typeof data.originalName === 'string' && data.originalName ? data.originalName : 'file';
  return { content: fileReferenceText(name, data.url, data.fileSize) };
}

export const isHttpUrl = (url) => /^https?:\/\//i.test(String(url || ''));

// The viewer's zoom: limited to 0.2 .. 5; the label rounds to a whole percent.
export function clampZoom(z) {
  const n = Number(z);
  return Number.isFinite(n) ? Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, n)) : 1;
}
export const zoomLabel = (z) => `${Math.round(z * 100)}%`;

// A URL ending in ".gif" before a "?" or at its end, any letter case.
export const isGifUrl = (url) => /\.gif$/i.test(String(url || '').split('?')[0]);

// The scaled-down size of a large image, or null when it is shown as it is.
export function scaledSize(width, height, maxEdge = LIGHTBOX_MAX_EDGE) {
  if (!(width > 0) || !(height > 0)) return null;
  if (width <= maxEdge && height <= maxEdge) return null;
  const factor = Math.min(maxEdge / width, maxEdge / height);
  return { width: Math.round(width * factor), height: Math.round(height * factor) };
}

// The web view's download name: the text after the last "/", cut at its first "?"; "image"
// when that is empty.
export function downloadName(url) {
  const text = String(url || '');
  const name = text.slice(text.lastIndexOf('/') + 1).split('?')[0];
  return name || 'image';
}

// The menu's corner: at the pointer, 8 px inside the right and bottom edges, at least 8 px
// from the left and top.
export function menuPosition(x, y, width, height, viewWidth, viewHeight) {
  const left = Math.max(MENU_MARGIN, Math.min(x, viewWidth - width - MENU_MARGIN));
  const top = Math.max(MENU_MARGIN, Math.min(y, viewHeight - height - MENU_MARGIN));
  return { left, top };
}

// Which queue a conversation's window uses: element ids "<kind>-float-<part>-<code>".
export const partId = (kind, name, code) => `${kind}-float-${name}-${code}`;

