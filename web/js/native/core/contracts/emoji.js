// Seams of the emoji feature: the lookups the renderer and the editor read, the pickers and
// the ":" completion the composers mount, the catalogue loads and the category manager.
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
  // {update(), move(step), accept(index), hide(), isOpen()}, or null without a list or editable.
  createEmojiCompletion: (_opts) => null,
  // Custom emojis, categories and favourites loaded again (resolves when done).
  fetchCustomEmojis: async () => {},
  // The categories the pickers show, in order: [{key, name, icon, is_system}].
  emojiCategoryList: () => [],
  // The category manager drawn into the emoji management window's elements, when present.
  renderEmojiCategoryManager: () => {},
});
