// The dialogs the user menu opens: the report dialog, adding coins, transferring the
// administrator role, and the prompts for room kicks and bans, disabling and renaming.
import { escapeHtml, requestWithAck, seams, showDialog } from '../core/index.js';
import {
  currencyAmount, REPORT_CATEGORIES, REPORT_PLACEHOLDERS, REPORT_REASON_MAX, renameAccepted, reportPayload, reportTitle, reportType,
} from './menuStore.js';

const topZ = () => Number(seams.call('topRoomZ')) || 0;
const emit = (event, payload) => {
  const s = seams.call('getSocket');
  if (s && s.connected) s.emit(event, payload);
};

// A dialog overlay (the room-moderation frame by default), replacing an older one of the same id.
function frame(id, boxHtml, className = 'room-mod-dialog-overlay') {
  document.getElementById(id)?.remove();
  const overlay = document.createElement('div');
  overlay.id = id;
  overlay.className = className;
  overlay.style.zIndex = String(topZ() + 1000);
  overlay.innerHTML = boxHtml;
  document.body.appendChild(overlay);
  return overlay;
}

export function openReportDialog(type, options = {}) {
  const t = reportType(type);
  const opts = options && typeof options === 'object' ? options : {};
  const name = typeof opts.targetUsername === 'string' ? opts.targetUsername : '';
  const optionsHtml = REPORT_CATEGORIES[t].map(([v, label]) => `<option value="${escapeHtml(v)}">${escapeHtml(label)}</option>`).join('');
  const targetHtml = t === 'issue' ? ''
    : `<div class="room-mod-dialog-line">Reporting: <strong>${escapeHtml(t === 'room' ? `#${name}` : name || 'User')}</strong></div>`;
  const overlay = frame('report-dialog', '<div class="room-mod-dialog-box report-box" role="dialog">'
    + `<div class="room-mod-dialog-title">🚩 ${escapeHtml(reportTitle(t, name))}</div>${targetHtml}`
    + '<label class="room-mod-dialog-label" for="report-category-select">Category</label>'
    + `<select id="report-category-select">${optionsHtml}</select>`
    + '<label class="room-mod-dialog-label" for="report-reason-input">Details</label>'
    + `<textarea id="report-reason-input" rows="4" maxlength="${REPORT_REASON_MAX}" placeholder="${escapeHtml(REPORT_PLACEHOLDERS[t])}"></textarea>`
    + '<div class="room-mod-dialog-buttons"><button type="button" class="btn-secondary report-cancel">Cancel</button>'
    + '<button type="button" id="report-submit-btn" class="btn-danger">Submit Report</button></div></div>');
  const reason = overlay.querySelector('#report-reason-input');
  const close = () => overlay.remove();
  overlay.addEventListener('click', (e) => {
    if (e.target === overlay || e.target.closest('.report-cancel')) close();
    else if (e.target.closest('#report-submit-btn')) {
      const payload = reportPayload(t, {
        category: overlay.querySelector('#report-category-select').value, reason: reason.value,
        targetUserId: opts.targetUserId, channelCode: opts.channelCode,
      });
      if (!payload) {
        reason.focus();
        return;
      }
      emit('submit-report', payload);
      close();
    }
  });
  reason.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') close();
  });
  reason.focus();
}

export function openAddCurrencyDialog(userId, name) {
  const overlay = frame('add-currency-dialog', '<div class="room-mod-dialog-box" role="dialog">'
    + '<div class="room-mod-dialog-title">💰 Add QZ Coins</div>'
    + `<div class="room-mod-dialog-line">Recipient: <strong>${escapeHtml(name || 'User')}</strong></div>`
    + '<label class="room-mod-dialog-label" for="add-currency-amount">Amount (QZ Coins)</label>'
    + '<input type="number" id="add-currency-amount" min="1" max="1000000" step="1" placeholder="0">'
    + '<label class="room-mod-dialog-label" for="add-currency-note">Note (optional)</label>'
    + '<input type="text" id="add-currency-note" maxlength="200" placeholder="Reason or note…">'
    + '<div class="room-mod-dialog-buttons"><button type="button" class="btn-secondary currency-cancel">Cancel</button>'
    + '<button type="button" class="btn-primary currency-confirm">Add Currency</button></div></div>');
  const amount = overlay.querySelector('#add-currency-amount');
  const note = overlay.querySelector('#add-currency-note');
  const confirm = overlay.querySelector('.currency-confirm');
  const close = () => overlay.remove();
  const submit = () => {
    const n = currencyAmount(amount.value);
    if (n === null) {
      amount.classList.add('invalid');
      amount.focus();
      return;
    }
    confirm.textContent = 'Adding…';
    emit('admin-add-wallet-currency', { userId, amount: n, note: note.value.trim() });
    close();
  };
  amount.addEventListener('input', () => amount.classList.remove('invalid'));
  overlay.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      submit();
    } else if (e.key === 'Escape') close();
  });
  overlay.addEventListener('click', (e) => {
    if (e.target === overlay || e.target.closest('.currency-cancel')) close();
    else if (e.target.closest('.currency-confirm')) submit();
  });
  amount.focus();
}

