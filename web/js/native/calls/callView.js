// The call view of the call window: built once into the host element, drawn from the
// controller's call record on every change, its buttons, keys, idle controls and the own
// preview's corner. The media code reads and writes the record; this only shows it.
import { CALL_ENGINE_VERSION, isShaky } from './callStore.js';
import * as callStore from './callStore.js';
import { iconHtml } from './icons.js';
import {
  CONTROLS_IDLE_MS, PIP_CORNERS, PIP_DRAG_PX, camButton, initialOf, keyAction, micButton, previewIssue, simLabel, statusLine,
  timerLine, withoutSymbol,
} from './viewStore.js';

const PIP_KEY = 'morva_dm_call_pip';
const TEST_MODES = [['', 'Real camera & mic'], ['fallback', 'Real — simulated if busy'], ['always', 'Simulated camera & mic']];
const KIND_NAMES = { audioinput: 'Microphone', audiooutput: 'Speaker', videoinput: 'Camera' };
const PREF_KEYS = { audioinput: 'morva_dm_input_device', audiooutput: 'morva_dm_output_device', videoinput: 'morva_dm_cam_device' };
const ROOM_KEYS = { audioinput: 'morva_input_device', audiooutput: 'morva_output_device', videoinput: 'morva_cam_device' };

const bars = (n, cls) => `<span class="${cls}">${'<i></i>'.repeat(n)}</span>`;
const eqHtml = (n, extra) => bars(n, `dm-call-eq ${extra}`);
const mutedBadgeHtml = () => `<span class="dm-call-peer-muted" title="Muted">${iconHtml('micOff', 12)}</span>`;
const wbHtml = (cls, label, icon) => `<button type="button" class="dm-call-wb ${cls}" title="${label}" aria-label="${label}">${iconHtml(icon, 16)}</button>`;
const btnHtml = (cls, label, icon) => `<button type="button" class="dm-call-btn ${cls}" title="${label}" aria-label="${label}">${iconHtml(icon)}</button>`;
const fxRowHtml = (fx, title, sub, icon) => `<div class="dm-call-fx-row" role="switch" tabindex="0" aria-checked="false" data-fx="${fx}"><span class="dm-call-fx-ico">${iconHtml(icon, 16)}</span><span class="dm-call-fx-txt"><b>${title}</b><small class="dm-call-fx-sub">${sub}</small></span><span class="dm-call-sw"><i></i></span></div>`;
const listHtml = (label, kind, cls = '') => `<label class="dm-call-dev ${cls}"><span>${label}</span><select class="dm-call-select" data-kind="${kind}"></select></label>`;

