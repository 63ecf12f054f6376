// The DM call controller: one per window. The host (the call window) holds the call, its peer
// connection and its media; a relay mirrors the call window's snapshots and, in the main
// window, opens the call window on a ring. The rules live in callStore.js; this file carries
// them out over the socket, the timers and WebRTC.
import { PUBLIC_STUN_SERVERS } from '../core/index.js';
import {
  CALL_ENGINE_VERSION, CALL_LIMITS, CALL_TEXTS, callSnapshot, canAccept, connectionLostPlan, failPlan, hangupPlan, hostSignalAction,
  mayRestartIce, newCallId, nextCallState, peerGonePlan, peerNameOf, readAutoDeclined, readGone, readInviteAnswer, readSignal,
  relayOpensOnRing, ringTimeoutPlan, startRefusal, toggleAction,
} from './callStore.js';
import { MEDIA_DEFAULTS, MEDIA_TIMERS, mediaFields, mediaMethods, readEffects } from './media.js';

// A call waits this long for the ICE list, then uses the cached list or the public pair: a
// silent server must not hold a call before its peer connection exists, where no drop timer runs.
export const ICE_WAIT_MS = 4000;
const TRACE_LINES = 200;
const TIMERS = ['ringTimer', 'tickTimer', 'dropTimer', 'restartTimer', 'sigTimer', 'goneTimer', ...MEDIA_TIMERS];
const noop = () => {};
const DEFAULTS = {
  mode: 'relay', hostEl: null, getSelfId: () => 0, getPartnerName: () => '', isAdmin: () => false, callLockReason: () => '',
  canCall: () => true, fetchIceServers: () => Promise.resolve(null), notify: false, openCallWindow: noop, focusCallWindow: noop,
  sendCommand: noop, publish: noop, closeWindow: noop, focusWindow: noop, onIncoming: noop, note: noop, refreshButton: noop,
  ...MEDIA_DEFAULTS,
  render: noop, mountCallPref: noop, setCallPref: noop,
};
const value = (v) => (typeof v === 'function' ? v() : v);
const live = (call) => call.state === 'connecting' || call.state === 'active';
const supported = () => typeof RTCPeerConnection === 'function' && !!(navigator.mediaDevices && navigator.mediaDevices.getUserMedia);
const stamp = () => new Date().toISOString().slice(11, 23);

export class DmCall {
  constructor(options = {}) {
    this.o = { ...DEFAULTS, ...options };
    this.mode = this.o.mode === 'host' ? 'host' : 'relay';
    this.sessions = new Map();
    this.call = null;
    this.remote = new Map();
    this.socket = null;
    this.ice = { list: null, at: 0, fetch: null };
    this.published = new Map();
    this.lines = [];
    this.idleTimer = null;
    this.endedTimer = null;
    // What the host's view shows: "idle", "ended" with its text, or the call's state.
    this.view = { state: 'idle', text: '' };
    // The effect preferences and the audio context of the media (media.js).
    this.fx = readEffects();
    this.actx = null;
    if (this.mode === 'host') {
      window.addEventListener('pagehide', () => {
        if (this.call) this.hangup(this.call.code);
      });
      window.dmCallTrace = () => this.trace();
    }
    this.log(`created (${this.mode})`);
  }

  // --- bookkeeping ---------------------------------------------------------------------------

  log(line) {
    this.lines.push(`${stamp()} ${line}`);
    if (this.lines.length > TRACE_LINES) this.lines.shift();
  }
  trace() {
    return [`dm-call v${CALL_ENGINE_VERSION} (${this.mode})`, ...this.lines].join('\n');
  }
  session(code) {
    const key = String(code);
    if (!this.sessions.has(key)) this.sessions.set(key, { code: key, attached: false, dock: null, pendingStart: false, seen: false });
    return this.sessions.get(key);
  }
  connected() {
    return !!(this.socket && this.socket.connected);
  }
  current(call) {
    return !!call && this.call === call;
  }
  callOf(code) {
    return this.call && this.call.code === String(code) ? this.call : null;
  }
  inCall(code) {
    if (this.mode === 'host') return code === undefined ? !!this.call : !!this.callOf(code);
    return code === undefined ? this.remote.size > 0 : this.remote.has(String(code));
  }
  note(code, text) {
    this.log(`note ${code}: ${text}`);
    this.o.note(code, text);
  }
  clearTimer(call, name) {
    clearTimeout(call[name]);
    clearInterval(call[name]);
    call[name] = null;
  }

