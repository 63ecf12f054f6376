// The core's public surface. Features import from here and nothing else of the core; the
// core never imports a feature.
import './contracts/index.js';
import * as hostBridge from './hostBridge.js';
import * as seams from './seams.js';
import * as events from './events.js';
import * as rest from './rest.js';
import * as storage from './storage.js';

export { hostBridge, seams, events, rest, storage };
export * from './config.js';
export * from './storageKeys.js';
export * from './version.js';
export * from './query.js';
export * from './server.js';
export * from './helpers.js';
export * from './forms.js';
export * from './notices.js';
export * from './dialog.js';
export * from './perf.js';
export * from './permissions.js';
export * from './windowFrame.js';
export * from './session.js';
export * from './loginLock.js';
export * from './connection.js';
export * from './roomBanners.js';
export * from './enter.js';
export * from './themeSync.js';
export * from './popouts.js';
export * from './popoutViews.js';
export * from './roomRelay.js';
export * from './boot.js';
