// The messaging feature: message events and their routing, the renderer, the rich-text editor
// with its tagged text, paste and copy, chat fonts and text palettes. Installs its seams,
// server events and connect step when the main script loads.
import {
  addConnectStep, currentUser, events, isUtilityPopout, resolveMediaUrl, seams,
} from '../core/index.js';
import { copyMessageText as copyWith } from './clipboardView.js';
import {
  composerToolbarHtml, createRichEditor, replaceBeforeCaret, richToolbarHtml, setEditorEnabled, setEditorPlaceholder, taggedTextToHtml, textBeforeCaret, typeIntoEditor,
} from './editorView.js';
import { fetchChatFonts } from './fontsView.js';
import { chatFontFamily, fontFamilyCss } from './fontsStore.js';
import {
  applyDefaultStyleToEditors, applyServerPreferences, replaceNewCustomEmojis as replaceWith, saveDefaultStyle, wireMessageViews,
} from './messagingView.js';
import { createRenderer, customEmojiHtml } from './renderStore.js';
import { registerMessageHandlers, sendComposerText } from './routing.js';

export const renderMessageContent = createRenderer({
  ownName: () => (currentUser && currentUser.username) || '',
  resolveMediaUrl,
  findCustomEmoji: (code) => seams.call('findCustomEmoji', code),
  customEmojis: () => seams.call('customEmojis'),
  emojiShortcode: (name) => seams.call('emojiShortcode', name),
  fontFamily: chatFontFamily,
});

export const copyMessageText = (raw) => copyWith(raw, taggedTextToHtml);

// Titled with the name for a ":name:" token, with the code for a code.
const emojiImageHtml = (emoji, token) => customEmojiHtml(emoji, resolveMediaUrl, emoji.name || token, token.startsWith(':') ? '' : token);
export const replaceNewCustomEmojis = (list) => replaceWith(list, emojiImageHtml);

export function displayNameFor(userId, fallback) {
  const nick = seams.call('localNickname', userId);
  return typeof nick === 'string' && nick ? nick : fallback == null ? '' : String(fallback);
}

seams.provide('renderMessageContent', renderMessageContent);
seams.provide('createRichEditor', createRichEditor);
seams.provide('taggedTextToHtml', taggedTextToHtml);
seams.provide('composerToolbarHtml', composerToolbarHtml);
seams.provide('richToolbarHtml', richToolbarHtml);
seams.provide('saveDefaultStyle', saveDefaultStyle);
seams.provide('setEditorEnabled', setEditorEnabled);
seams.provide('setEditorPlaceholder', setEditorPlaceholder);
seams.provide('copyMessageText', copyMessageText);
seams.provide('sendComposerText', sendComposerText);
seams.provide('fetchChatFonts', () => fetchChatFonts().catch(() => {}));
seams.provide('fontFamilyCss', fontFamilyCss);
seams.provide('chatFontFamily', chatFontFamily);
seams.provide('displayNameFor', displayNameFor);
seams.provide('replaceNewCustomEmojis', replaceNewCustomEmojis);
seams.provide('textBeforeCaret', textBeforeCaret);
seams.provide('replaceBeforeCaret', replaceBeforeCaret);
seams.provide('typeIntoEditor', typeIntoEditor);

registerMessageHandlers();
events.registerSocketHandler('preferences', applyServerPreferences, 'messaging');
events.registerSocketHandler('fonts-updated', () => fetchChatFonts().catch(() => {}).then(() => seams.call('renderFontManager')), 'messaging');
if (!isUtilityPopout) addConnectStep('chatFonts', () => fetchChatFonts().catch(() => {}));
seams.addHook('bootWiring', wireMessageViews);

export { applyDefaultStyleToEditors, createRichEditor, fetchChatFonts, fontFamilyCss, sendComposerText, taggedTextToHtml };
export { editorToTaggedText, richToolbarHtml, composerToolbarHtml, setEditorEnabled, setEditorPlaceholder } from './editorView.js';
export { replaceBeforeCaret, textBeforeCaret, typeIntoEditor };
export { copyEditorSelection, sanitizePastedHtml, trimHtmlFragment } from './clipboardView.js';
export { addCustomTextColor, customTextColors, paletteColorLabel, removeCustomTextColor, textPalette } from './fontsView.js';
export { chatFontChoices, chatFonts, EDITOR_SIZES, MESSAGE_FONT_SIZES } from './fontsStore.js';
export { postAnnouncement } from './routing.js';
export { plainCopyText, stripFormatTags } from './taggedStore.js';
