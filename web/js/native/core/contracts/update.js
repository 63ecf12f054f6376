// Seams of the update gate.
import { defineSeams } from '../seams.js';
import { fitWindowToCard, showMainWindow } from '../windowFrame.js';

defineSeams('update', {
  // The main window's gate: resolves to "pass" or "block". Without the gate the window shows
  // itself once its card is fitted.
  runUpdateGate: async () => {
    await fitWindowToCard();
    showMainWindow();
    return 'pass';
  },
  // Periodic update check, every 900 s after a passed gate.
  periodicUpdateCheck: () => {},
  // A newer version was found elsewhere (the settings window's check): offer it (manifest).
  offerUpdate: (_manifest) => {},
});
