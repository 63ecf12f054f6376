// This build's version (the update gate replaces it with the host's), the platform name the
// update server knows, and the version order.
import { BUILT_IN_VERSION } from './config.js';

export let appVersion = BUILT_IN_VERSION;
export function setAppVersion(version) {
  if (typeof version === 'string' && version) appVersion = version;
}

function detectPlatform() {
  const text = (typeof navigator !== 'undefined' && (navigator.platform || navigator.userAgent)) || '';
  if (/mac/i.test(text)) return 'macos';
  if (/win/i.test(text)) return 'windows';
  return 'other';
}
export const platformName = detectPlatform();

// 1 when a is higher, -1 when lower, 0 when equal; "4.3" equals "4.3.0", "4.3.10" is above
// "4.3.4". A part that does not start with digits counts as 0.
export function compareVersions(a, b) {
  const parts = (v) => String(v ?? '0').split('.').map((p) => {
    const m = /^\d+/.exec(p);
    return m ? Number(m[0]) : 0;
  });
  const x = parts(a);
  const y = parts(b);
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    const d = (x[i] || 0) - (y[i] || 0);
    if (d !== 0) return d > 0 ? 1 : -1;
  }
  return 0;
}
