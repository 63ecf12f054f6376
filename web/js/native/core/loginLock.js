// The one-window-per-account lock, held by the host for this process.
import { hasHost, invoke } from './hostBridge.js';

// True when this process now holds the account. A failing call (no host, a name with nothing
// left after the host's filtering, a folder that cannot be made) lets the sign-in through.
export async function acquireLoginLock(username) {
  if (!hasHost()) return true;
  try {
    return (await invoke('acquire_login_lock', { username: String(username) })) !== false;
  } catch {
    return true;
  }
}

export function releaseLoginLock() {
  if (!hasHost()) return Promise.resolve();
  return invoke('release_login_lock', {}).then(() => {}, () => {});
}
