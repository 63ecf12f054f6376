// Seams of attachments: a conversation window's waiting file (the composers queue it as
// (file, code); the editor's paste hands over (code, file)), its upload, the image viewer and
// the image menu.
import { call, defineSeams } from '../seams.js';

defineSeams('attachments', {
  // A pasted image file becomes the conversation's pending attachment.
  queuePastedFile: (_code, _file) => {},
  // A room composer's and a DM's one waiting file (a new file replaces the old), with its
  // queue bar. Until attachments land the file only waits in the window's state.
  queueRoomAttachment: (file, code) => {
    const state = call('roomState', code);
    if (state) state.pendingFile = file;
  },
  queueDmAttachment: (file, code) => {
    const state = call('dmState', code);
    if (state) state.pendingFile = file || null;
  },
  // The attach button, the chooser and drops on a window's body: {kind, body, button, input}.
  bindAttachmentInputs: (_code, _elements) => {},
  // Uploads a file and sends it to a conversation: resolves to the content the sender's
  // window draws, or null (a notice was filed).
  uploadAndSend: async (_file, _code) => null,
  // The server's upload limit in bytes (max_upload_mb): no file the server takes is larger.
  uploadLimitBytes: () => 25 * 1024 * 1024,
  // The image viewer on an image address, and its closing.
  openLightbox: (_url) => {},
  closeLightbox: () => {},
  // The image menu of a message image at a pointer event, and its closing.
  openImageContextMenu: (_event, _url) => {},
  closeImageContextMenu: () => {},
});
