// The media of a DM call, run by the host controller: the microphone and the camera kept alive
// through device failures, the tracks on the call's two senders with the camera's bitrate cap,
// the camera effects, the partner's audio and video played, the meters, the hearing loop, the
// connection's quality, the tones and the simulated devices. These are methods of `DmCall`
// (mixed in by dmCall.js); state lives in the call record and the view is drawn from it.
import { LOCAL_KEYS, getCurrentUser, safeHexColor, showDialog, storage } from '../core/index.js';
import {
  MEDIA_LIMITS, MEDIA_TEXTS, MIC_CONSTRAINTS, byteLevel, callQuality, camBitrateCap, camButtonOn, camConfirmText, camConstraints,
  camFailureNote, camKeptSimulatedNote, camRetryPlan, camSimulatedNote, camStoppedNote, cameraMessage, clickToHearText, deviceChoice,
  intervalLoss, isBusyError, isPermissionError, micButtonOn, micFailureNote, nextHear, partnerLevel, qualityRating, readStats,
  testModeOf,
} from './callStore.js';
import { startBlurPipeline } from './blur.js';
import { isSimulated, simulatedMicTrack, testPatternTrack } from './simDevices.js';
import { TONES, playTone } from './tones.js';

export const EFFECT_KEYS = Object.freeze({ blur: 'morva_dm_cam_blur', mirror: 'morva_dm_cam_mirror' });
export const TEST_MODE_KEY = 'morva_dm_call_testdev';
const DEVICE_KEYS = {
  audioinput: [LOCAL_KEYS.dmInputDevice, LOCAL_KEYS.inputDevice],
  audiooutput: [LOCAL_KEYS.dmOutputDevice, LOCAL_KEYS.outputDevice],
  videoinput: [LOCAL_KEYS.dmCamDevice, LOCAL_KEYS.camDevice],
};
// The controller's media options: an administrator's question (resolves true for yes), the
// view's elements, and the meters' and voice animation's readings.
export const MEDIA_DEFAULTS = {
  confirm: (options) => showDialog(options), getViewElements: null, onMeters: () => {}, onVoice: () => {},
};
export const MEDIA_TIMERS = ['camStallTimer', 'camRetryTimer', 'micRetryTimer', 'camCheckTimer', 'meterTimer', 'toneTimer'];

const ended = (track) => !track || track.readyState === 'ended';
const chosen = (kind) => deviceChoice(storage.local.get(DEVICE_KEYS[kind][0]), storage.local.get(DEVICE_KEYS[kind][1]));
const quietly = (fn) => {
  try {
    return fn();
  } catch {
    return undefined;
  }
};
const stopTrack = (track) => {
  if (!track) return;
  track.onended = null;
  track.onmute = null;
  track.onunmute = null;
  track.stop();
};

// The controller's effect preferences, read once: blur only when "1", the mirror unless "0".
export function readEffects() {
  return { blur: storage.local.get(EFFECT_KEYS.blur) === '1', mirror: storage.local.get(EFFECT_KEYS.mirror) !== '0' };
}

// The media fields of a new call record.
export const mediaFields = () => ({
  localStream: null, audioTrack: null, videoTrack: null, outTrack: null, micWant: false, camWant: false, micOn: false, camOn: false,
  _micBusy: false, _camBusy: false, _camLoop: false, micSim: false, testPattern: false, camIssue: '', camRetries: 0, fx: null,
  fxMode: '', meters: new Map(), meterTick: 0, hear: 0, hearing: false, audioBlocked: false, noAudio: false, speaking: false,
  micLevel: 0, playing: false, quality: 0, stats: null, playNoted: false, hearAt: 0, ssrc: { ts: 0, changedAt: 0, seen: false, quietSince: 0 },
});

