// The account feature: the sign-in card (sign-in, registration, terms, saved accounts, the
// administrator gate), the wrap secret of a sign-in, logout, closing and quitting. Installs its
// seams and hooks when the main script loads.
import { appWindow, seams } from '../core/index.js';
import { wireGate } from './adminGate.js';
import { followPopoutForcedLogouts, forceLogout, wireLogoutButton } from './logout.js';
import { claimRoomLeave, cleanupBeforeQuit, handleCloseRequest, registerQuitListeners } from './quit.js';
import { wireRegister } from './register.js';
import { showAuthScreen, showCardAtBoot, wireCard } from './signin.js';
import { wireTerms } from './terms.js';
import { deriveWrapKey } from './wrapKey.js';

seams.provide('forceLogout', (reason) => forceLogout(reason));
seams.provide('handleCloseRequest', (win) => handleCloseRequest(win || appWindow));
seams.provide('showAuthScreen', showAuthScreen);
seams.provide('cleanupBeforeQuit', cleanupBeforeQuit);
seams.provide('claimRoomLeave', claimRoomLeave);
seams.provide('deriveWrapKey', deriveWrapKey);

seams.addHook('windowListeners', registerQuitListeners);
seams.addHook('windowListeners', followPopoutForcedLogouts);
seams.addHook('bootWiring', wireCard);
seams.addHook('bootWiring', wireGate);
seams.addHook('bootWiring', wireTerms);
seams.addHook('bootWiring', wireRegister);
seams.addHook('bootWiring', wireLogoutButton);
seams.addHook('bootFinished', showCardAtBoot);

export { checkServerStatus, showAuthForm, showAuthScreen } from './signin.js';
export { closeAdminGate, openAdminGate } from './adminGate.js';
export { closeTermsDialog, openTermsDialog } from './terms.js';
export { deriveWrapKey } from './wrapKey.js';
export { logout } from './logout.js';
export { cleanupBeforeQuit, confirmQuit, quitApp } from './quit.js';
