// End-to-end encryption of DMs: the window's key store, opened on each connection, and the
// seams through which message routing, the composers, attachments and the settings window
// encrypt, decrypt and re-wrap. Installs its seams and hooks when the main script loads.
import { addConnectStep, isUtilityPopout, seams } from '../core/index.js';
import {
  currentStore, decryptMessages, encryptIfRequired, ensurePartnerKey, getWrapSecret, repairE2eForDm, requiresEncryption,
  resetE2e, reWrapKey, setWrapSecret, startE2eStore,
} from './glue.js';
import { codeOfMark, sendEncryptedImage, showEncryptedImage } from './imageView.js';
import { deleteKeyDb, keyDatabaseFor } from './keyDb.js';

// A secret handed over before this feature loaded stays in memory, now here.
setWrapSecret(seams.call('getWrapSecret'));

seams.provide('setWrapSecret', setWrapSecret);
seams.provide('getWrapSecret', getWrapSecret);
seams.provide('startE2eStore', startE2eStore);
seams.provide('reWrapKey', reWrapKey);
seams.provide('ensurePartnerKey', ensurePartnerKey);
seams.provide('encryptIfRequired', encryptIfRequired);
seams.provide('decryptMessages', decryptMessages);
seams.provide('startKeyRepair', (mark) => repairE2eForDm(codeOfMark(mark)));
seams.provide('requiresEncryption', requiresEncryption);
seams.provide('sendEncryptedImage', sendEncryptedImage);
seams.provide('showEncryptedImage', showEncryptedImage);
seams.provide('deleteKeyDatabase', deleteKeyDb);

if (!isUtilityPopout) {
  addConnectStep('e2e', ({ socket }) => {
    startE2eStore(socket);
  });
}
seams.addHook('logoutTeardown', resetE2e);

// For diagnostics and tests: whether this window's store is ready (never a key or the secret).
export const e2eReady = () => !!(currentStore() && currentStore().ready);
export { keyDatabaseName } from './e2eStore.js';
// The database name this window uses for a user (a promise).
export { keyDatabaseFor };
