// Seams of the end-to-end encryption glue. Until it is loaded, the wrap secret stays here, in
// memory only.
import { call, defineSeams } from '../seams.js';
import { currentUser, findChannel } from '../session.js';

let heldWrapSecret = null;

defineSeams('e2e', {
  // The window's key store opened (again) for a connection's socket; resolves when settled.
  startE2eStore: async (_socket) => {},
  // The main window's key store uploads the key backup wrapped with a new secret: resolves to
  // "done", "failed" or "not-ready".
  reWrapKey: async (_secret) => 'not-ready',
  // The wrap secret; memory only, null drops it.
  setWrapSecret: (secret) => {
    heldWrapSecret = typeof secret === 'string' && secret ? secret : null;
  },
  getWrapSecret: () => heldWrapSecret,
  // The partner's public key fetched when missing (resolves when known, refused or timed out).
  ensurePartnerKey: async (_code, _partner) => {},
  // Encrypted bodies of the messages decrypted in place (failures become the failure text);
  // opts.edit: an edited text, which fails at once without the partner's key.
  decryptMessages: async (_code, _messages, _partner, _opts) => {},
  // The content as it may be sent in a DM: {content}, or {error} when encryption is required
  // and fails. Without a key store a DM that must be encrypted cannot be sent.
  encryptIfRequired: async (code, content) => {
    const channel = findChannel(code);
    const isDm = (channel && channel.is_dm) || call('isKnownDmCode', code);
    if (isDm && currentUser && currentUser.differentCountryLogin === true) return { error: 'Encryption is not ready yet.' };
    return { content };
  },
  // The key repair a click on a decryption failure starts (the clicked mark element).
  startKeyRepair: (_mark) => {},
  // Whether what is sent in this conversation must be encrypted (uploads choose their path).
  requiresEncryption: (_code) => false,
  // An image file encrypted, uploaded and sent as an encrypted reference: resolves to the
  // plain reference the sender's window draws, or null (a notice was filed).
  sendEncryptedImage: async (_code, _file) => null,
  // Account deletion: removes the user's key database of this window's server (or the origin
  // given), and no other server's. Resolves when done; never fails.
  deleteKeyDatabase: async (_username, _origin) => {},
  // Draws a decrypted "e2e-img:" reference into a message body element.
  showEncryptedImage: (_body, _text, _code, _partner) => {},
});
