// Seams of the room media toolbar and the stream windows (webcams, screen shares, viewers).
// Until they land the toolbar draws nothing and no stream window opens.
import { defineSeams } from '../seams.js';

defineSeams('streams', {
  // A member's camera window (name optional), and the header's camera count chip.
  openCameraPopout: (_code, _userId, _name) => {},
  renderCameraCount: (_code) => {},
  // The own webcam and screen share switched from a stream window or the toolbar; a new shared
  // surface through the engine's changeScreenSource (fromPopout: asked from the own screen
  // window).
  toggleWebcam: (_code) => {},
  // Whether the signed-in user may share a screen from the toolbar (the room controls show the
  // screen button by the same rule).
  mayShareScreen: () => false,
  toggleScreenShare: (_code) => {},
  pickNewScreenSource: (_code, _fromPopout) => {},
  // The toolbar's looks, the chips reset when the user leaves voice, the screen sharers' button
  // and picker, and the viewers window.
  refreshShareButtons: (_code) => {},
  resetShareChips: (_code) => {},
  refreshScreenShares: (_code) => {},
  refreshViewersPopout: (_code) => {},
  // The room's viewers record dropped (the user left the room's voice).
  forgetStreamViewers: (_code) => {},
});
