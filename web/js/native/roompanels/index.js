// The room panels feature: the greeter card and editor and the keyboard shortcuts dialog;
// the greeter settings the server announces land on the channel records here.
import { events, getChannelList, seams } from '../core/index.js';
import {
  buildGreeterCard, closeGreeterEditor, greeterCardHtml, openGreeterEditor, readSegments, showGreeterCard,
} from './greeterView.js';
import { openShortcuts } from './shortcutsView.js';

// "channel-greeter-settings-updated": the channel keeps the configuration as JSON text.
events.registerSocketHandler('channel-greeter-settings-updated', (payload) => {
  if (!payload || typeof payload !== 'object') return;
  const list = getChannelList();
  const channel = Array.isArray(list) ? list.find((c) => c && c.id !== undefined && String(c.id) === String(payload.channelId)) : null;
  if (!channel) return;
  channel.greeter_enabled = !!payload.greeter_enabled;
  const cfg = payload.greeter_config;
  channel.greeter_config = cfg === null || cfg === undefined ? null : (typeof cfg === 'string' ? cfg : JSON.stringify(cfg));
}, 'roompanels');

seams.provide('buildGreeterCard', buildGreeterCard);
seams.provide('greeterCardHtml', greeterCardHtml);
seams.provide('showGreeterCard', showGreeterCard);
seams.provide('openGreeterEditor', openGreeterEditor);
seams.provide('openShortcuts', openShortcuts);
seams.addHook('logoutTeardown', () => closeGreeterEditor());
seams.addHook('greeterMessage', (code, message) => showGreeterCard(message, code));

// The open editor's segments as Save would read them (null without an editor).
export function readGreeterSegments() {
  const area = document.getElementById('greeter-rich-input');
  return area ? readSegments(area) : null;
}

export { buildGreeterCard, greeterCardHtml, openGreeterEditor, openShortcuts, showGreeterCard };