  // The host draws its view and publishes the call's snapshot when it changed.
  draw(code = this.call && this.call.code) {
    if (this.mode !== 'host' || !code) return;
    if (this.call) this.view = { state: this.call.state, text: '' };
    const snap = callSnapshot(this.callOf(code));
    const text = JSON.stringify(snap);
    if (this.published.get(code) !== text) {
      this.published.set(code, text);
      this.o.publish(code, snap);
    }
    this.o.refreshButton(code);
    this.o.render(this);
  }
  republish() {
    this.published.clear();
    if (this.call) this.draw();
  }
  // The call button, and the lobby's call preference: drawn by the page's surfaces.
  refreshButton(code) {
    this.o.refreshButton(String(code));
  }
  mountCallPref(el, onChange) {
    this.o.mountCallPref(el, onChange);
  }
  setCallPref(off, bump) {
    this.o.setCallPref(!!off, !!bump);
  }
  setRemoteState(code, snap) {
    if (snap && snap.state) this.remote.set(String(code), snap);
    else this.remote.delete(String(code));
    this.o.refreshButton(String(code));
  }

  // --- the server connection -----------------------------------------------------------------

  bindSocket(socket) {
    if (!socket || socket === this.socket) return;
    this.socket = socket;
    const mine = (fn) => (...args) => {
      if (this.socket === socket) fn(...args);
    };
    socket.on('dm-call-signal', mine((p) => this.onSignal(p)));
    socket.on('dm-call-gone', mine((p) => this.onGone(p)));
    socket.on('dm-call-auto-declined', mine((p) => this.onAutoDeclined(p)));
    socket.on('connect', mine(() => this.onConnect()));
    socket.on('disconnect', mine(() => this.onDisconnect()));
    if (socket.connected) this.onConnect();
  }
  send(code, kind, fields = {}, { to = null, callId } = {}) {
    if (!this.connected()) return;
    const id = callId !== undefined ? callId : (this.call ? this.call.id : null);
    this.socket.emit('dm-call-signal', { code, kind, callId: id, toSocketId: to, ...fields });
  }
  sendPlanned(call, send) {
    if (send) this.send(call.code, send.kind, send.reason ? { reason: send.reason } : {}, { to: send.to === 'peer' ? call.peerSid : null });
  }
  // A callee tells its media only once its "accept" is out: the user's other devices take any
  // earlier signal of this call as a decline.
  sendMedia(call) {
    if (call.peerSid && live(call) && (call.role === 'caller' || call.acceptSent)) this.send(call.code, 'media', { mic: !!call.micOn, cam: !!call.camOn }, { to: call.peerSid });
  }
  invite(call) {
    return new Promise((resolve) => {
      const timer = setTimeout(() => resolve(undefined), CALL_LIMITS.inviteAnswerMs);
      this.socket.emit('dm-call-invite', { code: call.code, callId: call.id }, (answer) => {
        clearTimeout(timer);
        resolve(answer);
      });
    });
  }

  onConnect() {
    if (this.mode !== 'host') return;
    const call = this.call;
    if (!call) {
      for (const s of this.sessions.values()) {
        if (!s.attached) continue;
        if (s.pendingStart) {
          s.pendingStart = false;
          this.start(s.code);
          return;
        }
        this.send(s.code, 'query', {}, { callId: null });
      }
      return;
    }
    if (!call.peerSid || !live(call)) return;
    this.clearTimer(call, 'sigTimer');
    call.sigLost = false;
    this.send(call.code, 'rebind');
    this.sendMedia(call);
    if (call.pc && call.pc.connectionState !== 'connected') this.restartIce(call);
    this.draw();
  }
  onDisconnect() {
    const call = this.call;
    if (this.mode !== 'host' || !call) return;
    const plan = connectionLostPlan(call);
    if (plan.text) return this.end(call, plan.text);
    this.grace(call, 'sigLost', 'sigTimer');
    return undefined;
  }
  // The call turns shaky; it ends unless the flag is cleared within the grace.
  grace(call, flag, timer) {
    call[flag] = true;
    this.clearTimer(call, timer);
    call[timer] = setTimeout(() => {
      if (this.current(call) && call[flag]) this.end(call, CALL_TEXTS.connectionLost);
    }, CALL_LIMITS.graceMs);
    this.draw();
  }
  onGone(payload) {
    const gone = readGone(payload);
    const call = this.call;
    if (this.mode !== 'host' || !gone) return;
    const plan = peerGonePlan(call, gone);
    if (!plan) return;
    if (plan.text) return this.end(call, plan.text);
    this.grace(call, 'peerGone', 'goneTimer');
    return undefined;
  }
  onAutoDeclined(payload) {
    const read = readAutoDeclined(payload);
    if (read && this.mode === 'relay' && this.o.notify) this.note(read.channelCode, read.text);
  }