export function openTransferAdminDialog(userId, name) {
  const cardHtml = '<div class="transfer-admin-box" role="dialog">'
    + '<div class="transfer-admin-head"><span class="transfer-admin-title">🔑 Transfer Admin</span><button type="button" class="transfer-admin-x" aria-label="Close">×</button></div>'
    + `<div class="transfer-admin-warning"><span>⚠️</span> <span>${escapeHtml(`This will transfer your server admin rights to ${name || 'User'}. You will lose admin access immediately.`)}</span></div>`
    + '<div class="transfer-admin-note">This can only be reversed by the new admin (or a server operator).</div>'
    + '<label class="room-mod-dialog-label" for="transfer-admin-pw">Confirm your password</label>'
    + '<input type="password" id="transfer-admin-pw" placeholder="Your password" autocomplete="current-password">'
    + '<div id="transfer-admin-error" class="transfer-admin-error" hidden></div>'
    + '<div class="room-mod-dialog-buttons"><button type="button" class="btn-secondary transfer-cancel">Cancel</button>'
    + '<button type="button" class="btn-danger transfer-confirm">Transfer Admin</button></div></div>';
  const overlay = frame('transfer-admin-dialog', cardHtml, 'transfer-admin-overlay');
  const pw = overlay.querySelector('#transfer-admin-pw');
  const error = overlay.querySelector('#transfer-admin-error');
  const confirm = overlay.querySelector('.transfer-confirm');
  const close = () => overlay.remove();
  const showError = (text) => {
    error.textContent = text;
    error.hidden = false;
  };
  const submit = async () => {
    if (confirm.disabled) return;
    const password = pw.value.trim();
    if (!password) {
      showError('Password is required.');
      pw.focus();
      return;
    }
    confirm.disabled = true;
    confirm.textContent = 'Transferring…';
    const answer = await requestWithAck('transfer-admin', { userId, password });
    if (!overlay.isConnected) return;
    if (answer && answer.success && !answer.error) {
      close();
      return;
    }
    showError(answer && typeof answer.error === 'string' && answer.error ? answer.error : 'Transfer failed.');
    confirm.disabled = false;
    confirm.textContent = 'Transfer Admin';
    pw.value = '';
    pw.focus();
  };
  pw.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      submit();
    } else if (e.key === 'Escape') close();
  });
  overlay.addEventListener('click', (e) => {
    if (e.target === overlay || e.target.closest('.transfer-cancel') || e.target.closest('.transfer-admin-x')) close();
    else if (e.target.closest('.transfer-confirm')) submit();
  });
  pw.focus();
}

export async function promptRoomKickBan(kind, userId, shownName, code) {
  const ban = kind === 'ban';
  const answer = await showDialog({
    title: ban ? '🔨 Ban from Room' : '🚪 Kick from Room', text: `User: ${shownName} — reason is optional.`, value: '',
    placeholder: 'Enter reason…', okLabel: ban ? 'Ban' : 'Kick', danger: true,
  });
  if (answer === null) return;
  emit(ban ? 'room-ban-user' : 'room-kick-user', { userId, channelCode: code, reason: answer });
}

export async function promptDisableUser(userId, shownName, code) {
  const answer = await showDialog({
    title: '🚫 Disable User in Room',
    text: `${shownName} will be unable to type, join games, use voice, camera, or interact with anything in this room.`,
    value: '', placeholder: 'Enter reason…', okLabel: 'Disable User', danger: true,
  });
  if (answer === null) return;
  emit('room-disable-user', { userId, channelCode: code, reason: answer });
}

export async function promptAdminRename(userId, name) {
  const answer = await showDialog({
    title: 'Change Display Name', text: `New display name for ${name} (minimum 5 characters).`, value: name, okLabel: 'Rename',
  });
  if (!renameAccepted(answer)) return;
  emit('admin-rename-user', { userId, displayName: answer.trim() });
}
