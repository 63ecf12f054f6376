// The update gate's rules, without the page: reading the version manifest, the gate's
// verdict, which version to offer, and the download's texts.
import { compareVersions } from '../core/index.js';

export const DOWNLOADING_TEXT = 'Downloading the update…';
const MB = 1048576;

// The latest version already offered in this page's life; the periodic check skips it.
export let offeredVersion = null;
export function setOfferedVersion(version) {
  offeredVersion = version ?? null;
}

const text = (v) => (typeof v === 'string' && v !== '' ? v : null);

// Only the fields of the right type count; anything else is treated as absent.
export function readManifest(data) {
  if (!data || typeof data !== 'object' || Array.isArray(data)) return null;
  return {
    minVersion: text(data.minVersion),
    latestVersion: text(data.latestVersion),
    downloadUrl: text(data.downloadUrl),
    releaseNotes: text(data.releaseNotes),
  };
}

// The gate for an installed version: "block" below the manifest's minimum, "offer" when a
// newer version is out, else "pass". No manifest (or no minimum) passes.
export function gateVerdict(manifest, installed) {
  if (!manifest || !manifest.minVersion) return 'pass';
  if (compareVersions(installed, manifest.minVersion) < 0) return 'block';
  if (manifest.latestVersion && compareVersions(manifest.latestVersion, installed) > 0) return 'offer';
  return 'pass';
}

// The periodic check offers a newer version once.
export function worthOffering(manifest, installed) {
  const latest = manifest && manifest.latestVersion;
  return !!latest && compareVersions(latest, installed) > 0 && latest !== offeredVersion;
}

// "Update failed: <text>." and, unless the text already says what to do, " Please try again."
export function updateFailureText(error) {
  let detail = String(error ?? '').replace(/[\s.]+$/, '').trim();
  if (!detail) detail = 'could not reach the download server';
  const saysWhatToDo = /try (again|updating)|applications folder|from the website/i.test(detail);
  return `Update failed: ${detail}.${saysWhatToDo ? '' : ' Please try again.'}`;
}

export function progressText(payload) {
  const percent = Number(payload && payload.percent);
  if (percent >= 0) return `${DOWNLOADING_TEXT} ${percent}%`;
  const downloaded = Number(payload && payload.downloaded) || 0;
  return `${DOWNLOADING_TEXT} (${Math.round(downloaded / MB)} MB)`;
}
