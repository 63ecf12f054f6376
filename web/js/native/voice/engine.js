// One room's voice in this window: a peer connection to every other member in the voice (the
// joiner makes each one), the signalling over the room's socket scope with crossing offers
// settled by the lower user id giving way, ICE restarts with a relay-only fallback, the floor
// (one owner heard, the others send the gate's silence), the raw microphone behind a gain gate,
// webcam and screen senders, a connection of its own to each stream window that watches the own
// webcam or screen, playback with levels and talk detection, the recapture of a dead microphone
// and the metrics sent every 2 s.
import { LOCAL_KEYS, storage, voiceMutedKey, withThemedWindowBackground } from '../core/index.js';
import {
  camConstraints, cheapCodecOrder, hasTurnServer, idOf, isObject, isPolite, levelOfAudioLevel, levelOfMean, meanByte,
  micConstraints, ownerOf, readCamResolution, readScreenFrameRate, readScreenResolution, relayUrlOf, screenConstraints,
  screenLimit, screenVideoSettings, sessionIdOf, webcamLimit,
} from './voiceStore.js';
import { cachedIceServers, fallbackIceServers, iceFetchedOnce, iceServersForJoin, refreshIceServers } from './iceServers.js';

const LOG = '[RoomVoice]';
const DISCONNECT_RESTART_MS = 8000;
const REMOTE_TALK = 12;
const OWN_TALK = 15;
const TALK_END_MS = 300;
const RESLOT_MS = 6000;
const TICK_MS = 2000;
const RX_MAX_AGE_MS = 1500;
const RECAPTURE_MS = 3000;
const RECAPTURE_SLOW_MS = 15000;
const RECAPTURE_WINDOW_MS = 30000;
// A connection's operations never settle once it is closed under them, so no signalling step
// may hold a member's later signals for longer than this.
const SIGNAL_STEP_MS = 10000;

const quiet = (p) => {
  if (p && typeof p.catch === 'function') p.catch(() => {});
};
const live = (t) => !!t && t.readyState === 'live';
const dead = (t) => !t || t.readyState === 'ended' || t.muted;
const stopTracks = (stream) => {
  if (stream) for (const t of stream.getTracks()) t.stop();
};
const canSink = (el) => !!el && typeof el.setSinkId === 'function';
const STREAM_KINDS = new Set(['cam', 'screen']);
// A sender's kind even after its track was taken off: the transceiver's receiver keeps it.
const senderKind = (pc, s) => (s.track ? s.track.kind : pc.getTransceivers().find((t) => t.sender === s)?.receiver.track.kind);
const sortedKinds = (tracks) => tracks.map((t) => t.kind).sort().join(',');

export class RoomVoiceEngine {
  constructor(scope, localUserId) {
    this.socket = scope;
    this.localUserId = Number(localUserId);
    this.currentChannel = null;
    this.inVoice = false;
    this._pendingReconnect = false;
    this.peers = new Map();
    this.rtcConfig = { iceServers: cachedIceServers() || fallbackIceServers() };
    this.audioBitrate = 0;
    this._disconnectTimers = new Map();
    this._iceFailureCounts = new Map();
    this._signalChains = new Map();
    this._signalSteps = new Map();
    // floor
    this.micOwnerId = null;
    this.isMicActive = false;
    this.isHandRaised = false;
    this.isMuted = false;
    this.jumpUsers = new Set();
    this.onMicOwnerChanged = null;
    // capture
    this.audioCtx = null;
    this.rawStream = null;
    this.localStream = null;
    this._gate = null;
    this._gateSource = null;
    this._micIsOpen = false;
    this._tone = null;
    this.webcamStream = null;
    this.isWebcamActive = false;
    this.camResolution = readCamResolution(storage.local.get(LOCAL_KEYS.camResolution));
    this.screenStream = null;
    this.isScreenSharing = false;
    this.screenHasAudio = false;
    this.screenResolution = readScreenResolution(storage.local.get(LOCAL_KEYS.screenResolution));
    this.screenFrameRate = readScreenFrameRate(storage.local.get(LOCAL_KEYS.screenFrameRate));
    this.webcamUsers = new Set();
    this.screenSharers = new Set();
    this.screenSharersMeta = new Map();
    this.onWebcamStream = null;
    this.onScreenStream = null;
    this._streamWindowPeers = new Map(); // viewer socket id -> {connection, kind}
    // levels, metrics, recovery
    this.analysers = new Map();
    this.currentMicLevel = 0;
    this._masterVolume = 1;
    this.onTalkingChange = null;
    this._talking = new Map();
    this._talkEnds = new Map();
    this._localTalk = null;
    this._ctxStalled = false;
    this._ctxLastT = null;
    this._micReacqTimes = [];
    this._micReacquiring = false;
    this._performanceInterval = null;
    this._lastPing = null;
    this._lastJitterMs = null;
    this._lastPacketLossPct = null;
    this._prevRtpStats = new Map();
    this._elMarks = new Map();
    this._ensureTimers = new Set();
    this._resumeHooks = null;
    this._meterMisses = 0;
    this._joinSentAt = 0;

    quiet(refreshIceServers().then((list) => {
      if (list) this.rtcConfig.iceServers = list;
    }));
    this._registerHandlers();
    this._installResumeHooks();
  }

  get code() {
    return this.socket.code;
  }

  // --- life cycle ---------------------------------------------------------------------------

  async join(code) {
    const muted = this.isMuted || storage.local.get(voiceMutedKey(code)) === '1';
    this._pendingReconnect = false;
    if (this.inVoice) this.leave({});
    if (iceFetchedOnce()) {
      quiet(refreshIceServers().then((list) => {
        if (list) this.rtcConfig.iceServers = list;
      }));
    } else {
      const list = await iceServersForJoin();
      if (list) this.rtcConfig.iceServers = list;
    }
    try {
      await this._ensureAudioContext();
      this._startTone();
      await this._applySavedOutput();
      this.rawStream = await this._openMic(true);
      this._buildGate();
    } catch (err) {
      console.error(`${LOG} Microphone access failed:`, err);
      this._dropCapture();
      return false;
    }
    this.currentChannel = String(code);
    this.inVoice = true;
    this.isMuted = muted;
    this.isMicActive = false;
    this.micOwnerId = null;
    this._applyMicActiveState();
    this._joinSentAt = performance.now();
    this.socket.emit('voice-join', { code: this.currentChannel });
    this._startLocalTalkDetection();
    this.startPerformanceCollection();
    this._installResumeHooks();
    return true;
  }

  leave({ silent = false, keepHand = false } = {}) {
    this._stopLocalTalkDetection();
    this.stopPerformanceCollection();
    for (const id of [...this.analysers.keys()]) this._stopAnalyser(id);
    if (!silent && this.currentChannel) this.socket.emit('voice-leave', { code: this.currentChannel, keepHand: !!keepHand });
    this._closeStreamWindowPeers();
    for (const id of [...this.peers.keys()]) this._removePeer(id);
    this._dropCapture();
    if (this.webcamStream) {
      for (const t of this.webcamStream.getTracks()) {
        t.onended = null;
        t.stop();
      }
    }
    stopTracks(this.screenStream);
    this.webcamStream = null;
    this.screenStream = null;
    this.isWebcamActive = false;
    this.isScreenSharing = false;
    this.screenHasAudio = false;
    this.webcamUsers.clear();
    this.screenSharers.clear();
    this.screenSharersMeta.clear();
    this.currentChannel = null;
    this.inVoice = false;
    this.isMicActive = false;
    this.audioBitrate = 0;
    this.isHandRaised = false;
    this.setMicOwnerId(null);
    for (const t of this._ensureTimers) clearTimeout(t);
    this._ensureTimers.clear();
    this._stopTone();
    if (this.audioCtx) quiet(this.audioCtx.close());
    this.audioCtx = null;
    this._pendingReconnect = !!silent;
    if (!silent) this._removeResumeHooks();
  }

  // --- mesh ------------------------------------------------------------------------------------

