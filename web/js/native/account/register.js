// The registration form: live checks while typing, the submit's checks in order, then the
// account is created and signed in at once (without login history or saved password).
import {
  acquireLoginLock, clearFieldErrors, rest, setButtonLoading, setFieldError, showToast,
} from '../core/index.js';
import {
  AUTH_REQUEST_TIMEOUT_MS, CONNECT_FAILED_TEXT, LOCK_REFUSED_TEXT, enterLobbySoon, flashError, isEnteringLobby,
  storeSession,
} from './signin.js';
import { openTermsDialog } from './terms.js';
import {
  EMAIL_RULE, EMAIL_RULE_TEXT, MISMATCH_TEXT, ageError, registrationError, usernameShapeError,
} from './registerStore.js';

const { apiGet, apiPost } = rest;

export const LIVE_CHECK_DELAY_MS = 450;
const FIELD_INPUTS = { username: 'reg-username', email: 'reg-email', password: 'reg-password', age: 'reg-age', referrer: 'reg-referrer' };

const byId = (id) => document.getElementById(id);
const hintOf = (field) => (field && field.parentElement ? field.parentElement.querySelector('.input-hint') : null);

const timers = new Map();
let usernameCheckSeq = 0;
let registering = false;

function resetField(field) {
  field.classList.remove('field-error', 'field-success', 'field-checking');
  const hint = hintOf(field);
  if (!hint) return;
  if (hint.dataset.defaultText !== undefined) hint.textContent = hint.dataset.defaultText;
  hint.classList.remove('is-error', 'is-success', 'is-checking');
}

function setHint(field, text, cls) {
  const hint = hintOf(field);
  if (!hint) return;
  hint.textContent = text;
  hint.classList.remove('is-error', 'is-success', 'is-checking');
  if (cls) hint.classList.add(cls);
}

// A live check must not pull the caret out of the field the user is typing in.
function liveError(field, message) {
  const typingIn = document.activeElement;
  setFieldError(field, message);
  if (typingIn && typingIn !== field && typingIn.closest && typingIn.closest('#register-form')) typingIn.focus();
}

async function checkUsername(field) {
  const name = field.value.trim();
  const wrong = usernameShapeError(name);
  if (wrong) return liveError(field, wrong);
  field.classList.add('field-checking');
  setHint(field, 'Checking availability…', 'is-checking');
  const seq = ++usernameCheckSeq;
  const res = await apiGet(`/api/auth/check-username?username=${encodeURIComponent(name)}`, { timeoutMs: AUTH_REQUEST_TIMEOUT_MS });
  if (seq !== usernameCheckSeq) return undefined;
  field.classList.remove('field-checking');
  const reply = res.json && res.data && typeof res.data === 'object' ? res.data : null;
  if (!reply || typeof reply.valid !== 'boolean') {
    resetField(field);
    return undefined;
  }
  if (reply.valid) {
    field.classList.add('field-success');
    setHint(field, 'Username is available', 'is-success');
    return undefined;
  }
  return liveError(field, typeof reply.error === 'string' && reply.error ? reply.error : 'Username is not available.');
}

function checkAge(field) {
  const wrong = ageError(field.value.trim());
  if (wrong) liveError(field, wrong);
  else resetField(field);
}

function checkConfirm(field) {
  if (byId('reg-password').value !== field.value) liveError(field, MISMATCH_TEXT);
  else resetField(field);
}

function checkEmail(field) {
  if (!EMAIL_RULE.test(field.value.trim())) liveError(field, EMAIL_RULE_TEXT);
  else resetField(field);
}

// Each input cancels the field's pending check, resets it, and checks 450 ms after the last key.
function liveCheck(source, field, check) {
  source.addEventListener('input', () => {
    clearTimeout(timers.get(field.id));
    timers.delete(field.id);
    if (field.id === 'reg-username') usernameCheckSeq++;
    resetField(field);
    if (!field.value.trim()) return;
    timers.set(field.id, setTimeout(() => {
      timers.delete(field.id);
      check(field);
    }, LIVE_CHECK_DELAY_MS));
  });
}

async function onRegister(e) {
  e.preventDefault();
  if (registering || isEnteringLobby()) return;
  const form = byId('register-form');
  clearFieldErrors(form);
  const values = {
    username: byId('reg-username').value.trim(),
    email: byId('reg-email').value.trim(),
    age: byId('reg-age').value,
    referrer: byId('reg-referrer').value.trim().toLowerCase(),
    password: byId('reg-password').value,
    confirm: byId('reg-confirm').value,
  };
  const problem = registrationError(values);
  if (problem) {
    setFieldError(byId(problem[0]), problem[1]);
    return;
  }
  const age = byId('age-verify-register');
  if (!age || !age.checked) {
    flashError(byId('age-verify-register-label'));
    showToast('You must confirm you are 18 or older to create an account.', 'warning');
    return;
  }
  const terms = byId('terms-agree-register');
  if (!terms || !terms.checked) {
    flashError(byId('tou-agree-row'));
    openTermsDialog();
    showToast('Please open and read the Terms of Use, then agree to continue.', 'warning');
    return;
  }
  registering = true;
  const button = form.querySelector('button[type="submit"]');
  setButtonLoading(button, true, 'Creating account…');
  try {
    const { username, email, age: ageText, password, referrer } = values;
    const res = await apiPost('/api/auth/register', { username, email, age: ageText, password, referrer },
      { timeoutMs: AUTH_REQUEST_TIMEOUT_MS });
    if (!res.json) {
      setButtonLoading(button, false);
      showToast(CONNECT_FAILED_TEXT, 'error');
      return;
    }
    const reply = res.data && typeof res.data === 'object' ? res.data : {};
    const created = res.ok && typeof reply.token === 'string' && reply.token && reply.user
      && typeof reply.user === 'object' && typeof reply.user.username === 'string' && reply.user.username;
    if (!created) {
      setButtonLoading(button, false);
      const message = !res.ok && typeof reply.error === 'string' && reply.error ? reply.error : 'Registration failed.';
      const inputId = !res.ok && Object.prototype.hasOwnProperty.call(FIELD_INPUTS, reply.field) ? FIELD_INPUTS[reply.field] : null;
      if (inputId) setFieldError(byId(inputId), message);
      else showToast(message, 'error');
      return;
    }
    if (!(await acquireLoginLock(reply.user.username))) {
      setButtonLoading(button, false);
      showToast(LOCK_REFUSED_TEXT, 'error');
      return;
    }
    await storeSession(reply, password);
    showToast('Account created successfully.', 'success');
    enterLobbySoon(reply.user, button);
  } finally {
    registering = false;
  }
}

let wired = false;

export function wireRegister() {
  const form = byId('register-form');
  if (wired || !form) return;
  wired = true;
  for (const hint of form.querySelectorAll('.input-hint')) hint.dataset.defaultText = hint.textContent;
  const username = byId('reg-username');
  const email = byId('reg-email');
  const age = byId('reg-age');
  const password = byId('reg-password');
  const confirm = byId('reg-confirm');
  liveCheck(username, username, checkUsername);
  liveCheck(age, age, checkAge);
  liveCheck(email, email, checkEmail);
  liveCheck(confirm, confirm, checkConfirm);
  liveCheck(password, confirm, checkConfirm);
  form.addEventListener('submit', onRegister);
}

