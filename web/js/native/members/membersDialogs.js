// The members list's dialogs: the ban/delete reason dialog, the password dialog, the channel
// picker, the login-name dialog and the coin dialog (the last two also from the user menu).
import {
  escapeHtml, requestWithAck, rest, seams, showDialog, showToast,
} from '../core/index.js';
import {
  channelCandidates, checkUsername, coinAmount, coinPreviewText, COINS_LIMIT, USERNAME_HINT,
} from './membersStore.js';
import { connectedSocket, filterMembers, findMember, reloadSoon, state } from './membersView.js';

export const CHANNEL_RELOAD_MS = 800;
const USERNAME_DIALOG_Z = 100000020;
const byId = (id) => document.getElementById(id);
const topZ = () => Number(seams.call('topRoomZ')) || 0;

// A dialog overlay on the page, replacing an older one of the same id.
function mountOverlay(id, className, boxHtml, zIndex) {
  document.getElementById(id)?.remove();
  const overlay = document.createElement('div');
  overlay.id = id;
  overlay.className = className;
  overlay.style.zIndex = String(zIndex);
  overlay.innerHTML = boxHtml;
  document.body.appendChild(overlay);
  return overlay;
}

// --- moderation reason ---------------------------------------------------------------------------

let pendingModeration = null;

function hideModeration() {
  pendingModeration = null;
  const modal = byId('admin-action-modal');
  if (modal) modal.style.display = 'none';
}

export function openModerationDialog(action, userId, name) {
  const modal = byId('admin-action-modal');
  if (!modal) return;
  const who = name || 'this user';
  const ban = action === 'ban';
  pendingModeration = { action: ban ? 'ban-user' : 'delete-user', userId, name: who };
  byId('admin-action-title').textContent = ban ? `Ban — ${who}` : `Delete User — ${who}`;
  byId('admin-action-desc').textContent = ban ? 'Ban this user from the server. They will be disconnected and unable to log back in.'
    : 'Permanently delete this account. This cannot be undone.';
  byId('admin-action-reason').value = '';
  byId('admin-scrub-checkbox').checked = false;
  byId('confirm-admin-action-btn').textContent = ban ? 'Ban' : 'Delete User';
  modal.style.zIndex = String(topZ() + 1000);
  modal.style.display = 'flex';
  byId('admin-action-reason').focus();
}

async function confirmModeration() {
  const p = pendingModeration;
  if (!p) return;
  const reason = byId('admin-action-reason').value.trim();
  const scrubMessages = byId('admin-scrub-checkbox').checked;
  if (p.action === 'delete-user') {
    const ok = await showDialog({
      title: `Delete ${p.name}`, text: 'Permanently delete this account? This cannot be undone.', okLabel: 'Delete', danger: true,
    });
    if (ok !== true || pendingModeration !== p) return;
  }
  connectedSocket()?.emit(p.action, { userId: p.userId, reason, scrubMessages });
  hideModeration();
  reloadSoon();
}

// --- password ------------------------------------------------------------------------------------

let passwordTarget = null;

function hidePassword() {
  passwordTarget = null;
  const modal = byId('change-pass-modal');
  if (modal) modal.style.display = 'none';
}

export function openChangePasswordDialog(userId, name) {
  const modal = byId('change-pass-modal');
  if (!modal) return;
  passwordTarget = { userId, name: name || 'this user' };
  byId('change-pass-desc').textContent = `Enter a new password for ${passwordTarget.name}.`;
  byId('change-pass-username').value = name || '';
  const input = byId('change-pass-input');
  input.value = '';
  modal.style.zIndex = String(topZ() + 1000);
  modal.style.display = 'flex';
  input.focus();
}

