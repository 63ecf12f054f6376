// Notification sounds: the tones, the user's choices in local storage, and the tone player.
// One Web Audio context per page serves every tone; it is made at the first tone.
import { LOCAL_KEYS, soundKey, storage } from '../core/index.js';

const { local } = storage;

// Each note: freq (Hz), optional to (end frequency), dur (s), gain, optional delay (s), wave.
export const TONES = Object.freeze({
  ping: [{ freq: 1200, dur: 0.12, gain: 0.2 }],
  chime: [{ freq: 880, dur: 0.18, gain: 0.18 }, { freq: 1318, dur: 0.22, gain: 0.16, delay: 0.08 }],
  blip: [{ freq: 700, to: 500, dur: 0.08, gain: 0.2 }],
  bell: [{ freq: 1568, dur: 0.35, gain: 0.18, wave: 'triangle' }],
  drop: [{ freq: 500, to: 200, dur: 0.18, gain: 0.2 }],
  alert: [{ freq: 1000, dur: 0.1, gain: 0.22 }, { freq: 1000, dur: 0.1, gain: 0.22, delay: 0.16 }],
  chord: [{ freq: 523, dur: 0.3, gain: 0.14 }, { freq: 659, dur: 0.3, gain: 0.14 }, { freq: 784, dur: 0.3, gain: 0.14 }],
  swoosh: [{ freq: 300, to: 900, dur: 0.2, gain: 0.16 }],
  none: [],
});

// Per event: its default tone and the tones its choice row offers, in order.
export const SOUND_EVENTS = Object.freeze({
  msg: { fallback: 'ping', offered: ['ping', 'chime', 'blip', 'bell', 'drop', 'alert', 'chord', 'none'] },
  sent: { fallback: 'swoosh', offered: ['swoosh', 'blip', 'ping', 'chime', 'drop', 'none'] },
  mention: { fallback: 'bell', offered: ['bell', 'alert', 'chord', 'ping', 'chime', 'blip', 'drop', 'none'] },
  join: { fallback: 'chime', offered: ['chime', 'bell', 'ping', 'blip', 'chord', 'none'] },
  leave: { fallback: 'drop', offered: ['drop', 'chime', 'ping', 'blip', 'none'] },
});

export const VOLUME_KEY = LOCAL_KEYS.notifyVolume;
export const MENTION_VOLUME_KEY = LOCAL_KEYS.mentionVolume;
const VOLUME_DEFAULTS = { [VOLUME_KEY]: 0.5, [MENTION_VOLUME_KEY]: 0.8 };

export { soundKey };

const has = (obj, key) => Object.prototype.hasOwnProperty.call(obj, key);

export function storedTone(event) {
  const stored = local.get(soundKey(event));
  if (stored) return stored;
  return has(SOUND_EVENTS, event) ? SOUND_EVENTS[event].fallback : 'ping';
}

export function storedVolume(key = VOLUME_KEY) {
  const fallback = has(VOLUME_DEFAULTS, key) ? VOLUME_DEFAULTS[key] : VOLUME_DEFAULTS[VOLUME_KEY];
  const text = local.get(key);
  if (text === null || text === '') return fallback;
  const n = Number(text);
  return Number.isFinite(n) ? Math.min(1, Math.max(0, n)) : fallback;
}

let audioContext = null;

function pageAudioContext() {
  const Ctor = window.AudioContext || window.webkitAudioContext;
  if (!Ctor) return null;
  if (!audioContext || audioContext.state === 'closed') audioContext = new Ctor();
  if (audioContext.state === 'suspended') {
    const resumed = audioContext.resume();
    if (resumed && typeof resumed.catch === 'function') resumed.catch(() => {});
  }
  return audioContext;
}

export function playTone(notes, volume) {
  const vol = Number(volume);
  if (!Array.isArray(notes) || notes.length === 0 || !(vol > 0)) return;
  try {
    const ctx = pageAudioContext();
    if (!ctx) return;
    const t0 = ctx.currentTime;
    for (const note of notes) {
      const start = t0 + (Number(note.delay) || 0);
      const end = start + note.dur;
      const osc = ctx.createOscillator();
      const gain = ctx.createGain();
      osc.type = note.wave || 'sine';
      osc.frequency.setValueAtTime(note.freq, start);
      if (note.to) osc.frequency.exponentialRampToValueAtTime(note.to, end);
      gain.gain.setValueAtTime(note.gain * vol, start);
      gain.gain.exponentialRampToValueAtTime(0.001, end);
      osc.connect(gain);
      gain.connect(ctx.destination);
      osc.start(start);
      osc.stop(end + 0.02);
    }
  } catch {
    // no audio here: notifications stay silent
  }
}

export function playNotifySound(event, volumeKey = VOLUME_KEY) {
  if (local.get(LOCAL_KEYS.notifyEnabled) === 'false') return;
  const tone = storedTone(event);
  if (tone === 'none' || !has(TONES, tone)) return;
  playTone(TONES[tone], storedVolume(volumeKey || VOLUME_KEY));
}

const capitalised = (name) => name.charAt(0).toUpperCase() + name.slice(1);

function bindSwitch(id, key) {
  const box = document.getElementById(id);
  if (!box) return;
  box.checked = local.get(key) !== 'false';
  if (box.dataset.wired) return;
  box.dataset.wired = '1';
  box.addEventListener('change', () => local.set(key, box.checked ? 'true' : 'false'));
}

function bindVolume(id, key) {
  const slider = document.getElementById(id);
  if (!slider) return;
  slider.value = String(Math.round(storedVolume(key) * 100));
  if (slider.dataset.wired) return;
  slider.dataset.wired = '1';
  slider.addEventListener('input', () => local.set(key, String(Number(slider.value) / 100)));
}

function bindChoice(event) {
  const select = document.getElementById(`notif-${event}-sound`);
  if (!select) return;
  const { offered } = SOUND_EVENTS[event];
  if (select.options.length === 0) {
    for (const name of offered) select.add(new Option(capitalised(name), name));
  }
  select.value = storedTone(event);
  if (select.dataset.wired) return;
  select.dataset.wired = '1';
  select.addEventListener('change', () => {
    local.set(soundKey(event), select.value);
    playNotifySound(event, event === 'mention' ? MENTION_VOLUME_KEY : VOLUME_KEY);
  });
}

// The Sounds section, from what is stored.
export function setupSoundSection() {
  bindSwitch('notif-enabled', LOCAL_KEYS.notifyEnabled);
  bindSwitch('dm-sound-enabled', LOCAL_KEYS.dmSoundEnabled);
  bindVolume('notif-volume', VOLUME_KEY);
  bindVolume('notif-mention-volume', MENTION_VOLUME_KEY);
  for (const event of Object.keys(SOUND_EVENTS)) bindChoice(event);
}