  // --- signals -------------------------------------------------------------------------------

  onSignal(payload) {
    const sig = readSignal(payload);
    if (!sig) return;
    const selfId = Number(value(this.o.getSelfId)) || 0;
    const socketId = this.socket ? this.socket.id : null;
    if (this.mode === 'relay') {
      if (relayOpensOnRing(sig, { selfId, socketId, notify: this.o.notify })) {
        this.o.openCallWindow(sig.channelCode, { incoming: true, userId: sig.fromUserId, name: sig.fromUsername, avatar: sig.fromAvatar });
      }
      return;
    }
    const call = this.call;
    // The partner's name and avatar as the server gives them, for the texts of this signal too.
    const partner = call && sig.channelCode === call.code && sig.callId === call.id && !sig.fromSelf && sig.fromUserId !== selfId
      && (!call.peerSid || call.peerSid === sig.fromSocketId);
    if (partner) this.takePeer(call, sig);
    const action = hostSignalAction(sig, { selfId, socketId, call, attached: (c) => this.session(c).attached, now: Date.now() });
    if (action.act === 'ignore') return undefined;
    this.log(`signal ${sig.kind} -> ${action.act}`);
    switch (action.act) {
      case 'ring': return this.ring(sig);
      case 'busy': return this.send(sig.channelCode, 'busy', {}, { to: sig.fromSocketId, callId: sig.callId });
      // Only an admitted call rings through a query: the server's refusals hold for it too.
      case 'answer-query': return call.admitted ? this.send(call.code, 'ring', {}, { to: sig.fromSocketId }) : undefined;
      case 'end': return this.end(call, action.text);
      case 'accepted': return this.accepted(call, sig);
      case 'offer': return this.queue(call, () => this.takeOffer(call, sig.sdp));
      case 'answer': return this.queue(call, () => this.takeAnswer(call, sig.sdp));
      case 'restart': return this.restartIce(call);
      case 'ice': return this.queue(call, () => this.takeCandidate(call, sig.candidate));
      case 'media':
        call.remoteMic = action.mic;
        call.remoteCam = action.cam;
        return this.draw();
      case 'rebind':
        call.peerSid = sig.fromSocketId;
        this.clearTimer(call, 'goneTimer');
        call.peerGone = false;
        this.sendMedia(call);
        if (call.pc && call.pc.connectionState !== 'connected') this.restartIce(call);
        return this.draw();
      default: return undefined;
    }
  }

  newCall(code, fields) {
    return {
      code: String(code), id: newCallId(), peerSid: null, peerName: peerNameOf(this.o.getPartnerName(code), ''), peerAvatar: null,
      pc: null, pendingIce: [], aTx: null, vTx: null, chain: Promise.resolve(), remoteAudio: null, remoteVideo: null, remoteMic: true,
      remoteCam: true, reconnecting: false, sigLost: false, peerGone: false, restarts: 0, startedAt: 0, ...mediaFields(), ...fields,
    };
  }
  takePeer(call, sig) {
    call.peerName = peerNameOf(this.o.getPartnerName(call.code), sig.fromUsername);
    if (sig.fromAvatar) call.peerAvatar = sig.fromAvatar;
  }

