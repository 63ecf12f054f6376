// Pictures of the call surfaces in both themes, kept in test-artifacts/calls/: the call window
// ringing, the call window active with its settings open, the DM window's dock and the lobby's
// call preference.
import { test } from 'node:test';
import { keepScreenshot } from '../harness/screenshots.mjs';
import { annCalls, dockOf, onClock, viewIn, viewOf } from './support.mjs';
import { useVoiceEnv } from '../voice/support.mjs';

const t = useVoiceEnv();

// A picture waits for two animation frames, which the paused clock gives only while it runs.
async function shot(lobby, page, name, locator) {
  let done = false;
  const taking = keepScreenshot(page, 'calls', name, locator).finally(() => {
    done = true;
  });
  await onClock(lobby, () => done, `the picture ${name}`, { step: 20, max: 2000 });
  await taking;
}

for (const theme of ['nord', 'daylight']) {
  test(`${theme}: the call window ringing and active, the dock, the call preference`, async () => {
    const s = await annCalls(t, { local: { morva_theme: theme }, b: { subColor: '#e67e22' } });
    await s.benCall.page.setViewportSize({ width: 560, height: 460 });
    await s.benCall.page.emulateMedia({ reducedMotion: 'reduce' });
    await shot(s.ben, s.benCall.page, `ringing-${theme}`);
    await onClock(s.ann, async () => (await dockOf(s.annDm.page, s.code))?.state === 'outgoing', 'Ann\'s dock');
    await s.annDm.page.emulateMedia({ reducedMotion: 'reduce' });
    await shot(s.ann, s.annDm.page, `dock-${theme}`, `#dm-float-modal-${s.code} .dm-call-dock`);
    await s.ann.page.emulateMedia({ reducedMotion: 'reduce' });
    await shot(s.ann, s.ann.page, `preference-${theme}`, '#call-pref');

    await s.benCall.page.click('.dm-call-accept');
    await viewIn(s.ben, s.benCall.page, 'active');
    await s.benCall.page.click('.dm-call-set');
    await onClock(s.ben, async () => (await viewOf(s.benCall.page)).classes.includes('dm-call-devices-open'), 'the settings open');
    await shot(s.ben, s.benCall.page, `active-settings-${theme}`);
  });
}
