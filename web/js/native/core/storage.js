// Guarded access to web storage: a storage that throws (disabled, full) reads as empty and
// drops writes, so no caller has to care.

function wrap(getStore) {
  return {
    get(key) {
      try {
        return getStore().getItem(key);
      } catch {
        return null;
      }
    },
    set(key, value) {
      try {
        getStore().setItem(key, String(value));
      } catch {
        // dropped
      }
    },
    remove(key) {
      try {
        getStore().removeItem(key);
      } catch {
        // dropped
      }
    },
  };
}

export const local = wrap(() => window.localStorage);
export const session = wrap(() => window.sessionStorage);