async function savePassword() {
  const target = passwordTarget;
  const newPassword = byId('change-pass-input').value.trim();
  if (!target || !newPassword) return;
  const r = await rest.apiPost('/api/admin-change-password', { userId: target.userId, newPassword }, { auth: true });
  if (passwordTarget !== target) return;
  if (r.status === 0) {
    showToast('Network error — please try again.', 'error');
    return;
  }
  const error = r.data && typeof r.data.error === 'string' && r.data.error ? r.data.error : null;
  if (!r.ok || error) {
    showToast(error || 'Failed to change password.', 'error');
    return;
  }
  showToast(`Password changed for ${target.name}.`, 'success');
  hidePassword();
}

// --- channel picker ------------------------------------------------------------------------------

export function openChannelPicker(userId, name, mode) {
  const m = findMember(userId);
  const remove = mode === 'remove';
  const candidates = channelCandidates(m, state.allChannels, remove ? 'remove' : 'add');
  if (!candidates.length) {
    showToast(remove ? 'Not in any channel.' : 'No channels to add.', 'info');
    return;
  }
  document.querySelector('.aml-channel-picker-overlay')?.remove();
  const overlay = document.createElement('div');
  overlay.className = 'aml-channel-picker-overlay';
  overlay.style.zIndex = String(topZ() + 2000);
  const boxesHtml = candidates.map((c) => `<label class="aml-picker-row"><input type="checkbox" value="${escapeHtml(c.id)}"> #${escapeHtml(c.name)}</label>`).join('');
  const who = name || 'this user';
  const pickerHtml = '<div class="aml-picker" role="dialog">'
    + `<h3>${escapeHtml(remove ? `Remove ${who} from channels` : `Add ${who} to channels`)}</h3>`
    + '<label class="aml-picker-all"><input type="checkbox" class="aml-picker-select-all"> Select all</label>'
    + `<div class="aml-picker-list">${boxesHtml}</div>`
    + '<div class="aml-small-buttons"><button type="button" class="btn-secondary aml-picker-cancel">Cancel</button>'
    + `<button type="button" class="btn-primary aml-picker-confirm">${remove ? 'Remove' : 'Add'}</button></div></div>`;
  overlay.innerHTML = pickerHtml;
  document.body.appendChild(overlay);
  const boxes = () => [...overlay.querySelectorAll('.aml-picker-list input[type="checkbox"]')];
  overlay.addEventListener('click', (e) => {
    if (e.target === overlay || e.target.closest('.aml-picker-cancel')) {
      overlay.remove();
      return;
    }
    if (e.target.closest('.aml-picker-confirm')) {
      const ids = boxes().filter((b) => b.checked).map((b) => Number(b.value));
      if (!ids.length) return;
      overlay.remove();
      const socket = connectedSocket();
      for (const channelId of ids) {
        if (remove) {
          requestWithAck('remove-from-channel', { userId, channelId }).then((answer) => {
            if (answer && typeof answer.error === 'string' && answer.error) showToast(answer.error, 'error');
          });
        } else socket?.emit('invite-to-channel', { targetUserId: userId, channelId });
      }
      reloadSoon(CHANNEL_RELOAD_MS);
    }
  });
  overlay.querySelector('.aml-picker-select-all').addEventListener('change', (e) => {
    for (const b of boxes()) b.checked = e.target.checked;
  });
}

// --- login name ----------------------------------------------------------------------------------

