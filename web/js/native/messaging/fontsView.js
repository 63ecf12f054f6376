// The chat font catalogue of the server, the page's face rules for it, the theme's text
// palette and the custom colours in local storage.
import { getServerUrl, LOCAL_KEYS, rest, storage } from '../core/index.js';
import {
  currentFontList, fontFaceRules, paletteFor, paletteLabel, readCustomColors, setFontList, withCustomColor,
  withoutCustomColor,
} from './fontsStore.js';

export const FONTS_CHANGED_EVENT = 'chat-fonts-changed';
const FACES_ID = 'rt-chat-font-faces';

function writeFaces() {
  let el = document.getElementById(FACES_ID);
  if (!el) {
    el = document.createElement('style');
    el.id = FACES_ID;
    document.head.appendChild(el);
  }
  el.textContent = fontFaceRules(currentFontList(), getServerUrl());
}

// Loads the catalogue; a failed or empty answer keeps the current list. The faces are
// rewritten and the change raised in every case.
export async function fetchChatFonts() {
  const res = await rest.apiGet('/api/fonts', { auth: true });
  setFontList(res.ok && res.data && Array.isArray(res.data.fonts) ? res.data.fonts : []);
  writeFaces();
  try {
    document.dispatchEvent(new Event(FONTS_CHANGED_EVENT));
  } catch {
    // a listener's failure is not ours
  }
}

const theme = () => document.documentElement.getAttribute('data-theme') || 'morva';
export const textPalette = () => paletteFor(theme());
export const paletteColorLabel = (color) => paletteLabel(color, theme());

export const customTextColors = () => readCustomColors(storage.local.get(LOCAL_KEYS.customTextColors));

function storeColors(list) {
  storage.local.set(LOCAL_KEYS.customTextColors, JSON.stringify(list));
  return list;
}

export function addCustomTextColor(color) {
  const list = customTextColors();
  const next = withCustomColor(list, color);
  return next.join() === list.join() && next.length === list.length ? list : storeColors(next);
}

export const removeCustomTextColor = (color) => storeColors(withoutCustomColor(customTextColors(), color));
