// The key store of one window and connection: the user's ECDH P-256 pair (from the key
// database, the password-wrapped backup on the server, or new), its publication, partners'
// public keys, the conversation keys and the ciphers of texts and bytes.
import {
  ANSWER_WAIT_MS, BACKUP_ITERATIONS, ENVELOPE_MAX, HKDF_INFO, HKDF_SALT, IV_BYTES, SALT_BYTES,
  base64ToBytes, bytesToBase64, checkPrivateJwk, checkPublicJwk, envelopeText, isEncrypted, parseEnvelope, readBackup,
} from './e2eStore.js';
import { keyDatabaseFor, loadPair, openKeyDb, savePair } from './keyDb.js';

const EC = { name: 'ECDH', namedCurve: 'P-256' };
const PRIVATE_USAGES = ['deriveKey', 'deriveBits'];
const enc = new TextEncoder();
const dec = new TextDecoder('utf-8', { fatal: true });
const subtle = () => crypto.subtle;
const log = (...args) => console.warn('[E2E]', ...args);
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

const randomBytes = (n) => crypto.getRandomValues(new Uint8Array(n));

// The first answer of `event` that `match` accepts, or undefined after the wait.
export function answerOf(socket, event, match = () => true, ms = ANSWER_WAIT_MS) {
  return new Promise((resolve) => {
    let timer = null;
    const handler = (payload) => {
      let ok = false;
      try {
        ok = match(payload);
      } catch {
        ok = false;
      }
      if (!ok) return;
      clearTimeout(timer);
      socket.off(event, handler);
      resolve(payload === undefined ? null : payload);
    };
    socket.on(event, handler);
    timer = setTimeout(() => {
      socket.off(event, handler);
      resolve(undefined);
    }, ms);
  });
}

async function backupKey(secret, salt) {
  const material = await subtle().importKey('raw', enc.encode(secret), 'PBKDF2', false, ['deriveKey']);
  return subtle().deriveKey(
    { name: 'PBKDF2', hash: 'SHA-256', salt, iterations: BACKUP_ITERATIONS },
    material,
    { name: 'AES-GCM', length: 256 },
    false,
    ['encrypt', 'decrypt'],
  );
}

// The pair of a private JWK: the private key and its public half with no usages.
async function importPair(jwk) {
  const priv = await subtle().importKey('jwk', jwk, EC, true, PRIVATE_USAGES);
  const { d, key_ops: ops, ...rest } = jwk;
  void d;
  void ops;
  const pub = await subtle().importKey('jwk', { ...rest, key_ops: [] }, EC, true, []);
  return { pub, priv };
}

async function importPartner(jwk) {
  const { kty, crv, x, y } = jwk;
  return subtle().importKey('jwk', { kty, crv, x, y }, EC, true, []);
}

export class QuenfellE2E {
  // origin: the server whose pair this is (this window's server when not given).
  constructor(username, origin) {
    this.username = String(username ?? '');
    this.origin = origin;
    this.pair = null;
    this.publicJwk = null;
    this.shared = new Map(); // partner id + "|" + x -> Promise of the AES key
    this.db = null;
  }

  get ready() {
    return !!(this.pair && this.publicJwk);
  }

  static isEncrypted(text) {
    return isEncrypted(text);
  }

  // true (ready), false, or 'unknown': the server did not say whether it holds a backup, so
  // nothing was generated, uploaded or replaced; the caller tries again later.
  async init(socket, secret) {
    try {
      this.db = this.db || await openKeyDb(await keyDatabaseFor(this.username, this.origin));
      let pair = await loadPair(this.db);
      if (socket && secret) {
        const backup = await this.fetchBackup(socket);
        if (backup === undefined) {
          log('no answer about the key backup; trying again later');
          return 'unknown';
        }
        if (backup === null) {
          log('the key backup is malformed; keeping the local pair');
        } else if (backup === 'none') {
          if (!pair) {
            pair = await subtle().generateKey(EC, true, PRIVATE_USAGES).then((k) => ({ pub: k.publicKey, priv: k.privateKey }));
            await savePair(this.db, pair);
          }
          const stored = await this.uploadBackup(socket, pair, secret, false);
          if (stored === 'exists') {
            log('the server holds another backup; adopting it');
            const adopted = await this.adoptBackup(socket, secret);
            if (adopted) pair = adopted;
          }
        } else {
          const unwrapped = await this.unwrap(backup, secret).catch((err) => {
            log('could not open the key backup:', err && err.name);
            return null;
          });
          if (unwrapped) {
            await savePair(this.db, unwrapped);
            pair = unwrapped;
          }
        }
      }
      if (!pair) return false;
      await this.take(pair);
      return true;
    } catch (err) {
      log('init failed:', err && (err.name || err.message));
      return false;
    }
  }

