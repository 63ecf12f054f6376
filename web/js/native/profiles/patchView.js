// Messages already drawn take a user's new name, avatar and shape: room rows (not webhook or
// imported ones) and DM avatar circles.
import { escapeHtml, mediaAddress, safeHexColor, safeUrl, seams } from '../core/index.js';
import { has, initialOf, shapeOf } from './profileStore.js';

const SHAPE_CLASS = /^avatar-(circle|rounded|squircle|hex|diamond)$/;

function currentShapeClass(el) {
  return el ? [...el.classList].find((c) => SHAPE_CLASS.test(c)) || null : null;
}

function imageAddress(el) {
  const img = el && (el.tagName === 'IMG' ? el : el.querySelector('img'));
  return img ? img.getAttribute('src') : null;
}

function patchRoomRow(msg, userId, change) {
  const author = msg.querySelector('.message-author');
  if (has(change, 'displayName') && author) author.textContent = seams.call('displayNameFor', userId, change.displayName);
  const row = msg.querySelector('.message-row');
  const old = row ? [...row.children].find((c) => c.classList.contains('message-avatar')) : null;
  if (!old) return;
  const shapeClass = has(change, 'avatarShape') ? `avatar-${shapeOf(change.avatarShape)}` : currentShapeClass(old) || 'avatar-circle';
  const address = has(change, 'avatar') ? mediaAddress(change.avatar) : imageAddress(old);
  const src = address ? safeUrl(address) : null;
  const name = has(change, 'displayName') && change.displayName ? change.displayName : author ? author.textContent : '';
  let next;
  if (src) {
    next = document.createElement('img');
    next.className = `message-avatar message-avatar-img ${shapeClass}`;
    next.loading = 'lazy';
    next.alt = '';
    next.src = safeUrl(address);
  } else {
    next = document.createElement('div');
    next.className = `message-avatar ${shapeClass}`;
    next.textContent = initialOf(name);
    const colour = old.tagName !== 'IMG' && old.style.backgroundColor ? old.style.backgroundColor : null;
    const nameColour = author ? safeHexColor(author.dataset.color) : null;
    if (colour) next.style.backgroundColor = colour;
    else if (nameColour) next.style.backgroundColor = nameColour;
  }
  old.replaceWith(next);
}

function patchDmCircle(circle, change) {
  const img = circle.querySelector('img');
  const address = has(change, 'avatar') ? mediaAddress(change.avatar) : img ? img.getAttribute('src') : null;
  const src = address ? safeUrl(address) : null;
  if (src) {
    circle.innerHTML = `<img class="dm-float-av-img" draggable="false" alt="" src="${escapeHtml(src)}">`;
    return;
  }
  const name = has(change, 'displayName') && change.displayName ? change.displayName : img ? img.alt || circle.textContent : circle.textContent;
  circle.textContent = initialOf(name);
}

// root: the document or an element holding drawn messages.
export function patchRenderedMessages(userId, change, root = document) {
  if (!root || userId === undefined || userId === null) return;
  const id = String(userId);
  for (const msg of root.querySelectorAll('.message[data-user-id]')) {
    if (msg.dataset.userId !== id || msg.classList.contains('webhook-message') || msg.classList.contains('imported-message')) continue;
    patchRoomRow(msg, id, change);
  }
  if (!has(change, 'avatar') && !has(change, 'displayName')) return;
  for (const wrap of root.querySelectorAll('.dm-float-msg-wrap[data-user-id]')) {
    if (wrap.dataset.userId !== id) continue;
    const circle = wrap.querySelector('.dm-float-av-circle');
    if (circle) patchDmCircle(circle, change);
  }
}
