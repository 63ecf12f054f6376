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

// A bare http(s) origin: scheme, host and port only, written the way the URL parser writes it.
export function isHttpOrigin(value) {
  if (typeof value !== 'string' || !value) return false;
  let url;
  try {
    url = new URL(value);
  } catch {
    return false;
  }
  return (url.protocol === 'http:' || url.protocol === 'https:') && url.origin === value;
}

// The origin a typed address names, or null unless it is an http(s) origin alone (a trailing
// slash aside: no path, query, fragment or credentials).
export function originOf(text) {
  if (typeof text !== 'string' || !text.trim()) return null;
  let url;
  try {
    url = new URL(text.trim());
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  if (url.pathname !== '/' || url.search || url.hash || url.username || url.password) return null;
  if (/[?#]/.test(text)) return null;
  return url.origin;
}

const isLoopbackHost = (h) => h === 'localhost' || h.endsWith('.localhost') || h === '[::1]' || /^127(?:\.\d{1,3}){3}$/.test(h);

// Plain http to anything but this machine: passwords and tokens would cross the network in clear.
export function isPlainRemoteOrigin(origin) {
  if (!isHttpOrigin(origin)) return false;
  const url = new URL(origin);
  return url.protocol === 'http:' && !isLoopbackHost(url.hostname);
}

export let serverUrl = storedOrigin() || stripTrailingSlashes(BUILT_IN_SERVER_URL);

// The configured default server: the host's answer, else the built-in origin.
let defaultServer = stripTrailingSlashes(BUILT_IN_SERVER_URL);
export const getDefaultServerUrl = () => defaultServer;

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
    const origin = typeof value === 'string' ? stripTrailingSlashes(value) : '';
    if (origin) defaultServer = origin;
    if (origin && !storedOrigin()) serverUrl = origin;
  } catch {
    // the origin stays as it was
  }
})();

// An avatar or picture the server names: an http(s) address, or a path of the server ("/...")
// made absolute; anything else (other schemes, "//host", bare words) gives null.
export function mediaAddress(value) {
  const v = typeof value === 'string' ? value.trim() : '';
  if (/^https?:\/\//i.test(v)) return v;
  return v.startsWith('/') && !v.startsWith('//') && !v.startsWith('/\\') ? resolveMediaUrl(v) : null;
}

// Server assets (avatars, uploads, emoji): absolute http(s) URLs pass through, anything else
// is a path under the server origin.
export function resolveMediaUrl(path) {
  if (path === null || path === undefined || path === '') return null;
  const text = String(path);
  if (text.startsWith('http://') || text.startsWith('https://')) return text;
  return serverUrl + (text.startsWith('/') ? '' : '/') + text;
}
