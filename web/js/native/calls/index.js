// DM calls: the rules of a call without the DOM (callStore.js, viewStore.js), the controller
// `DmCall` (dmCall.js), one per page (the host in the call window, a relay elsewhere; glue.js),
// the call view (callView.js), the DM windows' call button and dock and the lobby's call
// preference (surfaces.js). Provides the media seams of DM calls and the pop-out view dmcall.
import { registerPopoutView, rest, seams } from '../core/index.js';
import {
  appendDmCallNote, closeDmCallWindow, createDmCall, dmPartnerOf, emitAppEvent, focusDmCallWindow, isCallHost, listenBetweenWindows,
  mountCallPreference, openDmCallWindow, renderDmCallPopout, surfaces,
} from './glue.js';

export {
  CALL_ENGINE_VERSION, camButtonOn, deviceOptions, effectLine, micButtonOn, qualityRating, qualityTitle,
} from './callStore.js';
export { DmCall } from './dmCall.js';
export { startBlurPipeline } from './blur.js';
export { appendDmCallNote, closeDmCallWindow, dmPartnerOf, emitAppEvent, focusDmCallWindow, openDmCallWindow };

// The server's ICE list, or null.
export async function fetchIceServers() {
  const res = await rest.apiGet('/api/ice-servers', { auth: true });
  const list = res.ok && res.data ? res.data.iceServers : null;
  return Array.isArray(list) && list.length ? list : null;
}

export const dmCall = createDmCall(fetchIceServers);

seams.provide('setDmCallsOff', (off) => dmCall.setCallPref(!!off, false));
seams.provide('dmCallAttach', (code) => dmCall.attach(String(code)));
seams.provide('dmCallDetach', (code) => dmCall.detach(String(code)));
seams.provide('dmCallRefreshButton', (code, button) => surfaces.refreshButton(String(code), button));
seams.provide('dmCallToggle', (code) => dmCall.toggle(String(code)));

seams.addHook('socketCreated', (socket) => dmCall.bindSocket(socket));
seams.addHook('windowListeners', () => listenBetweenWindows(dmCall));
seams.addHook('bootWiring', () => mountCallPreference(dmCall));
// The global switches hide or show the buttons.
seams.addHook('serverSettingsApplied', ({ key } = {}) => {
  if (key !== null && key !== undefined && key !== 'camera_global_enabled' && key !== 'voice_global_enabled') return;
  for (const code of dmCall.sessions.keys()) surfaces.refreshButton(code);
});

if (isCallHost) registerPopoutView('dmcall', () => renderDmCallPopout());