  _registerHandlers() {
    const s = this.socket;
    s.on('voice-existing-users', (p) => this._onExistingUsers(p));
    s.on('voice-user-joined', () => this._scheduleAudioEnsure());
    s.on('voice-user-left', (p) => this._onUserLeft(p));
    s.on('voice-offer', (p) => this._serial(p, () => this._onOffer(p)));
    s.on('voice-answer', (p) => this._serial(p, () => this._onAnswer(p)));
    s.on('voice-ice-candidate', (p) => this._serial(p, () => this._onCandidate(p)));
    s.on('voice-bitrate-updated', (p) => {
      if (String(p.code) !== this.code) return;
      this.audioBitrate = Number(p.bitrate) || 0;
      for (const peer of this.peers.values()) this._applyAudioBitrate(peer.connection);
    });
    s.on('renegotiate-audio', (p) => this._onRenegotiateAudio(p));
    s.on('renegotiate-webcam', (p) => this._onRenegotiateStream(p, 'cam'));
    s.on('renegotiate-screen', (p) => this._onRenegotiateStream(p, 'screen'));
    s.on('mic-owner-change', (p) => this._onMicOwnerChange(p));
    s.on('mic-ownership-released', () => this._onMicReleased());
    s.on('mic-owner-changed', (p) => this._onMicOwnerChanged(p));
    s.on('jump-state-updated', (p) => this._onJumpState(p));
    s.on('hand-raised', (p) => {
      if (idOf(p.userId) === this.localUserId) this.isHandRaised = true;
    });
    s.on('hand-lowered', (p) => {
      if (idOf(p.userId) === this.localUserId) this.isHandRaised = false;
    });
    s.on('error-msg', (text) => {
      const t = String(text || '');
      if (t.includes('Mic is already in use') || t.includes('not in voice')) this._rollbackMicClaim(this.micOwnerId);
    });
    s.on('webcam-started', (p) => {
      const id = idOf(p.userId);
      if (id !== null && id !== this.localUserId) this.webcamUsers.add(id);
    });
    s.on('webcam-stopped', (p) => {
      const id = idOf(p.userId);
      if (id === null) return;
      this.webcamUsers.delete(id);
      if (this.onWebcamStream && id !== this.localUserId) this.onWebcamStream(id, null);
    });
    s.on('active-webcam-users', (p) => {
      for (const u of Array.isArray(p.users) ? p.users : []) if (idOf(u && u.id) !== null) this.webcamUsers.add(idOf(u.id));
    });
    s.on('screen-share-started', (p) => this._addSharer(p.userId, p.username));
    s.on('screen-share-stopped', (p) => {
      const id = idOf(p.userId);
      if (id === null) return;
      this.screenSharers.delete(id);
      this.screenSharersMeta.delete(id);
      if (this.onScreenStream && id !== this.localUserId) this.onScreenStream(id, null);
    });
    s.on('active-screen-sharers', (p) => {
      for (const u of Array.isArray(p.sharers) ? p.sharers : []) if (isObject(u)) this._addSharer(u.id, u.username);
    });
    s.on('stream-window-request', (p) => this._handleStreamWindowRequest(p.fromSocketId, p.kind));
    s.on('stream-window-answer', (p) => {
      const viewer = this._streamWindowPeers.get(p.fromSocketId);
      if (viewer && isObject(p.answer)) quiet(viewer.connection.setRemoteDescription(p.answer));
    });
    // No queue: the viewer answers before it sends candidates, and the connection applies the
    // answer first.
    s.on('stream-window-ice', (p) => {
      const viewer = this._streamWindowPeers.get(p.fromSocketId);
      if (viewer && isObject(p.candidate)) quiet(viewer.connection.addIceCandidate(p.candidate));
    });
  }

  // One member's signalling is handled in arrival order: an answer is applied before the offer
  // that followed it is looked at.
  _serial(p, fn) {
    const id = idOf(isObject(p.from) ? p.from.id : null);
    if (id === null) return;
    const prev = this._signalChains.get(id) || Promise.resolve();
    const step = () => new Promise((resolve) => {
      let over = false;
      const timer = setTimeout(() => {
        over = true;
        console.warn(`${LOG} Signalling with ${id} held ${SIGNAL_STEP_MS} ms at ${this._signalSteps.get(id) || 'a step'}; going on`);
        this._signalSteps.delete(id);
        resolve();
      }, SIGNAL_STEP_MS);
      Promise.resolve().then(fn).catch(() => {}).then(() => {
        clearTimeout(timer);
        if (!over) this._signalSteps.delete(id);
        resolve();
      });
    });
    const next = prev.then(step);
    this._signalChains.set(id, next);
    next.then(() => {
      if (this._signalChains.get(id) === next) this._signalChains.delete(id);
    });
  }

  _addSharer(userId, name) {
    const id = idOf(userId);
    if (id === null || id === this.localUserId) return;
    this.screenSharers.add(id);
    this.screenSharersMeta.set(id, name ? String(name) : 'Someone');
  }

  async _onExistingUsers(p) {
    if (!this.inVoice) return;
    this.audioBitrate = Number(p.voiceBitrate) || 0;
    this.setMicOwnerId(ownerOf(p.micOwnerId));
    const ids = (Array.isArray(p.users) ? p.users : []).map((u) => idOf(isObject(u) ? u.id : null))
      .filter((id) => id !== null && id !== this.localUserId);
    await Promise.all(ids.map((id) => this._createPeer(id, true)));
    const owner = this.micOwnerId;
    if (owner !== null && ids.includes(owner)) this.socket.emit('voice-peer-ready', { code: this.currentChannel, targetUserId: owner });
    if (this.isMicOwner() && this.isMicActive && this.localStream && ids.length) for (const id of ids) this._ensureMicSenderFor(id);
    this._scheduleAudioEnsure();
    if (this._joinSentAt) {
      console.log(`${LOG} voice-join answered in ${Math.round(performance.now() - this._joinSentAt)} ms`);
      this._joinSentAt = 0;
    }
  }

  _detach(peer) {
    const pc = peer.connection;
    pc.ontrack = null;
    pc.onicecandidate = null;
    pc.onconnectionstatechange = null;
    try {
      pc.close();
    } catch {
      // closed already
    }
  }

  _createPeer(id, offerer) {
    const old = this.peers.get(id);
    if (old) {
      this._detach(old);
      this.peers.delete(id);
    }
    const pc = new RTCPeerConnection(this.rtcConfig);
    const peer = {
      connection: pc, micStream: new MediaStream(), micReceiver: null, micStreamId: null, screenStreamIds: new Set(),
      webcamSender: null, screenSenders: [], pendingIceCandidates: [], remoteSess: null, makingOffer: false,
      ignoreOffer: false, restartPending: false, offerPending: false, offerGen: 0, routeLogged: false, unmuteTimer: null,
    };
    if (this.localStream) for (const t of this.localStream.getAudioTracks()) pc.addTrack(this._outboundMicTrack() || t, this.localStream);
    if (this.audioBitrate > 0) this._applyAudioBitrate(pc);
    if (this.isWebcamActive && this.webcamStream) {
      const vt = this.webcamStream.getVideoTracks()[0];
      if (vt) {
        peer.webcamSender = pc.addTrack(vt, this.webcamStream);
        this._applyLimit(peer.webcamSender, webcamLimit(this.camResolution));
        this._preferCheapVideoCodec(pc, vt);
      }
    }
    if (this.isScreenSharing && this.screenStream) {
      for (const t of this.screenStream.getTracks().filter(live)) {
        const sender = pc.addTrack(t, this.screenStream);
        peer.screenSenders.push(sender);
        if (t.kind === 'video') {
          this._applyLimit(sender, screenLimit(this.screenResolution));
          this._preferCheapVideoCodec(pc, t);
        }
      }
    }
    pc.ontrack = (e) => this._onTrack(id, peer, e);
    pc.onicecandidate = (e) => {
      if (e.candidate) this.socket.emit('voice-ice-candidate', { code: this.currentChannel, targetUserId: id, candidate: e.candidate });
    };
    pc.onconnectionstatechange = () => this._onConnectionState(id, pc);
    this.peers.set(id, peer);
    if (offerer) return this._renegotiate(id, pc);
    return Promise.resolve();
  }

  _onTrack(id, peer, e) {
    const track = e.track;
    const stream = e.streams && e.streams[0];
    if (track.kind === 'video') {
      const settings = typeof track.getSettings === 'function' ? track.getSettings() : {};
      const isScreen = !!settings.displaySurface || this.screenSharers.has(id);
      const s = stream || new MediaStream([track]);
      if (isScreen) peer.screenStreamIds.add(s.id);
      const cb = isScreen ? this.onScreenStream : this.onWebcamStream;
      if (cb) cb(id, s);
      track.addEventListener('ended', () => {
        const again = isScreen ? this.onScreenStream : this.onWebcamStream;
        if (again) again(id, null);
      });
      return;
    }
    const screenAudio = stream && (peer.screenStreamIds.has(stream.id) || stream.getVideoTracks().length > 0
      || (peer.micStreamId && peer.micStreamId !== stream.id && this.screenSharers.has(id)));
    if (screenAudio) {
      track._screenAudio = true;
      return;
    }
    if (stream) peer.micStreamId = stream.id;
    for (const t of peer.micStream.getAudioTracks()) peer.micStream.removeTrack(t);
    peer.micStream.addTrack(track);
    peer.micReceiver = e.receiver;
    this._playAudio(id, peer.micStream);
    track.addEventListener('unmute', () => {
      clearTimeout(peer.unmuteTimer);
      peer.unmuteTimer = setTimeout(() => {
        this._playAudio(id, new MediaStream([track]));
        this.ensureAudioPlayback();
      }, 150);
    });
  }

