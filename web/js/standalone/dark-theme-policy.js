// The server's dark-theme policy as page-wide functions; the core calls them from its
// server-settings handlers.
import {
  isDarkThemeDisabled, setDarkThemeEnabledCache, applyDarkThemePolicyUI, enforceDarkThemePolicy,
} from './lib/policy.js';

Object.assign(window, { isDarkThemeDisabled, setDarkThemeEnabledCache, applyDarkThemePolicyUI, enforceDarkThemePolicy });
