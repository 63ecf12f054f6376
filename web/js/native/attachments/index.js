// Attachments: a conversation window's waiting file and its queue bar, the upload and the
// message that carries it, the image viewer and the image menu. Installs its seams and wires
// the viewer and the menu when the page starts.
import { seams } from '../core/index.js';
import { fileAndCode } from './attachmentsStore.js';
import {
  closeImageContextMenu, copyImage, openImageContextMenu, openImageOutside, saveImage, wireImageMenu,
} from './imageMenuView.js';
import { closeLightbox, lightboxSettled, lightboxZoom, openLightbox, setZoom, wireLightbox } from './lightboxView.js';
import { bindAttachmentInputs, isDmCode, pendingFile, queueAttachment, renderQueueBar } from './queueView.js';
import { uploadAndSend } from './uploadView.js';

// The composers call these with the file and the code in either order.
const queueAs = (kind) => (a, b) => {
  const { file, code } = fileAndCode(a, b);
  queueAttachment(kind === 'paste' ? (isDmCode(code) ? 'dm' : 'room') : kind, code, file);
};

seams.provide('queueRoomAttachment', queueAs('room'));
seams.provide('queueDmAttachment', queueAs('dm'));
seams.provide('queuePastedFile', queueAs('paste'));
seams.provide('uploadAndSend', (a, b) => {
  const { file, code } = fileAndCode(a, b);
  return uploadAndSend(file, code);
});
seams.provide('bindAttachmentInputs', bindAttachmentInputs);
seams.provide('openLightbox', openLightbox);
seams.provide('closeLightbox', closeLightbox);
seams.provide('openImageContextMenu', openImageContextMenu);
seams.provide('closeImageContextMenu', closeImageContextMenu);
seams.addHook('bootWiring', () => {
  wireLightbox();
  wireImageMenu();
});

export {
  closeImageContextMenu, closeLightbox, copyImage, lightboxSettled, lightboxZoom, openImageContextMenu, openImageOutside, openLightbox,
  pendingFile, queueAttachment, renderQueueBar, saveImage, setZoom, uploadAndSend,
};