  _onConnectionState(id, pc) {
    const peer = this.peers.get(id);
    if (!peer || peer.connection !== pc) return;
    const state = pc.connectionState;
    if (state === 'failed') {
      this._restartIce(id, pc);
    } else if (state === 'disconnected') {
      clearTimeout(this._disconnectTimers.get(id));
      this._disconnectTimers.set(id, setTimeout(() => {
        this._disconnectTimers.delete(id);
        if (pc.connectionState === 'disconnected' || pc.connectionState === 'failed') this._restartIce(id, pc);
      }, DISCONNECT_RESTART_MS));
    } else if (state === 'connected') {
      clearTimeout(this._disconnectTimers.get(id));
      this._disconnectTimers.delete(id);
      this._iceFailureCounts.set(id, 0);
      if (!peer.routeLogged) {
        peer.routeLogged = true;
        quiet(this._logRoute(id, pc));
      }
    }
  }

  // One line per connection: candidate types, protocol, the path (a relay by its URL only).
  async _logRoute(id, pc) {
    const stats = await pc.getStats();
    let pair = null;
    stats.forEach((r) => {
      if (r.type === 'candidate-pair' && (r.nominated || r.selected) && r.state === 'succeeded') pair = pair || r;
    });
    if (!pair) return;
    const local = stats.get(pair.localCandidateId) || {};
    const remote = stats.get(pair.remoteCandidateId) || {};
    let path = 'direct';
    if (local.candidateType === 'relay' || remote.candidateType === 'relay') {
      const turn = this.rtcConfig.iceServers.find((e) => hasTurnServer([e]) && (!local.url || [].concat(e.urls).includes(local.url)));
      path = `relay ${turn ? relayUrlOf(turn) : ''}`.trim();
    } else if (local.candidateType === 'srflx' || remote.candidateType === 'srflx') {
      path = 'stun';
    }
    const rtt = typeof pair.currentRoundTripTime === 'number' ? Math.round(pair.currentRoundTripTime * 1000) : '?';
    console.log(`${LOG} route to ${id}: ${local.candidateType || '?'} -> ${remote.candidateType || '?'} ${local.protocol || ''} ${path} rtt ${rtt} ms`);
  }

  _removePeer(id) {
    const peer = this.peers.get(id);
    if (peer) {
      this._detach(peer);
      clearTimeout(peer.unmuteTimer);
    }
    this.peers.delete(id);
    clearTimeout(this._disconnectTimers.get(id));
    this._disconnectTimers.delete(id);
    this._iceFailureCounts.delete(id);
    this._prevRtpStats.delete(id);
    this._stopAnalyser(id);
    const el = document.getElementById(this._audioId(id));
    if (el) {
      el.srcObject = null;
      el.remove();
    }
    this._elMarks.delete(id);
  }

  // Offers this side's current description; while the other side's offer is being handled
  // the offer waits until the connection is stable again.
  async _renegotiate(id, pc, { iceRestart = false } = {}) {
    const peer = this.peers.get(id);
    if (!peer || peer.connection !== pc) return;
    if (iceRestart) peer.restartPending = true;
    if (pc.signalingState !== 'stable' || peer.makingOffer) {
      peer.offerPending = true;
      return;
    }
    const gen = ++peer.offerGen;
    peer.makingOffer = true;
    try {
      if (peer.restartPending) pc.restartIce();
      await pc.setLocalDescription();
      if (gen !== peer.offerGen || pc.signalingState !== 'have-local-offer') return;
      this.socket.emit('voice-offer', { code: this.currentChannel, targetUserId: id, offer: pc.localDescription });
    } catch (err) {
      console.error(`${LOG} ${iceRestart ? 'Renegotiation failed:' : 'Error creating voice offer:'}`, err);
      if (iceRestart) this._removePeer(id);
    } finally {
      peer.makingOffer = false;
    }
  }

  // Stable again: an offer that had to wait (or was rolled back) goes out now.
  _offerIfPending(id, peer) {
    if (this.peers.get(id) !== peer || peer.connection.signalingState !== 'stable' || !peer.offerPending) return;
    peer.offerPending = false;
    quiet(this._renegotiate(id, peer.connection));
  }

  _restartIce(id, pc) {
    const n = (this._iceFailureCounts.get(id) || 0) + 1;
    this._iceFailureCounts.set(id, n);
    if (n >= 2 && hasTurnServer(this.rtcConfig.iceServers)) {
      try {
        pc.setConfiguration({ ...this.rtcConfig, iceTransportPolicy: 'relay' });
      } catch {
        // kept as it was
      }
    }
    return this._renegotiate(id, pc, { iceRestart: true });
  }

  // Crossing offers: the lower user id gives way (rolls its own back, answers, offers again);
  // the other ignores the incoming offer and its candidates, unless it starts a new session.
  async _onOffer(p) {
    const id = idOf(isObject(p.from) ? p.from.id : null);
    const offer = p.offer;
    if (id === null || id === this.localUserId || !isObject(offer) || typeof offer.sdp !== 'string' || !this.inVoice) return;
    const sess = sessionIdOf(offer.sdp);
    let peer = this.peers.get(id);
    const newSession = !!(peer && peer.remoteSess && sess && peer.remoteSess !== sess);
    if (!peer || newSession) {
      await this._createPeer(id, false);
      peer = this.peers.get(id);
    }
    const pc = peer.connection;
    const crossing = peer.makingOffer || pc.signalingState !== 'stable';
    if (crossing && !isPolite(this.localUserId, id)) {
      peer.ignoreOffer = true;
      return;
    }
    peer.ignoreOffer = false;
    if (sess) peer.remoteSess = sess;
    try {
      if (crossing) {
        peer.offerGen++;
        peer.offerPending = true;
        await pc.setLocalDescription({ type: 'rollback' }).catch(() => {});
      }
      this._signalSteps.set(id, 'the offer');
      await pc.setRemoteDescription(offer);
      this._signalSteps.set(id, 'the offer\'s candidates');
      await this._flushCandidates(peer);
      this._signalSteps.set(id, 'the answer');
      await pc.setLocalDescription();
      this.socket.emit('voice-answer', { code: this.currentChannel, targetUserId: id, answer: pc.localDescription });
    } catch (err) {
      console.warn(`${LOG} Could not answer the offer of ${id} (${pc.signalingState}):`, err && err.name, err && err.message);
      return;
    }
    this._offerIfPending(id, peer);
  }

  async _onAnswer(p) {
    const id = idOf(isObject(p.from) ? p.from.id : null);
    const peer = id === null ? null : this.peers.get(id);
    if (!peer || peer.connection.signalingState !== 'have-local-offer' || !isObject(p.answer)) return;
    try {
      this._signalSteps.set(id, 'the remote answer');
      await peer.connection.setRemoteDescription(p.answer);
      this._signalSteps.set(id, 'the answer\'s candidates');
      await this._flushCandidates(peer);
    } catch (err) {
      console.warn(`${LOG} Could not take the answer of ${id}:`, err && err.name, err && err.message);
      return;
    }
    peer.restartPending = false;
    this._offerIfPending(id, peer);
  }

  async _flushCandidates(peer) {
    const queued = peer.pendingIceCandidates.splice(0);
    for (const c of queued) await peer.connection.addIceCandidate(c).catch(() => {});
  }

  _onCandidate(p) {
    const id = idOf(isObject(p.from) ? p.from.id : null);
    const peer = id === null ? null : this.peers.get(id);
    if (!peer || !isObject(p.candidate) || peer.ignoreOffer) return;
    if (peer.connection.remoteDescription) quiet(peer.connection.addIceCandidate(p.candidate));
    else peer.pendingIceCandidates.push(p.candidate);
  }

  _onUserLeft(p) {
    const id = idOf(isObject(p.user) ? p.user.id : null);
    if (id === null) return;
    if (this.micOwnerId === id) {
      this.setMicOwnerId(null);
      if (this.isMicActive) {
        this.isMicActive = false;
        this._applyMicActiveState();
        this.socket.emit('voice-speaking', { code: this.currentChannel, speaking: false });
      }
    }
    this._removePeer(id);
  }

  // --- floor -----------------------------------------------------------------------------------

  getMicOwnerId() {
    return this.micOwnerId;
  }

  setMicOwnerId(id) {
    const next = id === null || id === undefined ? null : id;
    const changed = next !== this.micOwnerId;
    this.micOwnerId = next;
    if (changed && this.onMicOwnerChanged) this.onMicOwnerChanged(next);
  }

  isMicOwner() {
    return this.micOwnerId !== null && this.micOwnerId === this.localUserId;
  }

  canEnableMic() {
    return this.inVoice && (this.micOwnerId === null || this.micOwnerId === this.localUserId);
  }

  isJumpActivated() {
    return this.jumpUsers.has(this.localUserId);
  }

