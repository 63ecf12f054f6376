// Entry of the main client script: the core, then every feature (each registers its seams,
// hooks and server events at load), then the boot.
import * as core from './core/index.js';
import './core/updateGate.js';

// Feature modules are imported here, one line each, before the boot runs.
import './social/index.js';
import './settings/index.js';

// Standalone scripts (theme, playlists, ...) and diagnostics reach the core through this.
Object.defineProperty(window, 'bramlyneCore', { value: core, configurable: false, enumerable: false });

core.boot();