  async take(pair) {
    this.publicJwk = await subtle().exportKey('jwk', pair.pub);
    this.pair = pair;
    this.shared.clear();
  }

  // A backup, 'none', null (malformed) or undefined (no answer).
  async fetchBackup(socket) {
    const wait = answerOf(socket, 'encrypted-key-result');
    socket.emit('get-encrypted-key');
    const answer = await wait;
    return answer === undefined ? undefined : readBackup(answer);
  }

  async unwrap(backup, secret) {
    const salt = base64ToBytes(backup.salt);
    const blob = base64ToBytes(backup.encryptedKey);
    if (blob.length <= IV_BYTES) throw new Error('backup too short');
    const key = await backupKey(secret, salt);
    const plain = await subtle().decrypt({ name: 'AES-GCM', iv: blob.slice(0, IV_BYTES) }, key, blob.slice(IV_BYTES));
    const jwk = checkPrivateJwk(JSON.parse(dec.decode(plain)));
    if (!jwk) throw new Error('backup holds no P-256 private key');
    return importPair(jwk);
  }

  // The backup of a pair under a secret, with a fresh salt and IV.
  async wrap(pair, secret) {
    const salt = randomBytes(SALT_BYTES);
    const iv = randomBytes(IV_BYTES);
    const jwk = await subtle().exportKey('jwk', pair.priv);
    const key = await backupKey(secret, salt);
    const ct = new Uint8Array(await subtle().encrypt({ name: 'AES-GCM', iv }, key, enc.encode(JSON.stringify(jwk))));
    const blob = new Uint8Array(IV_BYTES + ct.length);
    blob.set(iv);
    blob.set(ct, IV_BYTES);
    return { encryptedKey: bytesToBase64(blob), salt: bytesToBase64(salt) };
  }

  // 'stored', 'exists' (refused: the server holds a backup), 'refused' or 'timeout'.
  async uploadBackup(socket, pair, secret, force) {
    try {
      const payload = await this.wrap(pair, secret);
      if (force) payload.force = true;
      const wait = answerOf(socket, 'encrypted-key-stored');
      socket.emit('store-encrypted-key', payload);
      const answer = await wait;
      if (answer === undefined) {
        log('no answer to the backup upload');
        return 'timeout';
      }
      if (isObject(answer) && answer.ok === false) return answer.exists ? 'exists' : 'refused';
      return 'stored';
    } catch (err) {
      log('backup upload failed:', err && (err.name || err.message));
      return 'refused';
    }
  }

  // The server's backup opened and saved in place of the local pair; null on any failure.
  async adoptBackup(socket, secret) {
    const backup = await this.fetchBackup(socket);
    if (!isObject(backup)) {
      if (backup === 'none') log('No server backup to sync from');
      return null;
    }
    try {
      const pair = await this.unwrap(backup, secret);
      await savePair(this.db, pair);
      return pair;
    } catch (err) {
      log('could not open the key backup:', err && (err.name || err.message));
      return null;
    }
  }

  async publishKey(socket, force) {
    if (!this.ready || !socket) return { ok: false, conflict: false };
    const published = answerOf(socket, 'public-key-published');
    const conflict = answerOf(socket, 'public-key-conflict');
    socket.emit('publish-public-key', { jwk: this.publicJwk, force: !!force });
    const first = await Promise.race([
      published.then((a) => (a === undefined ? null : { ok: true })),
      conflict.then((a) => (a === undefined ? null : { conflict: true, serverKey: isObject(a) ? a.existing : null })),
    ]);
    const outcome = first || await Promise.all([published, conflict]).then(() => null);
    if (!outcome) return { ok: false, conflict: false };
    if (outcome.ok) return { ok: true, conflict: false };
    if (force) {
      socket.emit('publish-public-key', { jwk: this.publicJwk, force: true });
      return { ok: true, conflict: false };
    }
    return { ok: false, conflict: true, serverKey: outcome.serverKey };
  }