  ring(sig) {
    const call = this.newCall(sig.channelCode, { role: 'callee', id: sig.callId, state: 'incoming', peerSid: sig.fromSocketId });
    this.takePeer(call, sig);
    this.call = call;
    call.ringTimer = setTimeout(() => this.ringRanOut(call), CALL_LIMITS.calleeRingMs);
    this.startTone(call, 'ring');
    this.draw();
    this.o.onIncoming(call.code, call.peerName);
  }
  ringRanOut(call) {
    const plan = this.current(call) ? ringTimeoutPlan(call) : null;
    if (!plan) return;
    this.sendPlanned(call, plan.send);
    this.end(call, plan.text);
  }

  // --- the user's operations -----------------------------------------------------------------

  attach(code, { start = false } = {}) {
    const s = this.session(code);
    const first = !s.seen;
    s.seen = true;
    s.attached = true;
    if (start) s.pendingStart = true;
    if (this.mode === 'host') {
      this.iceServers();
      if (s.pendingStart && this.connected() && !this.call) {
        s.pendingStart = false;
        this.start(s.code);
      } else if (first && this.connected() && !this.call) {
        this.send(s.code, 'query', {}, { callId: null });
      }
      if (first && !this.call) {
        clearTimeout(this.idleTimer);
        this.idleTimer = setTimeout(() => {
          if (!this.call && !this.endedTimer) this.o.closeWindow();
        }, CALL_LIMITS.idleWindowMs);
      }
    }
    this.o.refreshButton(s.code);
  }
  detach(code) {
    this.session(code).attached = false;
    this.o.refreshButton(String(code));
  }
  toggle(code) {
    const key = String(code);
    const mine = this.mode === 'host' ? !!this.callOf(key) : this.remote.has(key);
    const other = this.mode === 'host' ? !!this.call && !mine : this.remote.size > 0 && !mine;
    const action = toggleAction({ relay: this.mode === 'relay', mine, other, lockReason: this.o.callLockReason(key), canCall: value(this.o.canCall) });
    if (action.act === 'note') return this.note(key, action.text);
    if (action.act === 'focus') return this.mode === 'host' ? this.o.focusWindow() : this.o.focusCallWindow(key);
    if (action.act === 'open') return this.o.openCallWindow(key, { start: true });
    return this.start(key);
  }
  command(code, cmd) {
    if (cmd === 'focus' || cmd === 'show') return this.o.focusWindow();
    if (!this.callOf(code)) return undefined;
    if (cmd === 'accept') {
      this.o.focusWindow();
      return this.accept(code);
    }
    if (cmd === 'decline') return this.decline(code);
    if (cmd === 'hangup' || cmd === 'end') return this.hangup(code);
    if (cmd === 'mic' && typeof this.toggleMic === 'function') return this.toggleMic(code);
    if (cmd === 'cam' && typeof this.toggleCam === 'function') return this.toggleCam(code);
    return undefined;
  }

  async start(code) {
    const key = String(code);
    if (this.mode === 'relay') return this.toggle(key);
    if (this.call) return undefined;
    const refusal = startRefusal({ canCall: value(this.o.canCall), connected: this.connected(), supported: supported() });
    if (refusal) return this.showEnded(key, refusal);
    const call = this.newCall(key, { role: 'caller', state: 'outgoing' });
    this.call = call;
    this.log(`start ${key} ${call.id}`);
    this.draw();
    this.o.focusWindow();
    await this.openMedia(call);
    if (!this.current(call)) return this.releaseMedia(call);
    const answer = readInviteAnswer(await this.invite(call));
    if (!this.current(call)) return undefined;
    if (!answer.ok) return this.end(call, answer.text);
    call.admitted = true;
    this.log(`admitted ${call.id}`);
    call.ringTimer = setTimeout(() => this.ringRanOut(call), CALL_LIMITS.callerRingMs);
    if (call.state === 'outgoing') this.startTone(call, 'ringback');
    return undefined;
  }
  async accept(code) {
    const call = this.callOf(code);
    if (!canAccept(call)) return;
    call.state = nextCallState(call.state, 'accept');
    this.clearTimer(call, 'ringTimer');
    this.stopTone(call);
    this.draw();
    await this.openMedia(call);
    if (!this.current(call)) {
      this.releaseMedia(call);
      return;
    }
    call.acceptSent = true;
    this.send(call.code, 'accept', {}, { to: call.peerSid });
    this.sendMedia(call);
  }
  decline(code) {
    const call = this.callOf(code);
    if (call && call.state === 'incoming') this.hangup(code);
  }
  hangup(code) {
    const call = this.callOf(code);
    if (!call) return;
    const plan = hangupPlan(call, Date.now());
    this.sendPlanned(call, plan.send);
    this.end(call, plan.text);
  }
  fail(call) {
    if (!this.current(call)) return;
    const plan = failPlan(call, Date.now());
    this.sendPlanned(call, plan.send);
    this.end(call, plan.text);
  }

