// The ring tone (the callee's) and the ringback (the caller's): short sine notes scheduled
// in the audio context, one repetition at a time.
export const TONES = Object.freeze({
  ring: { everyMs: 2000, peak: 0.12, notes: [[880, 0, 0.18], [660, 0.25, 0.18], [880, 0.5, 0.18]] },
  ringback: { everyMs: 3000, peak: 0.05, notes: [[440, 0, 1], [480, 0, 1]] },
});

// One note: up to the peak in 20 ms, held until 30 ms before its end, down to 0 at its end;
// the oscillator stops 50 ms later.
function note(ctx, hz, at, len, peak) {
  const osc = ctx.createOscillator();
  const gain = ctx.createGain();
  osc.type = 'sine';
  osc.frequency.value = hz;
  gain.gain.setValueAtTime(0, at);
  gain.gain.linearRampToValueAtTime(peak, at + 0.02);
  gain.gain.setValueAtTime(peak, at + len - 0.03);
  gain.gain.linearRampToValueAtTime(0, at + len);
  osc.connect(gain);
  gain.connect(ctx.destination);
  osc.start(at);
  osc.stop(at + len + 0.05);
  osc.onended = () => gain.disconnect();
}

export function playTone(ctx, kind) {
  const tone = TONES[kind];
  if (!ctx || !tone) return;
  const t0 = ctx.currentTime;
  for (const [hz, at, len] of tone.notes) note(ctx, hz, t0 + at, len, tone.peak);
}