  claimMicOwnership() {
    const previous = this.micOwnerId;
    this.setMicOwnerId(this.localUserId);
    this.isMicActive = true;
    this._applyMicActiveState();
    this._resumeCtx();
    this._addLocalTrackToAllPeers();
    if (this.currentChannel && this.socket.connected) {
      this.socket.emit('mic-claim-ownership', { code: this.currentChannel }, (answer) => {
        if (isObject(answer) && answer.ok === false) this._rollbackMicClaim(previous);
      });
    }
    return true;
  }

  releaseMicOwnership() {
    this.setMicOwnerId(null);
    this.isMicActive = false;
    this._applyMicActiveState();
    if (this.currentChannel) this.socket.emit('mic-release-ownership', { code: this.currentChannel });
    return true;
  }

  _rollbackMicClaim(owner) {
    this.setMicOwnerId(owner === undefined ? null : owner);
    if (!this.isMicOwner() && this.isMicActive) {
      this.isMicActive = false;
      this._applyMicActiveState();
    }
  }

  raiseHand() {
    if (this.isHandRaised) return false;
    this.isHandRaised = true;
    this.socket.emit('raise-hand', { code: this.currentChannel }, (a) => {
      if (isObject(a) && a.ok === false) this.isHandRaised = false;
    });
    return true;
  }

  lowerHand() {
    if (!this.isHandRaised) return false;
    this.isHandRaised = false;
    this.socket.emit('lower-hand', { code: this.currentChannel }, (a) => {
      if (isObject(a) && a.ok === false) this.isHandRaised = true;
    });
    return true;
  }

  _jumpRequest(event, failText) {
    return new Promise((resolve, reject) => {
      this.socket.emit(event, { channelCode: this.currentChannel }, (a) => {
        if (isObject(a) && a.ok === true) resolve(a);
        else reject(new Error((isObject(a) && a.error) || failText));
      });
    });
  }

  jumpActivate() {
    this.jumpUsers.add(this.localUserId);
    if (!this.socket.connected || !this.inVoice || !this.currentChannel) {
      this.jumpUsers.delete(this.localUserId);
      return Promise.reject(new Error('Not in voice'));
    }
    return this._jumpRequest('jump_activate', 'Jump activation failed').catch((err) => {
      this.jumpUsers.delete(this.localUserId);
      throw err;
    });
  }

  jumpDeactivate() {
    this.jumpUsers.delete(this.localUserId);
    if (!this.inVoice) return Promise.reject(new Error('Not in voice'));
    return this._jumpRequest('jump_deactivate', 'Jump deactivation failed').catch((err) => {
      this.jumpUsers.add(this.localUserId);
      throw err;
    });
  }

  jumpReleaseMic() {
    this.jumpUsers.delete(this.localUserId);
    this.setMicOwnerId(null);
    if (this.isMicActive) {
      this.isMicActive = false;
      this._applyMicActiveState();
    }
    if (!this.inVoice) return Promise.reject(new Error('Not in voice'));
    return this._jumpRequest('jump_release_mic', 'Jump mic release failed');
  }

  toggleMute() {
    this.isMuted = !this.isMuted;
    this._applyMicActiveState();
    if (this.currentChannel) storage.local.set(voiceMutedKey(this.currentChannel), this.isMuted ? '1' : '0');
    return this.isMuted;
  }

  _onJumpState(p) {
    const was = this.isJumpActivated();
    this.jumpUsers = new Set((Array.isArray(p.jumpUsers) ? p.jumpUsers : []).map(idOf).filter((id) => id !== null && id !== this.localUserId));
    if (was) this.jumpUsers.add(this.localUserId);
  }

  _onMicOwnerChange(p) {
    this._scheduleAudioEnsure();
    const was = this.isMicOwner();
    this.setMicOwnerId(ownerOf(p.micOwnerId));
    const is = this.isMicOwner();
    if (was && !is && this.isMicActive) {
      this.isMicActive = false;
      this._applyMicActiveState();
      this.socket.emit('voice-speaking', { code: this.currentChannel, speaking: false });
    } else if (!was && is) {
      this._resumeCtx();
      if (this.isMicActive) this._applyMicActiveState();
      this._addLocalTrackToAllPeers();
    }
  }

  _onMicReleased() {
    this._scheduleAudioEnsure();
    this.micOwnerId = null;
    if (this.isMicActive) {
      this.isMicActive = false;
      this._applyMicActiveState();
      this.socket.emit('voice-speaking', { code: this.currentChannel, speaking: false });
    }
  }

  _onMicOwnerChanged(p) {
    this._scheduleAudioEnsure();
    const was = this.isMicOwner();
    const next = ownerOf(p.newOwner);
    const will = next !== null && next === this.localUserId;
    this.setMicOwnerId(next);
    if (!was && will) {
      this._resumeCtx();
      if (!this.isMicActive) {
        this.isMicActive = true;
        this._applyMicActiveState();
        this._startLocalTalkDetection();
        if (!this.isMuted) this.socket.emit('voice-speaking', { code: this.currentChannel, speaking: true });
      }
      this._replaceAudioTrackForAllPeers();
    } else if (was && !will) {
      this.jumpUsers.delete(this.localUserId);
      if (this.isMicActive) {
        this.isMicActive = false;
        this._applyMicActiveState();
        this.socket.emit('voice-speaking', { code: this.currentChannel, speaking: false });
        this._stopLocalTalkDetection();
      }
    } else if (!was && !will && next !== null) {
      this._resyncIncomingAudio(next);
    }
  }

  _onRenegotiateAudio(p) {
    if (p.channelCode !== undefined && String(p.channelCode) !== this.code) return;
    if (!(this.isMicOwner() && this.isMicActive && this.localStream)) return;
    const id = idOf(p.targetUserId);
    if (id === null) return;
    if (this.peers.has(id)) this._ensureMicSenderFor(id);
    else this._later(() => this._ensureMicSenderFor(id), 600);
  }

  // The gate opens only for an unmuted owner whose microphone is active.
  _applyMicActiveState() {
    const open = this.isMicActive && !this.isMuted && this.isMicOwner();
    this._micIsOpen = open;
    for (const s of [this.rawStream, this.localStream]) {
      if (s) for (const t of s.getAudioTracks()) if (!t.enabled) t.enabled = true;
    }
    if (this._gate && this.audioCtx) {
      const g = this._gate.gain;
      try {
        g.cancelScheduledValues(this.audioCtx.currentTime);
        g.setValueAtTime(open ? 1 : 0, this.audioCtx.currentTime);
      } catch {
        g.value = open ? 1 : 0;
      }
    }
    this._replaceAudioTrackForAllPeers();
    if (open && this.inVoice && dead(this.rawStream && this.rawStream.getAudioTracks()[0])) quiet(this._reacquireMic());
    if (!this.isMicOwner() && this.isMicActive) {
      this.isMicActive = false;
      if (this.currentChannel) this.socket.emit('voice-speaking', { code: this.currentChannel, speaking: false });
    }
  }

  _ownMicSenders(pc) {
    const mine = new Set([...(this.localStream ? this.localStream.getAudioTracks() : []), ...(this.rawStream ? this.rawStream.getAudioTracks() : [])]);
    return pc.getSenders().filter((s) => s.track && mine.has(s.track));
  }

  _outboundMicTrack() {
    const raw = this.rawStream && this.rawStream.getAudioTracks()[0];
    if (this._micIsOpen && !this._ctxHealthy() && live(raw)) return raw;
    return this.localStream ? this.localStream.getAudioTracks()[0] || null : null;
  }

  _addLocalTrackToAllPeers() {
    if (!this.localStream || !this.peers.size) return;
    const track = this._outboundMicTrack();
    for (const [id, peer] of this.peers) {
      const pc = peer.connection;
      const had = this._ownMicSenders(pc).length > 0;
      if (!had && track) pc.addTrack(track, this.localStream);
      if (this.audioBitrate > 0) this._applyAudioBitrate(pc);
      if (!had) quiet(this._renegotiate(id, pc));
    }
  }

  _replaceAudioTrackForAllPeers() {
    const track = this._outboundMicTrack();
    if (!this.localStream || !track) return;
    for (const peer of this.peers.values()) {
      for (const s of this._ownMicSenders(peer.connection)) if (s.track !== track) quiet(s.replaceTrack(track));
    }
  }

  _ensureMicSenderFor(id) {
    const peer = this.peers.get(id);
    const track = this._outboundMicTrack();
    if (!peer || !this.localStream || !track) return;
    const pc = peer.connection;
    const senders = this._ownMicSenders(pc);
    if (!senders.length) {
      try {
        pc.addTrack(track, this.localStream);
      } catch {
        return;
      }
      if (this.audioBitrate > 0) this._applyAudioBitrate(pc);
      quiet(this._renegotiate(id, pc));
      return;
    }
    for (const s of senders) if (s.track !== track) quiet(s.replaceTrack(track));
  }