export function openEditUsernameDialog(userId, current) {
  const currentName = typeof current === 'string' ? current : '';
  const cardHtml = '<div class="elu-card" role="dialog">'
    + '<div class="elu-head"><span class="elu-badge">🪪</span><span class="elu-title">Edit Username</span><button type="button" class="elu-close" aria-label="Close">×</button></div>'
    + '<div class="elu-field"><input type="text" id="elu-username" maxlength="26" autocomplete="off" spellcheck="false" placeholder=" "><label for="elu-username">Username</label></div>'
    + `<div id="elu-username-msg" class="elu-msg">${escapeHtml(USERNAME_HINT)}</div>`
    + `<div class="elu-warn"><span>⚠️</span> <span class="elu-warn-text">${escapeHtml(`Changes ${currentName}'s login credential and signs out their active sessions.`)}</span></div>`
    + '<div class="elu-field elu-pw-field"><input type="password" id="elu-pw" autocomplete="current-password" placeholder=" "><label for="elu-pw">Enter your password to confirm</label>'
    + '<button type="button" id="elu-pw-toggle" class="elu-pw-toggle" title="Show password" aria-label="Show password">👁</button></div>'
    + '<div id="elu-pw-msg" class="elu-msg"></div>'
    + '<div id="elu-error" class="elu-error" hidden></div>'
    + '<div class="elu-buttons"><button type="button" class="btn-secondary elu-cancel">Cancel</button>'
    + '<button type="button" class="elu-confirm"><span class="elu-spin" hidden></span><span class="elu-confirm-label">Change Username</span></button></div></div>';
  const overlay = mountOverlay('elu-dialog', 'elu-overlay', cardHtml, Math.max(topZ() + 1000, USERNAME_DIALOG_Z));
  const name = overlay.querySelector('#elu-username');
  const pw = overlay.querySelector('#elu-pw');
  const nameMsg = overlay.querySelector('#elu-username-msg');
  const pwMsg = overlay.querySelector('#elu-pw-msg');
  const error = overlay.querySelector('#elu-error');
  const confirm = overlay.querySelector('.elu-confirm');
  const close = () => overlay.remove();
  name.value = currentName;
  const validate = () => {
    const r = checkUsername(name.value, currentName);
    nameMsg.textContent = r.text;
    nameMsg.dataset.state = r.state;
    return r.state === 'success';
  };
  validate();
  const setBusy = (busy) => {
    confirm.disabled = busy;
    overlay.querySelector('.elu-spin').hidden = !busy;
    overlay.querySelector('.elu-confirm-label').textContent = busy ? 'Changing…' : 'Change Username';
  };
  const submit = async () => {
    if (!validate()) {
      name.focus();
      return;
    }
    const password = pw.value.trim();
    if (!password) {
      pwMsg.textContent = 'Password is required.';
      pwMsg.dataset.state = 'error';
      pw.focus();
      return;
    }
    const newUsername = name.value.trim();
    setBusy(true);
    const answer = await requestWithAck('admin-rename-username', { userId, newUsername, password });
    if (!overlay.isConnected) return;
    if (!answer || answer.error || !answer.success) {
      error.textContent = answer && typeof answer.error === 'string' && answer.error ? answer.error : 'Failed to change username.';
      error.hidden = false;
      setBusy(false);
      pw.value = '';
      pw.focus();
      return;
    }
    close();
    const m = findMember(userId);
    if (typeof answer.username === 'string' && answer.username && m) {
      m.username = answer.username;
      m.displayName = typeof answer.displayName === 'string' && answer.displayName ? answer.displayName : answer.username;
      filterMembers();
    }
  };
  name.addEventListener('input', validate);
  pw.addEventListener('input', () => {
    pwMsg.textContent = '';
    delete pwMsg.dataset.state;
    error.hidden = true;
  });
  for (const field of [name, pw]) {
    field.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        confirm.click();
      } else if (e.key === 'Escape') close();
    });
  }
  overlay.addEventListener('click', (e) => {
    if (e.target === overlay || e.target.closest('.elu-close') || e.target.closest('.elu-cancel')) close();
    else if (e.target.closest('#elu-pw-toggle')) {
      const show = pw.type === 'password';
      pw.type = show ? 'text' : 'password';
      e.target.closest('#elu-pw-toggle').title = show ? 'Hide password' : 'Show password';
    }
  });
  confirm.addEventListener('click', submit);
  name.focus();
  name.select();
}

// --- coins ---------------------------------------------------------------------------------------

