// The update gate feature: the main window's gate at boot, the offer of a newer version and
// the check every 15 minutes.
import { isPopout, seams } from '../core/index.js';
import { offerUpdate, periodicUpdateCheck, runUpdateGate } from './updateView.js';

if (!isPopout) {
  seams.provide('runUpdateGate', runUpdateGate);
  seams.provide('periodicUpdateCheck', () => periodicUpdateCheck().catch(() => {}));
}
// The settings window's own check offers there too.
seams.provide('offerUpdate', offerUpdate);