  end(call, text) {
    if (!this.current(call)) return;
    this.log(`end ${call.code}: ${text}`);
    this.call = null;
    for (const name of TIMERS) this.clearTimer(call, name);
    this.stopTone(call);
    this.releaseMedia(call);
    if (call.pc) {
      call.pc.onicecandidate = null;
      call.pc.ontrack = null;
      call.pc.onconnectionstatechange = null;
      call.pc.close();
    }
    for (const el of [call.audioEl, call.videoEl]) if (el) el.remove();
    this.draw(call.code);
    this.showEnded(call.code, text);
  }
  // The ended view, then the window closes unless a new call began.
  showEnded(code, text) {
    this.view = { state: 'ended', text };
    clearTimeout(this.endedTimer);
    this.endedTimer = setTimeout(() => {
      this.endedTimer = null;
      if (!this.call) this.o.closeWindow();
    }, CALL_LIMITS.endedViewMs);
    this.o.render(this);
    this.note(code, text);
  }

  // --- the peer connection -------------------------------------------------------------------

  // The ICE list: the cache for ten minutes, one fetch shared; the call waits at most ICE_WAIT_MS.
  iceServers() {
    const cachedOrPublic = () => this.ice.list || PUBLIC_STUN_SERVERS.map((e) => ({ ...e }));
    if (this.ice.list && Date.now() - this.ice.at < CALL_LIMITS.iceListKeepMs) return Promise.resolve(this.ice.list);
    if (!this.ice.fetch) {
      this.ice.fetch = Promise.resolve().then(() => this.o.fetchIceServers()).then((list) => {
        if (Array.isArray(list) && list.length) {
          this.ice.list = list;
          this.ice.at = Date.now();
        }
      }).catch(() => {}).finally(() => {
        this.ice.fetch = null;
      });
    }
    let timer = null;
    const bound = new Promise((resolve) => { timer = setTimeout(resolve, ICE_WAIT_MS); });
    return Promise.race([this.ice.fetch, bound]).finally(() => clearTimeout(timer)).then(cachedOrPublic);
  }
  queue(call, step) {
    call.chain = call.chain.then(async () => {
      if (!this.current(call)) return;
      try {
        await step();
      } catch (err) {
        console.error('[DmCall] signaling step failed', err);
        this.log(`step failed: ${err && err.message}`);
        if (this.current(call) && call.state !== 'active') this.fail(call);
      }
    });
  }
  async makePc(call) {
    const iceServers = await this.iceServers();
    if (!this.current(call)) throw new Error('call replaced');
    const pc = new RTCPeerConnection({ iceServers });
    call.pc = pc;
    pc.onicecandidate = (e) => {
      if (e.candidate && this.current(call)) this.send(call.code, 'ice', { candidate: JSON.stringify(e.candidate.toJSON()) }, { to: call.peerSid });
    };
    pc.ontrack = (e) => {
      if (this.current(call)) this.play(call, e.track.kind, e.track);
    };
    pc.onconnectionstatechange = () => this.connectionChanged(call);
    return pc;
  }
  accepted(call, sig) {
    call.peerSid = sig.fromSocketId;
    call.state = nextCallState(call.state, 'accepted');
    this.clearTimer(call, 'ringTimer');
    this.stopTone(call);
    this.draw();
    this.queue(call, () => this.makeOffer(call));
  }
  async makeOffer(call) {
    const pc = await this.makePc(call);
    const streams = [call.localStream];
    call.aTx = pc.addTransceiver(call.audioTrack || 'audio', { direction: 'sendrecv', streams });
    call.vTx = pc.addTransceiver(call.outTrack || 'video', { direction: 'sendrecv', streams });
    const offer = await pc.createOffer();
    await pc.setLocalDescription(offer);
    this.send(call.code, 'offer', { sdp: offer.sdp }, { to: call.peerSid });
  }
  async flushIce(call) {
    for (const c of call.pendingIce.splice(0)) await call.pc.addIceCandidate(c).catch(() => {});
  }
  async takeOffer(call, sdp) {
    const first = !call.pc;
    const pc = call.pc || await this.makePc(call);
    await pc.setRemoteDescription({ type: 'offer', sdp });
    await this.flushIce(call);
    if (first) {
      const byKind = (kind) => pc.getTransceivers().find((t) => t.receiver.track && t.receiver.track.kind === kind);
      call.aTx = byKind('audio');
      call.vTx = byKind('video');
      for (const [tx, track] of [[call.aTx, call.audioTrack], [call.vTx, call.outTrack]]) {
        if (!tx) continue;
        tx.direction = 'sendrecv';
        await tx.sender.replaceTrack(track);
        try {
          if (tx.sender.setStreams) tx.sender.setStreams(call.localStream);
        } catch { /* an older browser keeps the senders without a stream */ }
      }
    }
    const answer = await pc.createAnswer();
    await pc.setLocalDescription(answer);
    this.send(call.code, 'answer', { sdp: answer.sdp }, { to: call.peerSid });
    await this.applyBitrate(call);
  }
  async takeAnswer(call, sdp) {
    if (!call.pc || call.pc.signalingState !== 'have-local-offer') return;
    await call.pc.setRemoteDescription({ type: 'answer', sdp });
    await this.flushIce(call);
    await this.applyBitrate(call);
  }
  async takeCandidate(call, text) {
    let candidate = null;
    try {
      candidate = JSON.parse(text);
    } catch {
      return;
    }
    if (!candidate || typeof candidate !== 'object') return;
    if (!call.pc || !call.pc.remoteDescription) call.pendingIce.push(candidate);
    else await call.pc.addIceCandidate(candidate).catch(() => {});
  }

