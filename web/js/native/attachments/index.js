// Attachments: a conversation window's waiting file and its queue bar, the upload and the
// message that carries it, the image viewer and the image menu. Installs its seams and wires
// the viewer and the menu when the page starts.
import { seams, serverSettings } from '../core/index.js';
import { uploadLimitBytes } from './attachmentsStore.js';
import {
  closeImageContextMenu, copyImage, openImageContextMenu, openImageOutside, saveImage, wireImageMenu,
} from './imageMenuView.js';
import { closeLightbox, lightboxSettled, lightboxZoom, openLightbox, setZoom, wireLightbox } from './lightboxView.js';
import { bindAttachmentInputs, isDmCode, pendingFile, queueAttachment, renderQueueBar } from './queueView.js';
import { uploadAndSend } from './uploadView.js';

seams.provide('queueRoomAttachment', (file, code) => queueAttachment('room', code, file));
seams.provide('queueDmAttachment', (file, code) => queueAttachment('dm', code, file));
seams.provide('queuePastedFile', (code, file) => queueAttachment(isDmCode(code) ? 'dm' : 'room', code, file));
seams.provide('uploadAndSend', (file, code) => uploadAndSend(file, code));
seams.provide('bindAttachmentInputs', bindAttachmentInputs);
seams.provide('uploadLimitBytes', () => uploadLimitBytes(serverSettings.max_upload_mb));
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