function viewHtml() {
  return `<div class="dm-call-head" data-drag-region>
  <div class="dm-call-head-av-wrap" data-drag-region><span class="dm-call-head-av" data-drag-region></span>${eqHtml(3, 'dm-call-eq-badge')}${mutedBadgeHtml()}</div>
  <div class="dm-call-head-txt" data-drag-region><div class="dm-call-name" data-drag-region></div><div class="dm-call-sub" data-drag-region><span class="dm-call-q" data-level="0"><i></i><i></i><i></i></span><span class="dm-call-timer" data-drag-region></span></div></div>
  <div class="dm-call-wbtns">${wbHtml('dm-call-pin', 'Keep on top', 'pin')}${wbHtml('dm-call-min', 'Minimize', 'minimise')}${wbHtml('dm-call-x', 'End call and close', 'close')}</div>
</div>
<div class="dm-call-stage">
  <video class="dm-call-remote" autoplay playsinline muted></video>
  <audio class="dm-call-remote-audio" autoplay></audio>
  <div class="dm-call-placeholder">
    <div class="dm-call-avatar-wrap"><span class="dm-call-waves"><i></i><i></i><i></i></span><span class="dm-call-avatar"></span>${eqHtml(4, 'dm-call-eq-big')}${mutedBadgeHtml()}</div>
    <div class="dm-call-ph-name"></div>
    <div class="dm-call-status"></div>
  </div>
  <div class="dm-call-remote-tag"><span class="dm-call-remote-mic" title="Muted">${iconHtml('micOff', 12)}</span>${eqHtml(3, 'dm-call-eq-tag')}<span class="dm-call-tag-name"></span></div>
  <button type="button" class="dm-call-hear-chip">${iconHtml('micOff', 12)}<span class="dm-call-hear-txt"></span></button>
  <div class="dm-call-local" title="Drag to move">
    <video class="dm-call-local-video" autoplay playsinline muted></video>
    <span class="dm-call-local-avatar"></span>
    <span class="dm-call-local-mic">${iconHtml('micOff', 12)}</span>
    <span class="dm-call-local-issue"></span>
    <span class="dm-call-local-sim"></span>
    <span class="dm-call-local-fx"><button type="button" class="dm-call-fx-btn" data-fx="blur" title="Blur background" aria-label="Blur background">${iconHtml('blur', 14)}</button><button type="button" class="dm-call-fx-btn" data-fx="mirror" title="Mirror my video" aria-label="Mirror my video">${iconHtml('mirror', 14)}</button></span>
  </div>
  <div class="dm-call-devices" role="group" aria-label="Call audio and video settings">
    <div class="dm-call-devices-head"><b>Audio &amp; video</b><button type="button" class="dm-call-devices-x" title="Close" aria-label="Close settings">${iconHtml('close', 14)}</button></div>
    ${listHtml('Microphone', 'audioinput')}
    <div class="dm-call-meter" title="Your microphone level"><i></i></div>
    <div class="dm-call-in"><span>Incoming voice</span><div class="dm-call-meter-in" title="The other person’s voice as it arrives"><i></i></div></div>
    ${listHtml('Speaker', 'audiooutput', 'dm-call-out')}
    <div class="dm-call-out-note">Speaker follows your system sound output.</div>
    ${listHtml('Camera', 'videoinput')}
    <div class="dm-call-fx"><div class="dm-call-fx-title">Camera effects</div>${fxRowHtml('blur', 'Blur background', 'Keeps you sharp, softens your room', 'blur')}${fxRowHtml('mirror', 'Mirror my video', 'Only changes how you see yourself', 'mirror')}</div>
    <div class="dm-call-testdev"><span>Testing on one PC</span><select class="dm-call-select" data-mode="testdev"></select></div>
    <div class="dm-call-ver"></div>
    <div class="dm-call-testdev-note">Two apps on one computer usually can’t share a webcam. Use simulated devices on one of them to test calls between your own accounts.</div>
  </div>
  <div class="dm-call-controls">${btnHtml('dm-call-decline', 'Decline', 'hangup')}${btnHtml('dm-call-accept', 'Accept', 'phone')}${btnHtml('dm-call-mic', 'Mute microphone', 'mic')}${btnHtml('dm-call-cam', 'Turn off camera', 'cam')}${btnHtml('dm-call-set', 'Audio & video settings', 'gear')}${btnHtml('dm-call-fs', 'Full screen', 'fullscreen')}${btnHtml('dm-call-hangup', 'End call', 'hangup')}</div>
</div>`;
}

const has = (obj, name) => !!obj && typeof obj[name] === 'function';
// The media code's pure helpers, where this build has them.
const storeFn = (name) => (has(callStore, name) ? callStore[name] : null);
const MIC_ON = 'micButtonOn';
const CAM_ON = 'camButtonOn';
const QUALITY_TITLE = 'qualityTitle';
const EFFECT_LINE = 'effectLine';
const trackLive = (t) => !!t && t.readyState !== 'ended';
const localGet = (key) => {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
};
const localSet = (key, v) => {
  try {
    window.localStorage.setItem(key, v);
  } catch {
    // storage refused: the choice lasts for this page
  }
};

// The view of one call window. env: {hostEl, dmCall (set later), partner(): {name, avatarUrl,
// color}, self(): {name, avatarUrl, color}, isAdmin(), closeWindow, minimize, toggleFullscreen,
// setPinned(on), resolveUrl(path)}.
export class CallView {
  constructor(env) {
    this.env = env;
    this.root = null;
    this.el = {};
    this.pinned = false;
    this.devicesOpen = false;
    this.idleTimer = null;
    this.avatars = new Map();
    this.localTrackId = null;
  }

  get dmCall() {
    return this.env.dmCall;
  }

