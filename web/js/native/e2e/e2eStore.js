// The rules of end-to-end encrypted DMs that need no browser: database names, the envelope
// test, Base64, message texts, the retry wait, the image reference and the partner key check.
// Every constant here is shared with other clients: changing one locks users out of their keys
// or makes their messages unreadable.
export const DB_PREFIX = 'morva_e2e';
export const DB_VERSION = 2;
export const DB_STORE = 'keys';
export const HKDF_SALT = 'plume-k7r-wt-n4';
export const HKDF_INFO = 'aes-gcm-key';
export const BACKUP_ITERATIONS = 600000;
export const ENVELOPE_VERSION = 2;
export const ANSWER_WAIT_MS = 5000;
export const IV_BYTES = 12;
export const TAG_BYTES = 16;
export const SALT_BYTES = 32;
// Envelopes larger than this are not decrypted (a DM text is far smaller).
export const ENVELOPE_MAX = 1 << 20;

export const TEXTS = Object.freeze({
  notReady: 'Encryption is not ready yet.',
  noPartner: 'No DM partner for this channel.',
  noPartnerKey: 'Could not fetch encryption key for this DM.',
  waitingForKey: '[Encrypted — waiting for key…]',
  unableToDecrypt: '[Encrypted — unable to decrypt]',
  retrying: 'Encryption is not ready yet — retrying.',
  resyncTitle: 'Re-sync Encryption',
  resyncText: 'Encryption keys changed on another device. Enter your password to sync.',
  resyncButton: 'Sync',
  resyncCancelled: 'Encryption keys changed on another device — re-enter your password to sync',
  synced: 'Encryption keys synced from another device',
  syncFailed: 'Could not sync encryption keys — try re-entering your password',
  enableTitle: 'Enable Secure Messaging',
  enableText: 'Enter your password to unlock encrypted messages and enable secure messaging on this device.',
  enableButton: 'Enable',
  couldNotVerify: 'Could not verify password',
  wrongPassword: 'Incorrect password — could not enable encryption',
  enabled: 'Secure messaging enabled on this device',
  password: 'Password',
  imageNotReady: 'Encryption isn\'t ready yet — file not sent.',
  imageNoKey: 'Couldn\'t fetch encryption key — file not sent.',
  imageNotImage: 'Encrypted file attachments aren\'t supported yet in DMs — only images can be sent here.',
  imageFailed: 'Encryption failed — file not sent.',
  uploadFailed: 'Upload failed',
});

// "morva_e2e_" + the escaped, lower-cased name: letters a-z, digits and "_" stay, every other
// code point becomes "-", its hex code and "-".
export function keyDatabaseName(username) {
  let escaped = '';
  for (const ch of String(username ?? '').toLowerCase()) {
    escaped += /^[a-z0-9_]$/.test(ch) ? ch : `-${ch.codePointAt(0).toString(16)}-`;
  }
  return escaped ? `${DB_PREFIX}_${escaped}` : DB_PREFIX;
}

// The key database of a user on a server: the name above on the configured default server,
// and on any other the name, "@" and the SHA-256 of the server's origin in hex (64 digits), so
// no two servers share a pair. "@" never occurs in an escaped name: the two forms never meet.
export async function serverKeyDatabaseName(username, origin, defaultOrigin) {
  const base = keyDatabaseName(username);
  const own = sameOrigin(origin, defaultOrigin);
  if (own) return base;
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(normalOrigin(origin)));
  return `${base}@${[...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('')}`;
}

function normalOrigin(text) {
  const t = String(text ?? '').replace(/\/+$/, '');
  try {
    const url = new URL(t);
    return url.origin === 'null' ? t : url.origin;
  } catch {
    return t;
  }
}

const sameOrigin = (a, b) => normalOrigin(a) === normalOrigin(b);

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// The envelope of a text, or null when the text is no envelope.
export function parseEnvelope(text) {
  if (typeof text !== 'string' || text.length < 20) return null;
  let data;
  try {
    data = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isObject(data) || (data.v !== 1 && data.v !== 2)) return null;
  if (typeof data.iv !== 'string' || !data.iv || typeof data.ct !== 'string' || !data.ct) return null;
  return { v: data.v, iv: data.iv, ct: data.ct };
}

export const isEncrypted = (text) => parseEnvelope(text) !== null;

// Fields in the order other clients expect.
export const envelopeText = (iv, ct) => JSON.stringify({ v: ENVELOPE_VERSION, iv, ct });

export function bytesToBase64(bytes) {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  let bin = '';
  for (let i = 0; i < view.length; i += 0x8000) bin += String.fromCharCode(...view.subarray(i, i + 0x8000));
  return btoa(bin);
}

const BASE64 = /^[A-Za-z0-9+/]*={0,2}$/;

// Strict Base64 to bytes; throws on anything else.
export function base64ToBytes(text) {
  if (typeof text !== 'string' || text.length % 4 !== 0 || !BASE64.test(text)) throw new Error('bad base64');
  const bin = atob(text);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

// A public key as the server hands it out: an EC P-256 JWK with both coordinates, or null.
export function checkPublicJwk(jwk) {
  if (!isObject(jwk) || jwk.kty !== 'EC' || jwk.crv !== 'P-256') return null;
  if (typeof jwk.x !== 'string' || !jwk.x || typeof jwk.y !== 'string' || !jwk.y) return null;
  if (jwk.d !== undefined) return null;
  return jwk;
}

// A private key as a backup holds it.
export function checkPrivateJwk(jwk) {
  if (!isObject(jwk) || jwk.kty !== 'EC' || jwk.crv !== 'P-256') return null;
  for (const f of ['x', 'y', 'd']) if (typeof jwk[f] !== 'string' || !jwk[f]) return null;
  return jwk;
}

// A backup answer: {encryptedKey, salt} when both are texts, 'none' when both are empty or
// missing, null when malformed.
export function readBackup(payload) {
  const p = isObject(payload) ? payload : {};
  const empty = (v) => v === undefined || v === null || v === '';
  if (empty(p.encryptedKey) && empty(p.salt)) return 'none';
  if (typeof p.encryptedKey !== 'string' || typeof p.salt !== 'string' || !p.encryptedKey || !p.salt) return null;
  return { encryptedKey: p.encryptedKey, salt: p.salt };
}

// The wait before the next try of an unanswered backup request: 2, 4, 8 ... 60 s.
export function retryDelayMs(attempt) {
  const n = Math.max(0, Math.floor(Number(attempt) || 0));
  return Math.min(60000, 2000 * 2 ** Math.min(n, 5));
}

export const IMAGE_TYPES = Object.freeze(['image/png', 'image/jpeg', 'image/gif', 'image/webp']);
const IMAGE_PREFIX = 'e2e-img:';

export const imageReference = (type, url) => `${IMAGE_PREFIX}${type}:${url}`;
export const isImageReference = (text) => typeof text === 'string' && text.startsWith(IMAGE_PREFIX);

// {type, url, shown} of an "e2e-img:" text; shown is false for a type we never draw or an
// address that is neither a server upload path nor an http(s) URL.
export function parseImageReference(text) {
  if (!isImageReference(text)) return null;
  const rest = text.slice(IMAGE_PREFIX.length).trim();
  const colon = rest.indexOf(':');
  if (colon <= 0) return { type: '', url: '', shown: false };
  const type = rest.slice(0, colon).toLowerCase();
  const url = rest.slice(colon + 1);
  const placeOk = /^\/uploads\/[^\s]+$/.test(url) || /^https?:\/\/[^\s]+$/i.test(url);
  return { type, url, shown: IMAGE_TYPES.includes(type) && placeOk };
}
