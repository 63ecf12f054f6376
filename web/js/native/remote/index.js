// Remote control: a member asks to watch and steer another member's screen; the other accepts
// in one of their windows, captures the screen and takes the controller's input over a data
// channel to the host's input injection. The server only brokers the request, the answer and
// the handshake.
import { events, seams } from '../core/index.js';
import {
  onRemoteAnswer, onRemoteControlEnd, onRemoteControlRequest, onRemoteControlResponse, onRemoteIceAtControlled,
  onRemoteIceAtController, onRemoteOffer, remoteState, requestRemoteControl, stopControlledSession, stopControllerSession,
} from './session.js';

export { mapToPicture, remoteButtonName, toRemoteInputEvent } from './remoteStore.js';
export { remoteState, stopControlledSession, stopControllerSession };

seams.provide('requestRemoteControl', requestRemoteControl);

const on = (event, fn) => events.registerSocketHandler(event, fn, 'remote');
on('remote-control-request', onRemoteControlRequest);
on('remote-control-response', onRemoteControlResponse);
on('remote-offer', onRemoteOffer);
on('remote-answer', onRemoteAnswer);
on('remote-ice-candidate', (payload) => {
  onRemoteIceAtController(payload);
  onRemoteIceAtControlled(payload);
});
on('remote-control-end', onRemoteControlEnd);

// A window going away ends its shared screen, and releases what the controller held down.
window.addEventListener('pagehide', () => stopControlledSession());
