// Access control without the DOM: the list events read, the gatekeeper search's answers, and
// the create-account form's checks, availability and the server's field errors.
import { serverText } from '../core/index.js';

export const UNBAN_RELOAD_MS = 400;
export const SEARCH_DELAY_MS = 220;
export const SEARCH_HIDE_MS = 150;
export const USERNAME_CHECK_MS = 450;
export const USERNAME_HINT = '1–50 characters · letters, numbers, spaces, and special characters allowed';
export const PASSWORD_HINT = '8–128 characters';
const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f]/;

const rows = (list) => (Array.isArray(list) ? list.filter(isObj) : []);

export const banRows = (list) => rows(list).map((b) => ({
  userId: b.user_id, name: serverText(b.username), reason: serverText(b.reason) || 'No reason given', when: serverText(b.created_at),
}));
export const deletedRows = (list) => rows(list).map((d) => ({
  name: serverText(d.display_name) || serverText(d.username), reason: serverText(d.reason) || 'Self-deleted', when: serverText(d.deleted_at),
}));
export const nameRows = (list) => rows(list).map((e) => serverText(e.username)).filter(Boolean);

// The results to draw for the field's current text, or null when the answer is for another.
export function searchResults(payload, fieldText) {
  if (!isObj(payload) || typeof payload.query !== 'string' || payload.query !== String(fieldText).trim()) return null;
  return rows(payload.users).map((u) => ({ name: serverText(u.username), invited: u.invited === true })).filter((u) => u.name);
}

// {ok, state ('error' or none), hint ({text, kind}) or null to keep the hint as it is}.
export function checkUsername(value, forced) {
  const name = String(value).trim();
  if (!name) return { ok: false, state: null, hint: { text: forced ? 'Username is required.' : USERNAME_HINT, kind: forced ? 'error' : null } };
  if ([...name].length > 50) return { ok: false, state: 'error', hint: { text: 'Must be 50 characters or fewer.', kind: 'error' } };
  if (CONTROL.test(name)) return { ok: false, state: 'error', hint: { text: 'Control characters are not allowed.', kind: 'error' } };
  return { ok: true, state: null, hint: null };
}

export function checkPassword(value, forced) {
  const pw = String(value);
  if (!pw) return { ok: false, state: null, hint: { text: forced ? 'Password is required.' : PASSWORD_HINT, kind: forced ? 'error' : null } };
  if (pw.length < 8) return { ok: false, state: 'error', hint: { text: 'Must be at least 8 characters.', kind: 'error' } };
  if (pw.length > 128) return { ok: false, state: 'error', hint: { text: 'Must be 128 characters or fewer.', kind: 'error' } };
  return { ok: true, state: 'success', hint: { text: 'Meets length requirement.', kind: 'success' } };
}

// The create-account form's state: checks, availability (null unknown) and the pending check.
export function createAccountState() {
  return { usernameOk: false, passwordOk: false, available: null };
}
export const mayCreate = (s) => s.usernameOk && s.available === true && s.passwordOk;

// The availability answer for the field's current name, or null when it is for another.
export function availabilityFor(payload, fieldText) {
  if (!isObj(payload) || typeof payload.username !== 'string' || payload.username !== String(fieldText).trim()) return null;
  return payload.available === true
    ? { available: true, state: 'success', hint: { text: 'Username is available.', kind: 'success' } }
    : { available: false, state: 'error', hint: { text: 'This username is already taken.', kind: 'error' } };
}

// Where an "admin-error" goes in the form: the user name, the password or the status line.
export function errorTarget(text) {
  if (text.startsWith('Username')) return 'username';
  if (text.startsWith('Password')) return 'password';
  return 'status';
}

// The request of "Create": the trimmed name and e-mail, the age as a whole number or null.
export function createPayload({ username, password, email, age }) {
  const ageText = String(age ?? '').trim();
  const n = parseInt(ageText, 10);
  return { username: String(username).trim(), password: String(password), email: String(email ?? '').trim(), age: ageText && !Number.isNaN(n) ? n : null };
}
