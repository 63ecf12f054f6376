// The key database: one per user name, shared by every window of this instance. It holds the
// key objects themselves (the private key never leaves it as text).
import { DB_STORE, DB_VERSION, keyDatabaseName } from './e2eStore.js';

const done = (req) => new Promise((resolve, reject) => {
  req.onsuccess = () => resolve(req.result);
  req.onerror = () => reject(req.error || new Error('IndexedDB request failed'));
});

export function openKeyDb(username) {
  return new Promise((resolve, reject) => {
    const req = indexedDB.open(keyDatabaseName(username), DB_VERSION);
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
