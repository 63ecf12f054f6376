// The voice settings panel: one per page, moved into the room window that opens it (in place of
// its microphone block), with the device lists, the stream qualities and the microphone meter.
import { LOCAL_KEYS, storage } from '../core/index.js';
import { readCamResolution, settingsBarHeight } from './voiceStore.js';

const BARS = 20;
const panel = () => document.getElementById('voice-settings-panel');
let home = null; // {parent, next}: where the panel lives while closed
let meterRoom = null;
let meterFrame = null;
let engineOf = () => null;
let devicesWatched = false;

export const isSettingsShown = (code) => {
  const p = panel();
  return !!p && p.style.display !== 'none' && (code === undefined || meterRoom === String(code));
};

export function toggleVoiceSettings(code, button, voiceFor) {
  engineOf = voiceFor;
  if (isSettingsShown()) {
    hideVoiceSettings();
    return;
  }
  const p = panel();
  const block = document.getElementById(`room-float-mic-and-queue-${code}`);
  if (!p || !block) return;
  home = { parent: p.parentNode, next: p.nextSibling };
  block.parentNode.insertBefore(p, block);
  block.style.display = 'none';
  p.style.display = '';
  button.classList.add('active');
  meterRoom = String(code);
  refreshDeviceLists();
  startSettingsMeter(code);
}

export function hideVoiceSettings() {
  const p = panel();
  if (!p) return;
  p.style.display = 'none';
  if (meterRoom) {
    const block = document.getElementById(`room-float-mic-and-queue-${meterRoom}`);
    if (block) block.style.display = '';
  }
  if (home && home.parent) home.parent.insertBefore(p, home.next && home.next.parentNode === home.parent ? home.next : null);
  home = null;
  for (const b of document.querySelectorAll('.voice-settings-btn.active')) b.classList.remove('active');
  meterRoom = null;
  stopSettingsMeter();
}

function fillSelect(select, devices, kind, blank, named) {
  if (!select) return;
  const before = select.value;
  const saved = storage.local.get(LOCAL_KEYS[kind]) || '';
  select.textContent = '';
  const add = (value, text) => {
    const o = document.createElement('option');
    o.value = value;
    o.textContent = text;
    if (value === saved || (value === before && before)) o.selected = true;
    select.appendChild(o);
  };
  add('', blank);
  devices.forEach((d, i) => add(d.deviceId, d.label || `${named} ${i + 1}`));
}

export async function refreshDeviceLists() {
  const mic = document.getElementById('voice-input-device');
  const out = document.getElementById('voice-output-device');
  if (!mic || !out || !navigator.mediaDevices) return;
  if (!devicesWatched) {
    devicesWatched = true;
    navigator.mediaDevices.addEventListener('devicechange', () => refreshDeviceLists());
  }
  let devices;
  try {
    devices = await navigator.mediaDevices.enumerateDevices();
    if (!devices.some((d) => d.label)) {
      const probe = await navigator.mediaDevices.getUserMedia({ audio: true, video: true }).catch(() => null);
      if (probe) {
        devices = await navigator.mediaDevices.enumerateDevices();
        for (const t of probe.getTracks()) t.stop();
      }
    }
  } catch (err) {
    console.warn('[RoomVoice] Device listing failed:', err);
    return;
  }
  const of = (kind) => devices.filter((d) => d.kind === kind);
  fillSelect(mic, of('audioinput'), 'inputDevice', 'Default Microphone', 'Microphone');
  fillSelect(out, of('audiooutput'), 'outputDevice', 'Default Speaker', 'Speaker');
  fillSelect(document.getElementById('voice-cam-device'), of('videoinput'), 'camDevice', 'Default Camera', 'Camera');
}

export function startSettingsMeter(code) {
  if (meterFrame !== null) return;
  meterRoom = String(code);
  const fill = document.getElementById('settings-mic-meter-fill');
  const box = document.getElementById('settings-audio-bars');
  const step = () => {
    const engine = engineOf(meterRoom);
    const level = engine ? engine.currentMicLevel : 0;
    if (fill) fill.style.width = `${level}%`;
    if (box) {
      [...box.children].forEach((bar, i) => {
        const h = settingsBarHeight(level, i, Math.random());
        bar.style.height = `${h}%`;
        bar.classList.toggle('active', h > 15);
        bar.classList.toggle('speaking', h > 40);
      });
    }
    meterFrame = requestAnimationFrame(step);
  };
  meterFrame = requestAnimationFrame(step);
}

export function stopSettingsMeter() {
  if (meterFrame !== null) cancelAnimationFrame(meterFrame);
  meterFrame = null;
  const fill = document.getElementById('settings-mic-meter-fill');
  if (fill) fill.style.width = '0%';
  for (const bar of document.getElementById('settings-audio-bars')?.children || []) {
    bar.style.height = '2px';
    bar.classList.remove('active', 'speaking');
  }
}

export function wireSettingsPanel(voiceFor) {
  engineOf = voiceFor;
  const p = panel();
  if (!p) return;
  const box = document.getElementById('settings-audio-bars');
  if (box && !box.children.length) for (let i = 0; i < BARS; i++) box.appendChild(document.createElement('span'));
  const byId = (id) => document.getElementById(id);
  const engine = () => (meterRoom ? engineOf(meterRoom) : null);
  for (const [id, key] of [['cam-res-select', 'camResolution'], ['screen-res-select', 'screenResolution'], ['screen-fps-select', 'screenFrameRate']]) {
    const stored = storage.local.get(LOCAL_KEYS[key]);
    if (stored !== null && byId(id)) byId(id).value = stored;
  }
  byId('voice-settings-close')?.addEventListener('click', () => hideVoiceSettings());
  byId('voice-input-device')?.addEventListener('change', (e) => {
    storage.local.set(LOCAL_KEYS.inputDevice, e.target.value);
    engine()?.switchInputDevice(e.target.value).catch((err) => console.error('[RoomVoice] Failed to switch input device:', err));
  });
  byId('voice-output-device')?.addEventListener('change', (e) => {
    storage.local.set(LOCAL_KEYS.outputDevice, e.target.value);
    engine()?.switchOutputDevice(e.target.value).catch((err) => console.error('[RoomVoice] Failed to switch output device:', err));
  });
  byId('voice-cam-device')?.addEventListener('change', (e) => {
    storage.local.set(LOCAL_KEYS.camDevice, e.target.value);
    engine()?.switchCamDevice(e.target.value);
  });
  byId('cam-res-select')?.addEventListener('change', (e) => {
    const res = readCamResolution(e.target.value);
    if (engine()) engine().setCamResolution(res);
    else storage.local.set(LOCAL_KEYS.camResolution, String(res));
  });
  byId('screen-res-select')?.addEventListener('change', (e) => {
    const h = Number(e.target.value) || 0;
    if (engine()) engine().setScreenResolution(h);
    else storage.local.set(LOCAL_KEYS.screenResolution, e.target.value);
  });
  byId('screen-fps-select')?.addEventListener('change', (e) => {
    const fps = Number.isFinite(Number(e.target.value)) ? Number(e.target.value) : 30;
    if (engine()) engine().setScreenFrameRate(fps);
    else storage.local.set(LOCAL_KEYS.screenFrameRate, String(fps));
  });
  document.addEventListener('click', (e) => {
    if (!isSettingsShown() || p.contains(e.target) || e.target.closest('.voice-settings-btn')) return;
    hideVoiceSettings();
  });
}