export function openEditCoinsDialog(userId, name, balance) {
  const start = Number(balance) || 0;
  const boxHtml = '<div class="room-mod-dialog-box" role="dialog">'
    + '<div class="room-mod-dialog-title">🪙 Edit QZ Balance</div>'
    + `<div class="room-mod-dialog-line">Member: <strong>${escapeHtml(name || 'User')}</strong></div>`
    + `<div class="room-mod-dialog-line">Current balance: <strong class="coins-current">${escapeHtml(start.toLocaleString())} QZ</strong></div>`
    + '<label class="room-mod-dialog-label" for="edit-coins-amount">Amount to add (use a negative number to deduct)</label>'
    + `<input type="number" id="edit-coins-amount" step="1" min="${-COINS_LIMIT}" max="${COINS_LIMIT}" placeholder="0">`
    + '<label class="room-mod-dialog-label" for="edit-coins-note">Note (optional)</label>'
    + '<input type="text" id="edit-coins-note" maxlength="200" placeholder="Reason or note…">'
    + '<div class="coins-preview"></div>'
    + '<div class="room-mod-dialog-buttons"><button type="button" class="btn-secondary coins-cancel">Cancel</button>'
    + '<button type="button" class="btn-primary coins-apply">Apply</button></div></div>';
  const overlay = mountOverlay('edit-coins-dialog', 'room-mod-dialog-overlay', boxHtml, topZ() + 1000);
  const amount = overlay.querySelector('#edit-coins-amount');
  const note = overlay.querySelector('#edit-coins-note');
  const preview = overlay.querySelector('.coins-preview');
  const apply = overlay.querySelector('.coins-apply');
  const close = () => overlay.remove();
  amount.addEventListener('input', () => {
    amount.classList.remove('invalid');
    preview.textContent = coinPreviewText(start, coinAmount(amount.value));
  });
  const submit = async () => {
    const n = coinAmount(amount.value);
    if (n === 0) {
      amount.classList.add('invalid');
      amount.focus();
      return;
    }
    apply.disabled = true;
    apply.textContent = 'Applying…';
    const answer = await requestWithAck('admin-add-wallet-currency', { userId, currency: 'coins', amount: n, note: note.value.trim() });
    if (!overlay.isConnected) return;
    if (!answer || answer.error || answer.success === false) {
      apply.disabled = false;
      apply.textContent = 'Apply';
      preview.textContent = answer && typeof answer.error === 'string' && answer.error ? answer.error : 'Failed to update balance.';
      return;
    }
    if (answer.ok && Number.isFinite(answer.qzBalance)) {
      const m = findMember(userId);
      if (m) m.qzBalance = answer.qzBalance;
      const row = document.querySelector(`#all-members-list .aml-member-row[data-uid="${Number(userId)}"]`);
      const text = row?.querySelector('.aml-balance');
      if (text) text.textContent = `🪙 ${answer.qzBalance.toLocaleString()} QZ`;
      const btn = row?.querySelector('[data-aml-action="coins"]');
      if (btn) btn.dataset.balance = String(answer.qzBalance);
    }
    close();
  };
  for (const field of [amount, note]) {
    field.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        submit();
      } else if (e.key === 'Escape') close();
    });
  }
  overlay.addEventListener('click', (e) => {
    if (e.target === overlay || e.target.closest('.coins-cancel')) close();
  });
  apply.addEventListener('click', submit);
  amount.focus();
}

export function wireDialogs() {
  byId('cancel-admin-action-btn')?.addEventListener('click', hideModeration);
  byId('confirm-admin-action-btn')?.addEventListener('click', () => {
    confirmModeration().catch((err) => console.error('[members] moderation failed:', err));
  });
  byId('admin-action-modal')?.addEventListener('click', (e) => {
    if (e.target === e.currentTarget) hideModeration();
  });
  byId('change-pass-form')?.addEventListener('submit', (e) => e.preventDefault());
  byId('change-pass-cancel-btn')?.addEventListener('click', hidePassword);
  byId('change-pass-save-btn')?.addEventListener('click', () => {
    savePassword().catch((err) => console.error('[members] password change failed:', err));
  });
  byId('change-pass-input')?.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      byId('change-pass-save-btn').click();
    }
  });
  byId('change-pass-modal')?.addEventListener('click', (e) => {
    if (e.target === e.currentTarget) hidePassword();
  });
}
