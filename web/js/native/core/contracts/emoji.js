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
  // The emoji picker in its element, toggled: opts {layout: 'dm' | 'room', target} where target
  // is the editable (typed at its saved selection) or a text field (replacing its selection).
  toggleEmojiPicker: (_picker, _opts) => {},
  isEmojiPickerShown: (_picker) => false,
  hideEmojiPicker: (_picker) => {},
  // The ":" completion of a composer: opts {list, editable, itemClass}. Answers
  // {update(), move(step), accept(index), hide(), isOpen()}, or null while emoji are not loaded.
  createEmojiCompletion: (_opts) => null,
});
