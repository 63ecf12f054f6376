// Seams of the emoji feature that the renderer and the editor read. Until it lands no custom
// emoji and no short code is known.
import { defineSeams } from '../seams.js';

defineSeams('emoji', {
  // The custom emoji for a code (":name:" or "=code"), or null: {name, code, url, size}.
  findCustomEmoji: (_code) => null,
  // The loaded custom emoji list.
  customEmojis: () => [],
  // The standard emoji for a lower-case short code, or null.
  emojiShortcode: (_name) => null,
});
