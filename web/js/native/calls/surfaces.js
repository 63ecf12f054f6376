// The call surfaces outside the call window: each DM window's call button and call dock, drawn
// from the call window's snapshots (or the host's own call), and the lobby's call preference.
import { iconHtml } from './icons.js';
import { DOCK_TICK_MS, buttonLook, dockCommand, dockTexts, prefLook } from './viewStore.js';

const dockHtml = () => `<span class="dm-call-dock-ico">${iconHtml('cam', 16)}</span>
<span class="dm-call-dock-txt"><b class="dm-call-dock-title"></b><small class="dm-call-dock-sub"></small></span>
<button type="button" class="dm-call-dock-btn dm-call-dock-accept" data-act="accept" title="Answer">${iconHtml('phone', 14)}<span>Answer</span></button>
<button type="button" class="dm-call-dock-btn dm-call-dock-decline" data-act="decline" title="Decline" aria-label="Decline">${iconHtml('hangup', 14)}</button>
<button type="button" class="dm-call-dock-btn dm-call-dock-show" data-act="show" title="Return to the call window">${iconHtml('restore', 14)}<span>Return</span></button>
<button type="button" class="dm-call-dock-btn dm-call-dock-end" data-act="end" title="End call" aria-label="End call">${iconHtml('hangup', 14)}</button>`;

const prefHtml = () => `<span class="call-pref-ico"><span class="call-pref-ico-on">${iconHtml('cam', 18)}</span><span class="call-pref-ico-off">${iconHtml('camOff', 18)}</span></span>
<span class="call-pref-txt"><b>Video calls</b><small class="call-pref-sub"></small></span>
<button type="button" class="call-pref-sw" role="switch" aria-label="Accept video calls"><i></i></button>`;

const setText = (el, text) => {
  if (el && el.textContent !== text) el.textContent = text;
};

// env: {dmCall (set later), modalEl(code), buttonEl(code), canCall(), lockReason(code),
// sendCommand(code, cmd), focusCallWindow(code)}.
export class CallSurfaces {
  constructor(env) {
    this.env = env;
    this.tick = null;
    this.pref = null;
    this.prefOff = false;
  }

  // The conversation's call: the snapshot in a relay, the call itself in the host.
  callOf(code) {
    const c = this.env.dmCall;
    if (!c) return null;
    if (c.mode === 'host') return c.call && c.call.code === String(code) ? c.call : null;
    return c.remote.get(String(code)) || null;
  }

  refresh(code) {
    this.refreshButton(code);
    this.refreshDock(code);
  }

  refreshButton(code, given) {
    const btn = given || this.env.buttonEl(code);
    if (!btn || !this.env.modalEl(code)) return;
    const snap = this.callOf(code);
    const allowed = this.env.canCall() !== false;
    const look = buttonLook({ allowed, snap, lockReason: snap ? '' : this.env.lockReason(code) });
    btn.style.display = look.display;
    btn.classList.toggle('active', look.active);
    btn.classList.toggle('ringing', look.ringing);
    btn.classList.toggle('locked', look.locked);
    btn.setAttribute('aria-disabled', look.locked ? 'true' : 'false');
    btn.title = look.title;
    btn.setAttribute('aria-label', look.title);
    if (btn.getAttribute('data-icon') !== 'cam') {
      btn.innerHTML = iconHtml('cam', 14);
      btn.setAttribute('data-icon', 'cam');
    }
  }

  // --- the dock --------------------------------------------------------------------------------

  refreshDock(code) {
    const c = this.env.dmCall;
    if (!c || c.mode !== 'relay') return;
    const s = c.session(code);
    const snap = c.remote.get(String(code)) || null;
    const modal = this.env.modalEl(code);
    if (!s.attached || !snap || !modal) {
      if (s.dock) s.dock.hidden = true;
    } else {
      this.drawDock(s, modal, snap);
    }
    this.keepTicking();
  }

  drawDock(s, modal, snap) {
    if (!s.dock || !modal.contains(s.dock)) {
      const body = document.getElementById(`dm-float-body-${s.code}`) || modal.querySelector('.dm-float-body');
      if (!body) return;
      const dock = document.createElement('div');
      dock.className = 'dm-call-dock';
      dock.setAttribute('role', 'status');
      dock.innerHTML = dockHtml();
      dock.addEventListener('click', (e) => {
        e.stopPropagation();
        const btn = e.target instanceof Element ? e.target.closest('[data-act]') : null;
        this.dockAct(s.code, btn ? btn.getAttribute('data-act') : 'show');
      });
      body.insertBefore(dock, body.firstChild);
      s.dock = dock;
    }
    const dock = s.dock;
    dock.hidden = false;
    if (dock.dataset.state !== snap.state) dock.dataset.state = snap.state;
    dock.classList.toggle('dm-call-dock-shaky', !!snap.shaky);
    const texts = dockTexts(snap, Date.now());
    setText(dock.querySelector('.dm-call-dock-title'), texts.title);
    setText(dock.querySelector('.dm-call-dock-sub'), texts.sub);
  }

  dockAct(code, act) {
    const { cmd, focus } = dockCommand(act);
    if (cmd) this.env.sendCommand(code, cmd);
    if (focus) this.env.focusCallWindow(code);
  }

  // Durations run while any snapshot is held.
  keepTicking() {
    const c = this.env.dmCall;
    const any = !!c && c.remote.size > 0;
    if (any && !this.tick) {
      this.tick = setInterval(() => {
        for (const code of this.env.dmCall.remote.keys()) this.refreshDock(code);
      }, DOCK_TICK_MS);
    } else if (!any && this.tick) {
      clearInterval(this.tick);
      this.tick = null;
    }
  }

  // --- the call preference ---------------------------------------------------------------------

  mountPref(el, onChange) {
    if (!el || this.pref) return;
    this.pref = el;
    el.classList.add('call-pref');
    el.innerHTML = prefHtml();
    el.hidden = false;
    el.style.display = '';
    el.addEventListener('click', (e) => {
      e.stopPropagation();
      const off = el.getAttribute('data-on') === '1';
      this.setPref(off, true);
      onChange(off);
    });
    this.setPref(this.prefOff, false);
  }

  setPref(off, bump) {
    this.prefOff = !!off;
    const el = this.pref;
    if (!el) return;
    const look = prefLook(this.prefOff);
    el.setAttribute('data-on', look.on);
    el.title = look.title;
    el.querySelector('.call-pref-sw').setAttribute('aria-checked', look.checked);
    setText(el.querySelector('.call-pref-sub'), look.sub);
    if (bump) {
      el.classList.remove('call-pref-bump');
      void el.offsetWidth;
      el.classList.add('call-pref-bump');
    }
  }
}