  build() {
    if (this.root || !this.env.hostEl) return this.root;
    const root = document.createElement('div');
    root.className = 'dm-call-win dm-call-win-standalone';
    root.tabIndex = -1;
    root.setAttribute('role', 'group');
    root.setAttribute('aria-label', 'Video call');
    root.dataset.state = 'idle';
    root.innerHTML = viewHtml();
    this.env.hostEl.appendChild(root);
    this.root = root;
    const q = (sel) => root.querySelector(sel);
    this.el = {
      name: q('.dm-call-name'), timer: q('.dm-call-timer'), quality: q('.dm-call-q'), headAv: q('.dm-call-head-av'),
      avatar: q('.dm-call-avatar'), phName: q('.dm-call-ph-name'), status: q('.dm-call-status'), tagName: q('.dm-call-tag-name'),
      remoteVideo: q('.dm-call-remote'), remoteAudio: q('.dm-call-remote-audio'), localVideo: q('.dm-call-local-video'),
      local: q('.dm-call-local'), localAvatar: q('.dm-call-local-avatar'), localIssue: q('.dm-call-local-issue'),
      localSim: q('.dm-call-local-sim'), hearTxt: q('.dm-call-hear-txt'), mic: q('.dm-call-mic'), cam: q('.dm-call-cam'),
      set: q('.dm-call-set'), pin: q('.dm-call-pin'), controls: q('.dm-call-controls'), devices: q('.dm-call-devices'),
      stage: q('.dm-call-stage'), fxSub: q('.dm-call-fx-row[data-fx="blur"] .dm-call-fx-sub'), meter: q('.dm-call-meter i'),
      meterIn: q('.dm-call-meter-in i'),
    };
    q('.dm-call-ver').textContent = `Call engine v${CALL_ENGINE_VERSION}`;
    const modes = q('[data-mode="testdev"]');
    for (const [v, label] of TEST_MODES) modes.add(new Option(label, v));
    root.classList.toggle('dm-call-no-sink', !has(HTMLMediaElement.prototype, 'setSinkId'));
    root.classList.toggle('dm-call-admin', !!this.env.isAdmin());
    this.placeCorner(PIP_CORNERS.includes(localGet(PIP_KEY)) ? localGet(PIP_KEY) : 'br');
    this.wire();
    return root;
  }

  elements() {
    return this.root ? { remoteVideo: this.el.remoteVideo, remoteAudio: this.el.remoteAudio, localVideo: this.el.localVideo } : null;
  }

  // --- wiring ----------------------------------------------------------------------------------

  wire() {
    const root = this.root;
    root.addEventListener('click', (e) => this.onClick(e));
    root.addEventListener('change', (e) => this.onChange(e));
    // The partner's picture shows once it has a size, which may come after the last drawing.
    for (const ev of ['loadedmetadata', 'resize']) this.el.remoteVideo.addEventListener(ev, () => this.render());
    root.addEventListener('dblclick', (e) => {
      if (e.target === this.el.remoteVideo) this.env.toggleFullscreen();
    });
    this.el.devices.addEventListener('click', (e) => e.stopPropagation(), false);
    this.el.devices.addEventListener('click', (e) => this.onClick(e, true));
    const wake = () => this.wakeControls();
    this.el.stage.addEventListener('pointermove', wake);
    this.el.stage.addEventListener('pointerdown', wake);
    root.addEventListener('focusin', wake);
    document.addEventListener('keydown', (e) => this.onKey(e));
    this.wireDrag();
  }

  onClick(e, inPanel = false) {
    const target = e.target instanceof Element ? e.target : null;
    if (!target) return;
    const fx = target.closest('[data-fx]');
    if (fx) {
      this.toggleEffect(fx.getAttribute('data-fx'));
      return;
    }
    const btn = target.closest('button');
    if (!btn) return;
    const c = this.dmCall;
    const code = c && c.call ? c.call.code : null;
    const cls = (name) => btn.classList.contains(name);
    if (cls('dm-call-devices-x')) return this.setDevicesOpen(false);
    if (inPanel) return undefined;
    if (cls('dm-call-accept') && code) return c.accept(code);
    if (cls('dm-call-decline') && code) return c.decline(code);
    if (cls('dm-call-hangup') && code) return c.hangup(code);
    if (cls('dm-call-mic') && code) return this.toggleMic();
    if (cls('dm-call-cam') && code) return this.toggleCam();
    if (cls('dm-call-set')) return this.setDevicesOpen(!this.devicesOpen);
    if (cls('dm-call-fs')) return this.env.toggleFullscreen();
    if (cls('dm-call-min')) return this.env.minimize();
    if (cls('dm-call-pin')) return this.setPinned(!this.pinned);
    if (cls('dm-call-x')) return code ? c.hangup(code) : this.env.closeWindow();
    if (cls('dm-call-hear-chip')) return this.playPartner();
    return undefined;
  }