export const mediaMethods = {
  testMode() {
    return testModeOf(storage.local.get(TEST_MODE_KEY), !!this.o.isAdmin());
  },

  // One audio context for tones, meters and the simulated microphone; null without Web Audio.
  audioCtx() {
    if (!this.actx) {
      const Ctx = window.AudioContext || window.webkitAudioContext;
      if (!Ctx) return null;
      this.actx = quietly(() => new Ctx()) || null;
      if (!this.actx) return null;
    }
    if (this.actx.state === 'suspended') this.actx.resume().catch(() => {});
    return this.actx;
  },

  // A device as chosen, else the default one; a permission refusal is final.
  async getDevice(kind, id, constraints) {
    const ask = (deviceId) => navigator.mediaDevices.getUserMedia({ [kind]: deviceId ? { ...constraints, deviceId: { exact: deviceId } } : constraints });
    if (id) {
      try {
        return await ask(id);
      } catch (err) {
        if (isPermissionError(err)) throw err;
      }
    }
    return ask(null);
  },
  async realMic() {
    const stream = await this.getDevice('audio', chosen('audioinput'), MIC_CONSTRAINTS);
    const track = stream.getAudioTracks()[0];
    if (!track) throw Object.assign(new Error('no microphone track'), { name: 'NotFoundError' });
    return track;
  },
  async realCam() {
    const stream = await this.getDevice('video', chosen('videoinput'), camConstraints(storage.local.get(LOCAL_KEYS.camResolution)));
    const track = stream.getVideoTracks()[0];
    if (!track) throw Object.assign(new Error('no camera track'), { name: 'NotFoundError' });
    return track;
  },
  simMic() {
    return simulatedMicTrack(this.audioCtx());
  },
  testPattern() {
    const user = quietly(() => getCurrentUser()) || {};
    return testPatternTrack({ name: user.displayName || user.username || '', id: user.id, color: safeHexColor(user.subColor) || safeHexColor(user.color) });
  },

  // --- the call's media as a whole -------------------------------------------------------------

  async openMedia(call) {
    call.micWant = true;
    call.camWant = true;
    if (!call.localStream) call.localStream = new MediaStream();
    this.startMeters(call);
    await this.openMic(call, { joining: true });
    if (!this.current(call)) return;
    await this.alignCam(call, { joining: true });
    this.log(`media mic=${call.micOn} cam=${call.camOn}`);
  },
  releaseMedia(call) {
    for (const name of MEDIA_TIMERS) this.clearTimer(call, name);
    if (call.fx) quietly(() => call.fx.stop());
    call.fx = null;
    for (const track of [call.audioTrack, call.videoTrack, call.outTrack]) if (track) quietly(() => stopTrack(track));
    for (const m of call.meters ? call.meters.values() : []) quietly(() => m.src.disconnect());
    if (call.meters) call.meters.clear();
    call.audioTrack = null;
    call.videoTrack = null;
    call.outTrack = null;
    call.micOn = false;
    call.camOn = false;
    call.fxMode = '';
  },
  schedule(call, name, ms, fn) {
    this.clearTimer(call, name);
    call[name] = setTimeout(() => {
      call[name] = null;
      if (this.current(call)) fn();
    }, ms);
  },
  // Replaces a sender's track without renegotiating.
  setSender(call, kind, track) {
    const tx = kind === 'audio' ? call.aTx : call.vTx;
    if (!tx || !tx.sender) return Promise.resolve();
    return tx.sender.replaceTrack(track).catch((err) => this.log(`replaceTrack ${kind}: ${err && err.message}`));
  },
  swapInStream(call, old, track) {
    const stream = call.localStream;
    if (!stream) return;
    if (old && old !== track) stream.removeTrack(old);
    if (track && !stream.getTrackById(track.id)) stream.addTrack(track);
  },

  // --- the microphone --------------------------------------------------------------------------

  async openMic(call, { joining = false } = {}) {
    if (call._micBusy || call.audioTrack) return;
    call._micBusy = true;
    this.draw();
    const mode = this.testMode();
    let track = null;
    try {
      track = mode === 'always' ? this.simMic() : await this.realMic();
    } catch (err) {
      this.log(`mic failed: ${err && err.name}`);
      if (mode === 'fallback' && isBusyError(err)) {
        track = quietly(() => this.simMic()) || null;
        if (track) this.note(call.code, MEDIA_TEXTS.micSimulated);
      }
      if (!track) this.note(call.code, micFailureNote(err, joining));
    }
    call._micBusy = false;
    if (!this.current(call)) {
      stopTrack(track);
      return;
    }
    if (!track) {
      call.micWant = false;
      call.micOn = false;
      this.draw();
      return;
    }
    this.useMic(call, track);
  },
  useMic(call, track) {
    const old = call.audioTrack;
    this.swapInStream(call, old, track);
    if (old && old !== track) stopTrack(old);
    call.audioTrack = track;
    call.micSim = isSimulated(track);
    call.micOn = !!call.micWant;
    track.enabled = call.micOn;
    track.onended = () => this.micEnded(call, track);
    this.setSender(call, 'audio', track);
    this.sendMedia(call);
    this.draw();
    this.schedule(call, 'camCheckTimer', MEDIA_LIMITS.camCheckMs, () => this.camCheck(call));
  },
  micEnded(call, track) {
    if (!this.current(call) || call.audioTrack !== track) return;
    this.log('mic track ended');
    if (call.localStream) call.localStream.removeTrack(track);
    call.audioTrack = null;
    call.micSim = false;
    this.draw();
    this.schedule(call, 'micRetryTimer', MEDIA_LIMITS.micReopenMs, () => {
      if (!call.audioTrack && !call._micBusy) this.openMic(call);
    });
  },

  // --- the camera ------------------------------------------------------------------------------

  // Brings the camera in line with what is wanted, one loop at a time.
  async alignCam(call, { joining = false } = {}) {
    if (call._camLoop) return;
    call._camLoop = true;
    try {
      let first = true;
      while (this.current(call) && call.camWant !== call.camOn) {
        if (!call.camWant) {
          this.camOff(call);
          break;
        }
        this.draw();
        if (call._camBusy) break;
        const ok = await this.openCam(call, { joining: joining && first });
        first = false;
        if (!ok) {
          call.camWant = false;
          break;
        }
      }
    } finally {
      call._camLoop = false;
    }
    this.draw();
  },
  // True when a camera track came into use.
  async openCam(call, { joining = false, retry = false } = {}) {
    if (call._camBusy) return false;
    call._camBusy = true;
    const mode = this.testMode();
    let track = null;
    let sim = false;
    try {
      if (mode === 'always') {
        track = this.testPattern();
        sim = true;
      } else {
        track = await this.realCam();
      }
    } catch (err) {
      this.log(`camera failed: ${err && err.name}`);
      const message = cameraMessage(err);
      call.camIssue = message;
      const busy = isBusyError(err);
      if (busy && mode === 'fallback') {
        track = quietly(() => this.testPattern()) || null;
        sim = !!track;
        if (track && !retry) this.note(call.code, camSimulatedNote(message));
      } else if (retry) {
        track = null;
      } else if (busy && this.o.isAdmin() && this.current(call)
        && await Promise.resolve(this.o.confirm({ title: MEDIA_TEXTS.camConfirmTitle, text: camConfirmText(message), okLabel: MEDIA_TEXTS.camConfirmOk })).catch(() => null) === true) {
        track = quietly(() => this.testPattern()) || null;
        sim = !!track;
      } else {
        this.note(call.code, camFailureNote(message, joining));
      }
    }
    call._camBusy = false;
    if (!track) return false;
    if (!this.current(call)) {
      stopTrack(track);
      return false;
    }
    await this.useCam(call, track, sim);
    return this.current(call);
  },
  async useCam(call, track, sim) {
    const oldTrack = call.videoTrack;
    const oldFx = call.fx;
    call.testPattern = !!sim;
    call.videoTrack = track;
    call.camOn = true;
    call.camIssue = '';
    this.clearTimer(call, 'camStallTimer');
    this.watchCam(call, track);
    const out = await this.buildEffect(call, track);
    if (!this.current(call) || call.videoTrack !== track) {
      if (out !== track) stopTrack(out);
      return;
    }
    const sent = this.setOutTrack(call, out);
    if (oldFx && oldFx !== call.fx) quietly(() => oldFx.stop());
    if (oldTrack && oldTrack !== track) stopTrack(oldTrack);
    this.sendMedia(call);
    this.draw();
    await sent;
    if (this.current(call) && call.outTrack === out) await this.applyBitrate(call);
  },
  watchCam(call, track) {
    track.onended = () => this.camLost(call, track);
    track.onmute = () => {
      if (!call.camWant || call.videoTrack !== track) return;
      this.schedule(call, 'camStallTimer', MEDIA_LIMITS.camStallMs, () => this.camLost(call, track));
    };
    track.onunmute = () => {
      if (call.videoTrack === track) this.clearTimer(call, 'camStallTimer');
    };
  },
  camLost(call, track) {
    if (!this.current(call) || call.videoTrack !== track) return;
    this.log('camera lost');
    const wasPattern = call.testPattern;
    call.camIssue = MEDIA_TEXTS.camLost;
    this.dropCam(call);
    call.camOn = false;
    call.testPattern = false;
    if (wasPattern) call.camWant = false;
    this.sendMedia(call);
    this.draw();
    if (call.camWant) this.schedule(call, 'camRetryTimer', MEDIA_LIMITS.camLostRetryMs, () => this.camRetry(call));
  },
  async camRetry(call) {
    if (!call.camWant || call.camOn) return;
    if (call._camBusy) {
      this.schedule(call, 'camRetryTimer', MEDIA_LIMITS.camBusyRetryMs, () => this.camRetry(call));
      return;
    }
    const ok = await this.openCam(call, { retry: true });
    if (!this.current(call)) return;
    if (ok) call.camRetries = 0;
    else if (call.camWant) {
      const plan = camRetryPlan(call.camRetries);
      if (plan) {
        call.camRetries = plan.retries;
        this.schedule(call, 'camRetryTimer', plan.delayMs, () => this.camRetry(call));
      } else {
        call.camWant = false;
        call.camRetries = 0;
        this.note(call.code, camStoppedNote(call.camIssue));
      }
    }
    if (!call.camRetryTimer && call.camWant !== call.camOn) await this.alignCam(call);
    this.draw();
  },
  camCheck(call) {
    if (!call.camWant || call._camBusy || call.testPattern || call.camRetryTimer) return;
    if (call.videoTrack && ended(call.videoTrack)) this.camLost(call, call.videoTrack);
    else if (!call.videoTrack && !call.camOn) this.schedule(call, 'camRetryTimer', MEDIA_LIMITS.camLostRetryMs, () => this.camRetry(call));
  },
  dropCam(call) {
    if (call.fx) quietly(() => call.fx.stop());
    call.fx = null;
    stopTrack(call.videoTrack);
    if (call.outTrack) {
      if (call.localStream) call.localStream.removeTrack(call.outTrack);
      if (call.outTrack !== call.videoTrack) stopTrack(call.outTrack);
    }
    this.clearTimer(call, 'camStallTimer');
    call.videoTrack = null;
    call.outTrack = null;
    call.fxMode = '';
    this.setSender(call, 'video', null);
    this.attachPreview(call);
  },
  camOff(call) {
    this.dropCam(call);
    call.camOn = false;
    call.testPattern = false;
    this.sendMedia(call);
    this.draw();
  },
  // Resolves once the video sender carries the track.
  setOutTrack(call, track) {
    let sent = Promise.resolve();
    if (call.outTrack !== track) {
      this.swapInStream(call, call.outTrack, track);
      call.outTrack = track;
      sent = this.setSender(call, 'video', track);
    }
    this.attachPreview(call);
    return sent;
  },

  // --- effects ---------------------------------------------------------------------------------

  // The track to send for a camera track: itself, blurred by the camera, or the pipeline's.
  async buildEffect(call, track) {
    call.fx = null;
    call.fxMode = '';
    if (!this.fx.blur || !track || call.testPattern) return track;
    const caps = quietly(() => (typeof track.getCapabilities === 'function' ? track.getCapabilities() : null)) || {};
    if (Array.isArray(caps.backgroundBlur) && caps.backgroundBlur.includes(true)) {
      await track.applyConstraints({ advanced: [{ backgroundBlur: true }] }).catch(() => {});
      call.fxMode = 'native';
      return track;
    }
    const pipe = quietly(() => startBlurPipeline(track, { onState: () => this.current(call) && this.draw() }));
    if (!pipe || !pipe.track) return track;
    call.fx = pipe;
    call.fxMode = 'ai';
    return pipe.track;
  },
  async setEffect(name, on) {
    if (!Object.hasOwn(EFFECT_KEYS, name)) return;
    const want = !!on;
    storage.local.set(EFFECT_KEYS[name], want ? '1' : '0');
    this.fx[name] = want;
    const call = this.call;
    if (call && want) call.sparkle = (call.sparkle || 0) + 1;
    if (name === 'blur' && call && call.camOn && call.videoTrack) {
      const track = call.videoTrack;
      const oldFx = call.fx;
      if (!want && call.fxMode === 'native') await track.applyConstraints({ advanced: [{ backgroundBlur: false }] }).catch(() => {});
      const out = await this.buildEffect(call, track);
      if (!this.current(call) || call.videoTrack !== track) {
        if (out !== track) stopTrack(out);
        return;
      }
      const sent = this.setOutTrack(call, out);
      if (oldFx && oldFx !== call.fx) quietly(() => oldFx.stop());
      await sent;
      if (this.current(call)) await this.applyBitrate(call);
    }
    this.draw();
  },

  // --- the user's toggles and devices ----------------------------------------------------------

  toggleMic(code) {
    const call = this.callOf(code);
    if (!call || call.state === 'incoming') return;
    call.micWant = !micButtonOn(call);
    if (!call.audioTrack) {
      if (call.micWant) this.openMic(call);
      this.draw();
      return;
    }
    call.micOn = call.micWant;
    call.audioTrack.enabled = call.micOn;
    this.sendMedia(call);
    this.draw();
    this.schedule(call, 'camCheckTimer', MEDIA_LIMITS.camCheckMs, () => this.camCheck(call));
  },
  toggleCam(code) {
    const call = this.callOf(code);
    if (!call || call.state === 'incoming') return;
    call.camWant = !camButtonOn(call);
    call.camIssue = '';
    this.clearTimer(call, 'camRetryTimer');
    call.camRetries = 0;
    this.alignCam(call);
  },
  async setDevice(code, kind, deviceId) {
    if (!Object.hasOwn(DEVICE_KEYS, kind)) return;
    storage.local.set(DEVICE_KEYS[kind][0], typeof deviceId === 'string' ? deviceId : '');
    const call = this.callOf(code);
    if (!call) return;
    if (kind === 'audiooutput') {
      await this.applySpeaker(call, { user: true });
      return;
    }
    if (this.testMode() === 'always') return;
    if (kind === 'audioinput') {
      if (!call.audioTrack || call._micBusy) return;
      const track = await this.switchedTrack(call, '_micBusy', () => this.realMic(), MEDIA_TEXTS.micSwitchFailed);
      if (track && this.current(call)) this.useMic(call, track);
      else stopTrack(track);
      this.draw();
      return;
    }
    if (!call.camOn || call.testPattern || call._camBusy) return;
    const track = await this.switchedTrack(call, '_camBusy', () => this.realCam(), MEDIA_TEXTS.camSwitchFailed);
    if (track && this.current(call) && call.camWant) await this.useCam(call, track, false);
    else stopTrack(track);
    if (this.current(call)) await this.alignCam(call);
  },
  // A chosen device's new track, one opening per kind at a time (`busy` marks it on the call);
  // an opening that fails says so in the call and gives null.
  async switchedTrack(call, busy, open, failText) {
    call[busy] = true;
    try {
      return await open();
    } catch {
      this.note(call.code, failText);
      return null;
    } finally {
      call[busy] = false;
    }
  },
  async setTestMode(mode) {
    if (!this.o.isAdmin()) return;
    const m = testModeOf(mode, true);
    storage.local.set(TEST_MODE_KEY, m);
    const call = this.call;
    if (!call || call.state === 'incoming') return;
    const always = m === 'always';
    if (call.audioTrack && !call._micBusy && call.micSim !== always) {
      call._micBusy = true;
      let track = null;
      try {
        track = always ? this.simMic() : await this.realMic();
      } catch {
        this.note(call.code, always ? micFailureNote({ name: 'NotSupportedError' }, false) : MEDIA_TEXTS.micKeptSimulated);
      }
      call._micBusy = false;
      if (track && this.current(call)) this.useMic(call, track);
      else stopTrack(track);
    }
    if (this.current(call) && call.camOn && !call._camBusy && call.testPattern !== always) {
      call._camBusy = true;
      let track = null;
      try {
        track = always ? this.testPattern() : await this.realCam();
      } catch (err) {
        this.note(call.code, camKeptSimulatedNote(cameraMessage(err)));
      }
      call._camBusy = false;
      if (track && this.current(call) && call.camWant) await this.useCam(call, track, always);
      else stopTrack(track);
    }
    this.draw();
  },

  // --- sending ---------------------------------------------------------------------------------

  // The camera's cap, as "morva_cam_res" says now, on the video sender's first encoding.
  async applyBitrate(call) {
    const sender = call.vTx && call.vTx.sender;
    if (!sender || !sender.track) return;
    const params = sender.getParameters();
    if (!params.encodings || !params.encodings.length) return;
    params.encodings[0].maxBitrate = camBitrateCap(storage.local.get(LOCAL_KEYS.camResolution));
    await sender.setParameters(params).catch((err) => this.log(`bitrate: ${err && err.message}`));
  },

  // --- playing ---------------------------------------------------------------------------------

  // The view's elements, or hidden ones of our own while the view has none.
  elements(call) {
    const view = quietly(() => (this.o.getViewElements ? this.o.getViewElements(call.code) : null)) || {};
    const own = (field, kind) => {
      if (!call[field]) {
        // Played by hand, so a refusal is seen.
        const el = document.createElement(kind);
        el.playsInline = true;
        el.hidden = true;
        (this.o.hostEl || document.body).appendChild(el);
        call[field] = el;
      }
      return call[field];
    };
    return {
      remoteAudio: view.remoteAudio || own('audioEl', 'audio'),
      remoteVideo: view.remoteVideo || own('videoEl', 'video'),
      localVideo: view.localVideo || null,
    };
  },
  attachPreview(call) {
    const el = this.elements(call).localVideo;
    if (!el) return;
    el.muted = true;
    const shown = el.srcObject ? el.srcObject.getVideoTracks()[0] || null : null;
    if (shown !== call.outTrack) el.srcObject = call.outTrack ? new MediaStream([call.outTrack]) : null;
    if (el.srcObject && el.paused) el.play().catch(() => {});
  },
  playEl(call, el) {
    if (!el || !el.srcObject || !el.paused) return;
    el.play().catch((err) => {
      if (err && err.name === 'NotAllowedError' && this.current(call) && !call.playNoted) {
        call.playNoted = true;
        this.note(call.code, clickToHearText(call.peerName));
      }
    });
  },
  // Points the view's elements at the partner's streams and plays what is paused.
  attachRemote(call) {
    const els = this.elements(call);
    els.remoteVideo.muted = true;
    for (const [el, stream] of [[els.remoteVideo, call.remoteVideo], [els.remoteAudio, call.remoteAudio]]) {
      if (!stream || !stream.getTracks().length) continue;
      if (el.srcObject !== stream) el.srcObject = stream;
      this.playEl(call, el);
    }
    this.attachPreview(call);
  },
  play(call, kind, track) {
    const field = kind === 'audio' ? 'remoteAudio' : 'remoteVideo';
    if (!call[field]) call[field] = new MediaStream();
    if (call[field].getTrackById(track.id)) return;
    call[field].addTrack(track);
    this.attachRemote(call);
    if (kind === 'audio') this.applySpeaker(call);
    track.onmute = () => this.draw();
    track.onunmute = () => this.draw();
  },
  // The call view was built (or rebuilt): its elements take the streams and the speaker.
  viewReady(code) {
    const call = this.callOf(code);
    if (!call) return;
    this.attachRemote(call);
    this.applySpeaker(call);
  },
  // A press in the call view: the audio context and any paused partner media resume.
  resumePlayback(code) {
    const call = this.callOf(code);
    this.audioCtx();
    if (!call) return;
    const els = this.elements(call);
    this.playEl(call, els.remoteAudio);
    this.playEl(call, els.remoteVideo);
  },
  canChooseSpeaker() {
    return typeof HTMLMediaElement !== 'undefined' && typeof HTMLMediaElement.prototype.setSinkId === 'function';
  },
  async applySpeaker(call, { user = false } = {}) {
    if (!this.canChooseSpeaker()) return;
    const el = this.elements(call).remoteAudio;
    try {
      await el.setSinkId(chosen('audiooutput') || '');
      this.playEl(call, el);
    } catch (err) {
      this.log(`speaker: ${err && err.name}`);
      if (user && this.current(call)) this.note(call.code, MEDIA_TEXTS.speakerFailed);
    }
  },

  // --- meters, hearing and quality -------------------------------------------------------------

  level(call, key, track) {
    if (ended(track)) return 0;
    const ctx = this.audioCtx();
    if (!ctx) return 0;
    let m = call.meters.get(key);
    if (!m || m.track !== track) {
      if (m) quietly(() => m.src.disconnect());
      m = quietly(() => {
        const src = ctx.createMediaStreamSource(new MediaStream([track]));
        const an = ctx.createAnalyser();
        an.fftSize = 512;
        src.connect(an);
        return { track, src, an, buf: new Uint8Array(an.fftSize) };
      });
      if (!m) return 0;
      call.meters.set(key, m);
    }
    m.an.getByteTimeDomainData(m.buf);
    return byteLevel(m.buf);
  },
  startMeters(call) {
    if (call.meterTimer) return;
    call.meterTimer = setInterval(() => this.meterTick(call), MEDIA_LIMITS.meterMs);
    this.hearLoop(call);
  },
  meterTick(call) {
    if (!this.current(call)) return;
    call.meterTick += 1;
    const own = call.micOn && call.audioTrack && call.audioTrack.enabled ? this.level(call, 'l', call.audioTrack) : 0;
    const speaking = own > 0.08;
    call.micLevel = Math.min(100, Math.round(own * 180));
    if (speaking !== call.speaking) {
      call.speaking = speaking;
      this.draw();
    }
    if (call.meterTick % MEDIA_LIMITS.statsEveryTicks === 0) {
      this.attachRemote(call);
      if (call.state === 'active') this.pollStats(call);
      else if (call.quality) {
        call.quality = 0;
        this.draw();
      }
    }
    this.o.onMeters(call.code, { mic: call.micLevel, hear: call.playing ? Math.min(100, Math.round(call.hear * 100)) : 0 });
  },
  async pollStats(call) {
    if (!call.pc) return;
    let reports = [];
    try {
      const stats = await call.pc.getStats();
      stats.forEach((r) => reports.push(r));
    } catch {
      reports = [];
    }
    if (!this.current(call)) return;
    const now = readStats(reports);
    const loss = intervalLoss(call.stats, now);
    call.stats = { ...now, loss };
    const quality = callQuality(call, qualityRating(call.stats));
    if (quality !== call.quality) {
      call.quality = quality;
      this.draw();
    }
  },
  // The partner's level from the receiver's sources and the analyser; remembers when the newest
  // source time stamp last moved.
  partnerReading(call, track, now) {
    const analyser = this.level(call, 'r', track);
    const receiver = call.aTx && call.aTx.receiver;
    let audioLevel = 0;
    let sources = null;
    if (receiver && typeof receiver.getSynchronizationSources === 'function') {
      sources = quietly(() => receiver.getSynchronizationSources()) || [];
      let ts = 0;
      for (const s of sources) {
        audioLevel = Math.max(audioLevel, s.audioLevel || 0);
        ts = Math.max(ts, s.timestamp || 0);
      }
      if (ts && ts !== call.ssrc.ts) {
        call.ssrc.ts = ts;
        call.ssrc.changedAt = now;
        call.ssrc.seen = true;
      }
    }
    return { level: partnerLevel(audioLevel, analyser), analyser, sources };
  },
  hearLoop(call) {
    const frame = typeof requestAnimationFrame === 'function' ? requestAnimationFrame : (fn) => setTimeout(() => fn(Date.now()), MEDIA_LIMITS.hearMinMs);
    const step = (t) => {
      if (!this.current(call)) return;
      frame(step);
      const now = Date.now();
      if (now - call.hearAt < MEDIA_LIMITS.hearMinMs) return;
      call.hearAt = now;
      this.hearPass(call, now, t);
    };
    frame(step);
  },
  hearPass(call, now, t) {
    const track = call.remoteAudio ? call.remoteAudio.getAudioTracks()[0] : null;
    const isLive = call.state === 'active' && !!track && !ended(track);
    const el = call.remoteAudio ? this.elements(call).remoteAudio : null;
    const playing = isLive && !!el && !!el.srcObject && !el.paused;
    const micOn = call.remoteMic !== false;
    let reading = { level: 0, analyser: 0, sources: null };
    if (isLive && micOn) reading = this.partnerReading(call, track, now);
    call.hear = nextHear(call.hear, reading.level, { reading: isLive && micOn, remoteMic: micOn });
    call.playing = playing;
    const hearing = playing && call.hear > 0.05;
    const blocked = isLive && micOn && !playing;
    let noAudio = false;
    if (isLive && micOn && !blocked && reading.sources && reading.analyser <= 0.01) {
      const stale = !reading.sources.length || now - call.ssrc.changedAt >= MEDIA_LIMITS.noAudioMs;
      if (!call.ssrc.quietSince) call.ssrc.quietSince = now;
      noAudio = stale && (call.ssrc.seen || now - call.ssrc.quietSince >= MEDIA_LIMITS.noAudioMs);
    } else {
      call.ssrc.quietSince = 0;
    }
    const level = playing ? Math.round(call.hear * 1000) / 1000 : 0;
    const tilt = Math.round(Math.sin((t || 0) / 95) * level * 9 * 100) / 100;
    if (level !== call.voiceLevel || tilt !== call.voiceTilt) {
      call.voiceLevel = level;
      call.voiceTilt = tilt;
      this.o.onVoice(call.code, { level, tilt });
    }
    if (hearing !== call.hearing || blocked !== call.audioBlocked || noAudio !== call.noAudio) {
      call.hearing = hearing;
      call.audioBlocked = blocked;
      call.noAudio = noAudio;
      this.draw();
    }
  },

  // --- tones -----------------------------------------------------------------------------------

  startTone(call, kind) {
    this.stopTone(call);
    const ctx = this.audioCtx();
    if (!ctx || !TONES[kind]) return;
    call.tone = kind;
    playTone(ctx, kind);
    call.toneTimer = setInterval(() => {
      if (this.current(call)) playTone(this.audioCtx(), kind);
    }, TONES[kind].everyMs);
  },
  stopTone(call) {
    if (!call) return;
    this.clearTimer(call, 'toneTimer');
    call.tone = null;
  },
};
