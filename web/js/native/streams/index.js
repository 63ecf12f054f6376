// Webcams and screen sharing in rooms: the stream viewer windows, the room media toolbar and the
// stream controls, the "Live Screens" picker, the camera chip, the viewers record and the viewers
// window.
import { events, hostBridge, isStreamPopout, popoutKind, registerPopoutView, seams } from '../core/index.js';
import { STREAM_WINDOW_HANDLERS, renderStreamPopout } from './viewerView.js';
import {
  askingWindow, forgetStreamViewers, listScreenSharers, onScreenViewers, onViewersRequest, onWebcamViewers, openCameraPopout,
  pickNewScreenSource, publishViewers, refreshScreenShares, refreshShareButtons, refreshViewersPopout, sharingRoomFor,
  snapshotOf, streamViewers, toggleScreenShare, toggleWebcam, useControlViews, voiceUserName,
} from './controls.js';
import { closeScreenPicker, openScreenPicker, renderScreenPickerList, screenPickers } from './pickerView.js';
import {
  mountToolbar, refreshScreenSharesView, renderCameraCount, renderShareLooks, resetShareChips, updateViewScreenButton, userMayShareScreen,
} from './toolbarView.js';
import { renderViewersPopout } from './viewersView.js';

export {
  closeScreenPicker, listScreenSharers, openScreenPicker, publishViewers, renderScreenPickerList, renderViewersPopout, screenPickers,
  sharingRoomFor, snapshotOf as viewersSnapshot, streamViewers, updateViewScreenButton, voiceUserName,
};

useControlViews({ shareLooks: renderShareLooks, viewScreen: refreshScreenSharesView });

for (const [name, fn] of Object.entries({
  openCameraPopout, renderCameraCount, toggleWebcam, toggleScreenShare, pickNewScreenSource, refreshShareButtons, resetShareChips,
  refreshScreenShares, refreshViewersPopout, forgetStreamViewers, mayShareScreen: userMayShareScreen,
})) seams.provide(name, fn);

const on = (event, fn) => events.registerSocketHandler(event, fn, 'streams');
on('webcam-viewers-update', onWebcamViewers);
on('stream-viewers-update', onScreenViewers);
// The engine learns of sharers from the same events, on a listener added after this one.
for (const event of ['screen-share-started', 'screen-share-stopped', 'active-screen-sharers']) {
  on(event, (p) => {
    const code = p && typeof p === 'object' ? p.channelCode ?? p.code : null;
    if (code !== null && code !== undefined) queueMicrotask(() => refreshScreenShares(String(code)));
  });
}

seams.addHook('roomBuilt', (code, frame) => mountToolbar(String(code), frame));
seams.addHook('roomDestroyed', (code) => {
  closeScreenPicker(code);
  forgetStreamViewers(code);
});
seams.addHook('windowListeners', () => {
  if (popoutKind === 'viewers' || !hostBridge.hasHost()) return;
  hostBridge.onWindowEvent('room-viewers-request', { from: askingWindow }, onViewersRequest).catch(() => {});
});

registerPopoutView('cam', renderStreamPopout);
registerPopoutView('screen', renderStreamPopout);
registerPopoutView('viewers', (code) => renderViewersPopout(code));
if (isStreamPopout) {
  for (const [event, handler] of Object.entries(STREAM_WINDOW_HANDLERS)) events.registerSocketHandler(event, handler, 'streams');
}

export { closeStreamPopout, renderStreamPopout } from './viewerView.js';