  onChange(e) {
    const sel = e.target instanceof HTMLSelectElement ? e.target : null;
    const c = this.dmCall;
    if (!sel || !c) return;
    const kind = sel.getAttribute('data-kind');
    if (kind) {
      if (has(c, 'setDevice')) c.setDevice(c.call ? c.call.code : null, kind, sel.value);
      else localSet(PREF_KEYS[kind], sel.value);
    } else if (sel.getAttribute('data-mode') === 'testdev' && has(c, 'setTestMode')) {
      c.setTestMode(sel.value);
    }
  }

  onKey(e) {
    const c = this.dmCall;
    const active = document.activeElement;
    const inField = !!active && /^(SELECT|INPUT|TEXTAREA)$/.test(active.tagName);
    const act = keyAction({
      key: e.key, ctrl: e.ctrlKey, meta: e.metaKey, alt: e.altKey, inField,
      state: c && c.call ? c.call.state : null, settingsOpen: this.devicesOpen,
    });
    if (!act) return;
    e.preventDefault();
    if (act === 'mic') this.toggleMic();
    else if (act === 'cam') this.toggleCam();
    else if (act === 'fullscreen') this.env.toggleFullscreen();
    else this.setDevicesOpen(false);
  }

  toggleMic() {
    const c = this.dmCall;
    if (c && c.call && has(c, 'toggleMic')) c.toggleMic(c.call.code);
  }
  toggleCam() {
    const c = this.dmCall;
    if (c && c.call && has(c, 'toggleCam')) c.toggleCam(c.call.code);
  }
  toggleEffect(name) {
    const c = this.dmCall;
    if (!c || !has(c, 'setEffect') || (name !== 'blur' && name !== 'mirror')) return;
    const fx = c.fx || {};
    c.setEffect(name, !(name === 'mirror' ? fx.mirror !== false : !!fx.blur));
    this.render();
  }
  playPartner() {
    const c = this.dmCall;
    if (c && c.audioCtx && c.audioCtx.state === 'suspended') c.audioCtx.resume().catch(() => {});
    this.el.remoteAudio.play().catch(() => {});
  }

  setPinned(on) {
    this.pinned = !!on;
    const label = this.pinned ? 'Stop keeping on top' : 'Keep on top';
    this.el.pin.title = label;
    this.el.pin.setAttribute('aria-label', label);
    this.el.pin.setAttribute('aria-pressed', this.pinned ? 'true' : 'false');
    this.root.classList.toggle('dm-call-pinned', this.pinned);
    this.env.setPinned(this.pinned);
  }

  setDevicesOpen(open) {
    this.devicesOpen = !!open;
    this.root.classList.toggle('dm-call-devices-open', this.devicesOpen);
    this.el.set.setAttribute('aria-expanded', this.devicesOpen ? 'true' : 'false');
    if (this.devicesOpen) this.fillDevices();
    this.render();
  }

  // Each list: "System default", then the devices of its kind with a label (or a numbered name).
  async fillDevices() {
    const lists = [...this.root.querySelectorAll('select[data-kind]')];
    let devices = [];
    try {
      devices = navigator.mediaDevices ? await navigator.mediaDevices.enumerateDevices() : [];
    } catch {
      devices = [];
    }
    for (const sel of lists) {
      const kind = sel.getAttribute('data-kind');
      const stored = localGet(PREF_KEYS[kind]);
      const chosen = stored !== null ? stored : localGet(ROOM_KEYS[kind]) || '';
      sel.replaceChildren(new Option('System default', ''));
      let n = 0;
      for (const d of devices) {
        if (d.kind !== kind || !d.deviceId || d.deviceId === 'default' || d.deviceId === 'communications') continue;
        n += 1;
        sel.add(new Option(d.label || `${KIND_NAMES[kind]} ${n}`, d.deviceId));
      }
      sel.value = [...sel.options].some((o) => o.value === chosen) ? chosen : '';
    }
    const modes = this.root.querySelector('[data-mode="testdev"]');
    const mode = this.dmCall && typeof this.dmCall.testMode === 'string' ? this.dmCall.testMode : '';
    modes.value = TEST_MODES.some(([v]) => v === mode) ? mode : '';
  }