  _ensureOutboundMicTracks() {
    if (this.isMicOwner() && this.isMicActive && this.localStream) for (const id of this.peers.keys()) this._ensureMicSenderFor(id);
  }

  _resyncIncomingAudio(id) {
    const peer = this.peers.get(id);
    const t = peer && peer.micStream.getAudioTracks()[0];
    if (live(t)) this._playAudio(id, new MediaStream([t]));
    this.ensureAudioPlayback();
  }

  // --- capture ---------------------------------------------------------------------------------

  async _ensureAudioContext() {
    if (!this.audioCtx) this.audioCtx = new AudioContext();
    if (this.audioCtx.state === 'suspended') await this.audioCtx.resume();
  }

  _resumeCtx() {
    if (this.audioCtx && this.audioCtx.state === 'suspended') quiet(this.audioCtx.resume());
  }

  _startTone() {
    if (this._tone || !this.audioCtx) return;
    try {
      const osc = this.audioCtx.createOscillator();
      const gain = this.audioCtx.createGain();
      osc.frequency.value = 15;
      gain.gain.value = 0.001;
      osc.connect(gain).connect(this.audioCtx.destination);
      osc.start();
      this._tone = { osc, gain };
    } catch {
      this._tone = null;
    }
  }

  _stopTone() {
    if (!this._tone) return;
    try {
      this._tone.osc.stop();
      this._tone.gain.disconnect();
    } catch {
      // stopped already
    }
    this._tone = null;
  }

  async _applySavedOutput() {
    const id = storage.local.get(LOCAL_KEYS.outputDevice);
    if (!id || !canSink(this.audioCtx)) return;
    try {
      await this.audioCtx.setSinkId(id);
    } catch (err) {
      console.warn(`${LOG} Failed to apply saved output device:`, err);
    }
  }

  // The saved microphone, else (fallback) the default; the failed key goes.
  async _openMic(fallback, { dropKey = true } = {}) {
    const saved = storage.local.get(LOCAL_KEYS.inputDevice) || '';
    if (!saved) return navigator.mediaDevices.getUserMedia(micConstraints(''));
    try {
      return await navigator.mediaDevices.getUserMedia(micConstraints(saved));
    } catch (err) {
      if (!fallback) throw err;
      console.warn(`${LOG} Saved mic device failed, falling back to default:`, err && err.message);
      if (dropKey) storage.local.remove(LOCAL_KEYS.inputDevice);
      return navigator.mediaDevices.getUserMedia(micConstraints(''));
    }
  }

  _buildGate() {
    const source = this.audioCtx.createMediaStreamSource(this.rawStream);
    const gate = this.audioCtx.createGain();
    const dest = this.audioCtx.createMediaStreamDestination();
    gate.gain.value = 0;
    source.connect(gate).connect(dest);
    this._gateSource = source;
    this._gate = gate;
    this.localStream = dest.stream;
    this._micIsOpen = false;
    this._watchRawTrack();
  }

  _dropCapture() {
    stopTracks(this.rawStream);
    stopTracks(this.localStream);
    try {
      if (this._gate) this._gate.disconnect();
      if (this._gateSource) this._gateSource.disconnect();
    } catch {
      // gone already
    }
    this.rawStream = null;
    this.localStream = null;
    this._gate = null;
    this._gateSource = null;
    this._micIsOpen = false;
  }

  async _installRawStream(stream) {
    const senders = [];
    for (const peer of this.peers.values()) senders.push(...this._ownMicSenders(peer.connection));
    this._stopLocalTalkDetection();
    const oldRaw = this.rawStream;
    const oldLocal = this.localStream;
    const oldGate = this._gate;
    const oldSource = this._gateSource;
    this.rawStream = stream;
    if (!this.audioCtx) this.audioCtx = new AudioContext();
    this._buildGate();
    this._applyMicActiveState();
    const track = this._outboundMicTrack();
    // The old tracks stop only once every sender carries the new one, so no peer hears a gap.
    const swaps = senders.filter((s) => track && s.track !== track).map((s) => s.replaceTrack(track).catch(() => {}));
    this._replaceAudioTrackForAllPeers();
    await Promise.all(swaps);
    try {
      if (oldGate && oldGate !== this._gate) oldGate.disconnect();
      if (oldSource) oldSource.disconnect();
    } catch {
      // gone already
    }
    this._startLocalTalkDetection();
    stopTracks(oldRaw);
    stopTracks(oldLocal);
  }

  async switchInputDevice(deviceId) {
    if (!this.inVoice) return;
    const code = this.currentChannel;
    let stream;
    try {
      stream = await navigator.mediaDevices.getUserMedia(micConstraints(deviceId || ''));
    } catch (err) {
      console.error(`${LOG} Failed to switch input device:`, err);
      return;
    }
    if (!this.inVoice || this.currentChannel !== code) {
      stopTracks(stream);
      return;
    }
    await this._installRawStream(stream);
    storage.local.set(LOCAL_KEYS.inputDevice, deviceId || '');
  }

  async switchOutputDevice(deviceId) {
    const id = deviceId || '';
    storage.local.set(LOCAL_KEYS.outputDevice, id);
    if (!this.audioCtx) this.audioCtx = new AudioContext();
    if (this.audioCtx.state === 'suspended') await this.audioCtx.resume().catch(() => {});
    if (canSink(this.audioCtx)) {
      try {
        await this.audioCtx.setSinkId(id);
      } catch (err) {
        console.warn(`${LOG} AudioContext.setSinkId failed:`, err);
      }
    }
    for (const el of document.querySelectorAll('audio, video')) if (canSink(el)) await el.setSinkId(id).catch(() => {});
  }

  _applyLimit(sender, limit) {
    if (!sender || typeof sender.getParameters !== 'function') return;
    try {
      const params = sender.getParameters();
      if (!params.encodings || !params.encodings.length) params.encodings = [{}];
      params.encodings[0].maxBitrate = limit;
      quiet(sender.setParameters(params));
    } catch {
      // the previous settings stay
    }
  }

  _applyAudioBitrate(pc) {
    if (!(this.audioBitrate > 0)) return;
    for (const s of this._ownMicSenders(pc)) this._applyLimit(s, this.audioBitrate * 1000);
  }

  _preferCheapVideoCodec(pc, track) {
    try {
      const tr = pc.getTransceivers().find((t) => t.sender && t.sender.track === track);
      const caps = typeof RTCRtpSender.getCapabilities === 'function' ? RTCRtpSender.getCapabilities('video') : null;
      if (!tr || typeof tr.setCodecPreferences !== 'function' || !caps || !caps.codecs) return;
      tr.setCodecPreferences(cheapCodecOrder(caps.codecs));
    } catch {
      // the platform's order stays
    }
  }

  async _openCamera(deviceId, fallback) {
    if (!deviceId) return navigator.mediaDevices.getUserMedia(camConstraints(this.camResolution, ''));
    try {
      return await navigator.mediaDevices.getUserMedia(camConstraints(this.camResolution, deviceId));
    } catch (err) {
      if (!fallback) throw err;
      console.warn(`${LOG} Saved camera device failed, falling back to default:`, err && err.message);
      storage.local.remove(LOCAL_KEYS.camDevice);
      return navigator.mediaDevices.getUserMedia(camConstraints(this.camResolution, ''));
    }
  }

  async _sendWebcam(stream) {
    this.webcamStream = stream;
    this.isWebcamActive = true;
    const vt = stream.getVideoTracks()[0];
    vt.onended = () => this.stopWebcam();
    await Promise.all([...this.peers].map(([id, peer]) => {
      peer.webcamSender = peer.connection.addTrack(vt, stream);
      this._applyLimit(peer.webcamSender, webcamLimit(this.camResolution));
      this._preferCheapVideoCodec(peer.connection, vt);
      return this._renegotiate(id, peer.connection);
    }));
    if (this.onWebcamStream) this.onWebcamStream(this.localUserId, stream);
    this.socket.emit('webcam-started', { code: this.currentChannel });
  }

  async startWebcam() {
    if (!this.inVoice || this.isWebcamActive) return false;
    let stream = null;
    try {
      stream = await this._openCamera(storage.local.get(LOCAL_KEYS.camDevice) || '', true);
      if (!this.inVoice) throw new Error('left voice');
      await this._sendWebcam(stream);
      return true;
    } catch (err) {
      console.error(`${LOG} Webcam access failed:`, err);
      stopTracks(stream);
      this.webcamStream = null;
      this.isWebcamActive = false;
      return false;
    }
  }

  stopWebcam() {
    if (!this.webcamStream) {
      this.isWebcamActive = false;
      return;
    }
    this._closeStreamWindowPeers('cam');
    for (const [id, peer] of this.peers) {
      if (!peer.webcamSender) continue;
      try {
        peer.connection.removeTrack(peer.webcamSender);
      } catch {
        // gone already
      }
      peer.webcamSender = null;
      quiet(this._renegotiate(id, peer.connection));
    }
    for (const t of this.webcamStream.getTracks()) {
      t.onended = null;
      t.stop();
    }
    this.webcamStream = null;
    this.isWebcamActive = false;
    if (this.onWebcamStream) this.onWebcamStream(this.localUserId, null);
    this.socket.emit('webcam-stopped', { code: this.currentChannel });
  }