  // The partner's JWK, null when the server says there is none, undefined without an answer
  // (or with a key that is no P-256 public key: ignored like no answer).
  async requestPartnerKey(socket, userId) {
    const id = Number(userId);
    if (!socket || !Number.isFinite(id)) return undefined;
    const wait = answerOf(socket, 'public-key-result', (p) => isObject(p) && Number(p.userId) === id);
    socket.emit('get-public-key', { userId: id });
    const answer = await wait;
    if (answer === undefined) return undefined;
    const jwk = answer.jwk;
    if (jwk === undefined || jwk === null || jwk === '') return null;
    return checkPublicJwk(jwk) || undefined;
  }

  async syncFromServer(socket, secret) {
    if (!secret || !socket) return false;
    try {
      this.db = this.db || await openKeyDb(await keyDatabaseFor(this.username, this.origin));
    } catch {
      return false;
    }
    const pair = await this.adoptBackup(socket, secret);
    if (!pair) return false;
    await this.take(pair);
    return true;
  }

  async reWrapKey(socket, secret) {
    if (!this.ready || !socket) return 'not-ready';
    const stored = await this.uploadBackup(socket, this.pair, secret, true);
    return stored === 'stored' ? 'done' : 'failed';
  }

  clearSharedKey(userId) {
    const prefix = `${Number(userId)}|`;
    for (const k of [...this.shared.keys()]) if (k.startsWith(prefix)) this.shared.delete(k);
  }

  sharedKey(partnerId, jwk) {
    const cacheKey = `${Number(partnerId)}|${jwk.x}`;
    if (!this.shared.has(cacheKey)) {
      const derived = (async () => {
        const partner = await importPartner(jwk);
        const bits = await subtle().deriveBits({ name: 'ECDH', public: partner }, this.pair.priv, 256);
        const hkdf = await subtle().importKey('raw', bits, 'HKDF', false, ['deriveKey']);
        return subtle().deriveKey(
          { name: 'HKDF', hash: 'SHA-256', salt: enc.encode(HKDF_SALT), info: enc.encode(HKDF_INFO) },
          hkdf,
          { name: 'AES-GCM', length: 256 },
          false,
          ['encrypt', 'decrypt'],
        );
      })();
      derived.catch(() => this.shared.delete(cacheKey));
      this.shared.set(cacheKey, derived);
    }
    return this.shared.get(cacheKey);
  }

  async encryptBytes(bytes, partnerId, jwk) {
    if (!this.ready) throw new Error('E2E not ready');
    const key = await this.sharedKey(partnerId, jwk);
    const iv = randomBytes(IV_BYTES);
    const ct = new Uint8Array(await subtle().encrypt({ name: 'AES-GCM', iv }, key, bytes));
    const out = new Uint8Array(IV_BYTES + ct.length);
    out.set(iv);
    out.set(ct, IV_BYTES);
    return out;
  }

  async decryptBytes(bytes, partnerId, jwk) {
    if (!this.ready) throw new Error('E2E not ready');
    const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    if (data.length <= IV_BYTES) throw new Error('encrypted data too short');
    const key = await this.sharedKey(partnerId, jwk);
    return new Uint8Array(await subtle().decrypt({ name: 'AES-GCM', iv: data.slice(0, IV_BYTES) }, key, data.slice(IV_BYTES)));
  }

  async encrypt(text, partnerId, jwk) {
    if (!this.ready) throw new Error('E2E not ready');
    const key = await this.sharedKey(partnerId, jwk);
    const iv = randomBytes(IV_BYTES);
    const ct = await subtle().encrypt({ name: 'AES-GCM', iv }, key, enc.encode(String(text)));
    return envelopeText(bytesToBase64(iv), bytesToBase64(ct));
  }

  // The text, or null for anything that is no readable envelope under this key.
  async decrypt(text, partnerId, jwk) {
    if (!this.ready || typeof text !== 'string' || text.length > ENVELOPE_MAX) return null;
    const env = parseEnvelope(text);
    if (!env) return null;
    try {
      const iv = base64ToBytes(env.iv);
      if (iv.length !== IV_BYTES) return null;
      const key = await this.sharedKey(partnerId, jwk);
      const plain = await subtle().decrypt({ name: 'AES-GCM', iv }, key, base64ToBytes(env.ct));
      return dec.decode(plain);
    } catch {
      return null;
    }
  }
}