  // Controls fade after a while in an active call with the partner's picture showing.
  wakeControls() {
    if (!this.root) return;
    this.root.classList.remove('dm-call-idle');
    clearTimeout(this.idleTimer);
    this.idleTimer = setTimeout(() => {
      const c = this.dmCall;
      const overBar = this.el.controls.matches(':hover');
      if (c && c.call && c.call.state === 'active' && this.root.classList.contains('dm-call-show-remote') && !this.devicesOpen && !overBar) {
        this.root.classList.add('dm-call-idle');
      }
    }, CONTROLS_IDLE_MS);
  }

  // --- the own preview's corner ------------------------------------------------------------------

  placeCorner(corner) {
    this.corner = corner;
    this.el.local.dataset.corner = corner;
    this.el.local.style.transform = '';
  }
  wireDrag() {
    const pip = this.el.local;
    let drag = null;
    pip.addEventListener('pointerdown', (e) => {
      if (e.button !== 0 || (e.target instanceof Element && e.target.closest('button'))) return;
      drag = { x: e.clientX, y: e.clientY, moved: 0, lx: e.clientX, ly: e.clientY };
      pip.classList.add('dm-call-dragging');
      try {
        pip.setPointerCapture(e.pointerId);
      } catch {
        // no capture: moves outside the preview are missed
      }
    });
    pip.addEventListener('pointermove', (e) => {
      if (!drag) return;
      drag.moved += Math.abs(e.clientX - drag.lx) + Math.abs(e.clientY - drag.ly);
      drag.lx = e.clientX;
      drag.ly = e.clientY;
      pip.style.transform = `translate(${e.clientX - drag.x}px, ${e.clientY - drag.y}px)`;
    });
    const drop = () => {
      if (!drag) return;
      const moved = drag.moved;
      drag = null;
      pip.classList.remove('dm-call-dragging');
      if (moved <= PIP_DRAG_PX) {
        this.placeCorner(this.corner);
        return;
      }
      const stage = this.el.stage.getBoundingClientRect();
      const box = pip.getBoundingClientRect();
      const cx = box.left + box.width / 2 - stage.left;
      const cy = box.top + box.height / 2 - stage.top;
      const corner = `${cy < stage.height / 2 ? 't' : 'b'}${cx < stage.width / 2 ? 'l' : 'r'}`;
      localSet(PIP_KEY, corner);
      this.placeCorner(corner);
    };
    pip.addEventListener('pointerup', drop);
    pip.addEventListener('pointercancel', drop);
  }

  // --- drawing ---------------------------------------------------------------------------------

  // An avatar: the picture filling the circle (its initial on a load error), else the initial on the tint.
  drawAvatar(el, key, { name, url, color }) {
    const sig = `${url || ''}|${initialOf(name)}|${color || ''}`;
    if (this.avatars.get(key) === sig) return;
    this.avatars.set(key, sig);
    el.replaceChildren();
    // css-checked: the colour comes from safeHexColor
    el.style.background = color || '';
    const letter = () => {
      el.replaceChildren();
      el.textContent = initialOf(name);
    };
    if (!url) return letter();
    const img = document.createElement('img');
    img.alt = '';
    img.addEventListener('error', letter, { once: true });
    img.src = this.env.safeUrl(url);
    el.appendChild(img);
    return undefined;
  }

  attachSources(call) {
    const { remoteVideo, remoteAudio, localVideo } = this.el;
    if (call.remoteVideo && remoteVideo.srcObject !== call.remoteVideo) {
      remoteVideo.srcObject = call.remoteVideo;
      remoteVideo.play().catch(() => {});
    }
    // A controller that plays the partner in elements of its own keeps them.
    if (!call.audioEl && call.remoteAudio && remoteAudio.srcObject !== call.remoteAudio) {
      remoteAudio.srcObject = call.remoteAudio;
      remoteAudio.play().catch(() => {});
    }
    const track = call.camOn ? call.outTrack || call.videoTrack : null;
    const id = trackLive(track) ? track.id : null;
    if (id !== this.localTrackId) {
      this.localTrackId = id;
      if (!id) localVideo.srcObject = null;
      else if (!localVideo.srcObject || !localVideo.srcObject.getTrackById(id)) {
        localVideo.srcObject = new MediaStream([track]);
        localVideo.play().catch(() => {});
      }
    }
  }