  async switchCamDevice(deviceId) {
    storage.local.set(LOCAL_KEYS.camDevice, deviceId || '');
    if (!this.inVoice) return;
    if (this.isWebcamActive) this.stopWebcam();
    try {
      const stream = await this._openCamera(deviceId || '', false);
      await this._sendWebcam(stream);
    } catch (err) {
      console.error(`${LOG} Failed to switch camera device:`, err);
    }
  }

  setCamResolution(res) {
    this.camResolution = Number(res) === 720 ? 720 : 480;
    storage.local.set(LOCAL_KEYS.camResolution, String(this.camResolution));
    if (!this.isWebcamActive || !this.webcamStream) return;
    const vt = this.webcamStream.getVideoTracks()[0];
    if (vt) quiet(vt.applyConstraints(camConstraints(this.camResolution, '').video));
    for (const peer of this.peers.values()) this._applyLimit(peer.webcamSender, webcamLimit(this.camResolution));
  }

  async shareScreen() {
    if (!this.inVoice || this.isScreenSharing) return false;
    try {
      const { stream, controller } = await this._captureScreen();
      this._captureController = controller;
      this.screenStream = stream;
      this.isScreenSharing = true;
      const limit = screenLimit(this.screenResolution);
      await Promise.all([...this.peers].map(([id, peer]) => {
        peer.screenSenders = stream.getTracks().map((t) => {
          const sender = peer.connection.addTrack(t, stream);
          if (t.kind === 'video') {
            this._applyLimit(sender, limit);
            this._preferCheapVideoCodec(peer.connection, t);
          }
          return sender;
        });
        return this._renegotiate(id, peer.connection);
      }));
      this._watchShareTracks(stream);
      if (this.onScreenStream) this.onScreenStream(this.localUserId, stream);
      this.socket.emit('screen-share-started', { code: this.currentChannel, hasAudio: this.screenHasAudio });
      return true;
    } catch (err) {
      console.error(`${LOG} Screen share failed:`, err);
      stopTracks(this.screenStream);
      this.screenStream = null;
      this.isScreenSharing = false;
      return false;
    }
  }

  // A display capture with the screen settings. Newer engines take a capture controller with the
  // request; the host's does not have one.
  async _captureScreen() {
    const request = screenConstraints(this.screenResolution, this.screenFrameRate);
    const controller = typeof CaptureController === 'function' ? new CaptureController() : null;
    if (controller) request.controller = controller;
    const stream = await withThemedWindowBackground(() => navigator.mediaDevices.getDisplayMedia(request));
    return { stream, controller };
  }

  _watchShareTracks(stream) {
    const vt = stream.getVideoTracks()[0];
    if (vt) vt.onended = () => this.stopScreenShare();
    const at = stream.getAudioTracks()[0];
    if (at) at.onended = () => { this.screenHasAudio = false; };
    this.screenHasAudio = !!at;
  }

  // Another surface for the running share: the tracks swap in place wherever the kinds allow,
  // so the shared stream, its announcement and most connections stay as they are. A refused
  // capture is the caller's to report.
  async changeScreenSource() {
    if (!this.isScreenSharing || !this.screenStream) return false;
    const stream = this.screenStream;
    const { stream: fresh, controller } = await this._captureScreen();
    const tracks = fresh.getTracks();
    if (!this.isScreenSharing || this.screenStream !== stream || !fresh.getVideoTracks().length) {
      stopTracks(fresh);
      return false;
    }
    this._captureController = controller;
    const old = stream.getTracks();
    for (const t of old) {
      t.onended = null;
      stream.removeTrack(t);
    }
    for (const t of tracks) stream.addTrack(t);
    const marked = [];
    for (const [id, peer] of this.peers) if (this._swapShareSenders(peer, old, tracks)) marked.push(id);
    const limit = screenLimit(this.screenResolution);
    for (const peer of this.peers.values()) {
      for (const s of peer.screenSenders) if (s.track && s.track.kind === 'video') this._applyLimit(s, limit);
    }
    const renegotiations = marked.map((id) => this._renegotiate(id, this.peers.get(id).connection).catch(() => {}));
    for (const [socketId, viewer] of [...this._streamWindowPeers]) {
      if (viewer.kind !== 'screen') continue;
      const senders = viewer.connection.getSenders().filter((s) => s.track);
      if (sortedKinds(senders.map((s) => s.track)) === sortedKinds(tracks)) {
        for (const s of senders) quiet(s.replaceTrack(tracks.find((t) => t.kind === s.track.kind)));
      } else {
        this._handleStreamWindowRequest(socketId, 'screen');
      }
    }
    for (const t of old) t.stop();
    this._watchShareTracks(stream);
    await Promise.all(renegotiations);
    return true;
  }

  // One mesh connection's share senders after a source change: the first of each kind takes the
  // new track of its kind, the others go, a new kind gets a sender. True when the connection
  // must renegotiate.
  _swapShareSenders(peer, old, tracks) {
    const pc = peer.connection;
    const mine = new Set(old);
    const senders = peer.screenSenders.length ? peer.screenSenders : pc.getSenders().filter((s) => s.track && mine.has(s.track));
    const kept = [];
    const taken = new Set();
    let renegotiate = false;
    for (const s of senders) {
      const kind = senderKind(pc, s);
      const next = taken.has(kind) ? null : tracks.find((t) => t.kind === kind);
      if (next) {
        taken.add(kind);
        quiet(s.replaceTrack(next));
        kept.push(s);
        continue;
      }
      try {
        pc.removeTrack(s);
      } catch {
        // gone already
      }
      renegotiate = true;
    }
    for (const t of tracks) {
      if (taken.has(t.kind)) continue;
      taken.add(t.kind);
      kept.push(pc.addTrack(t, this.screenStream));
      if (t.kind === 'video') this._preferCheapVideoCodec(pc, t);
      renegotiate = true;
    }
    peer.screenSenders = kept;
    return renegotiate;
  }

  stopScreenShare() {
    if (!this.screenStream) return;
    this._closeStreamWindowPeers('screen');
    for (const [id, peer] of this.peers) {
      if (!peer.screenSenders.length) continue;
      for (const s of peer.screenSenders) {
        try {
          peer.connection.removeTrack(s);
        } catch {
          // gone already
        }
      }
      peer.screenSenders = [];
      quiet(this._renegotiate(id, peer.connection));
    }
    stopTracks(this.screenStream);
    this.screenStream = null;
    this.isScreenSharing = false;
    this.screenHasAudio = false;
    this._captureController = null;
    if (this.onScreenStream) this.onScreenStream(this.localUserId, null);
    this.socket.emit('screen-share-stopped', { code: this.currentChannel });
  }

  setScreenResolution(height) {
    this.screenResolution = readScreenResolution(String(height));
    storage.local.set(LOCAL_KEYS.screenResolution, String(height));
    this._applyScreenSettings();
  }

  setScreenFrameRate(fps) {
    this.screenFrameRate = readScreenFrameRate(String(fps));
    storage.local.set(LOCAL_KEYS.screenFrameRate, String(fps));
    this._applyScreenSettings();
  }

  _applyScreenSettings() {
    if (!this.isScreenSharing || !this.screenStream) return;
    const vt = this.screenStream.getVideoTracks()[0];
    if (vt) quiet(vt.applyConstraints(screenVideoSettings(this.screenResolution, this.screenFrameRate)));
    for (const peer of this.peers.values()) {
      for (const s of peer.screenSenders) if (s.track && s.track.kind === 'video') this._applyLimit(s, screenLimit(this.screenResolution));
    }
  }

  _onRenegotiateStream(p, kind) {
    const id = idOf(p.targetUserId);
    const peer = id === null ? null : this.peers.get(id);
    if (!peer) return;
    const pc = peer.connection;
    const carried = (t) => pc.getSenders().some((s) => s.track === t);
    if (kind === 'cam' && this.isWebcamActive && this.webcamStream) {
      const vt = this.webcamStream.getVideoTracks()[0];
      if (!vt || carried(vt)) return;
      peer.webcamSender = pc.addTrack(vt, this.webcamStream);
      this._applyLimit(peer.webcamSender, webcamLimit(this.camResolution));
      this._preferCheapVideoCodec(pc, vt);
      quiet(this._renegotiate(id, pc));
    } else if (kind === 'screen' && this.isScreenSharing && this.screenStream) {
      const vt = this.screenStream.getVideoTracks()[0];
      if (!vt || carried(vt)) return;
      peer.screenSenders = this.screenStream.getTracks().filter(live).map((t) => pc.addTrack(t, this.screenStream));
      for (const s of peer.screenSenders) if (s.track.kind === 'video') this._applyLimit(s, screenLimit(this.screenResolution));
      this._preferCheapVideoCodec(pc, vt);
      quiet(this._renegotiate(id, pc));
    }
  }

