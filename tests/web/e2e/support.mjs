// Shared steps of the encryption tests. Keys, envelopes and backups are made here with Node's
// own Web Crypto from the published formats, never with the client's code, so a client that
// drifts from the formats other clients use fails these tests.
import { webcrypto } from 'node:crypto';
import { after, before } from 'node:test';
import { FakeLockTable } from '../harness/fakeHost.mjs';
import { recordNotices } from '../harness/notices.mjs';
import { startEnv, waitInPage } from '../harness/env.mjs';

const { subtle } = webcrypto;
const enc = new TextEncoder();
const EC = { name: 'ECDH', namedCurve: 'P-256' };

export const b64 = (bytes) => Buffer.from(bytes).toString('base64');
export const unb64 = (text) => new Uint8Array(Buffer.from(text, 'base64'));

// --- Node-side formats ----------------------------------------------------------------------

export async function wrapSecretOf(password) {
  const material = await subtle.importKey('raw', enc.encode(password), 'PBKDF2', false, ['deriveBits']);
  const bits = await subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt: enc.encode('plume-k7r-stitched-n8'), iterations: 210000 }, material, 256);
  return Buffer.from(bits).toString('hex');
}

// A key pair as another client makes it: {publicJwk, privateJwk, priv}.
export async function nodeKeys() {
  const pair = await subtle.generateKey(EC, true, ['deriveKey', 'deriveBits']);
  return {
    publicJwk: await subtle.exportKey('jwk', pair.publicKey),
    privateJwk: await subtle.exportKey('jwk', pair.privateKey),
    priv: pair.privateKey,
  };
}