  clearSources() {
    for (const el of [this.el.remoteVideo, this.el.remoteAudio, this.el.localVideo]) el.srcObject = null;
    this.localTrackId = null;
  }

  render() {
    const c = this.dmCall;
    if (!this.root || !c) return;
    const call = c.call;
    const view = c.view || { state: 'idle' };
    const root = this.root;
    const partner = this.env.partner();
    const tint = (call && call.peerColor) || partner.color;
    // css-checked: tint comes from safeHexColor
    if (tint) root.style.setProperty('--dmc-tint', tint);
    else root.style.removeProperty('--dmc-tint');
    const peerName = (call && call.peerName) || partner.name || '';
    for (const el of [this.el.name, this.el.phName, this.el.tagName]) if (el.textContent !== peerName) el.textContent = peerName;
    const peerUrl = call && call.peerAvatar ? this.env.resolveUrl(call.peerAvatar) : partner.avatarUrl;
    const face = { name: peerName, url: peerUrl, color: tint };
    this.drawAvatar(this.el.headAv, 'head', face);
    this.drawAvatar(this.el.avatar, 'big', face);
    this.drawAvatar(this.el.localAvatar, 'self', this.env.self());
    if (!call) return this.renderQuiet(view);
    if (root.dataset.state !== call.state) root.classList.remove('dm-call-idle');
    root.dataset.state = call.state;
    const now = Date.now();
    this.el.status.textContent = statusLine(call);
    this.el.timer.textContent = timerLine(call, now);
    this.attachSources(call);
    const active = call.state === 'active';
    const shaky = isShaky(call);
    const rv = this.el.remoteVideo;
    const vTrack = call.remoteVideo && call.remoteVideo.getVideoTracks()[0];
    const showRemote = active && call.remoteCam !== false && !!vTrack && (!vTrack.muted || shaky) && rv.videoWidth > 0;
    const flags = this.mediaFlags(call);
    const micOn = storeFn(MIC_ON) ? storeFn(MIC_ON)(call) : !!call.micOn;
    const camOn = storeFn(CAM_ON) ? storeFn(CAM_ON)(call) : !!call.camOn;
    const fx = c.fx || {};
    const classes = {
      'dm-call-reconnecting': shaky,
      'dm-call-show-remote': showRemote,
      'dm-call-remote-muted': active && call.remoteMic === false,
      'dm-call-show-local': call.state !== 'incoming',
      'dm-call-self-cam': !!call.camOn && trackLive(call.videoTrack),
      'dm-call-self-muted': !micOn,
      'dm-call-self-speaking': !!call.speaking,
      'dm-call-cam-issue': !!previewIssue(call),
      'dm-call-sim': flags.simCam || flags.simMic,
      'dm-call-hearing': flags.hearing,
      'dm-call-hear-blocked': flags.blocked,
      'dm-call-no-audio': flags.noAudio && !flags.blocked,
      'dm-call-fx-loading': flags.fxLoading,
      'dm-call-fx-blur': flags.fxBlur && !flags.fxLoading,
      'dm-call-mirror-off': fx.mirror === false,
      'dm-call-admin': !!this.env.isAdmin(),
    };
    for (const [cls, on] of Object.entries(classes)) root.classList.toggle(cls, !!on);
    if (!active) root.classList.remove('dm-call-idle');
    this.el.localIssue.textContent = previewIssue(call);
    this.el.localSim.textContent = simLabel(flags.simCam, flags.simMic);
    this.el.hearTxt.textContent = flags.blocked ? `Click to hear ${peerName}` : (flags.noAudio ? `No audio from ${peerName}` : '');
    this.drawToggle(this.el.mic, micButton(micOn, call._micBusy), micOn ? 'mic' : 'micOff');
    this.drawToggle(this.el.cam, camButton(camOn, call._camBusy), camOn ? 'cam' : 'camOff');
    this.el.quality.dataset.level = String(!active ? 0 : (shaky ? 1 : Number(call.quality) || 0));
    if (storeFn(QUALITY_TITLE) && active) this.el.quality.title = storeFn(QUALITY_TITLE)(call.quality, call.stats) || '';
    for (const row of root.querySelectorAll('.dm-call-fx-row, .dm-call-fx-btn')) {
      const name = row.getAttribute('data-fx');
      const on = name === 'mirror' ? fx.mirror !== false : !!fx.blur;
      row.classList.toggle('on', on);
      row.setAttribute(row.getAttribute('role') === 'switch' ? 'aria-checked' : 'aria-pressed', on ? 'true' : 'false');
    }
    if (storeFn(EFFECT_LINE)) this.el.fxSub.textContent = storeFn(EFFECT_LINE)(this.effectState(call)) || '';
    this.drawLevels(call);
    return undefined;
  }