  connectionChanged(call) {
    if (!this.current(call) || !call.pc) return;
    const state = call.pc.connectionState;
    this.log(`connection ${state}`);
    if (state === 'connected') {
      this.clearTimer(call, 'dropTimer');
      this.clearTimer(call, 'restartTimer');
      call.reconnecting = false;
      call.restarts = 0;
      if (!call.startedAt) {
        call.state = nextCallState(call.state, 'connected') || call.state;
        call.startedAt = Date.now();
        call.tickTimer = setInterval(() => this.draw(), CALL_LIMITS.tickMs);
        this.sendMedia(call);
      }
      this.applyBitrate(call);
      this.draw();
      return;
    }
    if (state !== 'disconnected' && state !== 'failed') return;
    call.reconnecting = true;
    this.draw();
    this.clearTimer(call, 'restartTimer');
    call.restartTimer = setTimeout(() => {
      if (this.current(call) && call.pc.connectionState !== 'connected') this.restartIce(call);
    }, state === 'failed' ? 0 : CALL_LIMITS.restartAfterDisconnectMs);
    if (!call.dropTimer) {
      call.dropTimer = setTimeout(() => {
        call.dropTimer = null;
        if (this.current(call) && call.pc.connectionState !== 'connected') this.fail(call);
      }, CALL_LIMITS.dropMs);
    }
  }
  restartIce(call) {
    if (!this.current(call) || !mayRestartIce(call)) return;
    if (call.role === 'callee') {
      this.send(call.code, 'restart', {}, { to: call.peerSid });
      return;
    }
    call.restarts += 1;
    this.log(`ice restart ${call.restarts}`);
    this.queue(call, async () => {
      const pc = call.pc;
      if (pc.connectionState === 'connected' || pc.connectionState === 'closed') return;
      if (pc.signalingState === 'have-local-offer') {
        try {
          await pc.setLocalDescription({ type: 'rollback' });
        } catch {
          return;
        }
      }
      const offer = await pc.createOffer({ iceRestart: true });
      await pc.setLocalDescription(offer);
      this.send(call.code, 'offer', { sdp: offer.sdp }, { to: call.peerSid });
    });
  }
}

// The media operations (toggleMic, toggleCam, setDevice, setEffect, setTestMode, ...).
Object.assign(DmCall.prototype, mediaMethods);
