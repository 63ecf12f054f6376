// Seams of messaging (the renderer, the editor, chat fonts, sending) for the other features.
import { defineSeams } from '../seams.js';
import { escapeHtml } from '../helpers.js';

defineSeams('messaging', {
  // A message's text to body markup.
  renderMessageContent: (text) => escapeHtml(text),
  // The rich-text editor on a toolbar and an editable; the composers' default style.
  createRichEditor: (_toolbar, _editable, _code) => null,
  // Tagged text as editor markup; the composers' and the in-place editors' toolbar markup.
  taggedTextToHtml: (text) => escapeHtml(text),
  composerToolbarHtml: () => '',
  richToolbarHtml: () => '',
  saveDefaultStyle: (_roomCode) => {},
  // A composer's editable switched on or off, and its placeholder text.
  setEditorEnabled: (_editable, _on) => {},
  setEditorPlaceholder: (_editable, _text) => {},
  // "Copy text" of a message: true when there was text to copy.
  copyMessageText: (_raw) => false,
  // Sends a composer's tagged text to a conversation: resolves to true when sent.
  sendComposerText: async (_code, _tagged, _opts) => false,
  // The server's chat font catalogue reloaded; a font record's family list.
  fetchChatFonts: async () => {},
  fontFamilyCss: (_record) => 'cursive',
  // The composers' caret: the text from an editable's start to the caret (null when the caret is
  // elsewhere); n characters before it replaced by text; text typed at a rich editor's saved
  // selection with its typing style (false when the editable has no editor).
  textBeforeCaret: (_editable) => null,
  replaceBeforeCaret: (_editable, _n, _text) => {},
  typeIntoEditor: (_editable, _text) => false,
  // The family list of a chat font key, or null for an unknown one.
  chatFontFamily: (_key) => null,
  // Newly announced custom emojis drawn into the message bodies already shown.
  replaceNewCustomEmojis: (_emojis) => {},
  // The name shown for a member: the local nickname, else the fallback.
  displayNameFor: (_userId, fallback) => (fallback == null ? '' : String(fallback)),
});
