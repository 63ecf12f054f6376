// The update gate's rules without a page: reading the manifest, the verdict, the one offer,
// and the download texts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  gateVerdict, progressText, readManifest, setOfferedVersion, updateFailureText, worthOffering,
} from '../../../web/js/native/update/updateStore.js';

test('readManifest keeps only the fields of the right type', () => {
  assert.equal(readManifest(null), null);
  assert.equal(readManifest([]), null);
  assert.deepEqual(readManifest({ minVersion: '4.0', latestVersion: 5, downloadUrl: '', releaseNotes: 'n' }),
    { minVersion: '4.0', latestVersion: null, downloadUrl: null, releaseNotes: 'n' });
});

test('gateVerdict and the periodic offer', () => {
  const cases = [
    [null, '4.3.4', 'pass'],
    [{ minVersion: null, latestVersion: '9' }, '4.3.4', 'pass'],
    [{ minVersion: '4.3.10', latestVersion: null }, '4.3.4', 'block'],
    [{ minVersion: '4.3', latestVersion: '4.3.0' }, '4.3.0', 'pass'],
    [{ minVersion: '4.0', latestVersion: '4.4' }, '4.3.4', 'offer'],
  ];
  for (const [manifest, installed, want] of cases) assert.equal(gateVerdict(manifest, installed), want, JSON.stringify(manifest));
  setOfferedVersion(null);
  assert.equal(worthOffering({ latestVersion: '4.4' }, '4.3.4'), true);
  setOfferedVersion('4.4');
  assert.equal(worthOffering({ latestVersion: '4.4' }, '4.3.4'), false, 'offered once');
  assert.equal(worthOffering({ latestVersion: '4.3.4' }, '4.3.4'), false);
  setOfferedVersion(null);
});

test('download texts', () => {
  assert.equal(updateFailureText(''), 'Update failed: could not reach the download server. Please try again.');
  assert.equal(updateFailureText('disk full...'), 'Update failed: disk full. Please try again.');
  assert.equal(updateFailureText('Please try again later'), 'Update failed: Please try again later.');
  assert.equal(progressText({ percent: 42 }), 'Downloading the update… 42%');
  assert.equal(progressText({ percent: -1, downloaded: 3 * 1048576 }), 'Downloading the update… (3 MB)');
});