export async function conversationKey(ownPriv, partnerJwk) {
  const { kty, crv, x, y } = partnerJwk;
  const partner = await subtle.importKey('jwk', { kty, crv, x, y }, EC, true, []);
  const bits = await subtle.deriveBits({ name: 'ECDH', public: partner }, ownPriv, 256);
  const hkdf = await subtle.importKey('raw', bits, 'HKDF', false, ['deriveKey']);
  return subtle.deriveKey(
    { name: 'HKDF', hash: 'SHA-256', salt: enc.encode('plume-k7r-wt-n4'), info: enc.encode('aes-gcm-key') },
    hkdf, { name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt'],
  );
}

export async function sealParts(text, key) {
  const iv = webcrypto.getRandomValues(new Uint8Array(12));
  const ct = new Uint8Array(await subtle.encrypt({ name: 'AES-GCM', iv }, key, enc.encode(text)));
  return { iv, ct };
}

export async function envelope(text, key, v = 2) {
  const { iv, ct } = await sealParts(text, key);
  return JSON.stringify({ v, iv: b64(iv), ct: b64(ct) });
}

export async function openEnvelope(text, key) {
  const e = JSON.parse(text);
  const plain = await subtle.decrypt({ name: 'AES-GCM', iv: unb64(e.iv) }, key, unb64(e.ct));
  return new TextDecoder().decode(plain);
}

export async function openBytes(bytes, key) {
  return new Uint8Array(await subtle.decrypt({ name: 'AES-GCM', iv: bytes.slice(0, 12) }, key, bytes.slice(12)));
}

export async function sealBytes(bytes, key) {
  const iv = webcrypto.getRandomValues(new Uint8Array(12));
  const ct = new Uint8Array(await subtle.encrypt({ name: 'AES-GCM', iv }, key, bytes));
  return Buffer.concat([iv, ct]);
}

async function backupKey(secret, salt) {
  const material = await subtle.importKey('raw', enc.encode(secret), 'PBKDF2', false, ['deriveKey']);
  return subtle.deriveKey({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations: 600000 }, material, { name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
}

export async function makeBackup(privateJwk, secret) {
  const salt = webcrypto.getRandomValues(new Uint8Array(32));
  const iv = webcrypto.getRandomValues(new Uint8Array(12));
  const ct = new Uint8Array(await subtle.encrypt({ name: 'AES-GCM', iv }, await backupKey(secret, salt), enc.encode(JSON.stringify(privateJwk))));
  return { encryptedKey: b64(Buffer.concat([iv, ct])), salt: b64(salt) };
}

// The private JWK inside a backup, or a rejection when the secret does not open it.
export async function openBackup(backup, secret) {
  const blob = unb64(backup.encryptedKey);
  const plain = await subtle.decrypt({ name: 'AES-GCM', iv: blob.slice(0, 12) }, await backupKey(secret, unb64(backup.salt)), blob.slice(12));
  return JSON.parse(new TextDecoder().decode(plain));
}

export async function privateKeyOf(privateJwk) {
  return subtle.importKey('jwk', privateJwk, EC, true, ['deriveKey', 'deriveBits']);
}

// One environment per test file: t.env after the file's before().
export function useEnv() {
  const t = { env: null };
  before(async () => {
    t.env = await startEnv();
  });
  after(async () => {
    await t.env?.close();
  });
  return t;
}

// --- windows ----------------------------------------------------------------------------------

// A fresh instance (own profile, own lock table: one account may be signed in on several
// devices) whose main window signs in through the card with a password.
export async function signedIn(env, { username, password = 'password123' }, { host } = {}) {
  const h = host || await env.newHost({ locks: new FakeLockTable() });
  await recordNotices(h.context);
  const win = await h.open('main');
  const page = win.page;
  await waitInPage(page, () => getComputedStyle(document.getElementById('auth-screen')).display === 'flex'
    && document.getElementById('server-status-dot').classList.contains('online'));
  await signInOnCard(page, { username, password });
  return { host: h, win, page };
}

export async function signInOnCard(page, { username, password }) {
  await page.fill('#login-username', username);
  await page.fill('#login-password', password);
  await page.evaluate(() => {
    document.getElementById('save-password').checked = false;
    document.getElementById('age-verify-login').checked = true;
  });
  await page.mouse.move(0, 0);
  await page.click('#login-form button[type="submit"]');
  await waitInPage(page, () => getComputedStyle(document.getElementById('home-screen')).display === 'flex');
}

export const storeReady = (page) => waitInPage(page, () => window.bramlyneFeatures.e2e.e2eReady(), undefined, { what: 'a ready key store' });
export const isStoreReady = (page) => page.evaluate(() => window.bramlyneFeatures.e2e.e2eReady());

// What the key database of a user name holds in this profile.
export function keyDatabase(page, username) {
  return page.evaluate(async (name) => {
    const dbName = await window.bramlyneFeatures.e2e.keyDatabaseFor(name);
    const names = (await indexedDB.databases()).map((d) => d.name);
    if (!names.includes(dbName)) return { dbName, exists: false, names };
    const db = await new Promise((resolve, reject) => {
      const req = indexedDB.open(dbName);
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
    });
    const stores = [...db.objectStoreNames];
    const get = (key) => new Promise((resolve) => {
      const req = db.transaction('keys').objectStore('keys').get(key);
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => resolve(null);
    });
    const describe = (k) => (k instanceof CryptoKey
      ? { type: k.type, name: k.algorithm.name, curve: k.algorithm.namedCurve, usages: [...k.usages].sort(), extractable: k.extractable }
      : null);
    const pub = await get('pub');
    const priv = await get('priv');
    const x = pub instanceof CryptoKey ? (await crypto.subtle.exportKey('jwk', pub)).x : null;
    const out = { dbName, exists: true, version: db.version, stores, pub: describe(pub), priv: describe(priv), x, names };
    db.close();
    return out;
  }, username);
}

// Every text the page keeps in web storage and IndexedDB (keys exported to JWK text).
export function storedTexts(page) {
  return page.evaluate(async () => {
    const out = [];
    for (const s of [localStorage, sessionStorage]) {
      for (let i = 0; i < s.length; i++) out.push(s.key(i), s.getItem(s.key(i)));
    }
    for (const info of await indexedDB.databases()) {
      const db = await new Promise((resolve) => {
        const req = indexedDB.open(info.name);
        req.onsuccess = () => resolve(req.result);
      });
      for (const storeName of db.objectStoreNames) {
        const all = await new Promise((resolve) => {
          const req = db.transaction(storeName).objectStore(storeName).getAll();
          req.onsuccess = () => resolve(req.result);
        });
        for (const v of all) {
          if (v instanceof CryptoKey) out.push(JSON.stringify(await crypto.subtle.exportKey('jwk', v)));
          else out.push(JSON.stringify(v));
        }
      }
      db.close();
    }
    return out.join('\n');
  });
}

// Messages of the seams the DM windows will provide, recorded in window.__dm; DMs listed have
// a state and a message list element.
export function provideDmStandIns(page, codes, partnerOf = {}) {
  return page.evaluate(({ codes, partnerOf }) => {
    const { seams } = window.bramlyneCore;
    window.__dm = [];
    window.__dmStates = {};
    const opts = { replace: true };
    for (const code of codes) {
      window.__dmStates[code] = { visible: true, pendingAutoShow: null, dmTarget: partnerOf[code] || null };
      const list = document.createElement('div');
      list.id = `dm-float-messages-${code}`;
      list.setAttribute('data-message-list', '');
      document.body.appendChild(list);
    }
    const draw = (code, m) => {
      const list = document.getElementById(`dm-float-messages-${code}`);
      const el = document.createElement('div');
      el.className = 'dm-float-msg-wrap';
      el.setAttribute('data-msg-id', String(m.id));
      const body = document.createElement('div');
      body.className = 'dm-float-msg-text';
      if (typeof m.content === 'string' && m.content.startsWith('e2e-img:')) seams.call('showEncryptedImage', body, m.content, code, window.__dmStates[code].dmTarget);
      else body.innerHTML = seams.call('renderMessageContent', m.content);
      el.appendChild(body);
      list.appendChild(el);
    };
    seams.provide('dmState', (code) => window.__dmStates[code] || null, opts);
    seams.provide('isKnownDmCode', (code) => codes.includes(code), opts);
    seams.provide('dmWindow', (code) => document.getElementById(`dm-float-messages-${code}`), opts);
    seams.provide('receiveDmMessage', (code, m) => {
      window.__dm.push(['receive', code, JSON.parse(JSON.stringify(m))]);
      draw(code, m);
    }, opts);
    seams.provide('confirmOwnDmMessage', (code, m) => window.__dm.push(['own', code, JSON.parse(JSON.stringify(m))]), opts);
    seams.provide('renderDmHistory', (code, list) => {
      window.__dm.push(['history', code, JSON.parse(JSON.stringify(list))]);
      window.__dmStates[code].pendingAutoShow = null;
      document.getElementById(`dm-float-messages-${code}`).replaceChildren();
      for (const m of list) draw(code, m);
    }, opts);
  }, { codes, partnerOf });
}

export const dmRecords = (page, kind) => page.evaluate((k) => window.__dm.filter((r) => !k || r[0] === k), kind);

// The drawn bodies of a DM list: their text, and whether they carry the failure mark.
export const dmBodies = (page, code) => page.evaluate((c) => [...document.querySelectorAll(`#dm-float-messages-${c} .dm-float-msg-text`)]
  .map((b) => ({ text: b.textContent, failed: !!b.querySelector('.e2e-decrypt-fail'), html: b.innerHTML })), code);

// Answers the page's dialog with a text, or cancels it (null); resolves to what it showed.
export async function answerDialog(page, answer) {
  await waitInPage(page, () => getComputedStyle(document.getElementById('native-dialog')).display !== 'none', undefined, { what: 'the dialog' });
  return page.evaluate((a) => {
    const input = document.getElementById('native-dialog-input');
    const info = {
      title: document.getElementById('native-dialog-title').textContent,
      text: document.getElementById('native-dialog-text').textContent,
      placeholder: input.placeholder,
      type: input.type,
      ok: document.getElementById('native-dialog-ok').textContent,
    };
    if (a === null) document.getElementById('native-dialog-cancel').click();
    else {
      input.value = a;
      document.getElementById('native-dialog-ok').click();
    }
    return info;
  }, answer);
}
