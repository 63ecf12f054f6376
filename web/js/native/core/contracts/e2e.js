// Seams of the end-to-end encryption glue. Until it is loaded, the wrap secret stays here, in
// memory only.
import { defineSeams } from '../seams.js';

let heldWrapSecret = null;

defineSeams('e2e', {
  // The main window's key store uploads the key backup wrapped with a new secret: resolves to
  // "done", "failed" or "not-ready".
  reWrapKey: async (_secret) => 'not-ready',
  // The wrap secret; memory only, null drops it.
  setWrapSecret: (secret) => {
    heldWrapSecret = typeof secret === 'string' && secret ? secret : null;
  },
  getWrapSecret: () => heldWrapSecret,
});
