// Simulated devices for testing calls between two accounts on one computer: a test pattern
// camera and a babbling microphone. Both tracks are marked, so the view can label them "SIM".
const simulated = new WeakSet();
export const isSimulated = (track) => !!track && simulated.has(track);

const notSupported = (what) => Object.assign(new Error(`${what} is not supported here`), { name: 'NotSupportedError' });

// A 640×360 canvas captured at 15 frames per second, redrawn every 66 ms until the track ends.
// who: {name, id, color}.
export function testPatternTrack(who = {}) {
  const canvas = document.createElement('canvas');
  canvas.width = 640;
  canvas.height = 360;
  const g = canvas.getContext('2d');
  if (!g || typeof canvas.captureStream !== 'function') throw notSupported('A simulated camera');
  const name = who.name || `user ${who.id ?? ''}`.trim();
  const initial = (who.name || '').trim().charAt(0).toUpperCase() || '?';
  const color = who.color || '#6d5dfc';
  const started = performance.now();
  const draw = () => {
    const t = (performance.now() - started) / 1000;
    const { width: w, height: h } = canvas;
    const cx = w / 2;
    const cy = h / 2;
    const bg = g.createLinearGradient(0, 0, w, h);
    bg.addColorStop(0, `hsl(${(18 * t) % 360}, 45%, 22%)`);
    bg.addColorStop(1, `hsl(${(18 * t + 120) % 360}, 45%, 12%)`);
    g.fillStyle = bg;
    g.fillRect(0, 0, w, h);
    const dots = [[0.12, 10, 150, 95, 1.2], [0.17, 14, 180, 107, 1.6], [0.22, 18, 210, 119, 2.0]];
    for (const [alpha, r, rx, ry, speed] of dots) {
      g.fillStyle = `rgba(255, 255, 255, ${alpha})`;
      g.beginPath();
      g.arc(cx + rx * Math.cos(speed * t), cy + ry * Math.sin(speed * t), r, 0, Math.PI * 2);
      g.fill();
    }
    g.fillStyle = color;
    g.beginPath();
    g.arc(cx, cy - 22, 58 + 4 * Math.sin(3 * t), 0, Math.PI * 2);
    g.fill();
    g.textAlign = 'center';
    g.textBaseline = 'middle';
    g.fillStyle = '#fff';
    g.font = 'bold 56px sans-serif';
    g.fillText(initial, cx, cy - 22);
    g.font = '600 22px sans-serif';
    g.fillText(name, cx, cy + 62);
    g.font = '15px sans-serif';
    g.fillStyle = 'rgba(255, 255, 255, 0.7)';
    g.fillText(`Simulated camera · ${new Date().toLocaleTimeString()}`, cx, cy + 92);
  };
  draw();
  const track = canvas.captureStream(15).getVideoTracks()[0];
  const timer = setInterval(() => {
    if (track.readyState === 'ended') clearInterval(timer);
    else draw();
  }, 66);
  simulated.add(track);
  return track;
}

// A sawtooth and a sine through a low-pass filter, shaped into babbling syllables scheduled
// 600 ms ahead every 200 ms. ctx: the controller's audio context, or null.
export function simulatedMicTrack(ctx) {
  if (!ctx || typeof ctx.createMediaStreamDestination !== 'function') throw notSupported('A simulated microphone');
  const out = ctx.createMediaStreamDestination();
  const gain = ctx.createGain();
  gain.gain.value = 0;
  const filter = ctx.createBiquadFilter();
  filter.type = 'lowpass';
  filter.frequency.value = 1400;
  const saw = ctx.createOscillator();
  saw.type = 'sawtooth';
  const sine = ctx.createOscillator();
  sine.type = 'sine';
  saw.connect(filter);
  sine.connect(filter);
  filter.connect(gain);
  gain.connect(out);
  saw.start();
  sine.start();
  const between = (a, b) => a + Math.random() * (b - a);
  let next = ctx.currentTime + 0.05;
  const schedule = () => {
    const until = ctx.currentTime + 0.6;
    while (next < until) {
      const len = between(0.12, 0.34);
      const pitch = between(120, 230);
      saw.frequency.setValueAtTime(pitch, next);
      saw.frequency.linearRampToValueAtTime(pitch * between(0.85, 1.15), next + len);
      sine.frequency.setValueAtTime(pitch * 2, next);
      gain.gain.setValueAtTime(0, next);
      gain.gain.linearRampToValueAtTime(0.22, next + 0.03);
      gain.gain.setValueAtTime(0.22, next + len - 0.04);
      gain.gain.linearRampToValueAtTime(0, next + len);
      next += len + (Math.random() < 0.18 ? between(0.6, 1.5) : between(0.05, 0.17));
    }
  };
  schedule();
  const track = out.stream.getAudioTracks()[0];
  const timer = setInterval(() => {
    if (track.readyState !== 'ended') return schedule();
    clearInterval(timer);
    for (const node of [saw, sine]) {
      try {
        node.stop();
      } catch { /* already stopped */ }
    }
    gain.disconnect();
    return undefined;
  }, 200);
  simulated.add(track);
  return track;
}