  // --- stream windows ------------------------------------------------------------------------------

  // A viewer window of the own webcam or screen asked for it: a connection of its own carries
  // the stream's tracks, limited as the mesh's senders are. No answer while the stream is off.
  _handleStreamWindowRequest(socketId, kind) {
    if (typeof socketId !== 'string' || !socketId || !STREAM_KINDS.has(kind)) return;
    const stream = kind === 'screen' ? this.isScreenSharing && this.screenStream : this.isWebcamActive && this.webcamStream;
    if (!stream) return;
    this._forgetStreamWindow(socketId);
    const pc = new RTCPeerConnection(this.rtcConfig);
    const limit = kind === 'screen' ? screenLimit(this.screenResolution) : webcamLimit(this.camResolution);
    for (const t of stream.getTracks()) {
      const sender = pc.addTrack(t, stream);
      if (t.kind !== 'video') continue;
      this._applyLimit(sender, limit);
      this._preferCheapVideoCodec(pc, t);
    }
    pc.onicecandidate = (e) => {
      if (e.candidate) this.socket.emit('stream-window-ice', { code: this.currentChannel, toSocketId: socketId, candidate: e.candidate });
    };
    pc.onconnectionstatechange = () => {
      if (pc.connectionState === 'closed' || pc.connectionState === 'failed') this._forgetStreamWindow(socketId, pc);
    };
    this._streamWindowPeers.set(socketId, { connection: pc, kind });
    quiet(this._offerStreamWindow(socketId, pc));
  }

  async _offerStreamWindow(socketId, pc) {
    try {
      await pc.setLocalDescription(await pc.createOffer());
      if (this._streamWindowPeers.get(socketId)?.connection !== pc) return;
      this.socket.emit('stream-window-offer', { code: this.currentChannel, toSocketId: socketId, offer: pc.localDescription });
    } catch (err) {
      console.error(`${LOG} stream-window offer failed:`, err);
      this._forgetStreamWindow(socketId, pc);
    }
  }

  // Drops a viewer's connection (only that one, when given) without telling the viewer.
  _forgetStreamWindow(socketId, pc = null) {
    const viewer = this._streamWindowPeers.get(socketId);
    if (!viewer || (pc && viewer.connection !== pc)) return;
    this._detach(viewer);
    this._streamWindowPeers.delete(socketId);
  }

  // The stream stopped (or voice was left): each viewer of that kind (every kind when none is
  // given) is told.
  _closeStreamWindowPeers(kind = null) {
    for (const [socketId, viewer] of [...this._streamWindowPeers]) {
      if (kind && viewer.kind !== kind) continue;
      this._forgetStreamWindow(socketId);
      this.socket.emit('stream-window-closed', { code: this.currentChannel, toSocketId: socketId });
    }
  }

  // --- playback, levels and talk detection ------------------------------------------------------

  _audioId(id) {
    return `voice-audio-${this.code}-${id}`;
  }

  _playAudio(id, stream) {
    let el = document.getElementById(this._audioId(id));
    if (!el) {
      el = document.createElement('audio');
      el.id = this._audioId(id);
      el.autoplay = true;
      el.setAttribute('playsinline', '');
      document.body.appendChild(el);
      const sink = storage.local.get(LOCAL_KEYS.outputDevice);
      if (sink && canSink(el)) quiet(el.setSinkId(sink));
    }
    el.srcObject = stream;
    el.setAttribute('data-uid', String(id));
    this._elMarks.delete(id);
    this._applyVolume(el);
    this._stopAnalyser(id);
    try {
      if (!this.audioCtx) this.audioCtx = new AudioContext();
      this._resumeCtx();
      const analyser = this.audioCtx.createAnalyser();
      analyser.fftSize = 512;
      analyser.smoothingTimeConstant = 0.5;
      const source = this.audioCtx.createMediaStreamSource(stream);
      source.connect(analyser);
      const bytes = new Uint8Array(analyser.frequencyBinCount);
      const timer = setInterval(() => this._remoteTalkTick(id), 100);
      this.analysers.set(id, { analyser, bytes, timer, source });
    } catch {
      // the element still plays
    }
    if (el.paused) quiet(el.play());
  }

  _stopAnalyser(id) {
    const a = this.analysers.get(id);
    if (a) {
      clearInterval(a.timer);
      try {
        a.source.disconnect();
      } catch {
        // gone already
      }
      this.analysers.delete(id);
    }
    clearTimeout(this._talkEnds.get(id));
    this._talkEnds.delete(id);
    if (this._talking.get(id)) this._setTalking(id, false);
    this._talking.delete(id);
  }

  _setTalking(who, on) {
    this._talking.set(who, on);
    if (this.onTalkingChange) this.onTalkingChange(who, on);
  }

  _talkLevel(who, level, threshold) {
    if (level > threshold) {
      clearTimeout(this._talkEnds.get(who));
      this._talkEnds.delete(who);
      if (!this._talking.get(who)) this._setTalking(who, true);
    } else if (this._talking.get(who) && !this._talkEnds.has(who)) {
      this._talkEnds.set(who, setTimeout(() => {
        this._talkEnds.delete(who);
        this._setTalking(who, false);
      }, TALK_END_MS));
    }
  }

  _analyserMean(a) {
    a.analyser.getByteFrequencyData(a.bytes);
    return meanByte(a.bytes);
  }

  _remoteTalkTick(id) {
    const a = this.analysers.get(id);
    if (!a) return;
    const m = this._analyserMean(a);
    const level = this._ctxHealthy() && m > 0 ? m : this._rtpLevel(id) * (128 / 100);
    this._talkLevel(id, level, REMOTE_TALK);
  }

  _startLocalTalkDetection() {
    if (!this.rawStream || this._localTalk || !this.audioCtx) return;
    try {
      const analyser = this.audioCtx.createAnalyser();
      analyser.fftSize = 512;
      analyser.smoothingTimeConstant = 0.5;
      const source = this.audioCtx.createMediaStreamSource(this.rawStream);
      source.connect(analyser);
      const a = { analyser, bytes: new Uint8Array(analyser.frequencyBinCount), source };
      a.timer = setInterval(() => {
        if (this.isMuted || !this._micIsOpen) {
          clearTimeout(this._talkEnds.get('self'));
          this._talkEnds.delete('self');
          if (this._talking.get('self')) this._setTalking('self', false);
          this.currentMicLevel = 0;
          return;
        }
        const m = this._analyserMean(a);
        this.currentMicLevel = levelOfMean(m);
        this._talkLevel('self', m, OWN_TALK);
      }, 60);
      this._localTalk = a;
    } catch {
      this._localTalk = null;
    }
  }

  _stopLocalTalkDetection() {
    if (this._localTalk) {
      clearInterval(this._localTalk.timer);
      try {
        this._localTalk.source.disconnect();
      } catch {
        // gone already
      }
    }
    this._localTalk = null;
    this.currentMicLevel = 0;
    clearTimeout(this._talkEnds.get('self'));
    this._talkEnds.delete('self');
    this._setTalking('self', false);
  }

  _rxLevel(receiver) {
    if (!receiver || typeof receiver.getSynchronizationSources !== 'function') return 0;
    const src = receiver.getSynchronizationSources()[0];
    if (!src || !(src.audioLevel > 0)) return 0;
    const ages = [Date.now() - src.timestamp, performance.now() - src.timestamp, performance.timeOrigin + performance.now() - src.timestamp]
      .map(Math.abs);
    if (Math.min(...ages) > RX_MAX_AGE_MS) return 0;
    return levelOfAudioLevel(src.audioLevel);
  }

  _rtpLevel(id) {
    const peer = this.peers.get(id);
    return peer ? this._rxLevel(peer.micReceiver) : 0;
  }

  getUserAudioLevel(id) {
    const a = this.analysers.get(id);
    if (a && this._ctxHealthy()) {
      const level = levelOfMean(this._analyserMean(a));
      if (level > 0) return level;
    }
    return this._rtpLevel(id);
  }

  setMasterVolume(v) {
    this._masterVolume = Math.max(0, Math.min(2, Number(v) || 0));
    for (const id of this.peers.keys()) {
      const el = document.getElementById(this._audioId(id));
      if (el) this._applyVolume(el);
    }
  }

  _applyVolume(el) {
    const v = Math.min(1, this._masterVolume);
    if (el.muted) el.muted = false;
    if (Math.abs(el.volume - v) > 0.001) el.volume = v;
  }

  // --- recovery and metrics ---------------------------------------------------------------------

  _later(fn, ms) {
    const t = setTimeout(() => {
      this._ensureTimers.delete(t);
      fn();
    }, ms);
    this._ensureTimers.add(t);
  }

