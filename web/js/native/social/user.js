// This window's signed-in user, as the session keeps it, and saving it after a change.
import { getCurrentUser, saveCurrentUser } from '../core/index.js';

export function me() {
  const u = getCurrentUser();
  return u && typeof u === 'object' ? u : null;
}

// The lobby changes fields of the record in place, then stores it as "morva_user".
export function saveMe() {
  saveCurrentUser();
}

export function displayNameOf(u) {
  if (!u) return '';
  const name = u.displayName || u.username;
  return name == null ? '' : String(name);
}
