// Pictures of a room window's voice section in both themes, kept in test-artifacts/voice/: the
// user owning the floor with the level meter lit, the owner muted, and the settings panel open.
import { test } from 'node:test';
import { keepScreenshot } from '../harness/screenshots.mjs';
import { click, joinAs, useVoiceEnv, voiceRoom, waitInPage } from './support.mjs';

const t = useVoiceEnv();

// The section as the user sees it: the buttons' texts, how many meter bars are lit and whether
// the owner's row shows its owner talking.
const section = (page, code, want) => waitInPage(page, ([c, w]) => {
  const text = (n) => document.getElementById(`room-float-${n}-${c}`).textContent;
  return text('sb-lock') === w.lock && text('sb-selfmute') === w.mute
    && document.querySelectorAll(`#room-float-sb-audio-bars-${c} span.active`).length === w.bars
    && document.querySelector(`#room-float-voice-users-${c} .voice-user-item`)?.classList.contains('talking') === w.talking
    && document.querySelectorAll(`#room-float-sidebar-users-${c} .user-item`).length === 1;
}, [code, want]);

for (const theme of ['nord', 'daylight']) {
  test(`${theme}: the voice section of a room window`, async () => {
    const { code, who: [w], ids: [, other] } = voiceRoom(t, 2, { room: { name: 'Evening Lounge' }, users: [{ displayName: 'Morgan' }, { displayName: 'Avery' }] });
    t.env.control.seatInRoom(code, other);
    const { page } = await joinAs(t, w, code, { local: { morva_theme: theme } });
    await page.setViewportSize({ width: 900, height: 640 });
    // A steady voice: every analyser reads the same spectrum, so the meter holds still.
    await page.evaluate(() => {
      AnalyserNode.prototype.getByteFrequencyData = function fill(bytes) {
        bytes.fill(100);
      };
    });
    const keep = (name) => keepScreenshot(page, 'voice', `${name}-${theme}`, `#room-float-sidebar-${code}`);

    await click(page, 'sb-lock', code);
    await section(page, code, { lock: '🎙️ USED', mute: '🎤 MUTE MIC', bars: 16, talking: true });
    await keep('owner');
    // The section's mute row is hidden, so its button is pressed from the page.
    const mute = () => page.evaluate((c) => document.getElementById(`room-float-sb-selfmute-${c}`).click(), code);
    await mute();
    await section(page, code, { lock: '🎙️ USED', mute: '🔇 MIC MUTED', bars: 0, talking: false });
    await keep('muted-owner');
    await mute();
    await click(page, 'sb-settings', code);
    await waitInPage(page, () => document.getElementById('voice-settings-panel').style.display !== 'none'
      && document.getElementById('voice-input-device').options.length >= 2);
    await keep('settings');
  });
}
