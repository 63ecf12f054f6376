// Entry of the main client script: the core, then every feature in the manifest's FEATURES
// order (each registers its seams, hooks and server events at load), then the boot.
// scripts/check-layers.mjs holds this file to exactly that list.
import * as core from './core/index.js';
import * as account from './account/index.js';
import * as update from './update/index.js';
import * as social from './social/index.js';
import * as friends from './friends/index.js';
import * as settings from './settings/index.js';
import * as messaging from './messaging/index.js';
import * as emoji from './emoji/index.js';
import * as attachments from './attachments/index.js';
import * as members from './members/index.js';
import * as usermenu from './usermenu/index.js';
import * as directory from './directory/index.js';
import * as profiles from './profiles/index.js';
import * as ranks from './ranks/index.js';
import * as rooms from './rooms/index.js';
import * as dm from './dm/index.js';
import * as connections from './connections/index.js';
import * as roompanels from './roompanels/index.js';
import * as e2e from './e2e/index.js';
import * as voice from './voice/index.js';
import * as streams from './streams/index.js';
import * as calls from './calls/index.js';
import * as economy from './economy/index.js';
import * as music from './music/index.js';
import * as games from './games/index.js';
import * as remote from './remote/index.js';
import * as admin from './admin/index.js';
import * as roomadmin from './roomadmin/index.js';
import * as managers from './managers/index.js';

// Standalone scripts (theme, playlists, ...) and diagnostics reach the core through this; the
// features' public names are under bramlyneFeatures.
Object.defineProperty(window, 'bramlyneCore', { value: core, configurable: false, enumerable: false });
Object.defineProperty(window, 'bramlyneFeatures', {
  value: Object.freeze({
    account, update, social, friends, settings, messaging, emoji, attachments, members, usermenu, directory, profiles, ranks, rooms, dm, connections, roompanels, e2e, voice, streams, calls, economy, music, games, remote, admin, roomadmin, managers,
  }), configurable: false, enumerable: false,
});

core.boot();
