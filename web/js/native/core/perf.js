// Performance mode: animations, transitions, shadows and filters off (styled by appearance).
import { hasHost, invoke } from './hostBridge.js';
import { local } from './storage.js';
import { LOCAL_KEYS } from './storageKeys.js';

const PERF_MODE_KEY = LOCAL_KEYS.perfMode;
const PERF_TIER_KEY = LOCAL_KEYS.osPerfTier;

export function isPerfMode(tier) {
  const override = local.get(PERF_MODE_KEY);
  if (override === 'true') return true;
  if (override === 'false') return false;
  return tier === 'legacy';
}

export function applyPerfMode(on) {
  document.documentElement.classList.toggle('perf-mode', !!on);
}

export function cachedPerfTier() {
  return local.get(PERF_TIER_KEY) || 'modern';
}

// Applies the cached tier at once, then the host's answer. Resolves to the tier in force.
export function startPerfMode() {
  applyPerfMode(isPerfMode(cachedPerfTier()));
  if (!hasHost()) return Promise.resolve(cachedPerfTier());
  return invoke('os_perf_tier', {}).then(
    (tier) => {
      if (tier === 'legacy' || tier === 'modern') {
        local.set(PERF_TIER_KEY, tier);
        applyPerfMode(isPerfMode(tier));
        return tier;
      }
      return cachedPerfTier();
    },
    () => cachedPerfTier(),
  );
}