  drawToggle(btn, look, icon) {
    btn.title = look.title;
    btn.setAttribute('aria-label', look.title);
    btn.setAttribute('aria-pressed', look.pressed);
    btn.classList.toggle('off', look.off);
    btn.classList.toggle('busy', look.busy);
    if (btn.dataset.icon !== icon) {
      btn.dataset.icon = icon;
      btn.innerHTML = iconHtml(icon);
    }
  }

  // What the record says of hearing, the blur and the simulated devices.
  mediaFlags(call) {
    const audio = this.el.remoteAudio;
    const aTrack = call.remoteAudio && call.remoteAudio.getAudioTracks()[0];
    const live = call.state === 'active' && trackLive(aTrack);
    const playing = live && !!(call.audioEl || audio).srcObject && !(call.audioEl || audio).paused;
    const micOn = call.remoteMic !== false;
    const fxState = this.effectState(call);
    return {
      hearing: playing && micOn && Number(call.hear) > 0.05,
      blocked: live && micOn && !playing,
      noAudio: !!call.noAudio,
      fxLoading: fxState.loading,
      fxBlur: fxState.blurred,
      simCam: !!call.testPattern,
      simMic: !!(call.audioTrack && call.audioTrack.simulated),
    };
  }

  effectState(call) {
    const c = this.dmCall;
    const blur = !!(c.fx && c.fx.blur);
    const pipe = call.fx || null;
    const loading = blur && !!pipe && pipe.state !== 'ready' && pipe.state !== 'failed';
    const blurred = blur && !!call.camOn && (call.fxMode === 'native' || (!!pipe && pipe.state !== 'failed') || call.fxMode === 'ai');
    return { blur, camOn: !!call.camOn, fxMode: call.fxMode || null, pipeline: pipe ? pipe.state : null, loading, blurred };
  }

  drawLevels(call) {
    const lvl = Math.max(0, Math.min(1, Number(call.hear) || 0));
    for (const sel of ['.dm-call-avatar-wrap', '.dm-call-head-av-wrap', '.dm-call-remote-tag']) {
      const el = this.root.querySelector(sel);
      if (el.style.getPropertyValue('--dmc-lvl') !== lvl.toFixed(3)) el.style.setProperty('--dmc-lvl', lvl.toFixed(3));
    }
    if (this.devicesOpen) {
      this.el.meter.style.width = `${Math.min(100, Math.round((Number(call.level) || 0) * 180))}%`;
      this.el.meterIn.style.width = `${Math.round((Number(call.hear) || 0) * 100)}%`;
    }
  }

  // The idle view (no call yet) or the ended view.
  renderQuiet(view) {
    const root = this.root;
    const ended = view.state === 'ended';
    if (ended && root.dataset.state !== 'ended') {
      this.clearSources();
      for (const cls of ['dm-call-show-remote', 'dm-call-hearing', 'dm-call-hear-blocked', 'dm-call-no-audio', 'dm-call-self-speaking',
        'dm-call-reconnecting', 'dm-call-devices-open', 'dm-call-idle', 'dm-call-remote-muted', 'dm-call-self-cam', 'dm-call-show-local']) {
        root.classList.remove(cls);
      }
      this.devicesOpen = false;
    }
    root.dataset.state = ended ? 'ended' : 'idle';
    this.el.status.textContent = ended ? withoutSymbol(view.text) || 'Call ended' : 'Connecting…';
    this.el.timer.textContent = ended ? 'Call ended' : 'Video call';
    this.el.quality.dataset.level = '0';
  }
}
