// The key database: one per user name and server, shared by every window of this instance. It
// holds the key objects themselves (the private key never leaves it as text).
import { getDefaultServerUrl, getServerUrl } from '../core/index.js';
import { DB_STORE, DB_VERSION, serverKeyDatabaseName } from './e2eStore.js';

// The database name of a user on this window's server (or the one given).
export const keyDatabaseFor = (username, origin = getServerUrl()) =>
  serverKeyDatabaseName(username, origin, getDefaultServerUrl());

const done = (req) => new Promise((resolve, reject) => {
  req.onsuccess = () => resolve(req.result);
  req.onerror = () => reject(req.error || new Error('IndexedDB request failed'));
});

export function openKeyDb(name) {
  return new Promise((resolve, reject) => {
    const req = indexedDB.open(name, DB_VERSION);
    req.onupgradeneeded = () => {
      const db = req.result;
      if (!db.objectStoreNames.contains(DB_STORE)) db.createObjectStore(DB_STORE);
    };
    req.onsuccess = () => {
      const db = req.result;
      // Another window upgrading or deleting the database: let it.
      db.onversionchange = () => db.close();
      resolve(db);
    };
    req.onerror = () => reject(req.error || new Error('IndexedDB open failed'));
    req.onblocked = () => reject(new Error('IndexedDB open blocked'));
  });
}

// {pub, priv} when both entries are there, else null.
export async function loadPair(db) {
  const tx = db.transaction(DB_STORE, 'readonly');
  const store = tx.objectStore(DB_STORE);
  const [pub, priv] = await Promise.all([done(store.get('pub')), done(store.get('priv'))]);
  return pub && priv ? { pub, priv } : null;
}

// Writes both entries in one transaction: a pair is never half replaced.
export function savePair(db, pair) {
  return new Promise((resolve, reject) => {
    const tx = db.transaction(DB_STORE, 'readwrite');
    const store = tx.objectStore(DB_STORE);
    store.put(pair.pub, 'pub');
    store.put(pair.priv, 'priv');
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error || new Error('IndexedDB write failed'));
    tx.onabort = () => reject(tx.error || new Error('IndexedDB write aborted'));
  });
}

// Account deletion: the user's database on that server only. Never fails.
export async function deleteKeyDb(username, origin) {
  const name = await keyDatabaseFor(username, origin);
  return new Promise((resolve) => {
    try {
      const req = indexedDB.deleteDatabase(name);
      req.onsuccess = () => resolve();
      req.onerror = () => resolve();
      req.onblocked = () => resolve();
    } catch {
      resolve();
    }
  });
}
