// Seams of attachments: a pasted image file becomes the conversation's pending attachment.
import { defineSeams } from '../seams.js';

defineSeams('uploads', {
  queuePastedFile: (_code, _file) => {},
});