  _scheduleAudioEnsure() {
    for (const ms of [250, 1200]) {
      this._later(() => {
        if (this.inVoice) this.ensureAudioPlayback();
      }, ms);
    }
  }

  _ctxHealthy() {
    return !!this.audioCtx && this.audioCtx.state === 'running' && !this._ctxStalled;
  }

  _checkCtxHealth() {
    const ctx = this.audioCtx;
    if (!ctx || ctx.state !== 'running') return;
    const t = ctx.currentTime;
    if (this._ctxLastT !== null && t === this._ctxLastT) {
      if (!this._ctxStalled) console.warn(`${LOG} AudioContext render stalled - using element/raw-mic fallback`);
      this._ctxStalled = true;
      quiet(ctx.suspend().then(() => ctx.resume()));
    } else {
      this._ctxStalled = false;
    }
    this._ctxLastT = t;
  }

  ensureAudioPlayback() {
    const ctx = this.audioCtx;
    if (ctx && !ctx._voiceHooked) {
      ctx._voiceHooked = true;
      ctx.addEventListener('statechange', () => {
        if (!this.inVoice) return;
        if (ctx.state !== 'running' && ctx.state !== 'closed') {
          quiet(ctx.resume());
          this.ensureAudioPlayback();
        }
      });
      ctx.addEventListener('error', () => {
        if (canSink(ctx)) quiet(ctx.setSinkId(''));
      });
    }
    if (ctx && ctx.state !== 'running' && ctx.state !== 'closed') quiet(ctx.resume());
    for (const [id, peer] of this.peers) {
      const el = document.getElementById(this._audioId(id));
      if (!el) continue;
      if (el.paused) quiet(el.play());
      this._applyVolume(el);
      const playing = el.srcObject && el.srcObject.getAudioTracks ? el.srcObject.getAudioTracks()[0] : null;
      const held = peer.micStream.getAudioTracks()[0];
      if ((!playing || playing.readyState === 'ended') && live(held) && held !== playing) {
        this._playAudio(id, new MediaStream([held]));
        continue;
      }
      this._checkElStall(id, el, playing);
    }
    this._pickLiveMicReceiver();
    this._ensureOutboundMicTracks();
  }

  _checkElStall(id, el, track) {
    const marks = this._elMarks.get(id) || { t: null, advanced: false, reslotAt: 0 };
    const t = el.currentTime;
    const stood = marks.t !== null && t === marks.t;
    if (marks.t !== null && t !== marks.t) marks.advanced = true;
    marks.t = t;
    this._elMarks.set(id, marks);
    if (!stood || !marks.advanced || !(this._rtpLevel(id) > 0) || !live(track)) return;
    const now = Date.now();
    if (now - marks.reslotAt < RESLOT_MS) return;
    console.warn(`${LOG} playback element stalled for`, id, '- re-slotting');
    this._playAudio(id, new MediaStream([track]));
    this._elMarks.set(id, { t: null, advanced: false, reslotAt: now });
  }

  _pickLiveMicReceiver() {
    const owner = this.micOwnerId;
    const peer = owner === null || owner === this.localUserId ? null : this.peers.get(owner);
    if (!peer || this._rtpLevel(owner) > 0) return;
    let best = null;
    let bestLevel = 0;
    for (const r of peer.connection.getReceivers()) {
      if (r === peer.micReceiver || !r.track || r.track.kind !== 'audio' || !live(r.track) || r.track._screenAudio) continue;
      const level = this._rxLevel(r);
      if (level > bestLevel) {
        best = r;
        bestLevel = level;
      }
    }
    if (!best) return;
    console.warn(`${LOG} switching to live mic receiver for`, owner);
    peer.micReceiver = best;
    for (const t of peer.micStream.getAudioTracks()) peer.micStream.removeTrack(t);
    peer.micStream.addTrack(best.track);
    this._playAudio(owner, peer.micStream);
  }

  _watchRawTrack() {
    const track = this.rawStream && this.rawStream.getAudioTracks()[0];
    if (!track || track._voiceWatched) return;
    track._voiceWatched = true;
    const onDead = (state) => {
      if (!this.inVoice || !this.rawStream || this.rawStream.getAudioTracks()[0] !== track) return;
      console.warn(`${LOG} mic capture ${state}`);
      if (!this._micIsOpen) return;
      this._later(() => {
        if (this._micIsOpen && this.rawStream && this.rawStream.getAudioTracks()[0] === track && dead(track)) quiet(this._reacquireMic());
      }, 250);
    };
    track.addEventListener('ended', () => onDead('ended'));
    track.addEventListener('mute', () => onDead('muted by the system'));
  }

  async _reacquireMic() {
    if (this._micReacquiring || !this.inVoice) return;
    const now = Date.now();
    this._micReacqTimes = this._micReacqTimes.filter((t) => now - t < RECAPTURE_WINDOW_MS);
    const spacing = this._micReacqTimes.length >= 4 ? RECAPTURE_SLOW_MS : RECAPTURE_MS;
    const latest = this._micReacqTimes.at(-1);
    if (latest !== undefined && now - latest < spacing) return;
    this._micReacqTimes.push(now);
    this._micReacquiring = true;
    const code = this.currentChannel;
    try {
      const stream = await this._openMic(true, { dropKey: false });
      if (this.inVoice && this.currentChannel === code) {
        console.log(`${LOG} mic recaptured`);
        await this._installRawStream(stream);
      } else {
        stopTracks(stream);
      }
    } catch (err) {
      console.error(`${LOG} mic recapture failed:`, err);
    } finally {
      this._micReacquiring = false;
    }
  }

  _measurePing() {
    if (!this.socket.connected) return;
    const at = performance.now();
    this.socket.emit('ping-check', () => {
      this._lastPing = Math.round(performance.now() - at);
    });
  }

  async _measureNetwork() {
    let id = null;
    if (this.micOwnerId !== null && this.micOwnerId !== this.localUserId) id = this.micOwnerId;
    else if (this.isMicOwner()) id = this.peers.keys().next().value ?? null;
    const peer = id === null ? null : this.peers.get(id);
    if (!peer) return;
    const stats = await peer.connection.getStats();
    stats.forEach((r) => {
      if (r.type === 'inbound-rtp' && r.kind === 'audio') {
        if (typeof r.jitter === 'number') this._lastJitterMs = Math.round(r.jitter * 1000);
        const prev = this._prevRtpStats.get(id);
        const lost = Number(r.packetsLost) || 0;
        const received = Number(r.packetsReceived) || 0;
        if (prev) {
          const dl = lost - prev.packetsLost;
          const dr = received - prev.packetsReceived;
          if (dl + dr > 0) this._lastPacketLossPct = Math.round((dl / (dl + dr)) * 100);
        }
        this._prevRtpStats.set(id, { packetsLost: lost, packetsReceived: received });
      } else if (r.type === 'remote-inbound-rtp' && r.kind === 'audio') {
        if (typeof r.jitter === 'number') this._lastJitterMs = Math.round(r.jitter * 1000);
        if (typeof r.fractionLost === 'number') this._lastPacketLossPct = Math.round(r.fractionLost * 100);
      }
    });
  }

  startPerformanceCollection() {
    if (this._performanceInterval) return;
    this._measurePing();
    this._performanceInterval = setInterval(() => {
      if (!this.inVoice) return;
      this._measurePing();
      quiet(this._measureNetwork());
      this.socket.emit('performance_update', {
        channelCode: this.currentChannel,
        userId: this.localUserId,
        metrics: {
          ping: this._lastPing ?? 999, jitter: this._lastJitterMs ?? 0, packetLoss: this._lastPacketLossPct ?? 0, fps: 30, lastUpdated: Date.now(),
        },
      });
      this._checkCtxHealth();
      const raw = this.rawStream && this.rawStream.getAudioTracks()[0];
      if (this._micIsOpen && dead(raw)) quiet(this._reacquireMic());
      this.ensureAudioPlayback();
    }, TICK_MS);
  }

  stopPerformanceCollection() {
    clearInterval(this._performanceInterval);
    this._performanceInterval = null;
  }

  _installResumeHooks() {
    if (this._resumeHooks) return;
    const onGesture = () => {
      if (this.inVoice) this.ensureAudioPlayback();
    };
    const onVisible = () => {
      if (this.inVoice && document.visibilityState === 'visible') this.ensureAudioPlayback();
    };
    const events = ['click', 'keydown', 'touchstart', 'pointerdown'];
    for (const e of events) document.addEventListener(e, onGesture, true);
    document.addEventListener('visibilitychange', onVisible);
    this._resumeHooks = () => {
      for (const e of events) document.removeEventListener(e, onGesture, true);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }

  _removeResumeHooks() {
    if (this._resumeHooks) this._resumeHooks();
    this._resumeHooks = null;
  }
}
