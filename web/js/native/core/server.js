// The chat server origin and URLs under it.
import { BUILT_IN_SERVER_URL } from './config.js';
import { hasHost, invoke } from './hostBridge.js';
import { local } from './storage.js';
import { LOCAL_KEYS } from './storageKeys.js';

export const SERVER_URL_KEY = LOCAL_KEYS.serverUrl;

export function stripTrailingSlashes(text) {
  return String(text).replace(/\/+$/, '');
}

function storedOrigin() {
  const stored = local.get(SERVER_URL_KEY);
  return stored ? stripTrailingSlashes(stored) : '';
}

export let serverUrl = storedOrigin() || stripTrailingSlashes(BUILT_IN_SERVER_URL);

// Sets the origin for this page (the administrator gate stores it itself).
export function setServerUrl(origin) {
  serverUrl = stripTrailingSlashes(origin || '');
}

export function getServerUrl() {
  return serverUrl;
}

export function apiUrl(path) {
  return serverUrl + path;
}

// Settles once the host's default origin has been asked for (at once without a host).
// A stored origin wins over the host's answer, whenever that answer arrives.
export const serverUrlReady = (async () => {
  if (!hasHost()) return;
  try {
    const value = await invoke('default_server_url', {});
    if (typeof value === 'string' && value && !storedOrigin()) {
      const origin = stripTrailingSlashes(value);
      if (origin) serverUrl = origin;
    }
  } catch {
    // the origin stays as it was
  }
})();

// Server assets (avatars, uploads, emoji): absolute http(s) URLs pass through, anything else
// is a path under the server origin.
export function resolveMediaUrl(path) {
  if (path === null || path === undefined || path === '') return null;
  const text = String(path);
  if (text.startsWith('http://') || text.startsWith('https://')) return text;
  return serverUrl + (text.startsWith('/') ? '' : '/') + text;
}
